/*
 * Lays out a node with inputs on the left edge, outputs on the right and an embedded widget
 * between their labels. recomputeSize() measures caption, labels, ports and widget and stores the
 * result in the model, while the position methods work from size(). Coordinates are relative to
 * the node's top left corner. Widths and heights are built from the same spacing the positions
 * use, so a change to one formula must be matched in the others.
 */
#include "default_horizontal_node_geometry.h"

#include "node_geometry_helpers.h"

namespace QtNodes {

// The font metrics are passed to _measures, so the class must declare them before it: members are
// initialised in declaration order.
DefaultHorizontalNodeGeometry::DefaultHorizontalNodeGeometry(AbstractGraphModel& graphModel)
    : AbstractNodeGeometry(graphModel)
    , _fontMetrics(QFont())
    , _boldFontMetrics(geometry::boldFont())
    , _measures(std::make_unique<geometry::FontMeasures>(
          QFont(), _fontMetrics, geometry::boldFont(), _boldFontMetrics))
{
    _portSize = unsigned(_fontMetrics.height());
}

// Defined here because destroying _measures needs the complete FontMeasures type.
DefaultHorizontalNodeGeometry::~DefaultHorizontalNodeGeometry() = default;

QRectF DefaultHorizontalNodeGeometry::boundingRect(NodeId nodeId) const
{
    const QSize s = size(nodeId);
    const double m = geometry::boundingMargin();
    return QRectF(-m, 0, s.width() + 2 * m, s.height());
}

QSize DefaultHorizontalNodeGeometry::size(NodeId nodeId) const
{
    return geometry::nodeSize(_graphModel, nodeId);
}

void DefaultHorizontalNodeGeometry::recomputeSize(NodeId nodeId) const
{
    const QRectF caption = captionRect(nodeId);
    const std::optional<QSize> widget = geometry::widgetSize(_graphModel, nodeId);

    // Ports and widget stand side by side, so the taller one counts, and the caption is added on
    // top. With spacing 10, ports needing 78, a widget 100 high and a caption of 20, the height is
    // 100 + 20 + 20 = 140.
    unsigned int height = maxVerticalPortsExtent(nodeId);
    if (widget) {
        height = std::max(height, unsigned(widget->height()));
    }
    height = unsigned(height + caption.height()) + 2 * _portSpasing;

    // Two of the four spacings lie left of the widget and two right of it. Labels of 40 and 30
    // with a widget 80 wide give 40 + 30 + 40 + 80 = 190. A caption 150 wide needs 170, so 190
    // stands.
    unsigned int width = maxPortsTextAdvance(nodeId, PortType::In)
        + maxPortsTextAdvance(nodeId, PortType::Out) + 4 * _portSpasing;
    if (widget) {
        width += unsigned(widget->width());
    }
    width = std::max(width, unsigned(caption.width()) + 2 * _portSpasing);

    _graphModel.setNodeData(nodeId, NodeRole::Size, QSize(int(width), int(height)));
}

QPointF DefaultHorizontalNodeGeometry::portPosition(
    NodeId nodeId, PortType portType, PortIndex index) const
{
    if (portType == PortType::None) {
        return QPointF(0, 0);
    }
    const QSize s = size(nodeId);
    const unsigned int n = geometry::portCount(_graphModel, nodeId, portType);
    const double y = geometry::portOffset(unsigned(s.height()), n, index);
    return QPointF(portType == PortType::In ? 0 : s.width(), y);
}

QPointF DefaultHorizontalNodeGeometry::portTextPosition(
    NodeId nodeId, PortType portType, PortIndex portIndex) const
{
    const QPointF port = portPosition(nodeId, portType, portIndex);
    const QRectF text = portTextRect(nodeId, portType, portIndex);
    double x = port.x();
    if (portType == PortType::In) {
        x = _portSpasing;
    } else if (portType == PortType::Out) {
        // Right-aligns the label: in a node 190 wide with spacing 10, a label of 30 starts at 150
        // and ends at 180.
        x = (size(nodeId).width() - double(_portSpasing)) - text.width();
    }
    // Text starts a quarter of its height below the port's y, so a label 16 high is lowered by 4.
    return QPointF(x, port.y() + text.height() / 4.0);
}

QPointF DefaultHorizontalNodeGeometry::captionPosition(NodeId nodeId) const
{
    const QRectF caption = captionRect(nodeId);
    const QSize s = size(nodeId);
    // Centres the caption across the node: width 190 and a caption of 150 give x = 20. The y value
    // includes the caption's height, so it marks the lower edge of the text.
    return QPointF((s.width() - caption.width()) / 2.0, _portSpasing / 2 + caption.height());
}

QRectF DefaultHorizontalNodeGeometry::captionRect(NodeId nodeId) const
{
    return geometry::captionRect(_graphModel, _measures->caption, nodeId);
}

QPointF DefaultHorizontalNodeGeometry::widgetPosition(NodeId nodeId) const
{
    const std::optional<QSize> widget = geometry::widgetSize(_graphModel, nodeId);
    if (!widget) {
        return QPointF(0, 0);
    }
    const unsigned int captionHeight = unsigned(captionRect(nodeId).height());
    // Matches the width sum in recomputeSize(): spacing 10 and input labels of 40 put the widget
    // at x = 60.
    const double x = 2 * _portSpasing + maxPortsTextAdvance(nodeId, PortType::In);
    const unsigned int height = unsigned(size(nodeId).height());
    return QPointF(
        x, geometry::widgetY(_graphModel, nodeId, widget->height(), height, captionHeight));
}

QRect DefaultHorizontalNodeGeometry::resizeHandleRect(NodeId nodeId) const
{
    const QSize s = size(nodeId);
    // The square is set in from the bottom right corner by one spacing: a node of 190 by 140 with
    // spacing 10 has it at (180, 130).
    return QRect(s.width() - int(_portSpasing), s.height() - int(_portSpasing), 7, 7);
}

QRectF DefaultHorizontalNodeGeometry::portTextRect(
    NodeId nodeId, PortType portType, PortIndex portIndex) const
{
    return geometry::portTextRect(_graphModel, _measures->label, nodeId, portType, portIndex);
}

unsigned int DefaultHorizontalNodeGeometry::maxVerticalPortsExtent(NodeId nodeId) const
{
    // Inputs and outputs share the same rows on opposite edges, so the side with more ports
    // decides. Three inputs and one output with port size 16 and spacing 10 need 3 * 26 = 78.
    const unsigned int ports = std::max(geometry::portCount(_graphModel, nodeId, PortType::In),
        geometry::portCount(_graphModel, nodeId, PortType::Out));
    return ports * (_portSize + _portSpasing);
}

unsigned int DefaultHorizontalNodeGeometry::maxPortsTextAdvance(
    NodeId nodeId, PortType portType) const
{
    return geometry::maxPortsTextAdvance(_graphModel, _measures->label, nodeId, portType);
}

} // namespace QtNodes
