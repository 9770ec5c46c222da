#include "connection_state.h"

#include "basic_graphics_scene.h"
#include "connection_graphics_object.h"
#include "node_graphics_object.h"

namespace QtNodes {

PortType ConnectionState::requiredPort() const
{
    const ConnectionId& id = _cgo.connectionId();
    if (id.outNodeId == InvalidNodeId) {
        return PortType::Out;
    }
    if (id.inNodeId == InvalidNodeId) {
        return PortType::In;
    }
    return PortType::None;
}

bool ConnectionState::requiresPort() const
{
    const ConnectionId& id = _cgo.connectionId();
    return id.outNodeId == InvalidNodeId || id.inNodeId == InvalidNodeId;
}

void ConnectionState::resetLastHoveredNode()
{
    if (_lastHoveredNode != InvalidNodeId) {
        if (BasicGraphicsScene* scene = _cgo.nodeScene()) {
            if (NodeGraphicsObject* node = scene->nodeGraphicsObject(_lastHoveredNode)) {
                // A reaction not painted yet would show this connection's port highlight
                // after it has gone, and stay in the item's cache.
                if (node->nodeState().connectionForReaction() == &_cgo) {
                    node->nodeState().resetConnectionForReaction();
                }
                node->update();
            }
        }
    }
    _lastHoveredNode = InvalidNodeId;
}

} // namespace QtNodes
