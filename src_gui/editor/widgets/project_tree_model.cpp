/*
 * Holds the project as a tree of three levels, one project row with file rows below it and tree
 * rows below those, and derives text marks, icons and colours from the roles stored on them. A
 * tree row carries a copy of its file's path, which is how a drop recognises the file it came
 * from. Dragging a tree to another file passes through mimeData(), canDropMimeData() and
 * dropMimeData(); the last rewrites that path, lets the base class insert the row and announces
 * the move through the signals of the owning widget.
 */
#include "project_tree_model.h"

#include "canvas/split_tab_widget.h"
#include "project_widget.h"
#include "utils/utils.h"

#include <QBrush>
#include <QDataStream>
#include <QFileInfo>
#include <QFont>
#include <QMimeData>
#include <QSet>

#include <memory>

namespace {

using Roles = QMap<int, QVariant>;

// Drag data comes from the view, but it is still bytes from outside: a bounded number of
// entries, each read whole, or nothing.
constexpr int kMaxDraggedEntries = 64;

// Reads the layout that Qt's item models write for a drag: row, column and role map, once per
// cell.
std::vector<Roles> DecodeItemList(const QMimeData* data)
{
    std::vector<Roles> entries;
    if (!data || !data->hasFormat(ProjectTreeModel::ItemListFormat))
        return entries;
    QByteArray bytes = data->data(ProjectTreeModel::ItemListFormat);
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    while (!stream.atEnd() && entries.size() < kMaxDraggedEntries) {
        int row = 0;
        int column = 0;
        Roles roles;
        stream >> row >> column >> roles;
        // One entry that breaks off discards those read before it as well. Entries beyond the
        // limit are merely ignored.
        if (stream.status() != QDataStream::Ok)
            return {};
        entries.push_back(std::move(roles));
    }
    return entries;
}

// Counterpart of DecodeItemList() for a single cell; the field order and integer types must stay
// the same in both.
QByteArray EncodeItemList(const Roles& roles)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Row and column are relative to the drop position; one cell at 0, 0 lands exactly there.
    stream << 0 << 0 << roles;
    return bytes;
}

QFont RowFont(const QStandardItem& item, int weight, int pointSize)
{
    QFont font = item.font();
    font.setWeight(QFont::Weight(weight));
    font.setPointSize(pointSize);
    return font;
}

// A role that was never stored reads as false through toBool(), so validity is tested first: a row
// nobody has validated does not count as failed.
bool StoredFalse(const QVariant& value)
{
    return value.isValid() && !value.toBool();
}

constexpr Qt::ItemFlags kTreeFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable
    | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;

} // namespace

ProjectTreeModel::ProjectTreeModel(ProjectWidget* widget)
    : QStandardItemModel(widget)
    , _widget(widget)
    , _include_icon(QStringLiteral(":/resources/icons_svg/include.svg"))
    , _main_tree_icon(QStringLiteral(":/resources/icons_svg/star.svg"))
{
    // The methods below use `_project_node` without a null test, so this row has to exist from
    // construction on. Clearing the model would delete it and leave the pointer dangling.
    addProjectNode();
}

QVariant ProjectTreeModel::data(const QModelIndex& index, int role) const
{
    const QVariant stored = QStandardItemModel::data(index, role);
    switch (role) {
    case Qt::DisplayRole:
        // The mark is added only on the way to the view: "main" is shown as "main *", while the
        // item's own text stays "main" and lookups by text still match.
        if (QStandardItemModel::data(index, ProjectWidget::CHANGED_STATE).toBool())
            return stored.toString() + QStringLiteral(" *");
        return stored;
    case Qt::DecorationRole: {
        // Asking data() for TYPE ends in the default branch, so the recursion is one level deep.
        const int type = data(index, ProjectWidget::TYPE).toInt();
        if (type == ProjectWidget::FILE_ITEM
            && QStandardItemModel::data(index, ProjectWidget::HAS_INCLUDE).toBool())
            return _include_icon;
        if (type == ProjectWidget::TREE_ITEM
            && QStandardItemModel::data(index, ProjectWidget::IS_MAIN_TREE).toBool())
            return _main_tree_icon;
        return {};
    }
    case Qt::ForegroundRole:
        // Only a tree row with a stored false turns red.
        if (data(index, ProjectWidget::TYPE).toInt() == ProjectWidget::TREE_ITEM
            && StoredFalse(QStandardItemModel::data(index, ProjectWidget::VALIDATION)))
            return QBrush(Qt::red);
        return {};
    default:
        return stored;
    }
}

void ProjectTreeModel::addProjectNode()
{
    auto* item = new QStandardItem(QStringLiteral("Project"));
    item->setData(QStringLiteral("Project"), ProjectWidget::NAME);
    item->setFont(RowFont(*item, 700, 10));
    // Neither selectable nor draggable. It stores no path yet, so projectPath() is empty until
    // setProjectPath() is called.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
    appendRow(item);
    _project_node = item;
}

QStandardItem* ProjectTreeModel::addFileItem(const QString& filePath)
{
    // Only the last suffix is cut: "a.b.xml" becomes "a.b". A path starting with ':' is a Qt
    // resource, and its tooltip shows this name instead of the path.
    const QString baseName = QFileInfo(filePath).completeBaseName();
    auto* item = new QStandardItem(baseName);
    // Names and paths come from files: a tooltip shows them as written, never as markup.
    item->setToolTip(PlainTextToolTip(filePath.startsWith(':') ? baseName : filePath));
    item->setFont(RowFont(*item, 400, 11));
    item->setData(int(ProjectWidget::FILE_ITEM), ProjectWidget::TYPE);
    item->setData(filePath, ProjectWidget::PATH);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled);
    // The row is appended last, with its type and path already set, so whoever reacts to the
    // insertion sees it complete. No test for a file already listed is made here.
    _project_node->appendRow(item);
    return item;
}

QStandardItem* ProjectTreeModel::addTreeItem(QStandardItem* parent, const QString& instanceName)
{
    // A missing parent and a name already taken both give null, so the result has to be tested
    // before use.
    if (!parent || isInstancePresent(parent, instanceName))
        return nullptr;
    QStandardItem* item = makeTreeItem(parent, instanceName);
    parent->appendRow(item);
    return item;
}

void ProjectTreeModel::addTreeItems(QStandardItem* parent, const QStringList& instanceNames)
{
    if (!parent)
        return;
    // The names already there and those added, looked up at once instead of row by row: a file
    // of thousands of trees made that quadratic.
    QSet<QString> present;
    for (int row = 0; row < parent->rowCount(); ++row) {
        if (const QStandardItem* child = parent->child(row))
            present.insert(child->text());
    }
    QList<QStandardItem*> items;
    for (const QString& name : instanceNames) {
        if (present.contains(name))
            continue;
        // Recording each added name also catches repeats within the list itself: with "B" present,
        // the names "A", "B", "A" add a single "A".
        present.insert(name);
        items.append(makeTreeItem(parent, name));
    }
    // One call inserts the whole batch, so views are notified once instead of once per tree.
    if (!items.isEmpty())
        parent->appendRows(items);
}

// Builds the row without attaching it; the caller owns the item until it appends it to `parent`.
QStandardItem* ProjectTreeModel::makeTreeItem(QStandardItem* parent, const QString& instanceName)
{
    auto* item = new QStandardItem(instanceName);
    item->setToolTip(PlainTextToolTip(instanceName));
    item->setFont(RowFont(*item, 400, 10));
    item->setData(int(ProjectWidget::TREE_ITEM), ProjectWidget::TYPE);
    // A copy, not a link: changing the file row's path later does not reach the tree rows below
    // it.
    item->setData(parent->data(ProjectWidget::PATH), ProjectWidget::PATH);
    item->setData(instanceName, ProjectWidget::NAME);
    // Rows start as valid, so a new tree is not drawn red before a check has stored false.
    item->setData(true, ProjectWidget::VALIDATION);
    item->setData(false, ProjectWidget::IS_MAIN_TREE);
    item->setFlags(kTreeFlags);
    return item;
}

// Matches the NAME role, whereas isInstancePresent() compares the item text; makeTreeItem() sets
// both to the same string.
QStandardItem* ProjectTreeModel::getTreeItem(
    QStandardItem* parent, const QString& instanceName) const
{
    if (!parent)
        return nullptr;
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* child = parent->child(row);
        if (child && child->data(ProjectWidget::NAME).toString() == instanceName)
            return child;
    }
    return nullptr;
}

bool ProjectTreeModel::isValidFile(const QStandardItem* item) const
{
    // Decided by position, not by TYPE: a file is a direct child of the project row. The project
    // row itself has no parent item and fails, as do tree rows and null.
    return item && item->parent() == _project_node;
}

// `parent` must not be null; the callers test it first. The scan is linear, which suits adding or
// dropping a single tree.
bool ProjectTreeModel::isInstancePresent(
    const QStandardItem* parent, const QString& instanceName) const
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        const QStandardItem* child = parent->child(row);
        if (child && child->text() == instanceName)
            return true;
    }
    return false;
}

// The pointers are still owned by the model and are valid only while their rows exist.
QList<QStandardItem*> ProjectTreeModel::allFileItems() const
{
    QList<QStandardItem*> files;
    for (int row = 0; row < _project_node->rowCount(); ++row)
        files.append(_project_node->child(row));
    return files;
}

QString ProjectTreeModel::projectPath() const
{
    return _project_node->data(ProjectWidget::PATH).toString();
}

QString ProjectTreeModel::projectName() const
{
    return _project_node->data(ProjectWidget::NAME).toString();
}

void ProjectTreeModel::setProjectPath(const QString& path)
{
    _project_node->setData(path, ProjectWidget::PATH);
    updateProjectTooltip();
}

// Both places need the name: the view shows the item text, while projectName() reads the role.
void ProjectTreeModel::setProjectName(const QString& name)
{
    _project_node->setData(name, ProjectWidget::NAME);
    _project_node->setText(name);
    updateProjectTooltip();
}

void ProjectTreeModel::updateProjectTooltip()
{
    const QString path = projectPath();
    const QString name = projectName();
    // A project without a path shows its name alone; otherwise the path follows on a second line.
    _project_node->setToolTip(
        PlainTextToolTip(path.isEmpty() ? name : name + QStringLiteral("\n") + path));
}

// Files without changes are listed too, paired with false. Being a set, the result is ordered by
// path, and rows with equal path and state merge into one.
std::set<std::pair<QString, bool>> ProjectTreeModel::changedFiles() const
{
    std::set<std::pair<QString, bool>> files;
    for (const QStandardItem* file : allFileItems()) {
        files.emplace(file->data(ProjectWidget::PATH).toString(),
            file->data(ProjectWidget::CHANGED_STATE).toBool());
    }
    return files;
}

void ProjectTreeModel::setProjectChanged(bool changed)
{
    // data() reads this role and adds the asterisk to the project's name.
    _project_node->setData(changed, ProjectWidget::CHANGED_STATE);
}

bool ProjectTreeModel::isProjectChanged() const
{
    return _project_node->data(ProjectWidget::CHANGED_STATE).toBool();
}

QMimeData* ProjectTreeModel::mimeData(const QModelIndexList& indexes) const
{
    QMimeData* mime = QStandardItemModel::mimeData(indexes);
    // The base class returns null when there is nothing to drag. For a single row the tree's
    // identity is added beside the base formats, so the same drag can be read by SplitTabWidget
    // and by this model.
    if (mime && indexes.size() == 1) {
        const QModelIndex& index = indexes.front();
        const TreeID treeId { index.data(ProjectWidget::PATH).toString(),
            index.data(ProjectWidget::NAME).toString() };
        mime->setData(SplitTabWidget::TreeIdFormat, SplitTabWidget::encodeTreeId(treeId));
    }
    return mime;
}

bool ProjectTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row,
    int column, const QModelIndex& destination_item) const
{
    // A row of -1 means the pointer is on an item; positions between rows are refused.
    if (row != -1)
        return false;
    const QStandardItem* target = itemFromIndex(destination_item);
    if (!isValidFile(target))
        return false;
    const std::vector<Roles> entries = DecodeItemList(data);
    const QString draggedPath
        = entries.empty() ? QString() : entries.front().value(ProjectWidget::PATH).toString();
    // A tree cannot be dropped on the file it already belongs to. Data that does not decode leaves
    // an empty path here and is turned away by dropMimeData(), which decodes it again.
    return draggedPath != target->data(ProjectWidget::PATH).toString();
}

bool ProjectTreeModel::dropMimeData(const QMimeData* mimedata, Qt::DropAction action, int row,
    int column, const QModelIndex& parent)
{
    // Only a tree row dragged from another file lands here; the view drags one row at a time.
    if (!canDropMimeData(mimedata, action, row, column, parent))
        return false;
    const std::vector<Roles> entries = DecodeItemList(mimedata);
    if (entries.empty())
        return false;
    Roles roles = entries.front();
    if (roles.value(ProjectWidget::TYPE).toInt() != ProjectWidget::TREE_ITEM)
        return false;

    QStandardItem* target = itemFromIndex(parent);
    const QString oldPath = roles.value(ProjectWidget::PATH).toString();
    const QString newPath = target->data(ProjectWidget::PATH).toString();
    const QString treeName = roles.value(ProjectWidget::NAME).toString();
    // Tested before anything is inserted, so a refused drop leaves both files as they were.
    if (isInstancePresent(target, treeName)) {
        _widget->warnDuplicatedTree();
        return false;
    }

    // Without this the inserted row would still name its old file. The new path goes into fresh
    // drag data because the data received is read-only; the base class only reads it, so it is
    // freed on return.
    roles.insert(ProjectWidget::PATH, newPath);
    auto moved = std::make_unique<QMimeData>();
    moved->setData(ItemListFormat, EncodeItemList(roles));
    // Taken before the insertion: with row -1 the base class appends, so in a file of three trees
    // the new one gets index 3.
    const int newRow = target->rowCount();
    if (!QStandardItemModel::dropMimeData(moved.get(), action, row, column, parent))
        return false;
    // Gives the row the same flags as makeTreeItem(), so it can be selected, renamed and dragged
    // again.
    if (QStandardItem* inserted = target->child(newRow))
        inserted->setFlags(kTreeFlags);

    // Sent only after the insertion, when the tree can already be found under its new file. Both
    // files are then reported, since one loses a tree and the other gains it.
    emit _widget->treeMovedBetweenFiles(oldPath, newPath, treeName);
    emit _widget->fileStateChanged(oldPath);
    emit _widget->fileStateChanged(newPath);
    return true;
}
