#pragma once

#include <QDialog>

/// The "About Sapla 2" box: name, version, logo and a few links.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
};
