#pragma once

#include "abstract_node_geometry.h"

#include <QFontMetrics>

#include <memory>

namespace QtNodes {

namespace geometry {
struct FontMeasures;
} // namespace geometry

/** In-ports on the left edge, out-ports on the right edge. */
class DefaultHorizontalNodeGeometry : public AbstractNodeGeometry
{
public:
    explicit DefaultHorizontalNodeGeometry(AbstractGraphModel& graphModel);
    ~DefaultHorizontalNodeGeometry() override;

    QRectF boundingRect(NodeId nodeId) const override;
    QSize size(NodeId nodeId) const override;
    void recomputeSize(NodeId nodeId) const override;
    QPointF portPosition(NodeId nodeId, PortType portType, PortIndex index) const override;
    QPointF portTextPosition(NodeId nodeId, PortType portType, PortIndex portIndex) const override;
    QPointF captionPosition(NodeId nodeId) const override;
    QRectF captionRect(NodeId nodeId) const override;
    QPointF widgetPosition(NodeId nodeId) const override;
    QRect resizeHandleRect(NodeId nodeId) const override;

    /** The rectangle of a port's label text. */
    QRectF portTextRect(NodeId nodeId, PortType portType, PortIndex portIndex) const;
    /** max(in-port count, out-port count) x (port size + spacing). */
    unsigned int maxVerticalPortsExtent(NodeId nodeId) const;
    /** The widest label on one side; 0 without ports. */
    unsigned int maxPortsTextAdvance(NodeId nodeId, PortType portType) const;

private:
    unsigned int _portSize = 20;
    unsigned int _portSpasing = 4;
    QFontMetrics _fontMetrics;
    QFontMetrics _boldFontMetrics;
    std::unique_ptr<geometry::FontMeasures> _measures;
};

} // namespace QtNodes
