/*
 * Draws a connection from its ends and control points, and builds the outline used for hit testing
 * from the same curve. Painting goes from back to front: a halo if hovered or selected, then the
 * line, then a circle on each end. A draft gets a dashed line in the shared style. A complete
 * connection is coloured by its own style or, if the style asks for it, by the data types the
 * model reports for its two ports.
 */
#include "connection_painter.h"

#include "abstract_graph_model.h"
#include "connection_graphics_object.h"
#include "connection_style.h"
#include "style_collection.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPathStroker>

namespace QtNodes {

namespace {

// A cubic in item coordinates. The member order matters, as curveOf() fills it by position.
struct Curve
{
    QPointF out;
    QPointF c1;
    QPointF c2;
    QPointF in;

    // The point of the cubic at parameter t (not at a fraction of its length).
    QPointF at(double t) const
    {
        // The four weights add up to one. At t = 0.5 the point is (out + 3 * c1 + 3 * c2 + in) /
        // 8, and t = 0 and t = 1 give the ends themselves.
        const double u = 1.0 - t;
        return u * u * u * out + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * in;
    }

    QPainterPath path() const
    {
        QPainterPath cubic(out);
        cubic.cubicTo(c1, c2, in);
        return cubic;
    }
};

Curve curveOf(const ConnectionGraphicsObject& connection)
{
    const auto [c1, c2] = connection.pointsC1C2();
    return { connection.endPoint(PortType::Out), c1, c2, connection.endPoint(PortType::In) };
}

void drawHoveredOrSelected(
    QPainter* painter, const ConnectionGraphicsObject& connection, const QPainterPath& cubic)
{
    const bool hovered = connection.connectionState().hovered();
    const bool selected = connection.isSelected();
    if (!hovered && !selected) {
        return;
    }
    const ConnectionStyle& style = StyleCollection::connectionStyle();
    QPen pen;
    // Twice the line width, so the halo shows on both sides of the line drawn over it. The cast
    // drops fractions: a line width of 1.7 gives 3. Selection wins over hovering for the colour.
    pen.setWidth(static_cast<int>(2 * style.lineWidth()));
    pen.setColor(selected ? style.selectedHaloColor() : style.hoveredColor());
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(cubic);
}

void drawSketchLine(QPainter* painter, const QPainterPath& cubic)
{
    // The shared style suffices here. connectionStyle() would query the input node, which a draft
    // may not have.
    const ConnectionStyle& style = StyleCollection::connectionStyle();
    QPen pen;
    pen.setWidth(static_cast<int>(style.constructionLineWidth()));
    pen.setColor(style.constructionColor());
    pen.setStyle(Qt::DashLine);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(cubic);
}

// The pen is taken by value because its colour changes halfway along. Segments 0 to 29 use the
// output colour and 30 to 59 the input colour, so the change falls at t = 30 / 60 = 0.5, where the
// icon is centred too.
void drawTwoColouredLine(QPainter* painter, const Curve& curve, QPen pen, const QColor& outColor,
    const QColor& inColor, bool selected)
{
    painter->setBrush(Qt::NoBrush);
    pen.setColor(selected ? outColor.darker(200) : outColor);
    painter->setPen(pen);
    constexpr int segments = 60;
    for (int k = 0; k < segments; ++k) {
        if (k == segments / 2) {
            pen.setColor(selected ? inColor.darker(200) : inColor);
            painter->setPen(pen);
        }
        painter->drawLine(curve.at(double(k) / segments), curve.at(double(k + 1) / segments));
    }
    const QPixmap pixmap
        = QIcon(QStringLiteral(":convert.png")).pixmap(QSize(22, 22), QIcon::Normal, QIcon::Off);
    // The pixmap is null if the icon resource cannot be loaded, and the line then goes without it.
    if (!pixmap.isNull()) {
        const QPointF middle = curve.at(0.5);
        painter->drawPixmap(middle - QPointF(pixmap.width() / 2, pixmap.height() / 2), pixmap);
    }
}

void drawNormalLine(QPainter* painter, const ConnectionGraphicsObject& connection,
    const Curve& curve, const QPainterPath& cubic)
{
    const ConnectionStyle style = connection.connectionStyle();
    QColor outColor = style.normalColor();
    QColor inColor = outColor;
    QColor selectedColor = style.selectedColor();
    bool twoColoured = false;
    // Type colours replace the style's normal and selected colours, including one taken from the
    // input node. Both model queries need valid nodes, which holds because paint() sends drafts to
    // drawSketchLine().
    if (style.useDataDefinedColors()) {
        const ConnectionId& id = connection.connectionId();
        AbstractGraphModel& model = connection.graphModel();
        const auto outType
            = model.portData(id.outNodeId, PortType::Out, id.outPortIndex, PortRole::DataType)
                  .value<NodeDataType>();
        const auto inType
            = model.portData(id.inNodeId, PortType::In, id.inPortIndex, PortRole::DataType)
                  .value<NodeDataType>();
        twoColoured = outType.id != inType.id;
        outColor = style.normalColor(outType.id);
        inColor = style.normalColor(inType.id);
        selectedColor = outColor.darker(200);
    }
    QPen pen;
    pen.setWidth(static_cast<int>(style.lineWidth()));
    const bool selected = connection.isSelected();
    if (twoColoured) {
        drawTwoColouredLine(painter, curve, pen, outColor, inColor, selected);
        return;
    }
    pen.setColor(selected ? selectedColor : outColor);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(cubic);
}

void drawEnds(QPainter* painter, const ConnectionGraphicsObject& connection)
{
    const ConnectionStyle& style = StyleCollection::connectionStyle();
    painter->setPen(QPen(style.constructionColor(), 1.0));
    painter->setBrush(style.constructionColor());
    const double diameter = style.pointDiameter();
    const QPointF half(diameter / 2.0, diameter / 2.0);
    for (PortType side : { PortType::Out, PortType::In }) {
        // The rectangle starts half a diameter up and left of the end: diameter 8 at (100, 50)
        // gives a corner at (96, 46).
        painter->drawEllipse(QRectF(connection.endPoint(side) - half, QSizeF(diameter, diameter)));
    }
}

} // namespace

void ConnectionPainter::paint(QPainter* painter, const ConnectionGraphicsObject& connection)
{
    const Curve curve = curveOf(connection);
    const QPainterPath cubic = curve.path();
    // Goes first, or the wider halo would cover the line.
    drawHoveredOrSelected(painter, connection, cubic);
    if (connection.connectionState().requiresPort()) {
        drawSketchLine(painter, cubic);
    } else {
        drawNormalLine(painter, connection, curve, cubic);
    }
    drawEnds(painter, connection);
}

QPainterPath ConnectionPainter::getPainterStroke(const ConnectionGraphicsObject& connection)
{
    const Curve curve = curveOf(connection);
    // The path already starts at t = 0, so the loop begins at 1 and adds 20 points up to t = 1.
    QPainterPath polyline(curve.out);
    constexpr int segments = 20;
    for (int i = 1; i <= segments; ++i) {
        polyline.lineTo(curve.at(double(i) / segments));
    }
    QPainterPathStroker stroker;
    // Gives 5 units of reach on either side of the curve whatever the line width, so that thin
    // lines can still be hit.
    stroker.setWidth(10.0);
    return stroker.createStroke(polyline);
}

} // namespace QtNodes
