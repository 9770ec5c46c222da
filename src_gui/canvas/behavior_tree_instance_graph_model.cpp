/*
 * Keeps the node graph of one loaded tree for the canvas: an entry for each node, a map that
 * stores every link from both of its ends, and node widgets that are built on request. Loading
 * creates a Root node, numbers the tree's nodes, adds them and then their links, arranges the
 * result and takes the first undo snapshot. Adding and removing nodes or links also maintains the
 * lookup index and two sets of candidates, from which the validity of the tree is worked out
 * cheaply. Edits made in a widget come back through signals that are connected when it is built.
 */
#include "canvas/behavior_tree_instance_graph_model.h"

#include "canvas/node_widget.h"
#include "canvas/view_controller.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace QtNodes {

namespace {

// One sequence for every canvas of the process, so that no id is ever used twice.
std::atomic<NodeId> NextNodeId { 0 };

} // namespace

// The view controller may be null, in which case no mode flags apply. The project data is used
// without a null check and has to outlive the model.
BehaviorTreeInstanceGraphModel::BehaviorTreeInstanceGraphModel(
    ProjectData* instances, ViewController* view_controller)
    : _instances(instances)
    , _view_controller(view_controller)
    , _widget_style(std::make_unique<NodeWidgetStyle>(NodeWidgetStyle::Current()))
    , _widget_measures(std::make_unique<NodeWidgetMeasures>())
{
    trackSnapshotChanges();
    // Before the scene hears it: the scene asks for the sizes at once.
    connect(this, &AbstractGraphModel::styleUpdated, this,
        &BehaviorTreeInstanceGraphModel::readWidgetStyle);
    // Queued, so the arrangement runs after the code that asked for it has returned, and _rootID
    // is read at that time rather than now.
    connect(
        this, &BehaviorTreeInstanceGraphModel::reorderNeeded, this,
        [this] { autoArrangeNodes(_rootID); }, Qt::QueuedConnection);
    // The flag is read once, here; switching the mode later neither adds nor removes this
    // connection.
    if (flags().testFlag(ReorderOnStyle)) {
        connect(this, &AbstractGraphModel::styleUpdated, this,
            &BehaviorTreeInstanceGraphModel::reorderNeeded, Qt::QueuedConnection);
    }
}

BehaviorTreeInstanceGraphModel::~BehaviorTreeInstanceGraphModel()
{
    // Listeners that still show the tree as invalid are reset before the model goes away.
    emit treeValidityChanged(true);
    // A pending move write-back is carried out while the model is whole; the proxy must not
    // deliver it later from its own destructor.
    auto* timer = _delayed_treemove_proxy.findChild<QTimer*>();
    // This must be read before the timer is stopped, since a stopped timer is no longer active and
    // the pending write-back would be lost.
    const bool pending = timer && timer->isActive();
    if (timer)
        timer->stop();
    disconnect(&_delayed_treemove_proxy, nullptr, this, nullptr);
    if (pending)
        updateTree();
    // Widgets built on request and never embedded have no item to go with.
    for (auto& [id, info] : _nodes_info) {
        // Asks for built() because get() would create a widget for each node that has none, just
        // to delete it.
        if (QWidget* widget = info.widget.built(); widget && !widget->graphicsProxyWidget())
            delete widget;
    }
}

const ModeFlags& BehaviorTreeInstanceGraphModel::flags() const
{
    // Static, so that the returned reference stays valid when there is no controller.
    static const ModeFlags none;
    return _view_controller ? _view_controller->modeFlags() : none;
}

NodeId BehaviorTreeInstanceGraphModel::newNodeId()
{
    // The old value is returned, so the first id is 0 and the next is 1; the atomic step keeps ids
    // distinct across threads.
    return NextNodeId.fetch_add(1);
}

// ---- Nodes ----

NodeId BehaviorTreeInstanceGraphModel::addNode(QString nodeType)
{
    sapla::NodeModel::Ptr model = nodeModel(nodeType.toStdString());
    if (!model)
        return InvalidNodeId;
    if (model->type == BT::SUBTREE)
        model = sapla::createSubTreeModel(model->name, model);
    const NodeId id = newNodeId();
    addNodeWithID(sapla::NodeInstance(model), id);
    // The new node has no parent yet, so unless a nodeCreated listener links it, the tree counts
    // as invalid from here until it is connected.
    checkValidityAfterChange();
    return id;
}

void BehaviorTreeInstanceGraphModel::dropNode(QString nodeType, QPointF pos, NodeId outNodeId)
{
    // An unknown type ends the drop before anything has changed, so no undo state is saved for it.
    // Otherwise the state is saved last, when link and position are in place.
    const NodeId id = addNode(nodeType);
    if (id == InvalidNodeId)
        return;
    if (outNodeId != InvalidNodeId)
        addConnection({ outNodeId, 0, id, 0 });
    setNodeData(id, NodeRole::Position, pos);
    saveUndoState(ADD_NODE, id);
}

// Unlike the overload taking a type name, this one does not check validity; that is left to the
// caller or to the next connection change.
NodeId BehaviorTreeInstanceGraphModel::addNode(const sapla::NodeInstance& instance)
{
    const NodeId id = newNodeId();
    addNodeWithID(instance, id);
    return id;
}

// Requires an id that is not in use, because emplace would keep an existing entry. The signal
// comes last, so listeners find the entry, the index and the candidate sets complete.
void BehaviorTreeInstanceGraphModel::addNodeWithID(const sapla::NodeInstance& source, NodeId nodeId)
{
    // The canvas edits its own copy of the node. The child references are dropped because links
    // between canvas nodes live in _connectivity.
    auto copy = std::make_shared<sapla::NodeInstance>(source);
    copy->children.clear();

    NodeInfo info;
    info.instance = copy;
    info.source_path = _loaded_tree.filePath;
    // With the model and the id the handle can build the widget later, on the first get().
    info.widget._model = this;
    info.widget._id = nodeId;
    if (_search_results && !_search_results->data.text.empty()) {
        const auto& hits = _search_results->nodes;
        info.matches_search = std::find(hits.begin(), hits.end(), copy->uid) != hits.end();
    }
    if (const auto it = copy->attributes.find(sapla::sub_fullpath); it != copy->attributes.end())
        info.subtree_fullname = QString::fromStdString(it->second);

    const auto entry = _nodes_info.emplace(nodeId, std::move(info)).first;
    // The index holds a pointer into the map's entry, so deleteNode has to remove both together.
    _info_index[nodeId] = &entry->second;
    _status_keys_valid = false;
    // A node starts without links, so it is a candidate on both sides; the next validity check
    // sorts out whether it really counts.
    _maybe_orphans.insert(nodeId);
    _maybe_childless.insert(nodeId);
    emit nodeCreated(nodeId);
}

NodeWidget* BehaviorTreeInstanceGraphModel::WidgetHandle::get() const
{
    // Builds the widget on first use. Code that only wants to update an existing widget should
    // call built(), which returns null if there is none.
    if (!_widget && _model)
        return _model->buildWidget(_id);
    return static_cast<NodeWidget*>(_widget.data());
}

NodeWidget* BehaviorTreeInstanceGraphModel::WidgetHandle::built() const
{
    return static_cast<NodeWidget*>(_widget.data());
}

NodeWidget* BehaviorTreeInstanceGraphModel::buildWidget(NodeId nodeId) const
{
    NodeInfo* info = lookupInfo(nodeId);
    if (!info)
        return nullptr;
    if (NodeWidget* built = info->widget.built())
        return built;
    // Building counts as const because it only fills in what the entry already describes, but the
    // connections and the signal need a non-const model.
    auto* self = const_cast<BehaviorTreeInstanceGraphModel*>(this);
    auto* widget = new NodeWidget(info->instance, nullptr);
    // Embedded as a window of its own, it would paint a window background over the node body.
    widget->setAttribute(Qt::WA_TranslucentBackground);
    // What was kept for it goes on before its signals are wired: nothing of it is an edit.
    if (!info->decoration_path.isEmpty() || !info->decoration_tooltip.isEmpty())
        widget->setDecoration(info->decoration_path, info->decoration_tooltip);
    if (info->widget_locked)
        widget->lock(true);
    if (info->is_expanded_subtree)
        widget->expand(true);
    if (!_highlighted_ports.isEmpty())
        widget->highlightPorts(_highlighted_ports);
    self->wireWidget(widget, nodeId);
    // Stored before the signal, so a listener that asks for this node's widget gets this one
    // instead of building a second.
    info->widget._widget = widget;
    emit self->nodeWidgetBuilt(nodeId);
    return widget;
}

QSize BehaviorTreeInstanceGraphModel::widgetSize(const NodeInfo& info) const
{
    if (const NodeWidget* widget = info.widget.built())
        return widget->size();
    // An invalid size means not measured yet. Measuring from the instance lets nodes be laid out
    // without building their widgets, and the result is kept until something resets it.
    if (!info.widget_size.isValid()) {
        info.widget_size = _widget_measures->sizeFor(
            *info.instance, info.decoration_path, info.is_expanded_subtree, *_widget_style);
    }
    return info.widget_size;
}

void BehaviorTreeInstanceGraphModel::lockWidget(NodeInfo& info, bool locked)
{
    // The flag is remembered even without a widget, and buildWidget applies it later.
    info.widget_locked = locked;
    if (NodeWidget* widget = info.widget.built())
        widget->lock(locked);
}

// Does not set is_expanded_subtree. The caller has to, as both buildWidget and the measuring in
// widgetSize read that flag.
void BehaviorTreeInstanceGraphModel::expandWidget(NodeInfo& info, bool expanded)
{
    if (NodeWidget* widget = info.widget.built())
        widget->expand(expanded);
    else
        info.widget_size = QSize();
}

void BehaviorTreeInstanceGraphModel::refreshWidget(NodeId nodeId, NodeInfo& info)
{
    if (NodeWidget* widget = info.widget.built()) {
        widget->onInstanceUpdated();
        return;
    }
    // No widget exists to emit its changed signal, so the size is dropped for a new measurement
    // and the change is posted from here.
    info.widget_size = QSize();
    postWidgetChanged(nodeId);
}

void BehaviorTreeInstanceGraphModel::onWidgetChanged(NodeId nodeId)
{
    // The call arrives through the event loop, and the node may have been deleted in the meantime.
    if (!nodeExists(nodeId))
        return;
    emit nodeUpdated(nodeId);
    updateTree();
}

void BehaviorTreeInstanceGraphModel::postWidgetChanged(NodeId nodeId)
{
    // Queued like the widget's own changed signal, so both kinds of change are handled at the same
    // point. Qt drops the call if the model is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, nodeId] { onWidgetChanged(nodeId); }, Qt::QueuedConnection);
}

void BehaviorTreeInstanceGraphModel::loadWidgetState(
    NodeId nodeId, NodeInfo& info, const QJsonObject& state)
{
    if (NodeWidget* widget = info.widget.built()) {
        widget->loadState(state);
        return;
    }
    // Without a widget the state is written straight into the instance, then announced as a
    // change.
    NodeWidget::WriteState(*info.instance, state);
    refreshWidget(nodeId, info);
}

void BehaviorTreeInstanceGraphModel::readWidgetStyle()
{
    *_widget_style = NodeWidgetStyle::Current();
    // Only the sizes measured without a widget are stale; a built widget reports its own size and
    // hears the style change itself.
    for (auto& [id, info] : _nodes_info)
        info.widget_size = QSize();
}

// The handlers capture the id and look the node up again, because a widget can outlive its entry:
// deleteNode erases the entry first, and the widget goes later.
void BehaviorTreeInstanceGraphModel::wireWidget(NodeWidget* widget, NodeId nodeId)
{
    connect(widget, &NodeWidget::showCompleter, this, [this, nodeId](QCompleter* c, QRect rect) {
        if (const NodeInfo* info = getNodeInfo(nodeId)) {
            const QPointF& pos = info->geometry_data.pos;
            // Moves the rectangle from widget to scene coordinates and keeps its size: with the
            // node at (100.4, 50), a corner at (10, 20) becomes (110, 70).
            rect.moveTopLeft(QPoint(qRound(rect.left() + pos.x()), qRound(rect.top() + pos.y())));
            emit showCompleter(c, rect);
        }
    });
    connect(widget, &NodeWidget::highlightPortsRequested, this,
        &BehaviorTreeInstanceGraphModel::onHighlightPortsRequested);
    connect(widget, &NodeWidget::selectNodeRequested, this, [this, nodeId](bool keep) {
        if (nodeExists(nodeId))
            emit selectNodeRequested(nodeId, keep);
    });
    connect(
        widget, &NodeWidget::changed, this, [this, nodeId] { onWidgetChanged(nodeId); },
        Qt::QueuedConnection);
    connect(widget, &NodeWidget::undoableChange, this, [this, nodeId] {
        if (nodeExists(nodeId))
            commitNodeEdit(nodeId);
    });
    connect(
        widget, &NodeWidget::configRequested, this,
        [this, nodeId](ClickedArea section, int index) {
            const NodeInfo* info = getNodeInfo(nodeId);
            // A node inside a locked subtree can be configured only in a mode with AllConfigable.
            if (!info || (info->lockedSubtree() && !flags().testFlag(AllConfigable)))
                return;
            emit nodeConfigRequested(_loaded_tree, nodeId, info->instance, section, index);
        },
        Qt::QueuedConnection);
    connect(widget, &NodeWidget::openCorrespondingSubtree, this,
        [this, nodeId] { onSubtreeOpenRequest(nodeId); });
    connect(widget, &NodeWidget::expandRequested, this, [this, nodeId](bool expand) {
        if (expand) {
            onNodeExpanded(nodeId, false);
            return;
        }
        onNodeCollapsed(nodeId);
        // The lock lasts to the end of the handler and so covers the rearrangement below.
        FlagsLockHelper lock(this, false, true);
        autoArrangeTree(nodeId);
    });
    // Qt calls slots in the order they were connected, so the model has already read the new style
    // in its constructor's connection when the widget hears of it.
    connect(this, &AbstractGraphModel::styleUpdated, widget, &NodeWidget::onStyleUpdated);
}

bool BehaviorTreeInstanceGraphModel::deleteNode(NodeId nodeId)
{
    const auto it = _nodes_info.find(nodeId);
    if (it == _nodes_info.end())
        return false;
    if (it->second.model()->type == BT::SUBTREE && !it->second.is_subtree_child
        && it->second.is_expanded_subtree) {
        // The nodes it shows go first; the map keeps this node's entry valid.
        onNodeCollapsed(nodeId);
    }
    // The ids come as a copy, so deleteConnection may change the connectivity map during the loop.
    // The links go while the node still exists, and its neighbours become candidates for the
    // validity check.
    for (const ConnectionId& connection : allConnectionIds(nodeId))
        deleteConnection(connection);
    // Read now because the entry is gone by the time the signals are sent.
    const sapla::UID uid = it->second.uid();
    // The widget goes with the node's scene item; one built on request and never embedded
    // goes here.
    if (QWidget* widget = it->second.widget.built(); widget && !widget->graphicsProxyWidget())
        widget->deleteLater();
    // The one-entry lookup cache would otherwise point at the erased entry.
    if (_info_hit == &it->second)
        _info_hit = nullptr;
    _nodes_info.erase(it);
    _info_index.erase(nodeId);
    _status_keys_valid = false;
    // Deleting the links above may have put this node into the candidate sets, so it is taken out
    // after that.
    _maybe_orphans.erase(nodeId);
    _maybe_childless.erase(nodeId);
    checkValidityAfterChange();
    emit nodeDeleted(nodeId);
    if (uid != sapla::InvalidUID)
        emit nodeDeletedWithUID(uid);
    return true;
}

// ---- Connections ----

void BehaviorTreeInstanceGraphModel::addConnection(ConnectionId connectionId)
{
    // Called before the maps change, so it still sees the graph without the new link.
    noteConnectionAdding(connectionId);
    // Each link is stored twice: 4 to 7 puts 4 into the parents of 7 and 7 into the children of 4.
    // The candidate sets are not touched, as the next check drops nodes that no longer qualify.
    _connectivity[{ connectionId.inNodeId, PortType::In }].insert(connectionId.outNodeId);
    _connectivity[{ connectionId.outNodeId, PortType::Out }].insert(connectionId.inNodeId);
    checkValidityAfterChange();
    emit connectionCreated(connectionId);
}

bool BehaviorTreeInstanceGraphModel::deleteConnection(ConnectionId connectionId)
{
    bool existed = false;
    auto removeHalf = [&](NodeId nodeId, PortType side, NodeId other) {
        const auto it = _connectivity.find({ nodeId, side });
        if (it == _connectivity.end())
            return;
        // Only a half that was there counts: a second delete must not report a removal.
        existed |= it->second.erase(other) > 0;
        if (it->second.empty()) {
            // Whoever loses the last link on a side becomes a candidate: without parents a
            // possible orphan, without children a possibly childless control node.
            _connectivity.erase(it);
            (side == PortType::In ? _maybe_orphans : _maybe_childless).insert(nodeId);
        }
    };
    removeHalf(connectionId.outNodeId, PortType::Out, connectionId.inNodeId);
    removeHalf(connectionId.inNodeId, PortType::In, connectionId.outNodeId);
    if (!existed)
        return false;
    checkValidityAfterChange();
    emit connectionDeleted(connectionId);
    return true;
}

const std::unordered_set<NodeId>* BehaviorTreeInstanceGraphModel::connected(
    NodeId nodeId, PortType side) const
{
    const auto it = _connectivity.find({ nodeId, side });
    // Null covers both a missing and an empty set, so callers need one test. The pointer leads
    // into the map and must not be kept across a change of the links.
    return it == _connectivity.end() || it->second.empty() ? nullptr : &it->second;
}

std::unordered_set<ConnectionId> BehaviorTreeInstanceGraphModel::allConnectionIds(
    NodeId nodeId) const
{
    std::unordered_set<ConnectionId> result = connections(nodeId, PortType::Out, 0);
    result.merge(connections(nodeId, PortType::In, 0));
    return result;
}

std::unordered_set<ConnectionId> BehaviorTreeInstanceGraphModel::connections(
    NodeId nodeId, PortType portType, PortIndex) const
{
    std::unordered_set<ConnectionId> result;
    if (portType == PortType::None)
        return result;
    if (const auto* others = connected(nodeId, portType)) {
        for (NodeId other : *others) {
            // The result runs from parent to child whichever side was asked: for node 7 and its
            // parent 4, the In side gives 4 to 7. The port index plays no part because links use
            // port 0.
            result.insert(portType == PortType::Out ? ConnectionId { nodeId, 0, other, 0 }
                                                    : ConnectionId { other, 0, nodeId, 0 });
        }
    }
    return result;
}

bool BehaviorTreeInstanceGraphModel::portConnected(
    NodeId nodeId, PortType portType, PortIndex) const
{
    return portType != PortType::None && connected(nodeId, portType) != nullptr;
}

bool BehaviorTreeInstanceGraphModel::connectionExists(ConnectionId connectionId) const
{
    return hasParent(connectionId.inNodeId);
}

// Relies on both sets containing every node that could qualify, so code that takes a link away has
// to add the nodes concerned. The childless set is searched only if no orphan turns up.
bool BehaviorTreeInstanceGraphModel::hasOrphanOrChildlessControl()
{
    // A candidate that no longer qualifies is dropped for good; one that does stays first in
    // line, so the next check finds it at once.
    const auto firstGenuine = [this](std::unordered_set<NodeId>& candidates, auto qualifies) {
        for (auto it = candidates.begin(); it != candidates.end();) {
            const auto info = _nodes_info.find(*it);
            if (info != _nodes_info.end() && qualifies(info->first, info->second))
                return true;
            it = candidates.erase(it);
        }
        return false;
    };
    const bool orphan = firstGenuine(_maybe_orphans,
        [this](NodeId id, const NodeInfo&) { return id != _rootID && !hasParent(id); });
    return orphan || firstGenuine(_maybe_childless, [this](NodeId id, const NodeInfo& info) {
        const BT::NodeType type = info.model()->type;
        // These types may stand without children. The Root node has type UNDEFINED and so needs a
        // child like a control node.
        const bool leaf = type == BT::ACTION || type == BT::CONDITION || type == BT::SUBTREE;
        return !leaf && !connected(id, PortType::Out);
    });
}

// An orphan or a childless control node settles the answer as invalid. Without one the tree is
// valid, unless _shape_unsure is set, which calls for the full check. On the two short paths the
// signal is sent only if the state changes.
void BehaviorTreeInstanceGraphModel::checkValidityAfterChange()
{
    if (!hasOrphanOrChildlessControl()) {
        if (!_shape_unsure) {
            if (!_valid_tree_state)
                emit treeValidityChanged(true);
            _valid_tree_state = true;
            return;
        }
        checkIfStateIsValid();
        return;
    }
    if (_valid_tree_state)
        emit treeValidityChanged(false);
    _valid_tree_state = false;
}

bool BehaviorTreeInstanceGraphModel::nodeExists(NodeId nodeId) const
{
    return _nodes_info.contains(nodeId);
}

// ---- Queries ----

BehaviorTreeInstanceGraphModel::NodeInfo* BehaviorTreeInstanceGraphModel::lookupInfo(
    NodeId nodeId) const
{
    // Repeated queries for the same node skip the index. A null pointer marks the cache as empty,
    // so no id needs to be reserved for that.
    if (_info_hit && _info_hit_id == nodeId)
        return _info_hit;
    const auto it = _info_index.find(nodeId);
    // A miss is not cached, so a node added later under this id is found.
    if (it == _info_index.end())
        return nullptr;
    _info_hit_id = nodeId;
    _info_hit = it->second;
    return _info_hit;
}

BehaviorTreeInstanceGraphModel::NodeInfo* BehaviorTreeInstanceGraphModel::findInfo(NodeId nodeId)
{
    return lookupInfo(nodeId);
}

const BehaviorTreeInstanceGraphModel::NodeInfo* BehaviorTreeInstanceGraphModel::getNodeInfo(
    NodeId nodeId) const
{
    return lookupInfo(nodeId);
}

bool BehaviorTreeInstanceGraphModel::lockedByMode(const NodeInfo& info) const
{
    return info.lockedSubtree() || flags().testFlag(AllLocked);
}

NodeFlags BehaviorTreeInstanceGraphModel::nodeFlags(NodeId nodeId) const
{
    const NodeInfo* info = getNodeInfo(nodeId);
    if (!info)
        return NodeFlag::NoFlags;
    NodeFlags result = NodeFlag::NoFlags;
    if (lockedByMode(*info))
        result |= NodeFlag::Locked;
    if (info->matches_search)
        result |= NodeFlag::SearchMatched;
    return result;
}

std::unordered_set<NodeId> BehaviorTreeInstanceGraphModel::allNodeIds() const
{
    std::unordered_set<NodeId> ids;
    for (const auto& [id, info] : _nodes_info)
        ids.insert(id);
    return ids;
}

std::vector<NodeId> BehaviorTreeInstanceGraphModel::thisTreeNodeIds() const
{
    std::vector<NodeId> ids;
    for (const auto& [id, info] : _nodes_info) {
        // Leaves out the Root node and the nodes shown inside expanded subtrees.
        if (id != _rootID && !info.is_subtree_child)
            ids.push_back(id);
    }
    return ids;
}

std::set<ConnectionId> BehaviorTreeInstanceGraphModel::ConnectionIdsOrdered() const
{
    std::set<ConnectionId> result;
    for (const auto& [key, children] : _connectivity) {
        // Taking just the Out half lists each link once. Links to nodes of an expanded subtree are
        // left out, judged by the child's flag, and the ordered set gives the same sequence
        // whatever the map's order.
        if (key.port_type != PortType::Out)
            continue;
        for (NodeId child : children) {
            const NodeInfo* info = getNodeInfo(child);
            if (info && !info->is_subtree_child)
                result.insert({ key.nodeId, 0, child, 0 });
        }
    }
    return result;
}

sapla::Expected<NodeId> BehaviorTreeInstanceGraphModel::nodeIdWithUID(sapla::UID uid)
{
    // A linear search, as nothing is indexed by uid.
    for (const auto& [id, info] : _nodes_info) {
        if (info.uid() == uid)
            return id;
    }
    return sapla::Unexpected("Node with the uid not found.");
}

bool BehaviorTreeInstanceGraphModel::hasNodesWithModel(QString modelName)
{
    const std::string name = modelName.toStdString();
    return std::any_of(_nodes_info.begin(), _nodes_info.end(),
        [&](const auto& entry) { return entry.second.model()->name == name; });
}

std::shared_ptr<sapla::NodeModelLibrary> BehaviorTreeInstanceGraphModel::modelLibrary() const
{
    const auto tree = _instances->findTree(_loaded_tree, true);
    return tree ? tree->models_library : nullptr;
}

sapla::NodeModel::Ptr BehaviorTreeInstanceGraphModel::nodeModel(const std::string& modelID)
{
    const auto library = modelLibrary();
    if (!library)
        return nullptr;
    const auto it = library->find(modelID);
    return it == library->end() ? nullptr : it->second;
}

// ---- Loading ----

std::vector<std::pair<NodeId, sapla::NodeInstance::Ptr>> BehaviorTreeInstanceGraphModel::numberTree(
    const sapla::TreeInstance& tree, std::vector<ConnectionId>& links)
{
    // Pre-order numbering; a child's link follows its whole subtree. Written as a loop so that
    // deep trees need no deep stack, and a node met twice (a broken file) is taken once.
    std::vector<std::pair<NodeId, sapla::NodeInstance::Ptr>> nodes;
    // For A with children B and C, and D below B, the nodes come out as A, B, D, C and the links
    // as B to D, A to B, A to C. The tree must have a first node, which appendTree checks
    // beforehand.
    std::set<const sapla::NodeInstance*> visited;
    struct Frame
    {
        NodeId id;
        sapla::NodeInstance::Ptr node;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    auto visit = [&](const sapla::NodeInstance::Ptr& node) {
        const NodeId id = newNodeId();
        visited.insert(node.get());
        nodes.emplace_back(id, node);
        stack.push_back({ id, node });
    };
    visit(tree.nodes.front());
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.node->children.size()) {
            // Copied before the pop, which ends the life of the frame that top refers to.
            const NodeId childId = top.id;
            stack.pop_back();
            if (!stack.empty())
                links.push_back({ stack.back().id, 0, childId, 0 });
            continue;
        }
        // A child that does not resolve, or one already placed, is left out with its subtree.
        sapla::NodeInstance::Ptr child = tree.find(top.node->children[top.next++]);
        if (child && !visited.contains(child.get()))
            visit(child);
    }
    return nodes;
}

void BehaviorTreeInstanceGraphModel::appendTree(
    NodeId rootNode, const TreeID& treeId, bool is_subtree)
{
    // Throws before any node is added, so a missing or empty tree leaves the graph as it was.
    const sapla::TreeInstance::Ptr tree = _instances->findTree(treeId, false);
    if (!tree || tree->nodes.empty() || !tree->nodes.front())
        throw std::runtime_error("Something is wrong");
    if (!(NodeWidgetStyle::Current() == *_widget_style))
        readWidgetStyle();

    const NodeInfo* rootInfo = getNodeInfo(rootNode);
    const QPointF base = rootInfo ? rootInfo->geometry_data.pos : QPointF(0, 0);

    std::vector<ConnectionId> links;
    const auto nodes = numberTree(*tree, links);
    const NodeId treeRoot = nodes.front().first;

    const int n = static_cast<int>(nodes.size());
    // The pointer turns null if the dialog is destroyed, which the test in the loop below notices.
    QPointer<QProgressDialog> progress;
    int step = 25;
    if (n > 100) {
        // Application-modal: the user must not close this canvas while it is being built.
        progress = new QProgressDialog("Building the Tree", QString(), 0, n);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->show();
        progress->deleteLater();
        // Up to 2599 nodes the bar moves every 25 nodes; beyond that it moves about a hundred
        // times in all, for example every 26 nodes at 2600 and every 100 at 10000.
        if (n > 2599)
            step = n / 100;
    }

    int k = 0;
    for (const auto& [id, instance] : nodes) {
        ++k;
        addNodeWithID(*instance, id);
        if (progress && k % step == 0) {
            progress->setValue(k);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        NodeInfo& info = *findInfo(id);
        info.is_subtree_child = is_subtree;
        info.source_path = treeId.filePath;
        if (lockedByMode(info))
            lockWidget(info, true);
        // A provisional diagonal, with the third node at (300, 450) from the base. When a tree is
        // loaded, initializeTree arranges the nodes afterwards.
        setNodeData(id, NodeRole::Position, base + QPointF(100.0 * k, 150.0 * k));
    }

    // Links follow once all nodes exist. Nodes still waiting for theirs count as orphans, so the
    // validity settles only with the last link.
    addConnection({ rootNode, 0, treeRoot, 0 });
    for (const ConnectionId& link : links)
        addConnection(link);

    // Announced after nodes and links are complete, so listeners do not query a half-built tree.
    for (const auto& [id, instance] : nodes)
        emit nodeFlagsUpdated(id);
    emit nodeFlagsUpdated(rootNode);
}

void BehaviorTreeInstanceGraphModel::initializeTree(const TreeID& treeId)
{
    // Set first, because addNodeWithID copies the file path from it into each entry.
    _loaded_tree = treeId;
    if (!(NodeWidgetStyle::Current() == *_widget_style))
        readWidgetStyle();

    auto rootModel = std::make_shared<sapla::NodeModel>();
    rootModel->name = "Root";
    rootModel->type = BT::UNDEFINED;
    // Exactly one child: the top node of the loaded tree.
    rootModel->num_children = { 1, 1 };
    sapla::NodeInstance root(rootModel);
    root.instance_name = "Root";

    _rootID = newNodeId();
    addNodeWithID(root, _rootID);
    setNodeData(_rootID, NodeRole::Position, QPointF(0, 0));

    try {
        appendTree(_rootID, treeId, false);
        autoArrangeNodes(_rootID);
        checkIfStateIsValid();
        emit treeValidityChanged(true);
    } catch (const std::exception&) {
        // The canvas keeps its Root node but no longer refers to a tree, so modelLibrary does not
        // look for the one that failed to load.
        _loaded_tree = TreeID();
        checkIfStateIsValid();
        emit treeValidityChanged(false);
    }
    // Taken after the arrangement, as the state that later edits start from. Clearing the stack
    // keeps undo from reaching back before the load.
    _currentState = std::make_shared<QJsonDocument>(saveCurrentState());
    _undoStack.clear();
}

} // namespace QtNodes
