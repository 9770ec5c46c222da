#pragma once

#include "sapla2/query.h"

#include <QAbstractTableModel>

#include <vector>

/// The rows of the query panel: one query per row, ordered by `order` (distinct values, gaps
/// allowed after a removal). Columns: visibility box, type letter, filter, colour.
///
/// Rows are added, moved and removed only through the operations below; a drag within the
/// table carries the dragged row as "source_row".
class QueriesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    /** Drops all rows (a model reset). */
    void clear();
    /** Appends a query as the last row, renumbering the orders of all rows. */
    void addQuery(sapla::LogQuery::Ptr query);
    /** The row's query; null for an invalid index. */
    sapla::LogQuery::Ptr query(const QModelIndex& index) const;
    /** The row's query uid; -1 for an invalid index. */
    int uid(const QModelIndex& index) const;
    /** Removes the row; the others keep their orders. */
    void remove(const QModelIndex& index);
    /** Moves one row so that it ends at destinationRow. */
    void move(int currentRow, int destinationRow);
    /** Every query's order becomes its row. */
    void updateOrders();
    /** Sorts the rows by order. */
    void updateSort();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
        const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
        const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool isValidRow(int row) const { return row >= 0 && row < rowCount(); }

    std::vector<sapla::LogQuery::Ptr> _queries;
};

/** The statistics tool tip of a query: type name, RUNNING time, successes and failures. */
QString QueryStatisticsText(const sapla::LogQuery& query);
