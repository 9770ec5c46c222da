#pragma once

#include <QWidget>

class QCheckBox;

/// A table cell holding one check box in its middle.
class CenterCheckStateWidget : public QWidget
{
    Q_OBJECT

public:
    /** A box that starts ticked and enabled exactly when `checked`. */
    explicit CenterCheckStateWidget(bool checked, QWidget* parent = nullptr);

    QCheckBox* checkbox = nullptr;
};
