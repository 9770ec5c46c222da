// Mouse, hover and context-menu handling of node items.
#include "node_graphics_object.h"

#include "abstract_graph_model.h"
#include "abstract_node_geometry.h"
#include "basic_graphics_scene.h"
#include "connection_graphics_object.h"
#include "node_connection_interaction.h"
#include "undo_commands.h"

#include <QCursor>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPointer>
#include <QUndoStack>
#include <QWidget>

namespace QtNodes {

namespace {

// Drops the fraction towards zero for the integer QRect tests: (10.9, -0.9) becomes (10, 0).
QPoint truncated(const QPointF& point)
{
    return QPoint(static_cast<int>(point.x()), static_cast<int>(point.y()));
}

} // namespace

// Starts a connection drag when the press hits a port: a used input gives up its connection, an
// output opens a new draft. The result tells whether a drag began; stop becomes true only for a
// draft from a root node's output, and mousePressEvent acts on stop alone.
bool NodeGraphicsObject::pressOnPort(QGraphicsSceneMouseEvent* event, bool& stop)
{
    BasicGraphicsScene& graphScene = *nodeScene();
    AbstractNodeGeometry& geometry = graphScene.nodeGeometry();
    const QPointF nodePoint = sceneTransform().inverted().map(event->scenePos());

    // Inputs are tried first. An input that is empty or cannot be detached does not end the
    // search, so an output under the same point still gets its turn.
    for (PortType side : { PortType::In, PortType::Out }) {
        const PortIndex portIndex = geometry.checkPortHit(_nodeId, side, nodePoint);
        if (portIndex == InvalidPortIndex) {
            continue;
        }
        // const auto makes this a copy, so deleting connections below does not change the
        // collection being iterated.
        const auto connections = _graphModel.connections(_nodeId, side, portIndex);
        if (side == PortType::In) {
            if (connections.empty()) {
                continue;
            }
            const ConnectionId connectionId = *connections.begin();
            ConnectionGraphicsObject* item = graphScene.connectionGraphicsObject(connectionId);
            if (item && _graphModel.detachPossible(connectionId)) {
                NodeConnectionInteraction(*this, *item, graphScene).disconnect(PortType::In);
                return true;
            }
            continue;
        }
        const auto policy
            = _graphModel.portData(_nodeId, side, portIndex, PortRole::ConnectionPolicyRole)
                  .value<ConnectionPolicy>();
        // An output with policy One makes room before the new draft exists. These deletions go
        // straight to the model, not through the undo stack.
        if (!connections.empty() && policy == ConnectionPolicy::One) {
            for (const ConnectionId& connectionId : connections) {
                _graphModel.deleteConnection(connectionId);
                Q_EMIT graphScene.connectionRemoved();
            }
        }
        // Only the out end is known yet; the invalid in end marks the side still to be connected.
        graphScene.makeDraftConnection(
            ConnectionId { _nodeId, portIndex, InvalidNodeId, InvalidPortIndex });
        stop = _nodeState.isRoot();
        return true;
    }
    return false;
}

void NodeGraphicsObject::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Accepting the press keeps it from passing to items underneath, while the locked node does
    // nothing with it.
    if (_nodeState.locked()) {
        event->accept();
        return;
    }
    bool stop = false;
    pressOnPort(event, stop);
    if (stop) {
        event->accept();
        return;
    }
    if (_graphModel.nodeFlags(_nodeId).testFlag(NodeFlag::Resizable)) {
        const QRect handle = nodeScene()->nodeGeometry().resizeHandleRect(_nodeId);
        // Decided anew at each press on a resizable node; mouseMoveEvent reads it to choose
        // between resizing and moving.
        _nodeState.setResizing(handle.contains(truncated(event->pos())));
    }
    // True only when no other button is held. With left down, a right press gives buttons
    // left|right against button right, so the start position of the first press is kept.
    if (event->buttons() == event->button()) {
        _nodeState.setPressedPos(event->scenePos());
    }
    // The base class updates the selection, so isSelected() below has to be asked after this call.
    QGraphicsObject::mousePressEvent(event);
    // A draft made above took the grab; the press must stay accepted so that the
    // scene does not try to release a grab this item no longer holds.
    BasicGraphicsScene* graphScene = nodeScene();
    if (graphScene->draftConnection()) {
        event->accept();
    }
    if (isSelected()) {
        Q_EMIT graphScene->nodeSelected(_nodeId); // last: a listener may delete this item
    }
}

// Grows or shrinks the embedded widget by the mouse step and lets the geometry recompute the node
// around it. A step of (2.7, -1.2) changes the size by (2, -1).
void NodeGraphicsObject::resizeBy(QGraphicsSceneMouseEvent* event)
{
    auto* widget = _graphModel.nodeData(_nodeId, NodeRole::Widget).value<QWidget*>();
    if (!widget) {
        return;
    }
    const QPointF diff = event->pos() - event->lastPos();
    // Has to come before the size changes, since the scene's index still relies on the old
    // bounding rectangle.
    prepareGeometryChange();
    const QSize oldSize = widget->size();
    widget->resize(oldSize + QSize(static_cast<int>(diff.x()), static_cast<int>(diff.y())));
    nodeScene()->nodeGeometry().recomputeSize(_nodeId);
    update();
    // The ports may have shifted with the new size although the node's position did not change, so
    // itemChange would not move the connections.
    moveConnections();
    event->accept();
}

void NodeGraphicsObject::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (_nodeState.locked()) {
        return;
    }
    BasicGraphicsScene& graphScene = *nodeScene();
    // Dragging an unselected node selects it first. Without Ctrl it replaces the current
    // selection, with Ctrl it joins it.
    if (!isSelected()) {
        if (!(event->modifiers() & Qt::ControlModifier)) {
            graphScene.clearSelection();
        }
        setSelected(true);
        // Listeners may delete nodes, this one included.
        const QPointer<NodeGraphicsObject> alive(this);
        Q_EMIT graphScene.nodeSelected(_nodeId);
        if (!alive) {
            return;
        }
    }
    if (_nodeState.resizing()) {
        resizeBy(event);
    } else {
        const QPointF diff = event->pos() - event->lastPos();
        // push runs the command's redo at once, so the bounds below are read after it.
        graphScene.undoStack().push(new MoveNodeCommand(&graphScene, diff));
        event->accept();
    }
    const QRectF bounds = mapToScene(boundingRect()).boundingRect();
    // The union only ever enlarges the scene rectangle: if it ends at x = 500 and the node now
    // reaches 620, it ends at 620, and dragging back does not shrink it.
    graphScene.setSceneRect(graphScene.sceneRect().united(bounds));
}

void NodeGraphicsObject::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (_nodeState.locked()) {
        return;
    }
    BasicGraphicsScene& graphScene = *nodeScene();
    // Kept in a local so that the later signals do not need to read the id from the item.
    const NodeId nodeId = _nodeId;
    // Listeners of the signals below may delete nodes, this one included.
    const QPointer<NodeGraphicsObject> alive(this);
    // QPointF equality is the fuzzy comparison: relative 1e-12, or absolute near zero.
    if (!_nodeState.resizing() && _nodeState.pressedPos() != event->scenePos()) {
        // Once the last button is up, this point becomes the reference, so a further release at
        // the same place does not report a move again.
        if (event->buttons() == Qt::NoButton) {
            _nodeState.setPressedPos(event->scenePos());
        }
        Q_EMIT graphScene.nodeMoved(nodeId, scenePos());
        if (!alive) {
            return;
        }
    }
    // Cleared only after the test above, which uses the flag to keep a resize from being reported
    // as a move.
    _nodeState.setResizing(false);
    QGraphicsObject::mouseReleaseEvent(event);
    moveConnections();
    if (isSelected()) {
        Q_EMIT graphScene.nodeSelected(nodeId);
        if (!alive) {
            return;
        }
    }
    // Sent after a drag as well as after a plain click. Nothing touches the item afterwards, so a
    // listener may delete it.
    Q_EMIT graphScene.nodeClicked(nodeId);
}

void NodeGraphicsObject::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    // Lowers overlapping items raised by an earlier hover, so that this node at 1 ends up above
    // them. Only values strictly between 0 and 20 are reset: 1 becomes 0, while 20 and -1 stay.
    for (QGraphicsItem* item : collidingItems()) {
        if (item->zValue() > 0.0 && item->zValue() < 20.0) {
            item->setZValue(0.0);
        }
    }
    setZValue(1.0);
    _nodeState.setHovered(true);
    update();
    if (BasicGraphicsScene* graphScene = nodeScene()) {
        // This position is in screen coordinates, unlike the scene position sent by
        // nodeContextMenu.
        Q_EMIT graphScene->nodeHovered(_nodeId, event->screenPos());
    }
    event->accept();
}

void NodeGraphicsObject::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    bool onHandle = false;
    if (_graphModel.nodeFlags(_nodeId).testFlag(NodeFlag::Resizable) && nodeScene()) {
        const QRect handle = nodeScene()->nodeGeometry().resizeHandleRect(_nodeId);
        onHandle = handle.contains(truncated(event->pos()));
    }
    setCursor(onHandle ? QCursor(Qt::SizeFDiagCursor) : QCursor());
    event->accept();
}

void NodeGraphicsObject::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    _nodeState.setHovered(false);
    setZValue(0.0);
    update();
    if (BasicGraphicsScene* graphScene = nodeScene()) {
        Q_EMIT graphScene->nodeHoverLeft(_nodeId);
    }
    event->accept();
}

void NodeGraphicsObject::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    // The default implementation calls mousePressEvent, so the press handling above runs before
    // nodeDoubleClicked is sent.
    QGraphicsObject::mouseDoubleClickEvent(event);
    if (BasicGraphicsScene* graphScene = nodeScene()) {
        Q_EMIT graphScene->nodeDoubleClicked(_nodeId);
    }
}

void NodeGraphicsObject::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    // Locked and root nodes consume the event without a signal, which also keeps it from items
    // underneath.
    if (_nodeState.locked() || _nodeState.isRoot()) {
        event->accept();
        return;
    }
    if (BasicGraphicsScene* graphScene = nodeScene()) {
        Q_EMIT graphScene->nodeContextMenu(_nodeId, mapToScene(event->pos()));
    }
}

} // namespace QtNodes
