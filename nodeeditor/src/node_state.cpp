/*
 * Keeps the connection item a node is reacting to, which can be stored, read back and cleared.
 */
#include "node_state.h"

#include "connection_graphics_object.h"

namespace QtNodes {

NodeState::NodeState(NodeGraphicsObject& ngo)
    : _ngo(ngo)
{
}

ConnectionGraphicsObject* NodeState::connectionForReaction() const
{
    return _connectionForReaction.data();
}

void NodeState::storeConnectionForReaction(const ConnectionGraphicsObject* cgo)
{
    // The const is cast away because connectionForReaction returns a mutable item.
    _connectionForReaction = const_cast<ConnectionGraphicsObject*>(cgo);
}

void NodeState::resetConnectionForReaction()
{
    _connectionForReaction.clear();
}

} // namespace QtNodes
