#include "widgets/nodes_tree_model.h"

#include <QBrush>
#include <QIcon>
#include <QMimeData>

namespace {

const QStringList& CategoryNames()
{
    static const QStringList names { "Action", "Condition", "Control", "Decorator", "SubTree" };
    return names;
}

QFont RowFont(const QStandardItem& item, int weight)
{
    QFont font = item.font();
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setPointSize(10);
    return font;
}

} // namespace

NodesTreeModel::NodesTreeModel(QObject* parent)
    : QStandardItemModel(parent)
{
    for (const QString& name : CategoryNames()) {
        auto* item = new QStandardItem(name);
        item->setFont(RowFont(*item, QFont::Bold));
        item->setFlags(
            item->flags() ^ (Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled));
        appendRow(item);
        _typeNodes.insert(name, item);
    }
}

NodesTreeModel::~NodesTreeModel()
{
    // The categories are taken out first, so that the base class finds nothing left to delete.
    for (QStandardItem* category : std::as_const(_typeNodes)) {
        while (category->rowCount() > 0) {
            const QList<QStandardItem*> row = category->takeRow(0);
            qDeleteAll(row);
        }
    }
    while (rowCount() > 0)
        qDeleteAll(takeRow(0));
}

void NodesTreeModel::addModel(QString modelName, QString type, bool isBuiltin, bool editable)
{
    auto* item = new QStandardItem(modelName);
    item->setData(modelName, ModelNameID);
    item->setData(editable, ModelEditable);
    item->setData(isBuiltin, ModelBuiltin);
    item->setForeground(QBrush(isBuiltin ? Qt::black : Qt::blue));
    if (editable)
        item->setIcon(QIcon(":/resources/icons_svg/pencil-1.svg"));
    item->setFont(RowFont(*item, QFont::Normal));
    item->setFlags(item->flags() ^ Qt::ItemIsEditable);
    addModel(item, type);
}

void NodesTreeModel::addModel(QStandardItem* item, QString type)
{
    QStandardItem* category = _typeNodes.value(type);
    if (!category) {
        // Only the five node-type texts have a row; a row for anything else would have no home.
        delete item;
        return;
    }
    // Where a sort of the whole model in name order puts it, after the rows of the same name:
    // the categories are kept in that order by every insert, so only this row needs placing
    // (sorting the whole model at each of thousands of SubTree models made a load quadratic).
    int low = 0;
    int high = category->rowCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (*item < *category->child(middle))
            high = middle;
        else
            low = middle + 1;
    }
    category->insertRow(low, item);
}

void NodesTreeModel::removeModel(QString modelName, QString type)
{
    QStandardItem* category = _typeNodes.value(type);
    if (!category)
        return;
    for (int row = 0; row < category->rowCount(); ++row) {
        if (category->child(row)->data(ModelNameID).toString() == modelName) {
            qDeleteAll(category->takeRow(row));
            return;
        }
    }
}

QMimeData* NodesTreeModel::mimeData(const QModelIndexList& indexes) const
{
    auto* data = new QMimeData();
    if (indexes.isEmpty())
        return data;
    const QModelIndex& first = indexes.first();
    if (first.parent().isValid())
        data->setData(ModelNameFormat, first.data(ModelNameID).toString().toUtf8());
    return data;
}
