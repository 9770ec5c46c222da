/*
 * Keeps connections on the right ports while a node gains or loses ports. Each change is a bracket
 * of two calls. The first runs while the model still reports the old port count and takes the
 * affected connections off, noting their new ids in _shiftedByDynamicPortsConnections; the second
 * adds those back once the ports have changed. The one list serves both kinds of change, so
 * brackets must not nest.
 */
#include "abstract_graph_model.h"

#include "connection_id_utils.h"

namespace QtNodes {

void AbstractGraphModel::setPortLayout(PortLayout layout)
{
    if (layout == _portLayout) {
        return;
    }
    _portLayout = layout;
    Q_EMIT portLayoutUpdated(layout);
}

unsigned int AbstractGraphModel::portCount(NodeId nodeId, PortType portType) const
{
    // Any side other than In, None included, reads the out-port count.
    const NodeRole role = portType == PortType::In ? NodeRole::InPortCount : NodeRole::OutPortCount;
    return nodeData(nodeId, role).toUInt();
}

// Moves the connections at ports from..to (inclusive) of one side by offset,
// remembering the moved ids so that the port change can add them back.
void AbstractGraphModel::shiftConnections(
    NodeId nodeId, PortType portType, PortIndex from, PortIndex to, qint64 offset)
{
    for (qint64 i = from; i <= qint64(to); ++i) {
        // Taken by value: deleteConnection changes the model's sets.
        const auto attached = connections(nodeId, portType, PortIndex(i));
        for (const ConnectionId& id : attached) {
            const ConnectionId shifted = makeCompleteConnectionId(
                makeIncompleteConnectionId(id, portType), nodeId, PortIndex(i + offset));
            _shiftedByDynamicPortsConnections.push_back(shifted);
            deleteConnection(id);
        }
    }
}

void AbstractGraphModel::portsAboutToBeDeleted(
    NodeId nodeId, PortType portType, PortIndex first, PortIndex last)
{
    // Cleared before the range check, so that a rejected range leaves nothing for portsDeleted to
    // add.
    _shiftedByDynamicPortsConnections.clear();
    const unsigned int n = portCount(nodeId, portType);
    if (first >= n || last < first) {
        return;
    }
    const PortIndex clampedLast = std::min<PortIndex>(last, n - 1);
    const qint64 removed = qint64(clampedLast) - first + 1;
    for (PortIndex i = first; i <= clampedLast; ++i) {
        const auto attached = connections(nodeId, portType, i);
        for (const ConnectionId& id : attached) {
            deleteConnection(id);
        }
    }
    // With 6 ports and 1 to 2 deleted, removed is 2 and the connections at ports 3 to 5 move to 1
    // to 3.
    if (clampedLast + 1 < n) {
        shiftConnections(nodeId, portType, clampedLast + 1, n - 1, -removed);
    }
}

void AbstractGraphModel::portsDeleted()
{
    readdShiftedConnections();
}

void AbstractGraphModel::portsAboutToBeInserted(
    NodeId nodeId, PortType portType, PortIndex first, PortIndex last)
{
    _shiftedByDynamicPortsConnections.clear();
    const unsigned int n = portCount(nodeId, portType);
    // A first equal to n is valid: it appends ports, and no connection has to move.
    if (first > n || last < first) {
        return;
    }
    const qint64 inserted = qint64(last) - first + 1;
    if (first < n) {
        shiftConnections(nodeId, portType, first, n - 1, inserted);
    }
}

void AbstractGraphModel::portsInserted()
{
    readdShiftedConnections();
}

void AbstractGraphModel::readdShiftedConnections()
{
    // Swapped out first: addConnection may call back into the model.
    const std::vector<ConnectionId> shifted = std::move(_shiftedByDynamicPortsConnections);
    _shiftedByDynamicPortsConnections.clear();
    for (const ConnectionId& id : shifted) {
        addConnection(id);
    }
}

} // namespace QtNodes
