/*
 * Turns editor calls into changes of rows and their role data, and turns clicks and edits into
 * signals for the editor. Items live in the source model while the view works on a filter proxy,
 * so a view index is mapped back before its item is read. `_opened_files` leads from a path to its
 * file row and has to change together with the model, since lookups by path start there. A load
 * adds its rows under `_adding_loaded_rows` and leaves `_all_expanded` set, which makes the next
 * load cheaper until something may have collapsed a row.
 */
#include "project_widget.h"

#include "include_files_widget.h"
#include "project_tree_model.h"
#include "ui_project_widget.h"
#include "utils/filtermodel.h"
#include "utils/utils.h"

#include <QItemSelectionModel>
#include <QLayoutItem>
#include <QPersistentModelIndex>
#include <QStandardItem>
#include <QTreeView>

namespace {

// A file row's tree rows, taken before any of them is touched.
QList<QStandardItem*> TreeRows(const QStandardItem* file)
{
    QList<QStandardItem*> trees;
    for (int row = 0; row < file->rowCount(); ++row) {
        if (QStandardItem* tree = file->child(row))
            trees.append(tree);
    }
    return trees;
}

} // namespace

// setupUi also connects the `on_<object>_<signal>` slots by name, so renaming `leFilter`,
// `treeView` or those slots breaks the connection without a compile error.
ProjectWidget::ProjectWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ProjectWidget)
{
    ui->setupUi(this);
    ui->frameOptions->hide();

    _model = new ProjectTreeModel(this);
    _proxy = new FilterModel(this);
    _proxy->setFilterLevel(2);
    _proxy->setSourceModel(_model);
    ui->treeView->setModel(_proxy);
    ui->treeView->sortByColumn(0, Qt::AscendingOrder);

    ui->treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->treeView, &QWidget::customContextMenuRequested, this, &ProjectWidget::onCustomMenu);
    // The selection model comes with setModel, so this connection has to follow it; another
    // setModel call would bring a new selection model without this connection.
    connect(ui->treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &ProjectWidget::onItemSelectionChanged);
    connect(_model, &QStandardItemModel::itemChanged, this, &ProjectWidget::onItemChanged);
    // Rows that a load adds are exempt because onFileLoaded expands them itself.
    const auto mayLeaveCollapsed = [this] {
        if (!_adding_loaded_rows)
            _all_expanded = false;
    };
    connect(ui->treeView, &QTreeView::collapsed, this, mayLeaveCollapsed);
    connect(_proxy, &QAbstractItemModel::rowsInserted, this, mayLeaveCollapsed);
    connect(_proxy, &QAbstractItemModel::rowsMoved, this, mayLeaveCollapsed);
    connect(_proxy, &QAbstractItemModel::layoutChanged, this, mayLeaveCollapsed);
    connect(_proxy, &QAbstractItemModel::modelReset, this, mayLeaveCollapsed);
}

ProjectWidget::~ProjectWidget()
{
    // An open rename editor commits, and the view drops its current row, while the widget goes.
    disconnect(_model, nullptr, this, nullptr);
    disconnect(ui->treeView->selectionModel(), nullptr, this, nullptr);
    // This frees only the struct of pointers. The child widgets go later, in the base destructor,
    // when a slot using `ui` would read freed memory; hence the disconnects above.
    delete ui;
}

// Only makes the row. The caller has to enter it in `_opened_files`, as onFileLoaded and addTree
// do, or lookups by path miss it.
QStandardItem* ProjectWidget::addFileItem(const QString& filePath)
{
    return _model->addFileItem(filePath);
}

QStandardItem* ProjectWidget::addTreeItem(QStandardItem* parent, const QString& instanceName)
{
    return _model->addTreeItem(parent, instanceName);
}

// Takes an index of the view, not of the source model. An index that already belongs to `_model`
// goes straight to its itemFromIndex, as the menu handlers do.
QStandardItem* ProjectWidget::itemFromIndex(const QModelIndex& index) const
{
    return _model->itemFromIndex(_proxy->mapToSource(index));
}

QStandardItem* ProjectWidget::fileItem(const QString& filePath) const
{
    return _opened_files.value(filePath, nullptr);
}

QStandardItem* ProjectWidget::treeItem(const TreeID& treeId) const
{
    return _model->getTreeItem(fileItem(treeId.filePath), treeId.treeName);
}

void ProjectWidget::onFileLoaded(QString filePath, const QStringList& instanceNames)
{
    // Every row of the view ends expanded. When all were before, the new file row and the
    // project row above it are the only ones that may not be.
    const bool wasAllExpanded = _all_expanded;
    _adding_loaded_rows = true;
    QStandardItem* file = addFileItem(filePath);
    _opened_files.insert(filePath, file);
    _model->addTreeItems(file, instanceNames);
    _adding_loaded_rows = false;
    // The first load finds the flag false and walks the whole view with expandAll. A second load
    // right after it makes just two expand calls, but if the user collapsed a row in between,
    // expandAll runs again.
    if (wasAllExpanded) {
        ui->treeView->expand(_proxy->mapFromSource(_model->projectNode()->index()));
        ui->treeView->expand(_proxy->mapFromSource(file->index()));
    } else {
        ui->treeView->expandAll();
    }
    _all_expanded = true;
}

// Nothing is expanded here. A row inserted this way clears `_all_expanded` when the proxy reports
// it, so the next load walks the whole view.
void ProjectWidget::addTree(TreeID treeId)
{
    QStandardItem* file = fileItem(treeId.filePath);
    if (!file) {
        file = addFileItem(treeId.filePath);
        _opened_files.insert(treeId.filePath, file);
    }
    addTreeItem(file, treeId.treeName);
}

void ProjectWidget::onFileRemoved(QString filePath, bool closeTabs)
{
    if (QStandardItem* file = fileItem(filePath))
        removeFileItem(file, closeTabs);
}

// With `emitRemoved` false the row goes silently. With it true and trees A and B, the order is
// treeRemoved for A, fileStateChanged, the same pair for B, then the row's removal, then
// fileRemoved.
void ProjectWidget::removeFileItem(QStandardItem* item, bool emitRemoved)
{
    // Copied because the path is still needed after removeRow has deleted the item.
    const QString path = item->data(PATH).toString();
    // A listener may change the panel while it is told; the row is found again afterwards.
    const QPersistentModelIndex row(item->index());
    if (emitRemoved) {
        // The names are collected before the first signal, since a listener could delete tree rows
        // during the loop.
        QStringList names;
        for (const QStandardItem* tree : TreeRows(item))
            names.append(tree->data(NAME).toString());
        for (const QString& name : names) {
            emit treeRemoved(TreeID { path, name });
            emit fileStateChanged(path);
        }
    }
    // A listener may have registered another row under this path, and that entry must stay. The
    // pointer is only compared, never followed, because the item may be gone by now.
    if (_opened_files.value(path) == item)
        _opened_files.remove(path);
    if (row.isValid())
        _model->removeRow(row.row(), row.parent());
    if (emitRemoved)
        emit fileRemoved(path);
}

void ProjectWidget::clearProject(bool closeTabs)
{
    for (QStandardItem* file : _model->allFileItems())
        removeFileItem(file, closeTabs);
    // The path is emptied before setProjectChanged, which reads it: the signal then carries false.
    // In the other order a project with a path would still be announced as closable.
    setProjectName(QStringLiteral("Project"));
    setProjectPath(QString());
    setProjectChanged(false);
}

void ProjectWidget::fileSaved(QString file_path, QString saved_file_path)
{
    QStandardItem* file = fileItem(file_path);
    if (!file)
        return;
    // A row named "a.xml" saved as "b.xml" is dropped with its removal signals; no row for "b.xml"
    // is made here.
    if (file_path != saved_file_path) {
        removeFileItem(file, true);
        return;
    }
    file->setData(false, CHANGED_STATE);
    for (QStandardItem* tree : TreeRows(file))
        tree->setData(false, CHANGED_STATE);
}

void ProjectWidget::setFileIncludes(QString filePath, const QStringList& includes)
{
    if (QStandardItem* file = fileItem(filePath)) {
        file->setData(!includes.isEmpty(), HAS_INCLUDE);
        file->setData(includes, INCLUDE_FILES);
    }
}

void ProjectWidget::setMainTree(QString filePath, QString mainTree)
{
    QStandardItem* file = fileItem(filePath);
    if (!file)
        return;
    // With A marked, a call for B clears A and marks B. A second call for B clears B, and the file
    // then has no main tree.
    for (QStandardItem* tree : TreeRows(file)) {
        const bool marked = tree->data(IS_MAIN_TREE).toBool();
        if (tree->data(NAME).toString() == mainTree)
            tree->setData(!marked, IS_MAIN_TREE);
        else if (marked)
            tree->setData(false, IS_MAIN_TREE);
    }
}

QString ProjectWidget::getMainTree(QString filePath)
{
    if (QStandardItem* file = fileItem(filePath)) {
        for (const QStandardItem* tree : TreeRows(file)) {
            if (tree->data(IS_MAIN_TREE).toBool())
                return tree->data(NAME).toString();
        }
    }
    return {};
}

void ProjectWidget::setTreeChanged(TreeID treeId, bool changed)
{
    if (QStandardItem* tree = treeItem(treeId))
        tree->setData(changed, CHANGED_STATE);
}

void ProjectWidget::setFileChanged(QString filePath, bool changed)
{
    if (QStandardItem* file = fileItem(filePath))
        file->setData(changed, CHANGED_STATE);
}

void ProjectWidget::setProjectChanged(bool changed)
{
    _model->setProjectChanged(changed);
    // The project can be closed when it has changes or a path: unchanged without a path gives
    // false, unchanged with a path gives true.
    emit projectCanBeClosed(changed || !projectPath().isEmpty());
}

void ProjectWidget::setProjectPath(QString path)
{
    _model->setProjectPath(path);
}

QString ProjectWidget::projectPath() const
{
    return _model->projectPath();
}

void ProjectWidget::setProjectName(QString name)
{
    _model->setProjectName(name);
}

QString ProjectWidget::projectName() const
{
    return _model->projectName();
}

void ProjectWidget::renameTree(TreeID treeId, QString newName)
{
    // The row is found by its old name, so `treeId` must still carry that one. Text and `NAME`
    // change together because lookups, duplicate checks and the rename handler depend on them.
    if (QStandardItem* tree = treeItem(treeId)) {
        tree->setText(newName);
        tree->setData(newName, NAME);
        tree->setToolTip(PlainTextToolTip(newName));
    }
}

void ProjectWidget::onValidationChanged(TreeID treeid, bool valid)
{
    if (QStandardItem* tree = treeItem(treeid))
        tree->setData(valid, VALIDATION);
}

bool ProjectWidget::hasInvalidFile()
{
    for (const QStandardItem* file : std::as_const(_opened_files)) {
        if (!file)
            continue;
        for (const QStandardItem* tree : TreeRows(file)) {
            // A tree that has no validation result yet holds an invalid QVariant and does not
            // count as invalid; only a stored false does.
            const QVariant valid = tree->data(VALIDATION);
            if (valid.isValid() && !valid.toBool())
                return true;
        }
    }
    return false;
}

std::set<std::pair<QString, bool>> ProjectWidget::changedFiles() const
{
    return _model->changedFiles();
}

void ProjectWidget::on_leFilter_textChanged(const QString& text)
{
    _proxy->setFilter(text);
    _proxy->invalidate();
}

void ProjectWidget::on_treeView_doubleClicked(const QModelIndex& index)
{
    // Two ancestors mean a tree row; a double click on the project or a file row only clears the
    // selection.
    if (index.parent().isValid() && index.parent().parent().isValid()) {
        const QStandardItem* tree = itemFromIndex(index);
        const QStandardItem* file = tree ? tree->parent() : nullptr;
        if (file)
            emit treeShowRequested(
                TreeID { file->data(PATH).toString(), tree->data(NAME).toString() });
    }
    ui->treeView->clearSelection();
}

void ProjectWidget::onItemSelectionChanged(
    const QModelIndex& current, const QModelIndex& /*previous*/)
{
    // Whatever the new row, the include editor of the previous file row goes.
    ui->frameOptions->hide();
    // takeAt hands over the layout item but not its widget, so both are deleted. The widget goes
    // through deleteLater because this slot may run while the old editor is still inside one of
    // its own signals.
    while (QLayoutItem* item = ui->verticalLayout_3->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Only a file row has includes: the project row has no parent, a tree row a grandparent.
    if (!current.isValid() || !current.parent().isValid() || current.parent().parent().isValid())
        return;
    const QStandardItem* file = itemFromIndex(current);
    if (!file)
        return;
    const QString path = file->data(PATH).toString();
    auto* editor = new IncludeFilesWidget(path);
    editor->setInculdes(file->data(INCLUDE_FILES).toStringList());
    // Connected only once filled, so that filling it reaches no one.
    connect(editor, &IncludeFilesWidget::openIncludeRequested, this,
        &ProjectWidget::openIncludeRequested);
    // The lambda keeps the path, not the item, because the row may be removed while the editor
    // exists; setFileIncludes then finds nothing and does nothing. The row is updated before the
    // signals, so listeners read the new includes from it.
    connect(editor, &IncludeFilesWidget::includesUpdated, this,
        [this, path](const QStringList& includes) {
            setFileIncludes(path, includes);
            emit fileIncludesChanged(path, includes);
            emit fileStateChanged(path);
        });
    ui->verticalLayout_3->addWidget(editor);
    ui->frameOptions->show();
}
