/*
 * Filters a tree by text: setFilter() makes the base class ask filterAcceptsRow() again, which
 * looks up through the ancestors first and then down through the children.
 */
#include "filtermodel.h"

FilterModel::FilterModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setFilterKeyColumn(0);
}

void FilterModel::setFilter(QString text)
{
    filter = std::move(text);
    invalidateFilter();
}

void FilterModel::setFilterLevel(int level)
{
    _filter_level = level;
}

bool FilterModel::filterAccepted(const QModelIndex& sourceIndex) const
{
    return sourceIndex.data(Qt::DisplayRole).toString().contains(filter, Qt::CaseInsensitive);
}

bool FilterModel::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const
{
    int depth = 0;
    bool ancestorMatched = false;
    for (QModelIndex ancestor = source_parent; ancestor.isValid(); ancestor = ancestor.parent()) {
        ++depth;
        ancestorMatched = ancestorMatched || filterAccepted(ancestor);
    }
    // With level 1, a top-level row has depth 0 and shows whatever the text is.
    if (filter.isEmpty() || ancestorMatched || depth < _filter_level)
        return true;

    const QAbstractItemModel* model = sourceModel();
    const QModelIndex index = model->index(source_row, 0, source_parent);
    const int childCount = model->rowCount(index);
    if (childCount == 0)
        return filterAccepted(index);
    // The parent's own text needs no test: if it matches, its first child is accepted through
    // ancestorMatched.
    for (int row = 0; row < childCount; ++row) {
        if (filterAcceptsRow(row, index))
            return true;
    }
    return false;
}
