#pragma once

#include "connection_state.h"
#include "definitions.h"

#include <QColor>
#include <QGraphicsObject>

#include <utility>

namespace QtNodes {

class AbstractGraphModel;
class BasicGraphicsScene;
class ConnectionStyle;

/** Canvas item of one connection, or of the draft that follows the mouse. */
class ConnectionGraphicsObject : public QGraphicsObject
{
    Q_OBJECT
public:
    enum { Type = UserType + 2 };

    ConnectionGraphicsObject(BasicGraphicsScene& scene, ConnectionId connectionId);
    ~ConnectionGraphicsObject() override = default;

    int type() const override { return Type; }

    AbstractGraphModel& graphModel() const { return _graphModel; }
    BasicGraphicsScene* nodeScene() const;
    const ConnectionId& connectionId() const { return _connectionId; }
    ConnectionState& connectionState() { return _connectionState; }
    const ConnectionState& connectionState() const { return _connectionState; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;

    const QPointF& endPoint(PortType portType) const;
    void setEndPoint(PortType portType, const QPointF& point);
    /** Recomputes both attached ends from their node items. */
    void move();
    /** A locked connection is neither movable, focusable nor selectable. */
    void lock(bool locked);
    /** The global connection style, coloured by the in-node's port colour. */
    ConnectionStyle connectionStyle() const;
    /** The in-node's look changed (or the styles did): its port colour is read again when
     *  the line is next painted. The scene calls it with every update of the in-node. */
    void inNodeStyleChanged() { _inColourKnown = false; }

    std::pair<QPointF, QPointF> pointsC1C2() const;
    std::pair<QPointF, QPointF> pointsC1C2Horizontal() const;
    std::pair<QPointF, QPointF> pointsC1C2Vertical() const;

    void addGraphicsEffect();

protected:
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
        QWidget* widget = nullptr) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

private:
    void initializePosition();
    QTransform viewTransform(QGraphicsSceneMouseEvent* event) const;

    ConnectionId _connectionId;
    AbstractGraphModel& _graphModel;
    ConnectionState _connectionState;
    QPointF _out;
    QPointF _in;
    // The in-node's port colour, kept between paints: computing a node's style costs more
    // than drawing the line. Without a colour of its own the line keeps the style's.
    mutable QColor _inColour;
    mutable bool _inColourKnown = false;
    mutable bool _inColourOwn = false;
};

} // namespace QtNodes
