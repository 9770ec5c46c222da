/*
 * Paints a graph node in its local coordinates, from the body through ports, caption and labels to
 * the resize handle. paint() reads the style and both port counts up front and publishes them
 * through _paint, which styleOf() and portCountOf() consult before they fall back on the model.
 * Sizes and positions come from the scene's node geometry. The steps share one painter, and a pen,
 * brush or font left by one step is what the next starts with, so their order affects the look.
 */
#include "default_node_painter.h"

#include "abstract_graph_model.h"
#include "abstract_node_geometry.h"
#include "basic_graphics_scene.h"
#include "connection_graphics_object.h"
#include "connection_id_utils.h"
#include "connection_style.h"
#include "node_graphics_object.h"
#include "node_style.h"
#include "style_collection.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <utility>

namespace QtNodes {

namespace {

// Asks the model directly, bypassing _paint, so that paint() can fill the published data with it.
// A value that does not convert to a number counts as 0 ports.
unsigned int portCount(const NodeGraphicsObject& ngo, PortType side)
{
    const NodeRole role = side == PortType::In ? NodeRole::InPortCount : NodeRole::OutPortCount;
    return ngo.graphModel().nodeData(ngo.nodeId(), role).toUInt();
}

NodeDataType dataTypeOf(const NodeGraphicsObject& ngo, PortType side, PortIndex index)
{
    return ngo.graphModel()
        .portData(ngo.nodeId(), side, index, PortRole::DataType)
        .value<NodeDataType>();
}

QBrush bodyBrush(const NodeStyle& style, double height)
{
    if (style.GradientColor0 == style.GradientColor1 && style.GradientColor0 == style.GradientColor2
        && style.GradientColor0 == style.GradientColor3) {
        return QBrush(style.GradientColor0);
    }
    // The axis starts at the node's top-left corner and leans 2 units over the body height. On a
    // body 100 high, the second and third colours sit about 10 and 90 units down.
    QLinearGradient gradient(QPointF(0.0, 0.0), QPointF(2.0, height));
    gradient.setColorAt(0.0, style.GradientColor0);
    gradient.setColorAt(0.1, style.GradientColor1);
    gradient.setColorAt(0.9, style.GradientColor2);
    gradient.setColorAt(1.0, style.GradientColor3);
    return QBrush(gradient);
}

// How much a port circle grows (possible) or shrinks (refused) as a dragged end nears it.
double reactionFactor(
    const NodeGraphicsObject& ngo, PortType side, PortIndex index, const QPointF& portPos)
{
    const ConnectionGraphicsObject* dragged = ngo.nodeState().connectionForReaction();
    if (!dragged || dragged->connectionState().requiredPort() != side) {
        return 1.0;
    }
    // The open end is filled in with this node and port, so the model judges the connection as if
    // it were dropped here.
    const ConnectionId possibleId
        = makeCompleteConnectionId(dragged->connectionId(), ngo.nodeId(), index);
    const bool possible = ngo.graphModel().connectionPossible(possibleId);
    // The free end is in the connection's coordinates but portPos is in the node's, so it is
    // mapped through the scene before the distance is taken.
    const QPointF freeEnd = ngo.sceneTransform().inverted().map(
        dragged->sceneTransform().map(dragged->endPoint(side)));
    const QPointF delta = freeEnd - portPos;
    const double dist = std::sqrt(QPointF::dotProduct(delta, delta));
    // A possible port gets 2.0 at distance 0, 1.5 at 20 and 1.0 from 40 on. A refused one gets 0
    // at distance 0, 0.5 at 40 and 1.0 from 80 on. Both curves reach 1.0 at their limit, so the
    // circle does not jump in size.
    if (possible) {
        return dist < 40.0 ? 2.0 - dist / 40.0 : 1.0;
    }
    return dist < 80.0 ? dist / 80.0 : 1.0;
}

} // namespace

// While paint() runs, this returns the published style whatever node is passed in, so the draw
// steps must be given the node being painted. Outside paint(), the style is built from the model
// on each call.
NodeStyle DefaultNodePainter::styleOf(const NodeGraphicsObject& ngo) const
{
    if (_paint)
        return *_paint->style;
    return NodeStyle(ngo.graphModel().nodeData(ngo.nodeId(), NodeRole::Style));
}

unsigned int DefaultNodePainter::portCountOf(const NodeGraphicsObject& ngo, PortType side) const
{
    if (_paint)
        return side == PortType::In ? _paint->inPorts : _paint->outPorts;
    return portCount(ngo, side);
}

void DefaultNodePainter::paint(QPainter* painter, NodeGraphicsObject& ngo) const
{
    const NodeStyle style = styleOf(ngo);
    const PaintData data { &style, portCount(ngo, PortType::In), portCount(ngo, PortType::Out) };
    // data and style live on this stack frame, so the previous pointer must be put back before
    // returning, or later lookups would follow a dangling one.
    const PaintData* outer = std::exchange(_paint, &data);
    drawNodeRect(painter, ngo);
    drawConnectionPoints(painter, ngo);
    drawFilledConnectionPoints(painter, ngo);
    drawNodeCaption(painter, ngo);
    drawEntryLabels(painter, ngo);
    drawResizeRect(painter, ngo);
    _paint = outer;
}

void DefaultNodePainter::drawNodeRect(QPainter* painter, NodeGraphicsObject& ngo) const
{
    const QSize size = ngo.nodeScene()->nodeGeometry().size(ngo.nodeId());
    const NodeStyle style = styleOf(ngo);
    const double w = size.width();
    const double h = size.height();

    painter->setBrush(bodyBrush(style, h));
    const double penWidth = ngo.nodeState().hovered() ? style.HoveredPenWidth : style.PenWidth;
    QPen pen(ngo.isSelected() ? style.SelectedBoundaryColor : style.NormalBoundaryColor, penWidth,
        Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
    // This pen stays on the painter and also outlines the circles in drawConnectionPoints(), so
    // hover and selection show there too. The optional marks below use save and restore to
    // preserve it.
    painter->setPen(pen);
    painter->drawRoundedRect(QRectF(0.0, 0.0, w, h), 3, 3);

    if (style.DashedBoundaryColor.alpha() != 0) {
        painter->save();
        // The inset equals the dashed pen's width, which keeps the frames apart: with PenWidth 1,
        // the dashes cover 1 to 3 units from the edge, while the solid line, when not hovered,
        // reaches 0.5 inwards.
        const double d = 2.0 * style.PenWidth;
        QPen dashed = pen;
        dashed.setWidthF(d);
        dashed.setColor(style.DashedBoundaryColor);
        dashed.setStyle(Qt::DashLine);
        // Dash lengths count in pen widths, so a width of 2 gives dashes of 8 and gaps of 6 units.
        // The square caps copied from pen would extend both ends of a dash and cut the gaps to 4.
        dashed.setCapStyle(Qt::FlatCap);
        dashed.setDashPattern({ 4.0, 3.0 });
        painter->setPen(dashed);
        painter->drawRoundedRect(QRectF(d, d, w - 2 * d, h - 2 * d), 3, 3);
        painter->restore();
    }

    if (ngo.graphModel().nodeFlags(ngo.nodeId()).testFlag(NodeFlag::SearchMatched)) {
        painter->save();
        painter->setPen(
            QPen(style.WarningColor, penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(QBrush(style.WarningColor));
        const QPointF corner[3] = { QPointF(0, 0), QPointF(0, 18), QPointF(18, 0) };
        painter->drawConvexPolygon(corner, 3);
        painter->restore();
    }
}

void DefaultNodePainter::drawConnectionPoints(QPainter* painter, NodeGraphicsObject& ngo) const
{
    const NodeStyle style = styleOf(ngo);
    const ConnectionStyle& connectionStyle = StyleCollection::connectionStyle();
    const AbstractNodeGeometry& geometry = ngo.nodeScene()->nodeGeometry();
    // A diameter of 10 gives a radius of 6 here and 4 in drawFilledConnectionPoints(), so a rim
    // stays visible around the dot of a connected port.
    const double r0 = 0.6 * style.ConnectionPointDiameter;

    for (PortType side : { PortType::Out, PortType::In }) {
        const unsigned int count = portCountOf(ngo, side);
        for (PortIndex i = 0; i < count; ++i) {
            const QPointF p = geometry.portPosition(ngo.nodeId(), side, i);
            const double f = reactionFactor(ngo, side, i, p);
            if (connectionStyle.useDataDefinedColors()) {
                painter->setBrush(connectionStyle.normalColor(dataTypeOf(ngo, side, i).id));
            } else {
                painter->setBrush(style.ConnectionPointColor);
            }
            painter->drawEllipse(p, r0 * f, r0 * f);
        }
    }
    // One paint uses up the reaction. It may be cleared only after both sides are drawn, because
    // reactionFactor() reads it for each port.
    if (ngo.nodeState().connectionForReaction()) {
        ngo.nodeState().resetConnectionForReaction();
    }
}

void DefaultNodePainter::drawFilledConnectionPoints(
    QPainter* painter, NodeGraphicsObject& ngo) const
{
    const NodeStyle style = styleOf(ngo);
    const ConnectionStyle& connectionStyle = StyleCollection::connectionStyle();
    const AbstractNodeGeometry& geometry = ngo.nodeScene()->nodeGeometry();
    // The dot ignores reactionFactor() and keeps its size while the circle beneath it grows or
    // shrinks.
    const double radius = 0.4 * style.ConnectionPointDiameter;

    for (PortType side : { PortType::Out, PortType::In }) {
        const unsigned int count = portCountOf(ngo, side);
        for (PortIndex i = 0; i < count; ++i) {
            if (!ngo.graphModel().portConnected(ngo.nodeId(), side, i)) {
                continue;
            }
            const QColor color = connectionStyle.useDataDefinedColors()
                ? connectionStyle.normalColor(dataTypeOf(ngo, side, i).id)
                : style.FilledConnectionPointColor;
            painter->setPen(QPen(color, 1.0));
            painter->setBrush(color);
            painter->drawEllipse(geometry.portPosition(ngo.nodeId(), side, i), radius, radius);
        }
    }
}

void DefaultNodePainter::drawNodeCaption(QPainter* painter, NodeGraphicsObject& ngo) const
{
    AbstractGraphModel& model = ngo.graphModel();
    if (!model.nodeData(ngo.nodeId(), NodeRole::CaptionVisible).toBool()) {
        return;
    }
    const QString caption = model.nodeData(ngo.nodeId(), NodeRole::Caption).toString();
    QFont font = painter->font();
    font.setWeight(QFont::Bold);
    const NodeStyle style = styleOf(ngo);
    painter->setFont(font);
    painter->setPen(style.FontColor);
    painter->drawText(ngo.nodeScene()->nodeGeometry().captionPosition(ngo.nodeId()), caption);
    // The port labels use the painter's current font, so the bold weight must not outlive the
    // caption.
    font.setWeight(QFont::Normal);
    painter->setFont(font);
}

void DefaultNodePainter::drawEntryLabels(QPainter* painter, NodeGraphicsObject& ngo) const
{
    const NodeStyle style = styleOf(ngo);
    AbstractGraphModel& model = ngo.graphModel();
    const AbstractNodeGeometry& geometry = ngo.nodeScene()->nodeGeometry();
    // An empty label draws nothing; only the pen it would have left behind is set, once.
    const QColor* lastPen = nullptr;
    for (PortType side : { PortType::Out, PortType::In }) {
        const unsigned int count = portCountOf(ngo, side);
        for (PortIndex i = 0; i < count; ++i) {
            // A port whose caption is not marked visible shows the name of its data type instead.
            // A visible but empty caption yields no label.
            const QString text
                = model.portData(ngo.nodeId(), side, i, PortRole::CaptionVisible).toBool()
                ? model.portData(ngo.nodeId(), side, i, PortRole::Caption).toString()
                : dataTypeOf(ngo, side, i).name;
            const bool connected = model.portConnected(ngo.nodeId(), side, i);
            lastPen = connected ? &style.FontColor : &style.FontColorFaded;
            if (text.isEmpty())
                continue;
            painter->setPen(*lastPen);
            // Null means the painter already has the right pen. Otherwise the pointer refers into
            // the local style, which must outlive the loops.
            lastPen = nullptr;
            painter->drawText(geometry.portTextPosition(ngo.nodeId(), side, i), text);
        }
    }
    // drawResizeRect() sets no pen of its own, so the handle's outline takes the colour chosen for
    // the last port, even when that port's label is empty.
    if (lastPen)
        painter->setPen(*lastPen);
}

void DefaultNodePainter::drawResizeRect(QPainter* painter, NodeGraphicsObject& ngo) const
{
    if (ngo.graphModel().nodeFlags(ngo.nodeId()).testFlag(NodeFlag::Resizable)) {
        painter->setBrush(Qt::gray);
        painter->drawEllipse(ngo.nodeScene()->nodeGeometry().resizeHandleRect(ngo.nodeId()));
    }
}

} // namespace QtNodes
