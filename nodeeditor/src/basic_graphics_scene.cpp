/*
 * Mirrors a graph model as canvas items. The model's signals drive the scene: its slots create,
 * update and remove the items held in one map for nodes and one for connections. A draft
 * connection is kept apart from these maps until it is discarded. Nodes whose widget is not built
 * yet wait in _pendingWidgets, and a queued pass builds those that a visible view shows at a
 * readable scale.
 */
#include "basic_graphics_scene.h"

#include "abstract_graph_model.h"
#include "connection_graphics_object.h"
#include "connection_id_utils.h"
#include "default_horizontal_node_geometry.h"
#include "default_node_painter.h"
#include "default_vertical_node_geometry.h"
#include "node_graphics_object.h"

#include <QGraphicsView>
#include <QStyleOptionGraphicsItem>
#include <QUndoStack>

#include <algorithm>

namespace QtNodes {

BasicGraphicsScene::BasicGraphicsScene(AbstractGraphModel& graphModel, QObject* parent)
    : QGraphicsScene(parent)
    , _graphModel(graphModel)
    , _nodeGeometry(std::make_unique<DefaultHorizontalNodeGeometry>(_graphModel))
    , _nodePainter(std::make_unique<DefaultNodePainter>())
    , _undoStack(new QUndoStack(this))
    , _orientation(Qt::Horizontal)
{
    // Without an index Qt maintains no search tree while items are added and moved;
    // holdItemIndex(false) turns the tree on.
    setItemIndexMethod(QGraphicsScene::NoIndex);

    auto* model = &_graphModel;
    connect(model, &AbstractGraphModel::connectionCreated, this,
        &BasicGraphicsScene::onConnectionCreated);
    connect(model, &AbstractGraphModel::connectionDeleted, this,
        &BasicGraphicsScene::onConnectionDeleted);
    connect(model, &AbstractGraphModel::nodeCreated, this, &BasicGraphicsScene::onNodeCreated);
    connect(model, &AbstractGraphModel::nodeDeleted, this, &BasicGraphicsScene::onNodeDeleted);
    connect(model, &AbstractGraphModel::nodePositionUpdated, this,
        &BasicGraphicsScene::onNodePositionUpdated);
    connect(model, &AbstractGraphModel::nodeUpdated, this, &BasicGraphicsScene::onNodeUpdated);
    connect(model, &AbstractGraphModel::portLayoutUpdated, this,
        &BasicGraphicsScene::onPortLayoutUpdated);
    connect(model, &AbstractGraphModel::styleUpdated, this, &BasicGraphicsScene::onStyleUpdated);
    connect(
        model, &AbstractGraphModel::nodeFlagsUpdated, this, &BasicGraphicsScene::onFlagsUpdated);
    connect(this, &BasicGraphicsScene::nodeClicked, this, &BasicGraphicsScene::onNodeClicked);
    connect(model, &AbstractGraphModel::modelReset, this, &BasicGraphicsScene::onModelReset);
    connect(
        model, &AbstractGraphModel::nodeWidgetBuilt, this, &BasicGraphicsScene::onNodeWidgetBuilt);

    // The signals report later changes only, so whatever the model already holds gets its items
    // here.
    traverseGraphAndPopulateGraphicsObjects();
}

BasicGraphicsScene::~BasicGraphicsScene()
{
    // From here on there is no painter and no geometry, so nothing that runs while the items below
    // are destroyed may ask the scene for them.
    _nodePainter.reset();
    _nodeGeometry.reset();
    _draftConnection.reset();
    _connectionGraphicsObjects.clear();
    _nodeGraphicsObjects.clear();
}

void BasicGraphicsScene::setNodePainter(std::unique_ptr<AbstractNodePainter> newPainter)
{
    // A null painter is ignored and the present one stays in use.
    if (newPainter) {
        _nodePainter = std::move(newPainter);
    }
}

const std::unique_ptr<ConnectionGraphicsObject>& BasicGraphicsScene::makeDraftConnection(
    ConnectionId incompleteConnectionId)
{
    discardDraft();
    _draftConnection = std::make_unique<ConnectionGraphicsObject>(*this, incompleteConnectionId);
    // With the grab, the following mouse moves and the release go to the draft, whichever item
    // received the press.
    _draftConnection->grabMouse();
    return _draftConnection;
}

void BasicGraphicsScene::resetDraftConnection(bool connected)
{
    // The request is emitted before the draft is discarded because both of its values are read
    // from the draft. A draft begun at an in-port has no out node, so listeners must expect
    // InvalidNodeId.
    if (!connected && _draftConnection) {
        const NodeId outNodeId = _draftConnection->connectionId().outNodeId;
        const QPointF loose = _draftConnection->pos() + _draftConnection->endPoint(PortType::In);
        Q_EMIT nodeInsertRequested(loose, outNodeId);
    }
    discardDraft();
}

void BasicGraphicsScene::discardDraft()
{
    if (!_draftConnection) {
        return;
    }
    // The draft is often reset from inside its own mouse handler: take it out of the scene
    // now, but free it only when control is back in the event loop.
    ConnectionGraphicsObject* draft = _draftConnection.release();
    draft->connectionState().resetLastHoveredNode(); // its port highlight goes with it
    // Qt warns when asked to remove an item that is not in this scene.
    if (draft->scene() == this) {
        removeItem(draft);
    }
    draft->deleteLater();
}

void BasicGraphicsScene::clearScene()
{
    // Deletes through the model, so the items go as its deletion signals arrive; nothing is put on
    // the undo stack.
    for (NodeId nodeId : _graphModel.allNodeIds()) {
        _graphModel.deleteNode(nodeId);
    }
}

NodeGraphicsObject* BasicGraphicsScene::nodeGraphicsObject(NodeId nodeId) const
{
    auto it = _nodeGraphicsObjects.find(nodeId);
    return it == _nodeGraphicsObjects.end() ? nullptr : it->second.get();
}

ConnectionGraphicsObject* BasicGraphicsScene::connectionGraphicsObject(
    ConnectionId connectionId) const
{
    auto it = _connectionGraphicsObjects.find(connectionId);
    return it == _connectionGraphicsObjects.end() ? nullptr : it->second.get();
}

void BasicGraphicsScene::selectNode(NodeId nodeId, bool keepCurrentSelection)
{
    NodeGraphicsObject* item = nodeGraphicsObject(nodeId);
    if (!item) {
        return;
    }
    const QList<QGraphicsItem*> selected = selectedItems();
    // Returns when the selection would end up the same, which spares needless selection signals.
    // If the node is one of three selected and keepCurrentSelection is false, the code goes on, so
    // that the other two are dropped.
    if (selected.contains(item) && (selected.size() == 1 || keepCurrentSelection)) {
        return;
    }
    if (!keepCurrentSelection) {
        clearSelection();
    }
    // Qt ignores this for an item that is not selectable, such as a locked node; a selection
    // cleared above then stays empty.
    item->setSelected(true);
}

std::vector<NodeId> BasicGraphicsScene::selectedNodes() const
{
    std::vector<NodeId> result;
    for (QGraphicsItem* item : selectedItems()) {
        // The cast compares type() values. RootNodeObject inherits the Type of NodeGraphicsObject,
        // so it would match here too.
        if (auto* node = qgraphicsitem_cast<NodeGraphicsObject*>(item)) {
            result.push_back(node->nodeId());
        }
    }
    return result;
}

std::set<ConnectionId> BasicGraphicsScene::selectedConnections() const
{
    std::set<ConnectionId> result;
    for (QGraphicsItem* item : selectedItems()) {
        if (auto* connection = qgraphicsitem_cast<ConnectionGraphicsObject*>(item)) {
            result.insert(connection->connectionId());
        }
    }
    return result;
}

// Swaps the geometry object only. The sizes in the model still come from the old layout until
// updateAllNodes recomputes them, and references to the old geometry must not be kept across this
// call.
void BasicGraphicsScene::setOrientation(Qt::Orientation orientation)
{
    if (orientation == _orientation) {
        return;
    }
    _orientation = orientation;
    if (orientation == Qt::Horizontal) {
        _nodeGeometry = std::make_unique<DefaultHorizontalNodeGeometry>(_graphModel);
    } else {
        _nodeGeometry = std::make_unique<DefaultVerticalNodeGeometry>(_graphModel);
    }
}

QMenu* BasicGraphicsScene::createSceneMenu(QPointF)
{
    return nullptr;
}

void BasicGraphicsScene::cleanupSceneMenu(QMenu*)
{
}

void BasicGraphicsScene::traverseGraphAndPopulateGraphicsObjects()
{
    const auto nodeIds = _graphModel.allNodeIds();
    for (NodeId nodeId : nodeIds) {
        createNodeItem(nodeId);
    }
    // A second loop, so that the nodes at both ends have their items before a connection item is
    // made. Walking the out-ports alone is enough, as a connection has exactly one out-port and so
    // gets one item.
    for (NodeId nodeId : nodeIds) {
        const unsigned int outCount = _graphModel.nodeData(nodeId, NodeRole::OutPortCount).toUInt();
        for (PortIndex index = 0; index < outCount; ++index) {
            for (const ConnectionId& connectionId :
                _graphModel.connections(nodeId, PortType::Out, index)) {
                createConnectionItem(connectionId);
            }
        }
    }
}

// The caption is looked at only here: a node captioned exactly "Root" gets the root item, and a
// later change of caption does not swap the item's class.
void BasicGraphicsScene::createNodeItem(NodeId nodeId)
{
    std::unique_ptr<NodeGraphicsObject> item;
    if (_graphModel.nodeData(nodeId, NodeRole::Caption).toString() == QLatin1String("Root")) {
        item = std::make_unique<RootNodeObject>(*this, nodeId);
    } else {
        item = std::make_unique<NodeGraphicsObject>(*this, nodeId);
    }
    // The id may be registered before the item is stored below, because the build is queued and
    // can't run until control is back in the event loop.
    if (!item->hasWidget()) {
        _pendingWidgets.insert(nodeId);
        scheduleWidgetBuild();
    }
    _nodeGraphicsObjects[nodeId] = std::move(item);
}

void BasicGraphicsScene::createConnectionItem(ConnectionId connectionId)
{
    auto item = std::make_unique<ConnectionGraphicsObject>(*this, connectionId);
    _connectionGraphicsObjects[connectionId] = std::move(item);
}

void BasicGraphicsScene::updateAttachedNodes(const ConnectionId& connectionId)
{
    for (PortType side : { PortType::Out, PortType::In }) {
        if (NodeGraphicsObject* node = nodeGraphicsObject(getNodeId(side, connectionId))) {
            node->update();
        }
    }
}

void BasicGraphicsScene::updateAllNodes()
{
    // Nothing reached from onNodeUpdated may add or remove node items, since that could invalidate
    // this loop's iterator.
    for (auto& [nodeId, item] : _nodeGraphicsObjects) {
        onNodeUpdated(nodeId);
    }
}

void BasicGraphicsScene::onConnectionDeleted(ConnectionId connectionId)
{
    auto it = _connectionGraphicsObjects.find(connectionId);
    if (it != _connectionGraphicsObjects.end()) {
        _connectionGraphicsObjects.erase(it);
    }
    if (_draftConnection && _draftConnection->connectionId() == connectionId) {
        discardDraft();
    }
    updateAttachedNodes(connectionId);
}

void BasicGraphicsScene::onConnectionCreated(ConnectionId connectionId)
{
    createConnectionItem(connectionId);
    updateAttachedNodes(connectionId);
}

void BasicGraphicsScene::onNodeDeleted(NodeId nodeId)
{
    // Drops the id from the waiting set as well, so no build is attempted for a deleted node.
    // Connection items are not touched here; they go with the model's connectionDeleted signals.
    _pendingWidgets.erase(nodeId);
    _nodeGraphicsObjects.erase(nodeId);
}

void BasicGraphicsScene::onNodeWidgetBuilt(NodeId nodeId)
{
    // Whoever asked the model for the widget finds it on the canvas, as if built with the node.
    if (NodeGraphicsObject* node = nodeGraphicsObject(nodeId)) {
        node->ensureWidget();
    }
}

void BasicGraphicsScene::scheduleWidgetBuild()
{
    // Requests collapse into one: creating 500 nodes in a row posts a single call, because the
    // flag stays set until buildWidgetsInView runs.
    if (_widgetBuildScheduled || _pendingWidgets.empty()) {
        return;
    }
    _widgetBuildScheduled = true;
    QMetaObject::invokeMethod(this, &BasicGraphicsScene::buildWidgetsInView, Qt::QueuedConnection);
}

// While held, a queued pass ends without building and the ids stay pending, so releasing the hold
// must schedule a new pass. The hold does not stop buildWidgetsForScale or onNodeWidgetBuilt.
void BasicGraphicsScene::holdWidgetBuilds(bool hold)
{
    _widgetBuildsHeld = hold;
    if (!hold) {
        scheduleWidgetBuild();
    }
}

// Holding avoids the upkeep of the search tree during bulk changes; releasing switches to Qt's BSP
// tree, which finds items by position faster in a large, mostly still scene.
void BasicGraphicsScene::holdItemIndex(bool hold)
{
    setItemIndexMethod(hold ? QGraphicsScene::NoIndex : QGraphicsScene::BspTreeIndex);
}

void BasicGraphicsScene::buildWidgetsInView()
{
    // Reset before the early returns and before any widget is built, so that a request made from
    // now on can post the next pass.
    _widgetBuildScheduled = false;
    if (_pendingWidgets.empty() || _widgetBuildsHeld) {
        return;
    }
    std::vector<QRectF> shown;
    for (QGraphicsView* view : views()) {
        // Hidden views and those below the readable scale don't count: at 0.15 a view is skipped,
        // at exactly 0.2 it is used.
        if (!view->isVisible()
            || QStyleOptionGraphicsItem::levelOfDetailFromTransform(view->viewportTransform())
                < kReadableScale) {
            continue;
        }
        // The visible area maps to a polygon, and its bounding rectangle also covers a rotated
        // view.
        shown.push_back(view->mapToScene(view->viewport()->rect()).boundingRect());
    }
    // No view qualifies, so all ids stay pending until another pass is scheduled.
    if (shown.empty()) {
        return;
    }
    // The ids are gathered first, so that the pending set may change while widgets are being
    // built.
    std::vector<NodeId> due;
    for (NodeId nodeId : _pendingWidgets) {
        const NodeGraphicsObject* node = nodeGraphicsObject(nodeId);
        if (!node) {
            continue;
        }
        const QRectF bounds = node->sceneBoundingRect();
        if (std::any_of(shown.begin(), shown.end(),
                [&bounds](const QRectF& area) { return area.intersects(bounds); })) {
            due.push_back(nodeId);
        }
    }
    // Sorting gives a build order by id, whatever order the set yields.
    std::sort(due.begin(), due.end());
    for (NodeId nodeId : due) {
        // Looked up again because building an earlier widget may have removed this node.
        if (NodeGraphicsObject* node = nodeGraphicsObject(nodeId)) {
            node->ensureWidget();
        }
    }
}

// Unlike buildWidgetsInView this runs at once and takes every pending node, in view or not. The
// scale is the caller's, so it may be one that no view shows yet; below 0.2 nothing is built.
void BasicGraphicsScene::buildWidgetsForScale(double scale)
{
    if (scale < kReadableScale) {
        return;
    }
    std::vector<NodeId> due(_pendingWidgets.begin(), _pendingWidgets.end());
    std::sort(due.begin(), due.end());
    for (NodeId nodeId : due) {
        if (NodeGraphicsObject* node = nodeGraphicsObject(nodeId)) {
            node->ensureWidget();
        }
    }
}

void BasicGraphicsScene::onNodeCreated(NodeId nodeId)
{
    createNodeItem(nodeId);
}

void BasicGraphicsScene::onNodePositionUpdated(NodeId nodeId)
{
    if (NodeGraphicsObject* node = nodeGraphicsObject(nodeId)) {
        node->setPos(_graphModel.nodeData(nodeId, NodeRole::Position).toPointF());
        node->update();
    }
}

void BasicGraphicsScene::onNodeUpdated(NodeId nodeId)
{
    NodeGraphicsObject* node = nodeGraphicsObject(nodeId);
    if (!node) {
        return;
    }
    // Most updates (a status, a search mark) change how a node looks, not its size: then the
    // item is repainted with the lines into it (they take their colour from the node they
    // enter), and neither its geometry nor its connections are moved.
    const QVariant oldSize = _graphModel.nodeData(nodeId, NodeRole::Size);
    // The result is written to the model's Size role, not returned, which is why that role is read
    // before and after.
    _nodeGeometry->recomputeSize(nodeId);
    const QVariant newSize = _graphModel.nodeData(nodeId, NodeRole::Size);
    const bool resized = newSize != oldSize;
    if (resized) {
        // The scene must see the old bounds go before the item takes the new ones.
        _graphModel.setNodeData(nodeId, NodeRole::Size, oldSize);
        node->setGeometryChanged();
        // For a node growing from 100x50 to 140x50, the model holds 100x50 while the change is
        // announced and 140x50 again before the connections are moved to the new port positions.
        _graphModel.setNodeData(nodeId, NodeRole::Size, newSize);
        node->moveConnections();
    }
    // Without any connection items the queries for each port are skipped altogether.
    if (hasConnectionItems()) {
        const unsigned int inCount = _graphModel.nodeData(nodeId, NodeRole::InPortCount).toUInt();
        for (PortIndex index = 0; index < inCount; ++index) {
            // Ports without a connection are passed over before their connection set is fetched.
            if (!_graphModel.portConnected(nodeId, PortType::In, index))
                continue;
            for (const ConnectionId& connectionId :
                _graphModel.connections(nodeId, PortType::In, index)) {
                if (ConnectionGraphicsObject* line = connectionGraphicsObject(connectionId)) {
                    line->inNodeStyleChanged();
                    // After a resize moveConnections has already dealt with the lines, so a
                    // repaint is asked for only in the other case.
                    if (!resized)
                        line->update();
                }
            }
        }
    }
    node->updateWidgetPosition();
    node->update();
}

void BasicGraphicsScene::onNodeClicked(NodeId)
{
}

void BasicGraphicsScene::onModelReset()
{
    // The draft and everything a host put into the scene stay out of the clean-up: only
    // the framework's own items go, the draft first so that nothing refers to it later.
    discardDraft();
    _connectionGraphicsObjects.clear();
    _nodeGraphicsObjects.clear();
    // Must come before the repopulation, which enters the new nodes' ids. A pass queued before the
    // reset still runs and then works on these.
    _pendingWidgets.clear();
    traverseGraphAndPopulateGraphicsObjects();
}

void BasicGraphicsScene::onPortLayoutUpdated(PortLayout layout)
{
    setOrientation(layout == PortLayout::Horizontal ? Qt::Horizontal : Qt::Vertical);
    // Needed after the swap of geometry, which by itself changes neither sizes nor port positions
    // on the canvas.
    updateAllNodes();
}

void BasicGraphicsScene::onStyleUpdated()
{
    updateAllNodes();
}

void BasicGraphicsScene::onFlagsUpdated(NodeId nodeId)
{
    if (NodeGraphicsObject* node = nodeGraphicsObject(nodeId)) {
        node->setLockedState();
    }
    const bool locked = _graphModel.nodeFlags(nodeId).testFlag(NodeFlag::Locked);
    const unsigned int outCount = _graphModel.nodeData(nodeId, NodeRole::OutPortCount).toUInt();
    // A line follows the lock of the node it leaves: locking a node locks its outgoing lines,
    // while the lines entering it keep the state given by their own source nodes.
    for (PortIndex index = 0; index < outCount; ++index) {
        for (const ConnectionId& connectionId :
            _graphModel.connections(nodeId, PortType::Out, index)) {
            if (ConnectionGraphicsObject* item = connectionGraphicsObject(connectionId)) {
                item->lock(locked);
                item->update();
            }
        }
    }
}

NodeGraphicsObject* locateNodeAt(
    QPointF scenePoint, QGraphicsScene& scene, const QTransform& viewTransform)
{
    // Descending order puts the topmost item first, so the first node found is the one seen at
    // that point. Connections and embedded widgets lying above it are passed over by the cast. Qt
    // needs the view transform to place items that ignore transformations.
    const QList<QGraphicsItem*> items
        = scene.items(scenePoint, Qt::IntersectsItemShape, Qt::DescendingOrder, viewTransform);
    for (QGraphicsItem* item : items) {
        if (auto* node = qgraphicsitem_cast<NodeGraphicsObject*>(item)) {
            return node;
        }
    }
    return nullptr;
}

} // namespace QtNodes
