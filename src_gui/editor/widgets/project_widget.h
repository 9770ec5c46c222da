#pragma once

#include "sapla_types.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <set>
#include <utility>

class FilterModel;
class ProjectTreeModel;
class QModelIndex;
class QStandardItem;

namespace Ui {
class ProjectWidget;
}

/// The project panel: the project, its tree files and their trees, with marks for unsaved
/// changes, invalid trees, main trees and includes. It holds no tree data: the editor fills it
/// through the operations below, and every user action in it becomes a request signal.
class ProjectWidget : public QWidget
{
    Q_OBJECT

public:
    /// The value of role `TYPE`.
    enum ItemType : unsigned { PROJECT_ITEM = 0, FILE_ITEM = 1, TREE_ITEM = 2 };
    /// The item roles the panel stores.
    enum DataRole : unsigned {
        TYPE = 256,
        PATH = 257,
        NAME = 259,
        VALIDATION = 260,
        CHANGED_STATE = 261,
        HAS_INCLUDE = 270,
        INCLUDE_FILES = 271,
        IS_MAIN_TREE = 272,
    };

    explicit ProjectWidget(QWidget* parent = nullptr);
    ~ProjectWidget() override;

    /** Shows the tree, adding its file row when the file has none. */
    void addTree(TreeID treeId);
    /** Removes every file row; then the project is "Project", without path, unchanged. */
    void clearProject(bool closeTabs);
    /** Clears the marks of a file saved in place, or drops the row of a file saved elsewhere. */
    void fileSaved(QString file_path, QString saved_file_path);
    /** Toggles the main-tree mark of `mainTree` and clears it on the file's other trees. */
    void setMainTree(QString filePath, QString mainTree);
    /** The file's first tree with the main-tree mark; empty when none. */
    QString getMainTree(QString filePath);
    void setTreeChanged(TreeID treeId, bool changed);
    void setFileChanged(QString filePath, bool changed);
    /** Marks the project row; emits `projectCanBeClosed`. */
    void setProjectChanged(bool changed);
    void setProjectPath(QString path);
    QString projectPath() const;
    void setProjectName(QString name);
    QString projectName() const;
    /** Shows the tree row under its new name; the row keeps its file and marks. */
    void renameTree(TreeID treeId, QString newName);
    /** True while some tree row of a listed file is drawn as invalid. */
    bool hasInvalidFile();
    /** (path, changed) of every file row. */
    std::set<std::pair<QString, bool>> changedFiles() const;

    /** The file row of a path; null when it has none. */
    QStandardItem* fileItem(const QString& filePath) const;
    /** The first tree row of that name under the file row of the path; null when none. */
    QStandardItem* treeItem(const TreeID& treeId) const;

public slots:
    /** Adds a file row with one row per distinct tree name and expands the view. */
    void onFileLoaded(QString filePath, const QStringList& instanceNames);
    void onFileRemoved(QString filePath, bool closeTabs);
    void setFileIncludes(QString filePath, const QStringList& includes);
    void onValidationChanged(TreeID treeid, bool valid);

signals:
    void treeShowRequested(TreeID treeId);
    void treeReloadRequested(TreeID treeId);
    void treeRemoved(TreeID treeId);
    void fileRemoved(QString filePath);
    void treeAddRequested(TreeID treeId);
    void treeMovedBetweenFiles(QString prevFile, QString newFile, QString instanceName);
    void treeRenameRequested(QString filePath, QString oldName, QString newName);
    void fileSaveRequest(QString filePath, bool saveAs);
    void fileReloadRequest(QString filePath);
    void fileIncludesChanged(QString filePath, QStringList fileIncludes);
    void openIncludeRequested(QString filePath);
    void projectPreferenceRequested(QString projectName);
    void projectSaveRequested();
    void projectExportRequested();
    void projectCloseRequest();
    void projectReloadRequest();
    void projectRenamed(QString projectName);
    void addFileRequested();
    void addEmptyFileRequested();
    void showXMLPreview(QString filepath);
    void fileStateChanged(QString filepath);
    void projectCanBeClosed(bool canBeClosed);

private slots:
    void on_leFilter_textChanged(const QString& text);
    void on_treeView_doubleClicked(const QModelIndex& index);
    void onCustomMenu(QPoint pos);
    void onItemSelectionChanged(const QModelIndex& current, const QModelIndex& previous);

private:
    friend class ProjectTreeModel;

    QStandardItem* addFileItem(const QString& filePath);
    QStandardItem* addTreeItem(QStandardItem* parent, const QString& instanceName);
    QStandardItem* itemFromIndex(const QModelIndex& index) const;
    void removeFileItem(QStandardItem* item, bool emitRemoved);
    void onItemChanged(QStandardItem* item);

    // The context menus (project_widget_menus.cpp).
    void execProjectMenu(const QModelIndex& index, const QPoint& globalPos);
    void execFileMenu(QStandardItem* item, const QPoint& globalPos);
    void execTreeMenu(const QModelIndex& index, QStandardItem* item, const QPoint& globalPos);
    /** True when the file row has no unsaved changes, or the user agrees to lose them. */
    bool confirmLosingChanges(const QStandardItem* fileRow);
    /** Asks the editor to show a duplicate-name refusal for a dropped tree. */
    void warnDuplicatedTree();

    Ui::ProjectWidget* ui = nullptr;
    ProjectTreeModel* _model = nullptr;
    FilterModel* _proxy = nullptr;
    QMap<QString, QStandardItem*> _opened_files;
    bool _project_name_editing = false;
    bool _name_editing = false;
    /// True while every row of the view is expanded, as a file load leaves it: the next load
    /// then expands only the rows it adds instead of walking every row again. Anything that
    /// may leave a row collapsed (a collapse, rows the view gets from elsewhere, a filter)
    /// clears it.
    bool _all_expanded = false;
    bool _adding_loaded_rows = false;
};
