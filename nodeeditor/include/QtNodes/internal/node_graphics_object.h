#pragma once

#include "definitions.h"
#include "node_state.h"

#include <QGraphicsObject>

class QGraphicsProxyWidget;

namespace QtNodes {

/** Below this scale a node's text is a few pixels high and cannot be read: the node is drawn by
 *  its item alone, and a widget the model builds on demand is not built for it. */
inline constexpr double kReadableScale = 0.2;

class AbstractGraphModel;
class AbstractNodeGeometry;
class BasicGraphicsScene;
class ConnectionGraphicsObject;

/** Canvas item of one graph node; reads everything but its id from the model. */
class NodeGraphicsObject : public QGraphicsObject
{
    Q_OBJECT
public:
    enum { Type = UserType + 1 };

    NodeGraphicsObject(BasicGraphicsScene& scene, NodeId nodeId);
    ~NodeGraphicsObject() override = default;

    int type() const override { return Type; }

    AbstractGraphModel& graphModel() const { return _graphModel; }
    /** The scene as a graph scene, or null. */
    BasicGraphicsScene* nodeScene() const;
    NodeId nodeId() const { return _nodeId; }
    NodeState& nodeState() { return _nodeState; }
    const NodeState& nodeState() const { return _nodeState; }

    QRectF boundingRect() const override;

    /** Announces a coming size change to the graphics framework. */
    void setGeometryChanged();
    /** Moves the embedded widget's proxy to the geometry's widget position. */
    void updateWidgetPosition();
    /** Moves every connection item attached to this node to its ports. */
    void moveConnections() const;
    /** Remembers the draft over this node for the painter's port highlights. */
    void reactToConnection(const ConnectionGraphicsObject* cgo);
    /** Applies shadow and opacity of the node's style. */
    void updateStyle();
    /** Re-reads the model's Locked flag: a locked node is neither movable, selectable nor
     * focusable (the root keeps its own flags). */
    void setLockedState();

    /** Whether the node's widget is embedded (or the node has none to embed). */
    bool hasWidget() const { return _proxyWidget || !_widgetPending; }
    /** Embeds the node's widget now when it is not yet, building it through the model;
     *  the node's size and connections follow if the widget's size differs. */
    void ensureWidget();

protected:
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
        QWidget* widget = nullptr) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

private:
    /** Embeds the model's widget for the node; false when it has none. */
    bool embedQWidget(AbstractNodeGeometry& geometry);
    /** True when the press started a draft or detached a connection. */
    bool pressOnPort(QGraphicsSceneMouseEvent* event, bool& stop);
    void resizeBy(QGraphicsSceneMouseEvent* event);

    NodeId _nodeId;
    AbstractGraphModel& _graphModel;
    NodeState _nodeState;
    QGraphicsProxyWidget* _proxyWidget = nullptr;
    // The model builds this node's widget on demand and it is not embedded yet.
    bool _widgetPending = false;
    bool _embedding = false;
};

/** The item of the tree's root node: neither movable nor selectable, no context menu. */
class RootNodeObject : public NodeGraphicsObject
{
    Q_OBJECT
public:
    RootNodeObject(BasicGraphicsScene& scene, NodeId nodeId);
    ~RootNodeObject() override = default;
};

} // namespace QtNodes
