#pragma once

#include "canvas/layout_algorithm.h"
#include "canvas/tree_undo_commands.h"
#include "project_data.h"
#include "sapla_types.h"
#include "utils/delayed_signal.h"

#include <sapla2/base.h>
#include <sapla2/models.h>
#include <sapla2/tree.h>

#include <QtNodes/internal/abstract_graph_model.h>

#include <QJsonDocument>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QUndoStack>

#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QCompleter;
class ViewController;

namespace QtNodes {

class NodeWidget;
struct NodeWidgetStyle;
class NodeWidgetMeasures;

/// One side of one node in the connectivity store.
struct ConnectivityKey
{
    const NodeId nodeId;
    const PortType port_type;

    bool operator==(const ConnectivityKey& other) const
    {
        return nodeId == other.nodeId && port_type == other.port_type;
    }
};

} // namespace QtNodes

template <> struct std::hash<QtNodes::ConnectivityKey>
{
    std::size_t operator()(const QtNodes::ConnectivityKey& key) const noexcept
    {
        std::uint64_t seed = 0;
        for (std::uint64_t value : { std::uint64_t(key.nodeId), std::uint64_t(key.port_type) })
            seed ^= value + 0x9e3779b9ULL + (seed << 6) + (seed >> 2);
        return static_cast<std::size_t>(seed);
    }
};

namespace QtNodes {

/// The graph of one tree of the project store: one graph node per tree node, each with its own
/// copy of the core node and an embedded NodeWidget (built when the node is first seen at a
/// readable scale or asked for; the node's size is known before), and one connection from
/// every parent's out-port to each child's in-port. A synthetic "Root" node stands above the
/// tree's root.
/// Edits are written back into the stored tree, in canvas order, while tree sync is on.
class BehaviorTreeInstanceGraphModel : public AbstractGraphModel
{
    Q_OBJECT

public:
    /// A node's widget, built on first use: reading it builds the widget, which the scene then
    /// embeds in the node's item. Until then the model keeps what the widget would show.
    class WidgetHandle
    {
    public:
        NodeWidget* get() const;
        NodeWidget* operator->() const { return get(); }
        operator NodeWidget*() const { return get(); }
        /** The widget if it is built, else null; builds nothing. */
        NodeWidget* built() const;

    private:
        friend class BehaviorTreeInstanceGraphModel;
        const BehaviorTreeInstanceGraphModel* _model = nullptr;
        NodeId _id = InvalidNodeId;
        mutable QPointer<QWidget> _widget; // owned by the scene's node item once embedded
    };

    struct NodeGeometryData
    {
        QSize size; // as the scene reports it; invalid until then
        QPointF pos;
    };

    struct NodeInfo
    {
        sapla::NodeInstance::Ptr instance; // the canvas's own copy, children list empty
        NodeGeometryData geometry_data;
        WidgetHandle widget;
        // Kept for a widget not built yet, and given to it when it is.
        bool widget_locked = false;
        QString decoration_path;
        QString decoration_tooltip;
        mutable QSize widget_size; // what the widget's size will be; valid when known
        QString source_path;
        QString subtree_fullname;
        bool is_subtree_child = false;
        bool is_expanded_subtree = false;
        bool matches_search = false;
        QString subtree_source_path;

        bool lockedSubtree() const { return is_subtree_child || is_expanded_subtree; }
        const sapla::NodeModel::Ptr& model() const { return instance->model; }
        sapla::UID uid() const { return instance->uid; }
    };

    enum CustomNodeRole { UserRole = 500, LockStateRole = 501 };

    BehaviorTreeInstanceGraphModel(ProjectData* instances, ViewController* view_controller);
    ~BehaviorTreeInstanceGraphModel() override;

    // ---- Loading ----
    /** Loads a stored tree into this empty model, below a fresh synthetic root. */
    void initializeTree(const TreeID& treeId);
    /** Appends the nodes of a stored tree below `rootNode`; throws when the tree is missing. */
    void appendTree(NodeId rootNode, const TreeID& treeId, bool is_subtree);

    // ---- Nodes and connections ----
    NodeId newNodeId() override;
    NodeId addNode(QString nodeType = QString()) override;
    NodeId addNode(const sapla::NodeInstance& instance);
    /** A new node of the model at `pos`, hung below `outNodeId` unless that is invalid. */
    void dropNode(QString nodeType, QPointF pos, NodeId outNodeId);
    void addNodeWithID(const sapla::NodeInstance& instance, NodeId nodeId);
    void addConnection(ConnectionId connectionId) override;
    bool deleteConnection(ConnectionId connectionId) override;
    bool deleteNode(NodeId nodeId) override;

    std::unordered_set<NodeId> allNodeIds() const override;
    std::unordered_set<ConnectionId> allConnectionIds(NodeId nodeId) const override;
    std::unordered_set<ConnectionId> connections(
        NodeId nodeId, PortType portType, PortIndex portIndex) const override;
    bool portConnected(NodeId nodeId, PortType portType, PortIndex index) const override;
    bool connectionExists(ConnectionId connectionId) const override;
    bool connectionPossible(ConnectionId connectionId) const override;
    bool nodeExists(NodeId nodeId) const override;
    NodeFlags nodeFlags(NodeId nodeId) const override;

    const NodeInfo* getNodeInfo(NodeId nodeId) const;
    NodeId getRootNodeId() const { return _rootID; }
    /** The tree's own nodes (no synthetic root, no subtree children), ascending. */
    std::vector<NodeId> thisTreeNodeIds() const;
    /** Every connection whose child is not a subtree child, by out-node, then in-node. */
    std::set<ConnectionId> ConnectionIdsOrdered() const;
    sapla::Expected<NodeId> nodeIdWithUID(sapla::UID uid);
    bool hasNodesWithModel(QString modelName);
    sapla::NodeModel::Ptr nodeModel(const std::string& modelID);
    std::shared_ptr<sapla::NodeModelLibrary> modelLibrary() const;

    const TreeID& loadedTree() const { return _loaded_tree; }
    const ModeFlags& flags() const;
    bool undoStackEnabled() const { return _undo_stack_enabled; }
    void setUndoStackEnabled(bool enable) { _undo_stack_enabled = enable; }
    const QUndoStack& undoStack() const { return _undoStack; }
    QUndoStack& undoStack() { return _undoStack; }

    // ---- Node data, styles, statuses, search marks ----
    QVariant nodeData(NodeId nodeId, NodeRole role) const override;
    bool setNodeData(NodeId nodeId, NodeRole role, QVariant value) override;
    QVariant portData(
        NodeId nodeId, PortType portType, PortIndex portIndex, PortRole role) const override;
    bool setPortData(NodeId nodeId, PortType portType, PortIndex portIndex, const QVariant& value,
        PortRole role = PortRole::Data) override;
    QVariant customNodeData(NodeId nodeId, CustomNodeRole role) const;
    /** The node as a snapshot object: ids, status, widget state, model and position. */
    QJsonObject saveNode(NodeId nodeId) const override;
    /** Applies one moment of a run; only nodes whose status changes are repainted. */
    void setNodeStatus(const BT::NodeStatusMap& statuses);
    void setNodeDecorationUID(sapla::UID uid, QString iconPath, QString tooltip);
    void setNodeDecoration(NodeId nodeId, QString iconPath, QString tooltip);
    void clearPortsHighlight() { onHighlightPortsRequested(QString()); }
    void setSearchResults(SearchResults::Ptr results);
    /** Marks the hits of the results stored last, once per setSearchResults. */
    void updateSearch();

    // ---- Write-back and validity ----
    void setTreeSyncEnabled(bool enable);
    bool treeSyncEnabled() const { return _tree_sync_enabled; }
    bool updateTreeFromNode(TreeID treeId, NodeId nodeId);
    bool getNodeChildren(NodeId nodeId, std::vector<sapla::NodeInstance::Ptr>& nodes);
    std::vector<std::pair<NodeId, QPointF>> getOrderedChildrenNodes(
        NodeId nodeId, bool ignoreSubTreeChildren) const;
    bool checkIfStateIsValid();
    bool isConnectionsValid(NodeId nodeId, const NodeInfo& info, NodeId rootID);
    bool isTreeStateValid() const { return _valid_tree_state; }

    // ---- Model edits and tree keys ----
    /** Rebinds every node of that model name to the edited model and rebuilds its widget. */
    void editNodesWithModel(QString modelName, sapla::NodeModel::Ptr newModel);
    /** SubTree nodes of the old (or already the new) tree name take the new name's model. */
    void renameSubtreeNodes(std::string oldName, std::string newName);
    /** The canvas's tree got a new name or moved to another file. */
    void modifyTreeId(const TreeID& treeID);
    /** Whether a SubTree node shows `treeId` in place. */
    bool hasSubTreeExpanded(const TreeID& treeId);
    bool subtreeNodeAffectedByTree(const NodeInfo& nodeInfo, const TreeID treeId);
    bool treeExistsInFile(const TreeID treeId, QString filepath);

    // ---- Subtree expansion ----
    /** The stored tree a SubTree node stands for; may ask the user to pick a file. */
    TreeID selectCorrespondingSubTree(NodeInfo& node_info, bool silent);
    /** Shows `treeId` anew wherever a SubTree node of this canvas shows it in place. */
    void onSubTreeUpdated(const TreeID& treeId);

    // ---- Clipboard paste ----
    /** Pastes a copied fragment with every position moved by `offset`; one undo step. */
    void pasteNodes(QJsonObject& json, QSizeF offset);
    /** Pastes a copied fragment with its anchor node at `position`; one undo step. */
    void pasteNodes(QJsonObject& json, QPointF position);
    /** Gives every node of a fragment a fresh id and moves it; drops foreign connections. */
    void makeNewNodeIdsInScene(QJsonObject& sceneJson, const QSizeF& offset);

    // ---- Snapshots ----
    /** Creates (when missing) or updates one node from a snapshot node object. */
    void loadNode(const QJsonObject& nodeJson) override;
    QJsonObject saveConnection(const ConnectionId& connId) const;
    /** Adds the connection of a snapshot object when both of its nodes are in the graph. */
    void loadConnection(const QJsonObject& connJson);
    /** A snapshot of the nodes and of those connections whose two ends are among them. */
    QJsonObject saveNodesAndConnections(const std::vector<NodeId>& nodes,
        const std::set<ConnectionId>& connections, bool keepRootSelection) const;
    void loadNodesAndConnections(const QJsonObject& json);
    /** The whole canvas (the tree's own nodes and connections) as a snapshot. */
    QJsonDocument saveCurrentState() const;
    /** Brings the canvas to a full snapshot, makes it the current one and writes back. */
    void loadState(const std::shared_ptr<QJsonDocument>& json);
    /** The same, touching only what `delta` lists when it is the delta of the current snapshot
        and `json`; any delta (or none) gives the same canvas. */
    void loadState(const std::shared_ptr<QJsonDocument>& json, const SnapshotDelta* delta);
    /** The canvas shows the snapshot that is about to become the current one. */
    void snapshotTaken();
    /** Rebuilds the canvas after a layout switch, keeping the nodes' statuses. */
    void reload(bool layoutChanged);

    // ---- Tree-level undo ----
    /** Records one undo step for an edit already made; `data` carries a NodeId where needed. */
    void saveUndoState(UndoType type, QVariant data);
    /** The node's instance was changed from outside the canvas: refresh it, one Edit step. */
    void onNodeInstanceUpdated(NodeId nodeId);
    /** An edit stored in the node's copy (by its widget or a dialog): the stored tree takes it
        (hash, marks, `treeUpdated`) in the same step as its undo record. */
    void commitNodeEdit(NodeId nodeId);

    // ---- Edit operations ----
    /** Puts a new node of the model between the two ends of a connection; one write-back. */
    void insertNodeInConnection(const ConnectionId connectionId, QString nodeType);
    /** Removes a node and hangs its children under its parent. */
    bool deleteNodeKeepConnection(NodeId nodeId);
    /** Removes a node and everything below it, children first. */
    void deleteNodeAndChildren(const NodeId rootNode);
    /** Gives a node a fresh instance of another model of the same type, in the same place. */
    bool replaceNodeModel(NodeId nodeId, const std::string& newModelID);
    /** Replaces the branch below `rootNode` by a SubTree node of that name. */
    void replaceNodeWithSubtree(NodeId rootNode, const QString subtreeName);

    // ---- Automatic layout ----
    sapla::ShapedNode getShapedNode(NodeId nodeId) const;
    void autoArrangeNodes(NodeId rootID);
    void autoArrangeTree(NodeId nodeId);

public slots:
    void updateTree();
    void onHighlightPortsRequested(QString text);
    void onSubtreeOpenRequest(NodeId nodeId);
    void onNodeExpanded(const NodeId nodeId, bool silent);
    void onNodeCollapsed(const NodeId nodeId);

signals:
    void treeValidityChanged(bool valid);
    void treeUpdated(TreeID treeId);
    void nodeModelNeeded(sapla::NodeModel model);
    void openSubtree(TreeID treeId);
    void reorderNeeded();
    void selectNodeRequested(QtNodes::NodeId nodeId, bool keepCurrentSelection);
    void showCompleter(QCompleter* completer, QRect rect);
    void hookPromptRequested(sapla::UID uid);
    void nodeDeletedWithUID(sapla::UID uid);
    void nodeConfigRequested(TreeID treeId, QtNodes::NodeId nodeId,
        sapla::NodeInstance::Ptr instance, QtNodes::ClickedArea section, int index);

private:
    NodeInfo* findInfo(NodeId nodeId);
    NodeInfo* lookupInfo(NodeId nodeId) const;
    const std::unordered_set<NodeId>* connected(NodeId nodeId, PortType side) const;
    bool hasParent(NodeId nodeId) const { return connected(nodeId, PortType::In) != nullptr; }
    bool isAncestorOrSelf(NodeId candidate, NodeId nodeId) const;
    bool allReachableFromRoot() const;
    /** Some node lacks a parent, or some control lacks children: the tree is invalid. Checks
     *  the candidates kept in the two sets below, dropping those that no longer qualify, so
     *  that a check during a bulk load or paste is constant time on average. */
    bool hasOrphanOrChildlessControl();
    /** checkIfStateIsValid, answered at once when an orphan or childless control is known, or
     *  when none is and the graph is known to have kept the shape of a tree. */
    void checkValidityAfterChange();
    /** Before a connection goes in: one that gives a node a second parent or closes a cycle
     *  makes the next check walk the whole graph. */
    void noteConnectionAdding(const ConnectionId& connectionId);
    bool copySubtree(NodeId nodeId, NodeId startId, std::set<NodeId>& visited,
        std::vector<sapla::NodeInstance::Ptr>& nodes, sapla::NodeInstance::Ptr& copy);
    /** Puts the graph below `nodeId` into the stored tree in pre-order, with its hash; false
        (tree untouched) when the graph below `nodeId` is no tree. */
    bool writeTree(sapla::TreeInstance& tree, NodeId nodeId);
    /** The same by a walk of the whole graph, reusing the node objects of the last write-back
        that still equal their canvas copies. */
    bool writeWholeTree(sapla::TreeInstance& tree, NodeId nodeId);
    /** The same from the last write-back, looking only at the nodes that changed since; false
        (nothing done) when the tree changed its shape or was changed by someone else. */
    bool writeChangedNodes(sapla::TreeInstance& tree, NodeId nodeId);
    std::uint64_t writtenModelHash(const sapla::NodeModel::Ptr& model);
    /** The next write-back walks the whole graph (its nodes were rebound to other models). */
    void forgetWrittenTree();
    void collectShapes(NodeId nodeId, std::unordered_map<unsigned, sapla::ShapedNode>& shapes,
        std::set<NodeId>& visited) const;
    bool lockedByMode(const NodeInfo& info) const;
    /** The node type of a snapshot node object's model, from the library or its backup. */
    BT::NodeType modelTypeOf(const QJsonObject& nodeJson);
    /** The model a snapshot node object names: the library's, else its valid backup. */
    sapla::NodeModel::Ptr snapshotModel(
        const QJsonObject& nodeJson, const sapla::NodeModelLibrary& library);
    void wireWidget(NodeWidget* widget, NodeId nodeId);
    /** Builds the node's widget with the state kept for it; the scene embeds it. */
    NodeWidget* buildWidget(NodeId nodeId) const;
    /** The widget's size, built or not. */
    QSize widgetSize(const NodeInfo& info) const;
    /** Read-only or editable, kept until the widget is built. */
    void lockWidget(NodeInfo& info, bool locked);
    /** Shows the expand button as expanded or not, kept until the widget is built. */
    void expandWidget(NodeInfo& info, bool expanded);
    /** The node's copy changed: its widget shows it anew, or will when built. Either way
     *  the node is updated and written back once control is back in the loop. */
    void refreshWidget(NodeId nodeId, NodeInfo& info);
    /** What a node widget's changed() brings about: the node is updated and written back. */
    void onWidgetChanged(NodeId nodeId);
    /** The same, later, for a node whose widget is not built. */
    void postWidgetChanged(NodeId nodeId);
    /** loadState() on the node's widget, or the same on its copy when it is not built. */
    void loadWidgetState(NodeId nodeId, NodeInfo& info, const QJsonObject& state);
    /** Takes the display settings anew; sizes of widgets not built are found again. */
    void readWidgetStyle();
    /** Notes every node and connection that changes after the current snapshot was taken. */
    void trackSnapshotChanges();
    /** Brings the canvas from the current snapshot to `json`, which differ by `delta`, touching
        only what differs or changed since; false (nothing done) when it cannot. */
    bool loadChangedState(const QJsonDocument& json, const SnapshotDelta& delta);
    std::vector<std::pair<NodeId, sapla::NodeInstance::Ptr>> numberTree(
        const sapla::TreeInstance& tree, std::vector<ConnectionId>& links);

    ProjectData* _instances = nullptr;
    ViewController* _view_controller = nullptr;
    // The settings that widgets built now would read, and the port key marked last.
    std::unique_ptr<NodeWidgetStyle> _widget_style;
    std::unique_ptr<NodeWidgetMeasures> _widget_measures;
    QString _highlighted_ports;
    sapla::DelayedSignalProxy _delayed_treemove_proxy { 100 };
    TreeID _loaded_tree;
    SearchResults::Ptr _search_results;
    bool _search_updated = true;
    std::map<NodeId, NodeInfo> _nodes_info;
    // The same entries by id in constant time: a load asks for node data many times per node.
    std::unordered_map<NodeId, NodeInfo*> _info_index;
    // Nodes by the key a status map gives them (the low 16 bits of the uid), so that a map
    // costs one lookup per entry. Rebuilt on the next map after a node is added or removed or
    // a snapshot rewrites uids.
    std::unordered_map<std::uint16_t, std::vector<NodeId>> _status_keys;
    bool _status_keys_valid = false;
    // The node looked up last: painting asks for several roles of one node in a row.
    mutable NodeId _info_hit_id = InvalidNodeId;
    mutable NodeInfo* _info_hit = nullptr;
    std::unordered_map<ConnectivityKey, std::unordered_set<NodeId>> _connectivity;
    // Candidates that may have no parent, and that may be controls without children: every
    // node goes in when added, and again when it loses its last connection on that side.
    std::unordered_set<NodeId> _maybe_orphans;
    std::unordered_set<NodeId> _maybe_childless;
    // False while every node but the root has at most one parent and no connection closed a
    // cycle since a full check found one tree: then no orphan means every node hangs below the
    // root, and a check needs no walk.
    bool _shape_unsure = true;
    NodeId _rootID = 0;
    bool _undo_stack_enabled = false;
    bool _tree_sync_enabled = false;
    bool _valid_tree_state = false;
    /// What the last write-back put into the stored tree: an edit copies and hashes again only
    /// the nodes that differ, as long as nobody else replaced the nodes or the hash since.
    struct WrittenNode
    {
        NodeId id = InvalidNodeId;
        int parent = -1; // places in the stored tree's node list
        std::vector<int> children;
        std::size_t own = 0; // the node's own hash
        std::size_t hash = 0; // with its children
    };
    struct WrittenTree
    {
        const sapla::TreeInstance* tree = nullptr;
        NodeId top = InvalidNodeId;
        PortLayout layout = PortLayout::Horizontal;
        std::size_t hash = 0;
        std::vector<sapla::NodeInstance::Ptr> nodes; // as the tree holds them
        std::vector<WrittenNode> items; // the same places
        std::unordered_map<NodeId, int> places;
        // Each model met with its hash; held, so that no other model takes its address.
        std::unordered_map<const sapla::NodeModel*, std::pair<sapla::NodeModel::Ptr, std::uint64_t>>
            models;
        // Since the last write-back: nodes whose copy may differ, nodes whose children may
        // differ, and moved nodes (their siblings' order may differ).
        bool listening = false;
        std::unordered_set<NodeId> changed, reordered, moved;
    } _written;
    QUndoStack _undoStack;
    std::shared_ptr<QJsonDocument> _currentState;
    /// What changed on the canvas since `_currentState` was taken, for the delta undo.
    struct SnapshotChanges
    {
        bool tracking = false;
        std::set<NodeId> nodes;
        std::set<ConnectionId> connections;
    } _snapshot_changes;
};

/// Suspends a graph model's write-back and, where asked, its undo recording for one scope, and
/// restores exactly what it suspended.
struct FlagsLockHelper
{
    FlagsLockHelper(
        BehaviorTreeInstanceGraphModel* graphModel, bool handleUndoStack, bool handleTreeSync)
        : _graph_model(graphModel)
    {
        if (handleTreeSync && _graph_model->treeSyncEnabled()) {
            treeSyncFlag = true;
            _graph_model->setTreeSyncEnabled(false);
        }
        if (handleUndoStack && _graph_model->undoStackEnabled()) {
            undoStackFlag = true;
            _graph_model->setUndoStackEnabled(false);
        }
    }
    ~FlagsLockHelper()
    {
        if (treeSyncFlag)
            _graph_model->setTreeSyncEnabled(true);
        if (undoStackFlag)
            _graph_model->setUndoStackEnabled(true);
    }
    FlagsLockHelper(const FlagsLockHelper&) = delete;
    FlagsLockHelper& operator=(const FlagsLockHelper&) = delete;

    bool treeSyncFlag = false;
    bool undoStackFlag = false;
    BehaviorTreeInstanceGraphModel* _graph_model = nullptr;
};

} // namespace QtNodes
