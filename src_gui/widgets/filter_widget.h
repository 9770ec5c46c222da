#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;

/** Splits a filter string at spaces: words starting with "-" go, without that "-", to
 *  `filterOut`, every other word to `filterIn`. Appends; the lists are not emptied first. */
void GetInOutFilters(const QString& filter, QStringList& filterIn, QStringList& filterOut);

/// Edits a filter string as two fields: the words a name must have and the words it must not.
class FilterOptionsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit FilterOptionsWidget(QWidget* parent = nullptr);
    ~FilterOptionsWidget() override = default;

    /** Shows the inclusion and the exclusion terms of `filter` in the two fields. */
    void setCurrentFilter(const QString& filter);
    /** The filter string of the two fields: the wanted words, then " -word" per unwanted one. */
    QString getCurrentFilter() const;

    QLineEdit* filterInLineEdit = nullptr;
    QLineEdit* filterOutLineEdit = nullptr;

signals:
    void accepted();
    void rejected();
};
