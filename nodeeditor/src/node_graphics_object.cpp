#include "node_graphics_object.h"

#include "abstract_graph_model.h"
#include "abstract_node_geometry.h"
#include "abstract_node_painter.h"
#include "basic_graphics_scene.h"
#include "connection_graphics_object.h"
#include "node_style.h"
#include "undo_commands.h"

#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QUndoStack>
#include <QWidget>

namespace QtNodes {

namespace {

// Below the readable scale the widget inside is left out of the paint: a fitted view of a
// large tree shows every node at once, and rendering thousands of widgets there would cost
// seconds for pixels nobody can read.
class NodeProxyWidget : public QGraphicsProxyWidget
{
public:
    using QGraphicsProxyWidget::QGraphicsProxyWidget;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        if (QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform())
            < kReadableScale) {
            return;
        }
        QGraphicsProxyWidget::paint(painter, option, widget);
    }
};

} // namespace

NodeGraphicsObject::NodeGraphicsObject(BasicGraphicsScene& scene, NodeId nodeId)
    : _nodeId(nodeId)
    , _graphModel(scene.graphModel())
    , _nodeState(*this)
{
    // The item is set up completely before it joins the scene: each change made to an item
    // that is already in a scene costs the scene some bookkeeping.
    setFlags(flags() | QGraphicsItem::ItemDoesntPropagateOpacityToChildren
        | QGraphicsItem::ItemSendsScenePositionChanges);
    setLockedState();

    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    setAcceptHoverEvents(true);
    setZValue(0);

    // A model that knows its widgets' sizes without building them gets its widget built when
    // the node is first seen at a readable scale, or when someone asks the model for it.
    const bool onDemand = _graphModel.nodeData(_nodeId, NodeRole::WidgetSize).isValid();
    if (onDemand && !_graphModel.nodeData(_nodeId, NodeRole::WidgetBuilt).toBool()) {
        _widgetPending = true;
        scene.nodeGeometry().recomputeSize(_nodeId);
    } else if (embedQWidget(scene.nodeGeometry())) {
        // Without a widget the size was just computed and nothing it depends on changed since.
        scene.nodeGeometry().recomputeSize(_nodeId);
    }
    setPos(_graphModel.nodeData(_nodeId, NodeRole::Position).toPointF());
    scene.addItem(this);
    // The scene reapplies the locked state on the model's nodeFlagsUpdated for this node:
    // one connection per scene instead of one per item that every item would have to filter.
}

BasicGraphicsScene* NodeGraphicsObject::nodeScene() const
{
    return qobject_cast<BasicGraphicsScene*>(scene());
}

QRectF NodeGraphicsObject::boundingRect() const
{
    BasicGraphicsScene* graphScene = nodeScene();
    return graphScene ? graphScene->nodeGeometry().boundingRect(_nodeId) : QRectF();
}

void NodeGraphicsObject::setGeometryChanged()
{
    prepareGeometryChange();
}

void NodeGraphicsObject::updateWidgetPosition()
{
    if (_proxyWidget && nodeScene()) {
        _proxyWidget->setPos(nodeScene()->nodeGeometry().widgetPosition(_nodeId));
    }
}

void NodeGraphicsObject::moveConnections() const
{
    BasicGraphicsScene* graphScene = nodeScene();
    if (!graphScene || !graphScene->hasConnectionItems()) {
        return;
    }
    for (const ConnectionId& connectionId : _graphModel.allConnectionIds(_nodeId)) {
        if (ConnectionGraphicsObject* item = graphScene->connectionGraphicsObject(connectionId)) {
            item->move();
        }
    }
}

void NodeGraphicsObject::reactToConnection(const ConnectionGraphicsObject* cgo)
{
    _nodeState.storeConnectionForReaction(cgo);
    update();
}

void NodeGraphicsObject::updateStyle()
{
    const NodeStyle style(_graphModel.nodeData(_nodeId, NodeRole::Style));
    if (style.ShadowColor.alpha() == 0) {
        setGraphicsEffect(nullptr);
    } else {
        auto* effect = new QGraphicsDropShadowEffect;
        effect->setOffset(0, 0);
        effect->setBlurRadius(10);
        effect->setColor(style.ShadowColor);
        setGraphicsEffect(effect);
    }
    setOpacity(style.Opacity);
}

void NodeGraphicsObject::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    BasicGraphicsScene* graphScene = nodeScene();
    if (!graphScene) {
        return;
    }
    painter->setClipRect(option->exposedRect);
    graphScene->nodePainter().paint(painter, *this);
    // The widget is built outside the paint, before the next frame.
    if (_widgetPending
        && QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform())
            >= kReadableScale) {
        graphScene->scheduleWidgetBuild();
    }
}

void NodeGraphicsObject::ensureWidget()
{
    BasicGraphicsScene* graphScene = nodeScene();
    if (!_widgetPending || _embedding || !graphScene) {
        return;
    }
    _embedding = true;
    const QVariant oldSize = _graphModel.nodeData(_nodeId, NodeRole::Size);
    const bool embedded = embedQWidget(graphScene->nodeGeometry());
    _embedding = false;
    _widgetPending = false;
    graphScene->widgetEmbedded(_nodeId);
    if (!embedded) {
        return;
    }
    const QVariant newSize = _graphModel.nodeData(_nodeId, NodeRole::Size);
    if (newSize != oldSize) {
        _graphModel.setNodeData(_nodeId, NodeRole::Size, oldSize);
        prepareGeometryChange();
        _graphModel.setNodeData(_nodeId, NodeRole::Size, newSize);
        moveConnections();
    }
    update();
}

QVariant NodeGraphicsObject::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemScenePositionHasChanged && scene()) {
        moveConnections();
    }
    return QGraphicsObject::itemChange(change, value);
}

void NodeGraphicsObject::setLockedState()
{
    const bool locked = _graphModel.nodeFlags(_nodeId).testFlag(NodeFlag::Locked);
    _nodeState.setLocked(locked);
    if (!_nodeState.isRoot()) {
        constexpr GraphicsItemFlags interactive = QGraphicsItem::ItemIsMovable
            | QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable;
        setFlags(locked ? flags() & ~interactive : flags() | interactive);
    }
    update();
}

bool NodeGraphicsObject::embedQWidget(AbstractNodeGeometry& geometry)
{
    geometry.recomputeSize(_nodeId);

    auto* widget = _graphModel.nodeData(_nodeId, NodeRole::Widget).value<QWidget*>();
    if (!widget) {
        return false;
    }
    _proxyWidget = new NodeProxyWidget(this);
    _proxyWidget->setWidget(widget);
    _proxyWidget->setPreferredWidth(5);
    geometry.recomputeSize(_nodeId);
    if (widget->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) {
        const double height
            = geometry.size(_nodeId).height() - geometry.captionRect(_nodeId).height();
        _proxyWidget->setMinimumHeight(static_cast<int>(height));
    }
    _proxyWidget->setPos(geometry.widgetPosition(_nodeId));
    _proxyWidget->setOpacity(1.0);
    _proxyWidget->setFlag(QGraphicsItem::ItemIgnoresParentOpacity);
    return true;
}

RootNodeObject::RootNodeObject(BasicGraphicsScene& scene, NodeId nodeId)
    : NodeGraphicsObject(scene, nodeId)
{
    setFlags((flags() | QGraphicsItem::ItemIsFocusable)
        & ~(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable));
    nodeState().setRoot(true);
}

} // namespace QtNodes
