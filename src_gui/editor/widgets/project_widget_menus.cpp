// The project panel's context menus, in-place renames and the drop refusal.
#include "project_widget.h"

#include "data_prompts.h"
#include "project_tree_model.h"
#include "ui_project_widget.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QStandardItem>

#include <functional>

namespace {

QIcon MenuIcon(const char* name)
{
    return QIcon(QStringLiteral(":/resources/icons_svg/") + QLatin1String(name));
}

// A leading colon marks a file that has not been saved yet: it cannot be reloaded, and its Save
// entry asks for a save under a new name.
bool IsNewFile(const QString& path)
{
    return path.startsWith(':');
}

// One entry of a menu that is built for a single showing.
void AddEntry(
    QMenu& menu, const QString& text, const char* icon, bool enabled, std::function<void()> effect)
{
    QAction* action = menu.addAction(MenuIcon(icon), text);
    action->setEnabled(enabled);
    // The menu is the connection's context object, so the effect and all it captured go away with
    // the menu.
    QObject::connect(action, &QAction::triggered, &menu, std::move(effect));
}

// Trees without a validation result count as valid, and so does a file without trees; one stored
// false is enough to disable both save entries.
bool AllTreesValid(const QStandardItem* file)
{
    for (int row = 0; row < file->rowCount(); ++row) {
        const QVariant valid = file->child(row)->data(ProjectWidget::VALIDATION);
        if (valid.isValid() && !valid.toBool())
            return false;
    }
    return true;
}

// exec blocks in its own event loop until the menu closes. Rows can change meanwhile, which is why
// the entries hold persistent indexes and copied strings instead of items.
void RunMenu(QMenu* menu, const QPoint& globalPos)
{
    menu->exec(globalPos);
    menu->deleteLater();
}

} // namespace

void ProjectWidget::onCustomMenu(QPoint pos)
{
    const QModelIndex index = ui->treeView->indexAt(pos);
    if (!index.isValid())
        return;
    QStandardItem* item = itemFromIndex(index);
    if (!item)
        return;
    const QPoint globalPos = ui->treeView->viewport()->mapToGlobal(pos);
    // The number of ancestors tells the kind of row: none for the project, one for a file, two for
    // a tree.
    if (!index.parent().isValid())
        execProjectMenu(index, globalPos);
    else if (!index.parent().parent().isValid())
        execFileMenu(item, globalPos);
    else
        execTreeMenu(index, item, globalPos);
}

// `index` belongs to the view's proxy, as QTreeView::edit requires.
void ProjectWidget::execProjectMenu(const QModelIndex& index, const QPoint& globalPos)
{
    const bool hasPath = !projectPath().isEmpty();
    const QPersistentModelIndex row(index);
    auto* menu = new QMenu(this);
    AddEntry(*menu, QStringLiteral("Rename"), "pencil-2.svg", true, [this, row] {
        // Set before the editor opens, so that onItemChanged takes the resulting change for a
        // rename by the user.
        _project_name_editing = true;
        ui->treeView->edit(row);
    });
    AddEntry(*menu, QStringLiteral("Add New File"), "file-plus.svg", true,
        [this] { emit addEmptyFileRequested(); });
    AddEntry(*menu, QStringLiteral("Add File"), "folder_open.svg", true,
        [this] { emit addFileRequested(); });
    menu->addSeparator();
    AddEntry(*menu, QStringLiteral("Reload"), "update.svg", hasPath,
        [this] { emit projectReloadRequest(); });
    // Without a path the entry reads "Clear" and is enabled only when there are changes; with a
    // path it reads "Close" and is always enabled.
    AddEntry(*menu, hasPath ? QStringLiteral("Close") : QStringLiteral("Clear"), "cancel.svg",
        hasPath || _model->isProjectChanged(), [this] { emit projectCloseRequest(); });
    RunMenu(menu, globalPos);
}

void ProjectWidget::execFileMenu(QStandardItem* item, const QPoint& globalPos)
{
    const QString path = item->data(PATH).toString();
    const bool isNew = IsNewFile(path);
    // Worked out once, when the menu opens; a validation change while it is showing does not alter
    // the entries.
    const bool savable = AllTreesValid(item);
    const QPersistentModelIndex row(item->index());
    auto* menu = new QMenu(this);
    AddEntry(*menu, QStringLiteral("Add New Tree"), "project_tree_add.svg", true, [this, path] {
        const std::optional<QString> name = DataPrompts::current().text(
            this, QStringLiteral("New Behavior Tree"), QStringLiteral("Name:"), QString());
        if (!name || name->isEmpty())
            return;
        // No row is added here; the editor answers the request, and addTree then shows the tree.
        emit treeAddRequested(TreeID { path, *name });
        emit fileStateChanged(path);
    });
    menu->addSeparator();
    AddEntry(*menu, QStringLiteral("Reload"), "update.svg", !isNew, [this, path, row] {
        if (!row.isValid() || !confirmLosingChanges(_model->itemFromIndex(row)))
            return;
        emit fileReloadRequest(path);
        emit fileStateChanged(path);
    });
    // For a new file `isNew` is passed as `saveAs`, so Save and "Save as..." send the same
    // request.
    AddEntry(*menu, QStringLiteral("Save"), "save.svg", savable,
        [this, path, isNew] { emit fileSaveRequest(path, isNew); });
    AddEntry(*menu, QStringLiteral("Save as..."), "save_as.svg", savable,
        [this, path] { emit fileSaveRequest(path, true); });
    menu->addSeparator();
    AddEntry(*menu, QStringLiteral("Show XML preview"), "preview_xml.svg", true,
        [this, path] { emit showXMLPreview(path); });
    AddEntry(*menu, QStringLiteral("Remove from Project"), "cancel.svg", true, [this, row] {
        if (!row.isValid() || !confirmLosingChanges(_model->itemFromIndex(row)))
            return;
        // Checked a second time because the question runs an event loop, during which the row may
        // have disappeared.
        if (row.isValid())
            removeFileItem(_model->itemFromIndex(row), true);
    });
    RunMenu(menu, globalPos);
}

void ProjectWidget::execTreeMenu(
    const QModelIndex& index, QStandardItem* item, const QPoint& globalPos)
{
    const QString path = item->data(PATH).toString();
    const QString name = item->data(NAME).toString();
    const bool isMain = item->data(IS_MAIN_TREE).toBool();
    const bool reloadable = !IsNewFile(path) && item->data(CHANGED_STATE).toBool();
    // Two indexes of the same row: the proxy's for opening the editor in the view, the source
    // model's for removing the row.
    const QPersistentModelIndex viewRow(index);
    const QPersistentModelIndex row(item->index());
    auto* menu = new QMenu(this);
    AddEntry(*menu,
        isMain ? QStringLiteral("Remove 'main_tree_to_execute'")
               : QStringLiteral("Set as 'main_tree_to_execute'"),
        "star.svg", true, [this, path, name] {
            // setMainTree toggles, so this one effect serves both labels: it clears the mark on a
            // main tree and sets it on another.
            setMainTree(path, name);
            setFileChanged(path, true);
        });
    AddEntry(*menu, QStringLiteral("Rename"), "pencil-2.svg", true, [this, viewRow] {
        _name_editing = true;
        ui->treeView->edit(viewRow);
    });
    menu->addSeparator();
    AddEntry(*menu, QStringLiteral("Reload"), "update.svg", reloadable, [this, path, name] {
        emit treeReloadRequested(TreeID { path, name });
        emit fileStateChanged(path);
    });
    AddEntry(*menu, QStringLiteral("Remove"), "delete_bin.svg", true, [this, row, path, name] {
        if (row.isValid())
            _model->removeRow(row.row(), row.parent());
        // Sent after the row has gone, so listeners no longer find it in the panel.
        emit treeRemoved(TreeID { path, name });
        emit fileStateChanged(path);
    });
    RunMenu(menu, globalPos);
}

// Asks only when the file row itself is marked as changed; a null or unchanged row passes without
// a question. No is the default button.
bool ProjectWidget::confirmLosingChanges(const QStandardItem* fileRow)
{
    if (!fileRow || !fileRow->data(CHANGED_STATE).toBool())
        return true;
    const QMessageBox::StandardButton answer
        = DataPrompts::current().warning(this, QStringLiteral("The file is not saved!"),
            QStringLiteral("If you continue, unsaved changes will be lost!\nAre you sure?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void ProjectWidget::warnDuplicatedTree()
{
    DataPrompts::warn(this, QStringLiteral("Duplicated Behavior Tree"),
        QStringLiteral("The same file can not contain multiple trees with the same name"));
}

// Runs after every item change, including those made by code; the two flags single out the change
// that comes from an in-place editor.
void ProjectWidget::onItemChanged(QStandardItem* item)
{
    if (_project_name_editing) {
        // Cleared first, because setProjectName can change the item and so enter this method
        // again.
        _project_name_editing = false;
        const QString newName = item->text();
        if (!item->parent() && item->data(NAME).toString() != newName) {
            // The editor writes only the text, so `NAME` still holds the old name. Clearing the
            // name of project "P" therefore brings "P" back and emits nothing.
            const QString oldName = item->data(NAME).toString();
            if (newName.isEmpty()) {
                setProjectName(oldName);
            } else {
                setProjectName(newName);
                emit projectRenamed(newName);
            }
            return;
        }
    }
    if (_name_editing) {
        // Cleared before setText below, which calls this method again; with the flag still set,
        // that change would be handled as another rename.
        _name_editing = false;
        const QString oldName = item->data(NAME).toString();
        const QString newName = item->text();
        if (oldName.isEmpty() || oldName == newName)
            return;
        // The row shows the new name once the editor has accepted it (renameTree).
        item->setText(oldName);
        if (newName.isEmpty())
            return;
        const QString path = item->data(PATH).toString();
        // Typing "B" over "A" puts "A" back and then requests A to B. The lookup in renameTree
        // relies on this, as it searches for the old name.
        emit treeRenameRequested(path, oldName, newName);
        emit fileStateChanged(path);
    }
}
