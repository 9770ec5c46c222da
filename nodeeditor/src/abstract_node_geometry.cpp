/*
 * Derives the bounding rectangle, scene positions and port hits from the size and port positions
 * that a layout reports, so these work for a horizontal and a vertical layout alike.
 */
#include "abstract_node_geometry.h"

#include "abstract_graph_model.h"
#include "style_collection.h"

#include <QLineF>

namespace QtNodes {

AbstractNodeGeometry::AbstractNodeGeometry(AbstractGraphModel& graphModel)
    : _graphModel(graphModel)
{
}

QRectF AbstractNodeGeometry::boundingRect(NodeId nodeId) const
{
    const QSize s = size(nodeId);
    return QRectF(0, 0, s.width(), s.height());
}

QPointF AbstractNodeGeometry::portScenePosition(
    NodeId nodeId, PortType portType, PortIndex index, const QTransform& t) const
{
    return t.map(portPosition(nodeId, portType, index));
}

PortIndex AbstractNodeGeometry::checkPortHit(
    NodeId nodeId, PortType portType, QPointF nodePoint) const
{
    if (portType == PortType::None) {
        return InvalidPortIndex;
    }
    // The hit radius comes from the global node style, not from a style of the node's own: a
    // diameter of 8 accepts points less than 16 away.
    const double tolerance = 2.0 * StyleCollection::nodeStyle().ConnectionPointDiameter;
    const NodeRole countRole
        = portType == PortType::In ? NodeRole::InPortCount : NodeRole::OutPortCount;
    const unsigned int n = _graphModel.nodeData(nodeId, countRole).toUInt();
    for (PortIndex i = 0; i < n; ++i) {
        const QPointF p = portPosition(nodeId, portType, i);
        // Where two hit circles overlap, the lower index wins, even if the other port is nearer.
        if (QLineF(p, nodePoint).length() < tolerance) {
            return i;
        }
    }
    return InvalidPortIndex;
}

} // namespace QtNodes
