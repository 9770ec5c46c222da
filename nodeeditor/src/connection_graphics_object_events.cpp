// Dragging, dropping and hover of connection items.
#include "connection_graphics_object.h"

#include "basic_graphics_scene.h"
#include "node_connection_interaction.h"
#include "node_graphics_object.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>

namespace QtNodes {

QTransform ConnectionGraphicsObject::viewTransform(QGraphicsSceneMouseEvent* event) const
{
    // Mouse events carry the viewport, whose parent is the view. The node lookup gets that view's
    // transform, or the identity if the event came without a widget.
    QWidget* viewport = event->widget();
    if (auto* view = qobject_cast<QGraphicsView*>(viewport ? viewport->parentWidget() : nullptr)) {
        return view->transform();
    }
    return QTransform();
}

void ConnectionGraphicsObject::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // For an item neither selectable nor movable, as after lock(true), the base class ignores a
    // left press, so it passes to whatever lies beneath.
    QGraphicsObject::mousePressEvent(event);
}

void ConnectionGraphicsObject::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // The base handler is left out on purpose of the drag: it would shift the whole movable item,
    // whereas here just the loose end moves. The geometry notice must precede setEndPoint().
    prepareGeometryChange();
    NodeGraphicsObject* node = locateNodeAt(event->scenePos(), *scene(), viewTransform(event));
    if (node) {
        if (node->nodeId() != _connectionState.lastHoveredNode()) {
            _connectionState.resetLastHoveredNode(); // moved straight onto another node
        }
        node->reactToConnection(this);
        _connectionState.setLastHoveredNode(node->nodeId());
    } else {
        _connectionState.resetLastHoveredNode();
    }
    // A complete connection has no required port, and passing PortType::None on would overwrite
    // _out.
    if (_connectionState.requiresPort()) {
        setEndPoint(_connectionState.requiredPort(), event->pos());
    }
    update();
    event->accept();
}

void ConnectionGraphicsObject::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    // An explicit mouse grab outlasts the release, so it is given up here, while the item surely
    // still exists.
    if (scene() && scene()->mouseGrabberItem() == this) {
        ungrabMouse();
    }
    event->accept();

    // Both ways out below may end this draft: nothing of `this` is used after them.
    BasicGraphicsScene* graphScene = nodeScene();
    if (!graphScene) {
        return;
    }
    if (NodeGraphicsObject* node
        = locateNodeAt(event->scenePos(), *graphScene, viewTransform(event))) {
        // A refused connection falls through to the same reset as a drop on empty canvas.
        if (NodeConnectionInteraction(*node, *this, *graphScene).tryConnect()) {
            return;
        }
    }
    graphScene->resetDraftConnection(false);
}

void ConnectionGraphicsObject::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    // The flag makes ConnectionPainter draw the halo at the next repaint, which update() requests.
    _connectionState.setHovered(true);
    update();
    if (BasicGraphicsScene* graphScene = nodeScene()) {
        Q_EMIT graphScene->connectionHovered(_connectionId, event->screenPos());
    }
    event->accept();
}

void ConnectionGraphicsObject::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    _connectionState.setHovered(false);
    update();
    if (BasicGraphicsScene* graphScene = nodeScene()) {
        Q_EMIT graphScene->connectionHoverLeft(_connectionId);
    }
    event->accept();
}

void ConnectionGraphicsObject::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    // Accepted before the tests, so a locked or draft connection swallows the request instead of
    // letting an item below it open a menu.
    event->accept();
    const bool selectable = flags().testFlag(QGraphicsItem::ItemIsSelectable);
    if (!selectable || _connectionState.requiresPort()) {
        return;
    }
    if (BasicGraphicsScene* graphScene = nodeScene()) {
        Q_EMIT graphScene->connectionContextMenu(_connectionId, mapToScene(event->pos()));
    }
}

} // namespace QtNodes
