/*
 * Keeps the two ends of one connection in item coordinates and derives its curve, bounds and hit
 * shape from them. Construction joins the scene, places the item and calls move(), which takes the
 * port positions of attached nodes from the node geometry and maps them into the item. An end
 * without a node belongs to a draft and follows the mouse instead. Both move() and
 * mouseMoveEvent() call prepareGeometryChange() before touching an end, because boundingRect() is
 * computed from the ends each time.
 */
#include "connection_graphics_object.h"

#include "abstract_graph_model.h"
#include "abstract_node_geometry.h"
#include "basic_graphics_scene.h"
#include "connection_id_utils.h"
#include "connection_painter.h"
#include "connection_style.h"
#include "node_connection_interaction.h"
#include "node_graphics_object.h"
#include "node_style.h"
#include "style_collection.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace QtNodes {

ConnectionGraphicsObject::ConnectionGraphicsObject(
    BasicGraphicsScene& scene, ConnectionId connectionId)
    : _connectionId(connectionId)
    , _graphModel(scene.graphModel())
    , _connectionState(*this)
{
    // Set up before joining the scene, which then indexes the finished item once.
    setFlags(flags() | QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsFocusable
        | QGraphicsItem::ItemIsSelectable);
    setAcceptHoverEvents(true);
    setZValue(-1.0);
    // Has to come before initializePosition(), which finds the scene through nodeScene() and uses
    // it without a null test when one end is loose.
    scene.addItem(this);
    initializePosition();
}

void ConnectionGraphicsObject::initializePosition()
{
    // Only a draft gets a position of its own, at the port it hangs from. A complete connection
    // keeps its position, and move() does the rest.
    if (_connectionState.requiresPort()) {
        const PortType attached = oppositePort(_connectionState.requiredPort());
        const NodeId nodeId = getNodeId(attached, _connectionId);
        BasicGraphicsScene* graphScene = nodeScene();
        if (NodeGraphicsObject* node = graphScene->nodeGraphicsObject(nodeId)) {
            setPos(graphScene->nodeGeometry().portScenePosition(
                nodeId, attached, getPortIndex(attached, _connectionId), node->sceneTransform()));
        }
    }
    move();
}

BasicGraphicsScene* ConnectionGraphicsObject::nodeScene() const
{
    return qobject_cast<BasicGraphicsScene*>(scene());
}

const QPointF& ConnectionGraphicsObject::endPoint(PortType portType) const
{
    return portType == PortType::Out ? _out : _in;
}

// Callers pass Out or In. PortType::None would write _out here, while endPoint() would read _in
// for it.
void ConnectionGraphicsObject::setEndPoint(PortType portType, const QPointF& point)
{
    if (portType == PortType::In) {
        _in = point;
    } else {
        _out = point;
    }
}

void ConnectionGraphicsObject::move()
{
    BasicGraphicsScene* graphScene = nodeScene();
    if (!graphScene) {
        return;
    }
    prepareGeometryChange();
    const QTransform toItem = sceneTransform().inverted();
    for (PortType side : { PortType::Out, PortType::In }) {
        const NodeId nodeId = getNodeId(side, _connectionId);
        // A loose end has no port to follow, so it keeps the point last set by the mouse.
        if (nodeId == InvalidNodeId) {
            continue;
        }
        if (NodeGraphicsObject* node = graphScene->nodeGraphicsObject(nodeId)) {
            const QPointF scenePoint = graphScene->nodeGeometry().portScenePosition(
                nodeId, side, getPortIndex(side, _connectionId), node->sceneTransform());
            // Ends are stored relative to the item: with the item at (100, 50) and no rotation or
            // scale, a port at scene (130, 70) becomes (30, 20).
            setEndPoint(side, toItem.map(scenePoint));
        }
    }
    update();
}

void ConnectionGraphicsObject::lock(bool locked)
{
    constexpr GraphicsItemFlags interactive = QGraphicsItem::ItemIsMovable
        | QGraphicsItem::ItemIsFocusable | QGraphicsItem::ItemIsSelectable;
    setFlags(locked ? flags() & ~interactive : flags() | interactive);
}

ConnectionStyle ConnectionGraphicsObject::connectionStyle() const
{
    // A copy, so that the colour of one input node does not leak into the style shared by all
    // connections.
    ConnectionStyle style = StyleCollection::connectionStyle();
    // The input node's style is built from model data once. While _inColourKnown is set, paints
    // reuse the stored colour, which replaces NormalColor only if it differs from the general node
    // style.
    if (!_inColourKnown) {
        const NodeStyle inStyle(_graphModel.nodeData(_connectionId.inNodeId, NodeRole::Style));
        _inColourOwn
            = inStyle.ConnectionPointColor != StyleCollection::nodeStyle().ConnectionPointColor;
        _inColour = inStyle.ConnectionPointColor;
        _inColourKnown = true;
    }
    if (_inColourOwn) {
        style.NormalColor = _inColour;
    }
    return style;
}

namespace {

double controlOffset(double distance)
{
    // A positive distance means the input lies ahead of the output, and 40% of it is enough.
    // Otherwise the curve must loop back and gets the full distance. So 300 gives 120, -150 gives
    // 150, and 50 gives 20, raised to 40.
    const double offset = distance > 0 ? std::abs(distance) * 0.4 : std::abs(distance);
    return std::clamp(offset, 40.0, 200.0);
}

} // namespace

std::pair<QPointF, QPointF> ConnectionGraphicsObject::pointsC1C2() const
{
    const BasicGraphicsScene* graphScene = nodeScene();
    if (graphScene && graphScene->orientation() == Qt::Vertical) {
        return pointsC1C2Vertical();
    }
    return pointsC1C2Horizontal();
}

std::pair<QPointF, QPointF> ConnectionGraphicsObject::pointsC1C2Horizontal() const
{
    const double offset = controlOffset(_in.x() - _out.x());
    return { QPointF(_out.x() + offset, _out.y()), QPointF(_in.x() - offset, _in.y()) };
}

std::pair<QPointF, QPointF> ConnectionGraphicsObject::pointsC1C2Vertical() const
{
    const double offset = controlOffset(_in.y() - _out.y());
    return { QPointF(_out.x(), _out.y() + offset), QPointF(_in.x(), _in.y() - offset) };
}

QRectF ConnectionGraphicsObject::boundingRect() const
{
    // A cubic stays within the hull of its four points, so a rectangle around them holds the curve
    // without sampling it. With the output at (0, 0) and the input at (-100, 50), the control
    // points reach x = 100 and x = -200, well past the ends. Each rectangle is normalized before
    // the union since its corners can come in either order.
    const auto [c1, c2] = pointsC1C2();
    QRectF common = QRectF(_out, _in).normalized().united(QRectF(c1, c2).normalized());
    const double p = StyleCollection::connectionStyle().pointDiameter();
    common.setTopLeft(common.topLeft() - QPointF(p, p));
    common.setBottomRight(common.bottomRight() + QPointF(2 * p, 2 * p));
    return common;
}

QPainterPath ConnectionGraphicsObject::shape() const
{
    return ConnectionPainter::getPainterStroke(*this);
}

void ConnectionGraphicsObject::paint(
    QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    if (!scene()) {
        return;
    }
    painter->setClipRect(option->exposedRect);
    ConnectionPainter::paint(painter, *this);
}

void ConnectionGraphicsObject::addGraphicsEffect()
{
    auto* effect = new QGraphicsBlurEffect;
    effect->setBlurRadius(5);
    // The item takes ownership of the effect and deletes the one it had before.
    setGraphicsEffect(effect);
}

} // namespace QtNodes
