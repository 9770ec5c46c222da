/*
 * Builds the two-level-or-deeper list of trees that a source offers and reports which of them the
 * user opens, drags or checks. TreesWidget guards against duplicate keys and finds parent rows
 * through its key map, while TreeModel owns the items and keeps each tree's key and check state in
 * item roles. A source is added first, then its trees, parents before subtrees. Ticks pass through
 * setData into the CHECKED role, and the resulting dataChanged becomes selectedTreesChanged.
 */
#include "trees_widget.h"

#include "canvas/split_tab_widget.h"

#include "ui_trees_widget.h"

#include <QDataStream>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>

namespace {

QFont RowFont(const QStandardItem& item, bool bold)
{
    QFont font = item.font();
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setPointSize(10);
    return font;
}

} // namespace

// ---- TreeModel ----

TreeModel::TreeModel(int columns, QObject* parent)
    : QStandardItemModel(0, columns, parent)
{
}

void TreeModel::addRootNode(const QString& path)
{
    // An existing file is labelled by its bare name, so "/logs/run.log" shows "run.log"; a path
    // that is no file on disk is shown whole. The tooltip and FULLPATH keep the full path either
    // way.
    const QFileInfo info(path);
    QList<QStandardItem*> row;
    auto* first = new QStandardItem(info.isFile() ? info.fileName() : path);
    first->setToolTip(path);
    first->setData(path, TreesWidget::FULLPATH);
    row.append(first);
    if (columnCount() > 1)
        row.append(new QStandardItem());
    // The source row is a heading: it can be neither selected nor dragged.
    for (QStandardItem* cell : row) {
        cell->setFont(RowFont(*cell, true));
        cell->setFlags(cell->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled));
    }
    appendRow(row);
    // From here on, trees without a parent, the addresses and selectedTrees all refer to this
    // root.
    _root_node = first;
}

QStandardItem* TreeModel::addTreeItem(
    QStandardItem* parent, const QString& name, const QString& fullpath)
{
    if (!parent)
        parent = _root_node ? _root_node : invisibleRootItem();
    QList<QStandardItem*> row;
    // The label is the last part of the key, so "Main/Arm/Grip" shows "Grip"; the given name is
    // only stored under NAME.
    row.append(new QStandardItem(fullpath.split(QLatin1Char('/')).last()));
    if (columnCount() > 1)
        row.append(new QStandardItem());
    // Both cells carry the same roles, so an index from either column identifies the tree. They
    // are filled before the row joins the model, which keeps dataChanged quiet while a tree is
    // added.
    for (QStandardItem* cell : row) {
        cell->setFont(RowFont(*cell, false));
        cell->setData(true, TreesWidget::IS_TREE);
        cell->setData(name, TreesWidget::NAME);
        cell->setData(fullpath, TreesWidget::FULLPATH);
    }
    parent->appendRow(row);
    return row.first();
}

QStringList TreeModel::selectedTrees() const
{
    QStringList result;
    if (_root_node && columnCount() > 1)
        collectChecked(_root_node, result);
    return result;
}

// Child rows hang from the cell in column 0, so the recursion descends through that cell and reads
// the tick from column 1 beside it.
void TreeModel::collectChecked(const QStandardItem* parent, QStringList& result) const
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        const QStandardItem* first = parent->child(row, 0);
        const QStandardItem* check = parent->child(row, 1);
        if (check && check->data(TreesWidget::CHECKED).toBool())
            result.append(first->data(TreesWidget::FULLPATH).toString());
        // A checked subtree counts under an unchecked parent too.
        if (first)
            collectChecked(first, result);
    }
}

void TreeModel::clearAll()
{
    // removeRows deletes the items but keeps the column count, which the other methods read to
    // learn whether there is a check column; clear() would reset it.
    removeRows(0, rowCount());
    _root_node = nullptr;
}

bool TreeModel::isTreeItem(const QModelIndex& index) const
{
    return index.data(TreesWidget::IS_TREE).toBool();
}

QString TreeModel::rootAddress() const
{
    return _root_node ? _root_node->data(TreesWidget::FULLPATH).toString() : QString();
}

// With the root "/logs/run.log" and the key "Main/Arm" this gives "/logs/run.log/Main/Arm".
QString TreeModel::fullAddress(const QModelIndex& index) const
{
    return rootAddress() + QLatin1Char('/') + index.data(TreesWidget::FULLPATH).toString();
}

bool TreeModel::isCheckCell(const QModelIndex& index) const
{
    return index.isValid() && index.column() == 1 && isTreeItem(index);
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QStandardItemModel::flags(index);
    if (isCheckCell(index))
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::CheckStateRole && isCheckCell(index)) {
        // A cell never ticked has no CHECKED value; the invalid variant converts to false and
        // shows as unchecked.
        const bool checked = QStandardItemModel::data(index, TreesWidget::CHECKED).toBool();
        return checked ? Qt::Checked : Qt::Unchecked;
    }
    return QStandardItemModel::data(index, role);
}

bool TreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Kept under a role of our own so that the change notice names exactly CHECKED.
    if (role == Qt::CheckStateRole && isCheckCell(index)) {
        const bool checked = value.toInt() != Qt::Unchecked;
        return QStandardItemModel::setData(index, checked, TreesWidget::CHECKED);
    }
    return QStandardItemModel::setData(index, value, role);
}

// Adds the encoded TreeID to the base class's data, for the first index only. A drag that starts
// with a non-tree row keeps just the standard formats.
QMimeData* TreeModel::mimeData(const QModelIndexList& indexes) const
{
    QMimeData* mime = QStandardItemModel::mimeData(indexes);
    if (!mime || indexes.isEmpty() || !isTreeItem(indexes.first()))
        return mime;
    const QModelIndex& first = indexes.first();
    const TreeID treeId { fullAddress(first), first.data(TreesWidget::FULLPATH).toString() };
    mime->setData(SplitTabWidget::TreeIdFormat, SplitTabWidget::encodeTreeId(treeId));
    return mime;
}

// ---- TreesWidget ----

TreesWidget::TreesWidget(bool selectableTrees, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TreesWidget>())
{
    ui->setupUi(this);
    _model = new TreeModel(selectableTrees ? 2 : 1, this);
    ui->treeView->setModel(_model);
    // A double click requests the tree instead, so it must not fold the row as well.
    ui->treeView->setExpandsOnDoubleClick(false);
    // The name column takes the width; the check column keeps its 20 px on the right.
    ui->treeView->header()->setSectionResizeMode(0, QHeaderView::Stretch);

    connect(_model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
            if (roles.contains(CHECKED))
                emit selectedTreesChanged();
        });
}

// Defined here because unique_ptr needs the complete Ui::TreesWidget to delete it, and the header
// only declares that type.
TreesWidget::~TreesWidget() = default;

void TreesWidget::addRoot(const QString& fullpath)
{
    _model->addRootNode(fullpath);
}

void TreesWidget::addTree(
    const QString& treeName, const QString& treeFullpath, const QString& treeParentFullpath)
{
    // The first entry for a key wins, even under a later root, until clear() empties the map.
    if (_treesItem.contains(treeFullpath))
        return;
    // A parent that is not listed (yet) puts the tree under the root row.
    QStandardItem* parent
        = treeParentFullpath.isEmpty() ? nullptr : _treesItem.value(treeParentFullpath, nullptr);
    // Rows are not moved afterwards: a subtree added before its parent stays under the root.
    _treesItem.insert(treeFullpath, _model->addTreeItem(parent, treeName, treeFullpath));
    ui->treeView->expandAll();
}

QStringList TreesWidget::selectedTrees() const
{
    return _model->selectedTrees();
}

void TreesWidget::setCheckboxesVisible(bool visible)
{
    // Hiding affects the view only, so selectedTrees still returns trees ticked earlier.
    if (_model->columnCount() > 1)
        ui->treeView->setColumnHidden(1, !visible);
}

void TreesWidget::clear()
{
    _model->clearAll();
    // The map holds pointers to items the model has just deleted, so both must be emptied
    // together.
    _treesItem.clear();
}

// Qt connects this slot by its name, which must match the view's object name treeView.
void TreesWidget::on_treeView_doubleClicked(const QModelIndex& index)
{
    if (!index.isValid() || !_model->isTreeItem(index))
        return;
    const QString fullpath = index.data(FULLPATH).toString();
    emit treeShowRequested(TreeID { _model->fullAddress(index), fullpath });
    ui->treeView->clearSelection();
}
