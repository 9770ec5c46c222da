#pragma once

#include "sapla_types.h"

#include <QMap>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QStandardItem;
class TreeModel;

namespace Ui {
class TreesWidget;
}

/// The list of the trees one source (a monitored server, a log file) brought: a bold root row
/// for the source and the trees under it, nested as their subtrees are. Optionally a narrow
/// check column picks trees (the monitor fetches the blackboards of the checked ones).
class TreesWidget : public QWidget
{
    Q_OBJECT

public:
    /// Item roles of the list's cells.
    enum DataRole {
        IS_TREE = Qt::UserRole, ///< true on both cells of a tree row
        FULLPATH, ///< root row: the source path; tree row: the tree key
        NAME, ///< the tree's display name as given
        CHECKED, ///< second cell of a tree row: its check state
    };

    explicit TreesWidget(bool selectableTrees = true, QWidget* parent = nullptr);
    ~TreesWidget() override;

    /** Adds the root row of a source; later trees go under the newest root. */
    void addRoot(const QString& fullpath);
    /** Adds a tree under its parent's row (or the root row); a key is listed once. */
    void addTree(
        const QString& treeName, const QString& treeFullpath, const QString& treeParentFullpath);
    /** The keys of the checked trees, parents before their subtrees. */
    QStringList selectedTrees() const;
    /** Shows or hides the check column; the states are kept. */
    void setCheckboxesVisible(bool visible);
    /** Removes every row. */
    void clear();

    /** The item model, for the owning mode's tests and drag handling. */
    TreeModel* model() const { return _model; }

signals:
    void treeShowRequested(TreeID treeId);
    void selectedTreesChanged();

private slots:
    void on_treeView_doubleClicked(const QModelIndex& index);

private:
    std::unique_ptr<Ui::TreesWidget> ui;
    TreeModel* _model = nullptr;
    QMap<QString, QStandardItem*> _treesItem; ///< first cell of each tree row, owned by the model
};

/// The items of a tree list, with the check state of column 1 kept under TreesWidget::CHECKED.
class TreeModel : public QStandardItemModel
{
    Q_OBJECT

public:
    TreeModel(int columns, QObject* parent);

    /** Appends a root row for `path` and makes it the current root. */
    void addRootNode(const QString& path);
    /** Appends a tree row under `parent` (null: the current root); returns its first cell. */
    QStandardItem* addTreeItem(QStandardItem* parent, const QString& name, const QString& fullpath);
    /** The keys of the checked tree rows below the current root, depth first. */
    QStringList selectedTrees() const;
    /** Removes every row. */
    void clearAll();
    bool isTreeItem(const QModelIndex& index) const;
    /** The current root row's path; empty without one. */
    QString rootAddress() const;
    /** Root path, "/" and the tree key: the file part of the tree's TreeID. */
    QString fullAddress(const QModelIndex& index) const;

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    bool isCheckCell(const QModelIndex& index) const;
    void collectChecked(const QStandardItem* parent, QStringList& result) const;

    QStandardItem* _root_node = nullptr; ///< first cell of the current root row, owned by the model
};
