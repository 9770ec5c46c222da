#pragma once

#include "definitions.h"

namespace QtNodes {

class ConnectionGraphicsObject;

/** Interaction state of one connection item. */
class ConnectionState
{
public:
    explicit ConnectionState(ConnectionGraphicsObject& cgo)
        : _cgo(cgo)
    {
    }
    ~ConnectionState() = default;

    /** Out when the out side is missing, In when the in side is, None when complete. */
    PortType requiredPort() const;
    bool requiresPort() const;

    bool hovered() const { return _hovered; }
    void setHovered(bool hovered) { _hovered = hovered; }

    void setLastHoveredNode(NodeId nodeId) { _lastHoveredNode = nodeId; }
    NodeId lastHoveredNode() const { return _lastHoveredNode; }
    /** Repaints the last hovered node without this connection's port highlight, if it
     * still has an item, and forgets it. */
    void resetLastHoveredNode();

private:
    ConnectionGraphicsObject& _cgo;
    bool _hovered = false;
    NodeId _lastHoveredNode = InvalidNodeId;
};

} // namespace QtNodes
