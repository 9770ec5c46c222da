/*
 * Backs the query table with a vector of query pointers in which the position is the row, while
 * each query also stores its own `order`. Adding a query renumbers the orders, removing one leaves
 * a gap, and moving one swaps orders and sorts again. A drag packs its row number into the mime
 * data; the drop unpacks it, turns the drop position into a final row and calls move(). Changes to
 * the rows run between Qt's begin and end calls, so that attached views and selections stay in
 * step.
 */
#include "queries_model.h"

#include <QDataStream>
#include <QFont>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>
#include <utility>

namespace {

const QString kSourceRowMime = QStringLiteral("source_row");

// The values are the column positions in the view; columnCount() and the section limit in
// headerData() hold the matching count of 4 and must change with them.
enum Column { ColumnVisible = 0, ColumnType = 1, ColumnFilter = 2, ColumnColor = 3 };

QString TypeLetter(const sapla::QueryInfo& info)
{
    return QString::fromStdString(info.typeChar());
}

/** The row carried by a drag, or -1. */
int SourceRow(const QMimeData* data)
{
    if (!data || !data->hasFormat(kSourceRowMime))
        return -1;
    QByteArray bytes = data->data(kSourceRowMime);
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    qint32 row = -1;
    stream >> row;
    // Fewer than four bytes leave the stream in an error state and give -1, which dropMimeData()
    // refuses as an invalid row.
    return stream.status() == QDataStream::Ok ? row : -1;
}

} // namespace

QString QueryStatisticsText(const sapla::LogQuery& query)
{
    // Each arg() fills the lowest-numbered marker left, so the values must stay in this order. The
    // division drops the remainder: a count of 2999 is shown as 2.
    return QStringLiteral("- Type: %0\n- Total Time in RUNNING state: %2 Milliseconds\n"
                          "- Number of Successes: %3\n- Number of Failures: %4")
        .arg(QString::fromStdString(query.info.typeStr()))
        .arg(query.results.running_duration.count() / 1000)
        .arg(query.results.success_count)
        .arg(query.results.failure_count);
}

void QueriesModel::clear()
{
    beginResetModel();
    _queries.clear();
    endResetModel();
}

void QueriesModel::addQuery(sapla::LogQuery::Ptr query)
{
    if (!query)
        return;
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    // Closes the gaps left by removals before the new order is chosen. With orders 1 and 2 left
    // after a removal, the new query would get 2 as well; renumbered to 0 and 1, the others leave
    // 2 free.
    updateOrders();
    query->order = row;
    _queries.push_back(std::move(query));
    endInsertRows();
}

sapla::LogQuery::Ptr QueriesModel::query(const QModelIndex& index) const
{
    if (!index.isValid() || !isValidRow(index.row()))
        return nullptr;
    return _queries[static_cast<std::size_t>(index.row())];
}

int QueriesModel::uid(const QModelIndex& index) const
{
    const auto q = query(index);
    return q ? q->info.uid : -1;
}

void QueriesModel::remove(const QModelIndex& index)
{
    if (!index.isValid() || !isValidRow(index.row()))
        return;
    beginRemoveRows(QModelIndex(), index.row(), index.row());
    _queries.erase(_queries.begin() + index.row());
    endRemoveRows();
}

void QueriesModel::move(int currentRow, int destinationRow)
{
    if (!isValidRow(currentRow) || !isValidRow(destinationRow) || currentRow == destinationRow)
        return;
    const bool down = destinationRow > currentRow;
    // Qt wants the row before which the moved one is inserted, counted before the move: going from
    // row 1 to row 3 needs 4, going up needs no correction.
    if (!beginMoveRows(QModelIndex(), currentRow, currentRow, QModelIndex(),
            down ? destinationRow + 1 : destinationRow))
        return;
    // Exchanging orders with each neighbour on the way keeps the set of orders unchanged.
    const int step = down ? 1 : -1;
    // Moving A from row 0 to row 2 in A, B, C first gives B, A, C and then B, C, A. The sort after
    // each swap puts the moved query at the next row, where the following step expects it.
    for (int row = currentRow; row != destinationRow; row += step) {
        auto& here = _queries[static_cast<std::size_t>(row)];
        auto& next = _queries[static_cast<std::size_t>(row + step)];
        std::swap(here->order, next->order);
        updateSort();
    }
    endMoveRows();
}

void QueriesModel::updateOrders()
{
    for (std::size_t row = 0; row < _queries.size(); ++row)
        _queries[row]->order = static_cast<int>(row);
}

void QueriesModel::updateSort()
{
    // Sends no signal to the views. move() calls it between its begin and end calls; any other
    // caller has to announce the changed rows itself.
    std::stable_sort(_queries.begin(), _queries.end(),
        [](const auto& a, const auto& b) { return a->order < b->order; });
}

int QueriesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_queries.size());
}

int QueriesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant QueriesModel::data(const QModelIndex& index, int role) const
{
    const auto q = query(index);
    if (!q || index.column() < 0 || index.column() >= columnCount())
        return {};
    const int column = index.column();
    if (column == ColumnVisible) {
        if (role == Qt::CheckStateRole)
            return static_cast<int>(q->visible ? Qt::Checked : Qt::Unchecked);
        if (role == Qt::ToolTipRole)
            return q->visible
                ? QStringLiteral("Shows the results in the timeline\nToggle the checkbox to hide")
                : QStringLiteral("Toggle the checkbox to show the results in the timeline");
        return {};
    }
    // Serves the three columns after the checkbox, which has its own tip. For the colour column
    // this is the only role with a value.
    if (role == Qt::ToolTipRole)
        return QueryStatisticsText(*q);
    if (column == ColumnType && role == Qt::DisplayRole)
        return TypeLetter(q->info);
    if (column == ColumnType && role == Qt::FontRole) {
        QFont font;
        font.setWeight(QFont::Bold);
        return font;
    }
    if (column == ColumnFilter && role == Qt::DisplayRole)
        return QString::fromStdString(q->info.filter);
    return {};
}

bool QueriesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const auto q = query(index);
    if (!q || index.column() != ColumnVisible || role != Qt::CheckStateRole)
        return QAbstractTableModel::setData(index, value, role);
    // Only the fully checked state shows the results; a partial check counts as hidden.
    q->visible = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, { Qt::CheckStateRole });
    return true;
}

QVariant QueriesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        if (section == ColumnFilter)
            return QStringLiteral("Filter");
        if (section >= 0 && section < 4)
            return QString();
        return {};
    }
    if (role == Qt::ToolTipRole) {
        switch (section) {
        case ColumnVisible:
            return QStringLiteral("Show the results in the timeline");
        case ColumnType:
            return QStringLiteral("Filter type:\nT for Node Type,\nN for Instance Name");
        case ColumnFilter:
            return QStringLiteral("Filter content");
        case ColumnColor:
            return QStringLiteral("Color in the timeline");
        default:
            return {};
        }
    }
    return {};
}

QStringList QueriesModel::mimeTypes() const
{
    QStringList types = QAbstractTableModel::mimeTypes();
    types << kSourceRowMime;
    return types;
}

QMimeData* QueriesModel::mimeData(const QModelIndexList& indexes) const
{
    QMimeData* data = QAbstractTableModel::mimeData(indexes);
    if (data && !indexes.isEmpty()) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // Only the row of the first index is carried, so a drag moves one row even if more are
        // selected. It is written as qint32 because SourceRow() reads exactly that type.
        stream << qint32(indexes.first().row());
        data->setData(kSourceRowMime, bytes);
    }
    return data;
}

bool QueriesModel::canDropMimeData(
    const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) const
{
    // A valid parent means the drop landed on a cell; only drops between rows or on the free area
    // are accepted.
    return data && data->hasFormat(kSourceRowMime) && !parent.isValid();
}

bool QueriesModel::dropMimeData(
    const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent)
{
    if (!canDropMimeData(data, Qt::MoveAction, row, -1, parent))
        return false;
    const int sourceRow = SourceRow(data);
    // The drop row is a gap counted while the dragged row is still in place, and -1 means the free
    // area, so the end. Dragging row 0 into gap 3 ends at row 2, as the rows below it move up;
    // dragging row 3 into gap 1 ends at row 1. A drop into a gap next to the dragged row changes
    // nothing and returns false.
    int destination = row == -1 ? rowCount() : row;
    if (sourceRow < destination)
        --destination;
    if (sourceRow == destination || !isValidRow(sourceRow) || !isValidRow(destination))
        return false;
    move(sourceRow, destination);
    return true;
}

Qt::DropActions QueriesModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::ItemFlags QueriesModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The invalid index has column -1 and so gets the drop flag too; views ask for it when a drop
    // falls between rows or below the last one.
    if (index.column() != ColumnColor)
        f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (index.isValid() && index.column() == ColumnVisible)
        f |= Qt::ItemIsUserCheckable;
    return f;
}
