#pragma once

#include <QIcon>
#include <QStandardItemModel>

#include <set>
#include <utility>

class ProjectWidget;

/// The rows of the project panel: one project row, its file rows and their tree rows. It keeps
/// rows in the order they were added (the view sorts), shows the change, main-tree, include and
/// validity marks, and moves a dragged tree row onto another file row.
class ProjectTreeModel : public QStandardItemModel
{
public:
    /// The item-list format of Qt's item models: (row, column, role map) per dragged cell.
    static constexpr const char* ItemListFormat = "application/x-qabstractitemmodeldatalist";

    /** A model whose parent and owner is `widget`; it starts with the project row. */
    explicit ProjectTreeModel(ProjectWidget* widget);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
        const QModelIndex& destination_item) const override;
    bool dropMimeData(const QMimeData* mimedata, Qt::DropAction action, int row, int column,
        const QModelIndex& parent) override;

    void addProjectNode();
    /** Appends a file row below the project row; it never looks for an existing one. */
    QStandardItem* addFileItem(const QString& filePath);
    /** Appends a tree row; null when `parent` already has a row with exactly that text. */
    QStandardItem* addTreeItem(QStandardItem* parent, const QString& instanceName);
    /** Appends a tree row for each name, in list order, as addTreeItem does one by one. */
    void addTreeItems(QStandardItem* parent, const QStringList& instanceNames);
    /** The first child of `parent` whose name is `instanceName`; null when none. */
    QStandardItem* getTreeItem(QStandardItem* parent, const QString& instanceName) const;

    /** True when `item` is one of the file rows. */
    bool isValidFile(const QStandardItem* item) const;
    /** True when `parent` has a child whose text is `instanceName`. */
    bool isInstancePresent(const QStandardItem* parent, const QString& instanceName) const;
    QList<QStandardItem*> allFileItems() const;

    QStandardItem* projectNode() const { return _project_node; }
    QString projectPath() const;
    QString projectName() const;
    void setProjectPath(const QString& path);
    void setProjectName(const QString& name);
    void updateProjectTooltip();
    std::set<std::pair<QString, bool>> changedFiles() const;
    void setProjectChanged(bool changed);
    bool isProjectChanged() const;

private:
    QStandardItem* makeTreeItem(QStandardItem* parent, const QString& instanceName);

    ProjectWidget* _widget = nullptr;
    QStandardItem* _project_node = nullptr;
    QIcon _include_icon;
    QIcon _main_tree_icon;
};
