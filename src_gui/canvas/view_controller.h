#pragma once

#include "plugin_host/settings_key.h"
#include "sapla_types.h"

#include <sapla2/base.h>
#include <sapla2/bt_types.h>
#include <sapla2/models.h>
#include <sapla2/tree.h>

#include <QtNodes/internal/definitions.h>

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class DataController;
class GraphicsWidget;
class QGraphicsProxyWidget;
class QToolButton;
class QWidget;
class SplitWidget;

namespace QtNodes {
class NodeStyle;
} // namespace QtNodes

namespace Keys {
/// The port layout of every canvas: 0 horizontal, 1 vertical.
inline const sapla::SettingsKey<int> PortLayout { "Sapla2::PortLayout", 0 };
} // namespace Keys

/// A mode's per-tree hook that restyles nodes before they are drawn.
class TreeModelBusiness
{
public:
    virtual void updateNodeStyle(QtNodes::NodeId nodeId, sapla::UID uid, QtNodes::NodeStyle& style)
        = 0;

protected:
    // Hooks are created and destroyed through their own type; the hub only borrows them.
    ~TreeModelBusiness() = default;
};

/// The view hub: it builds every canvas, relays the signals of single canvases as signals that
/// name the tree, and fans the signals that concern every canvas out to them. It keeps what the
/// canvases share (mode flags, port layout, search result, styling hooks) but no list of
/// canvases: those are asked of the split tab area each time.
class ViewController : public QObject
{
    Q_OBJECT

public:
    ViewController(DataController* dataController, QWidget* parent);

    /** Restores the port layout from the settings. */
    void init();
    /** Closes every tab without asking; the search result and the hooks stay. */
    void clear();

    void reorderViews();
    void reorderCurrentView();
    void zoomHomeCurrentView();
    /** Toggles between horizontal and vertical ports. */
    void switchLayout();

    /** Stores the current mode's canvas switches; canvases read them when they need them. */
    void setModeFlags(ModeFlags flags) { _mode_flags = flags; }
    const ModeFlags& modeFlags() const { return _mode_flags; }
    QtNodes::PortLayout layout() const { return layout_; }
    /** The split tab area, for the main window to place. */
    QWidget* graphicViews() const;
    SplitWidget* splitWidget() const { return _graphic_views; }
    SearchResults::Ptr searchResults() const { return _search_results; }

    /** Puts a mode's button on the overlay of the tab area. */
    void addButtonToOverlay(QToolButton* button);
    /** The trees of open canvases using the model; short names of invalid ones go to the list. */
    QList<TreeID> widgetsWithModel(const QString& modelName, QStringList* invalidWidgets);
    /** Gives every node of that model in the canvases of `treeId` the new model. */
    void editNodesWithModel(TreeID treeId, QString editedModelName, sapla::NodeModel::Ptr model);
    /** Whether an edited model may replace the library's one; asks when `warningMessage` is set
        (the comparison dialog without the choice). */
    sapla::Valid overrideNodeModel(
        const QString& editedModelName, sapla::NodeModel& model, const QString& warningMessage);

    /** Registers the styling hook of a tree, replacing an earlier one; null removes it. */
    void setTreeBusinessLogics(TreeID treeId, TreeModelBusiness* logics);
    /** Lets the tree's hook restyle a node, the uid read from the first canvas of the tree. */
    void updateNodeStyle(TreeID treeId, QtNodes::NodeId nodeId, QtNodes::NodeStyle& style);

    /** The open-file dialog on the main window, remembering its folder under `settingsName`. */
    QString browseFile(const QString& title, const QString& settingsName, const QString& filters,
        QString* selected_filter);
    /** Embeds a widget in the scene of the first canvas of the tree; null without one. */
    QGraphicsProxyWidget* addWidgetToScene(TreeID treeId, QWidget* widget);
    /** The scene rectangle of the node with that uid in a canvas of the tree. */
    sapla::Expected<QRectF> nodeGeometry(TreeID treeId, sapla::UID uid);

public slots:
    void onTreeShowRequested(TreeID treeId);
    void onTreeRemoved(TreeID treeId);
    void onProjectLoaded(const QStringList& loadedFiles);
    void onTabsChanged();
    void onTreeLoaded(TreeID treeId);
    void onFileLoaded(const QString& filepath, const QStringList& treeNames);
    void onTreeUpdated(TreeID treeId);
    void onTreeMoved(const TreeID& oldId, const TreeID& newId);
    void onTreeRenamed(
        const QString& oldName, const QString& newName, std::set<QString> filesHavingTree);
    void onSubtreeCreated(TreeID treeId, QtNodes::NodeId rootNode, TreeID subtreeId);
    void onFocusOnNodeRequested(sapla::UID uid);
    /** Searches the nodes of every loaded tree and marks the hits on every canvas. */
    SearchResults::Ptr searchNodes(const SearchData& data);
    /** Steps to the next (or, with `inverse`, the previous) hit and focuses it; -1 without any. */
    std::int64_t nextResults(bool inverse);
    /** Applies the style sheet and the chosen theme, then announces it with styleUpdated. */
    void updateStyle(bool useResource);

signals:
    void settingsUpdated();
    void styleUpdated();
    void statusReady(BT::NodeStatusMap statusMap);
    void treeUpdated(TreeID treeId);
    void treeIsShown(TreeID treeId);
    void treeClosed(TreeID treeId);
    void stateChanged(int mode);
    void rightPanelVisiblityChanged(bool visible);
    void layoutChanged(QtNodes::PortLayout layout);
    void validityChanged(TreeID treeId, bool valid);
    void openFileRequested(QString path);
    void nodeDecorationUpdated(sapla::UID uid, QString iconPath, QString tooltip);
    void nodeInstanceUpdated(TreeID treeId, QtNodes::NodeId nodeId);
    void nodeConfigRequested(TreeID treeId, QtNodes::NodeId nodeId,
        sapla::NodeInstance::Ptr instance, QtNodes::ClickedArea section, int index);
    void nodeAdded(TreeID treeId, QtNodes::NodeId nodeId, sapla::NodeInstance::Ptr instance);
    void createSubtreeRequested(TreeID requester, QtNodes::NodeId rootNode,
        std::vector<sapla::NodeInstance::Ptr> subtreeNodes);
    void nodePositionUpdatedInTree(
        TreeID treeId, QtNodes::NodeId nodeId, sapla::NodeInstance::Ptr instance);
    void nodeDeletedInTree(TreeID treeId, sapla::UID uid);
    void insertNodePopupRequested(
        TreeID treeId, QPoint pos, QtNodes::NodeId outNodeId = QtNodes::InvalidNodeId);
    void insertNodeRequested(TreeID treeId, QString modelName, QPoint pos,
        QtNodes::NodeId outNodeId = QtNodes::InvalidNodeId);

private:
    void changeLayout(QtNodes::PortLayout new_layout);
    sapla::Expected<TreeID> findTreeContainingNode(sapla::UID uid);
    void wireBeforeLoad(GraphicsWidget* canvas);
    void wireAfterLoad(GraphicsWidget* canvas);
    void onModelUpdated(const QString& name);

    QWidget* _parent_widget = nullptr;
    DataController* _data_controller = nullptr;
    SplitWidget* _graphic_views = nullptr; // child of _parent_widget, never deleted here
    QtNodes::PortLayout layout_ = QtNodes::PortLayout::Horizontal;
    std::map<TreeID, TreeModelBusiness*> _tree_business_logics;
    SearchResults::Ptr _search_results;
    ModeFlags _mode_flags = NoFlags;
};
