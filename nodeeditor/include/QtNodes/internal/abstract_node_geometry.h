#pragma once

#include "definitions.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>

namespace QtNodes {

class AbstractGraphModel;

/** Where everything lies inside a node item, derived from the model on each call. */
class AbstractNodeGeometry
{
public:
    explicit AbstractNodeGeometry(AbstractGraphModel& graphModel);
    virtual ~AbstractNodeGeometry() = default;

    AbstractNodeGeometry(const AbstractNodeGeometry&) = delete;
    AbstractNodeGeometry& operator=(const AbstractNodeGeometry&) = delete;

    /** The node's rectangle (0, 0, width, height) in node coordinates. */
    virtual QRectF boundingRect(NodeId nodeId) const;
    /** The node's size as stored in the model. */
    virtual QSize size(NodeId nodeId) const = 0;
    /** Computes the node's size and stores it in the model's Size role. */
    virtual void recomputeSize(NodeId nodeId) const = 0;
    /** The port's centre in node coordinates. */
    virtual QPointF portPosition(NodeId nodeId, PortType portType, PortIndex index) const = 0;
    /** The port's centre mapped through the node item's scene transform. */
    virtual QPointF portScenePosition(
        NodeId nodeId, PortType portType, PortIndex index, const QTransform& t) const;
    /** Where the port's label is drawn. */
    virtual QPointF portTextPosition(
        NodeId nodeId, PortType portType, PortIndex portIndex) const = 0;
    /** Where the caption's base line starts. */
    virtual QPointF captionPosition(NodeId nodeId) const = 0;
    /** The caption's text rectangle; empty when the caption is hidden. */
    virtual QRectF captionRect(NodeId nodeId) const = 0;
    /** Where the embedded widget goes. */
    virtual QPointF widgetPosition(NodeId nodeId) const = 0;
    /** The first port of the side within the hit tolerance, or InvalidPortIndex. */
    virtual PortIndex checkPortHit(NodeId nodeId, PortType portType, QPointF nodePoint) const;
    /** The resize handle's rectangle. */
    virtual QRect resizeHandleRect(NodeId nodeId) const = 0;

protected:
    AbstractGraphModel& _graphModel;
};

} // namespace QtNodes
