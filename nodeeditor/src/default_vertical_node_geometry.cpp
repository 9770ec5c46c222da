/*
 * Lays out a node whose input ports run along the top edge and output ports along the bottom, with
 * the caption and an optional embedded widget between them. recomputeSize() adds up the rows and
 * stores the result in the model under NodeRole::Size, while the position methods work from
 * size(). Spacing, caption height and port caption rows enter both the size and the positions, so
 * a change to one calculation has to be matched in the other.
 */
#include "default_vertical_node_geometry.h"

#include "node_geometry_helpers.h"

namespace QtNodes {

// _measures is built from the two font metrics, so they must be declared before it in the class:
// members initialise in declaration order, not in the order written here.
DefaultVerticalNodeGeometry::DefaultVerticalNodeGeometry(AbstractGraphModel& graphModel)
    : AbstractNodeGeometry(graphModel)
    , _fontMetrics(QFont())
    , _boldFontMetrics(geometry::boldFont())
    , _measures(std::make_unique<geometry::FontMeasures>(
          QFont(), _fontMetrics, geometry::boldFont(), _boldFontMetrics))
{
    _portSize = unsigned(_fontMetrics.height());
}

// Defaulted here, where geometry::FontMeasures is a complete type, as destroying the object held
// by _measures requires.
DefaultVerticalNodeGeometry::~DefaultVerticalNodeGeometry() = default;

QRectF DefaultVerticalNodeGeometry::boundingRect(NodeId nodeId) const
{
    const QSize s = size(nodeId);
    const double m = geometry::boundingMargin();
    // The margin is added only above and below, where the port circles straddle the edges. A 100
    // by 60 node with a margin of 10 gives a rectangle from y -10 to 70.
    return QRectF(0, -m, s.width(), s.height() + 2 * m);
}

QSize DefaultVerticalNodeGeometry::size(NodeId nodeId) const
{
    return geometry::nodeSize(_graphModel, nodeId);
}

void DefaultVerticalNodeGeometry::recomputeSize(NodeId nodeId) const
{
    const QRectF caption = captionRect(nodeId);
    const std::optional<QSize> widget = geometry::widgetSize(_graphModel, nodeId);

    // One spacing is the least height of the middle area, so a node without a widget still gets
    // it. With a spacing of 10, a caption 16 high and visible captions on the inputs only, the
    // height is 10 + 16 + 20 + 10 = 56.
    unsigned int height = _portSpasing;
    if (widget) {
        height = std::max(height, unsigned(widget->height()));
    }
    height = unsigned(height + caption.height()) + 2 * _portSpasing;
    height += portCaptionsHeight(nodeId, PortType::In) + portCaptionsHeight(nodeId, PortType::Out);

    auto rowWidth = [&](PortType side) -> unsigned int {
        const unsigned int n = geometry::portCount(_graphModel, nodeId, side);
        // Every port gets the width of the widest label on its side: 3 ports at 40 with a spacing
        // of 10 need 140. The zero case is split off because n - 1 would wrap around in unsigned
        // arithmetic.
        return n == 0 ? 0 : n * maxPortsTextAdvance(nodeId, side) + (n - 1) * _portSpasing;
    };
    unsigned int width = std::max(rowWidth(PortType::In), rowWidth(PortType::Out));
    if (widget) {
        width = std::max(width, unsigned(widget->width()));
    }
    width = std::max(width, unsigned(caption.width())) + 2 * _portSpasing;

    _graphModel.setNodeData(nodeId, NodeRole::Size, QSize(int(width), int(height)));
}

QPointF DefaultVerticalNodeGeometry::portPosition(
    NodeId nodeId, PortType portType, PortIndex index) const
{
    if (portType == PortType::None) {
        return QPointF(0, 0);
    }
    const QSize s = size(nodeId);
    const unsigned int n = geometry::portCount(_graphModel, nodeId, portType);
    const double x = geometry::portOffset(unsigned(s.width()), n, index);
    return QPointF(x, portType == PortType::In ? 0 : s.height());
}

QPointF DefaultVerticalNodeGeometry::portTextPosition(
    NodeId nodeId, PortType portType, PortIndex portIndex) const
{
    const QPointF port = portPosition(nodeId, portType, portIndex);
    const QRectF text = portTextRect(nodeId, portType, portIndex);
    double y = port.y();
    if (portType == PortType::In) {
        // The result is a text baseline, not a top edge. A label 14 high gets y 19 and so starts
        // about 5 below the top edge; output labels have their baseline 5 above the bottom edge.
        y = text.height() + 5;
    } else if (portType == PortType::Out) {
        y = size(nodeId).height() - 5;
    }
    return QPointF(port.x() - text.width() / 2.0, y);
}

QPointF DefaultVerticalNodeGeometry::captionPosition(NodeId nodeId) const
{
    const QRectF caption = captionRect(nodeId);
    const QSize s = size(nodeId);
    // Centres the caption and returns its baseline. With a spacing of 10 and a caption 16 high, y
    // is 26, or 36 when the inputs have a caption row above it.
    return QPointF((s.width() - caption.width()) / 2.0,
        portCaptionsHeight(nodeId, PortType::In) + _portSpasing + caption.height());
}

QRectF DefaultVerticalNodeGeometry::captionRect(NodeId nodeId) const
{
    return geometry::captionRect(_graphModel, _measures->caption, nodeId);
}

QPointF DefaultVerticalNodeGeometry::widgetPosition(NodeId nodeId) const
{
    const std::optional<QSize> widget = geometry::widgetSize(_graphModel, nodeId);
    if (!widget) {
        return QPointF(0, 0);
    }
    const unsigned int captionHeight = unsigned(captionRect(nodeId).height());
    const double x = _portSpasing + maxPortsTextAdvance(nodeId, PortType::In);
    const unsigned int height = unsigned(size(nodeId).height());
    return QPointF(
        x, geometry::widgetY(_graphModel, nodeId, widget->height(), height, captionHeight));
}

QRect DefaultVerticalNodeGeometry::resizeHandleRect(NodeId nodeId) const
{
    const QSize s = size(nodeId);
    // A 7 by 7 square flush with the bottom-right corner: on a 100 by 60 node it starts at (93,
    // 53).
    return QRect(s.width() - 7, s.height() - 7, 7, 7);
}

QRectF DefaultVerticalNodeGeometry::portTextRect(
    NodeId nodeId, PortType portType, PortIndex portIndex) const
{
    return geometry::portTextRect(_graphModel, _measures->label, nodeId, portType, portIndex);
}

unsigned int DefaultVerticalNodeGeometry::maxHorizontalPortsExtent(NodeId nodeId) const
{
    const unsigned int ports = std::max(geometry::portCount(_graphModel, nodeId, PortType::In),
        geometry::portCount(_graphModel, nodeId, PortType::Out));
    return ports * (_portSize + _portSpasing);
}

unsigned int DefaultVerticalNodeGeometry::maxPortsTextAdvance(
    NodeId nodeId, PortType portType) const
{
    return geometry::maxPortsTextAdvance(_graphModel, _measures->label, nodeId, portType);
}

unsigned int DefaultVerticalNodeGeometry::portCaptionsHeight(NodeId nodeId, PortType portType) const
{
    if (portType == PortType::None) {
        return 0;
    }
    const unsigned int n = geometry::portCount(_graphModel, nodeId, portType);
    // Ports of one side sit next to each other, so a single visible caption reserves the row for
    // all of them and the search can stop there.
    for (PortIndex i = 0; i < n; ++i) {
        if (_graphModel.portData(nodeId, portType, i, PortRole::CaptionVisible).toBool()) {
            return _portSpasing;
        }
    }
    return 0;
}

} // namespace QtNodes
