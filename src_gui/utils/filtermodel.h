#pragma once

#include <QSortFilterProxyModel>
#include <QString>

/// A tree filter: rows above the filter level always show; below it a row shows when it, an
/// ancestor or a descendant contains the filter text.
class FilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit FilterModel(QObject* parent = nullptr);
    ~FilterModel() override = default;

    /** Stores the text and filters again at once. */
    void setFilter(QString text);
    /** Stores the level; it takes effect at the next filtering. */
    void setFilterLevel(int level);

    /** True when the index's display text contains the filter, ignoring case. */
    bool filterAccepted(const QModelIndex& sourceIndex) const;

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

    QString filter;
    int _filter_level = 1;
};
