/*
 * Joins and separates one node item and one connection item. canConnect finds the node's port
 * under the loose end of a draft and asks the model about the completed id; tryConnect turns a
 * positive answer into a ConnectCommand. disconnect goes the other way: it pushes a
 * DisconnectCommand and opens a draft in place of the connection.
 */
#include "node_connection_interaction.h"

#include "abstract_graph_model.h"
#include "abstract_node_geometry.h"
#include "basic_graphics_scene.h"
#include "connection_graphics_object.h"
#include "connection_id_utils.h"
#include "node_graphics_object.h"
#include "undo_commands.h"

#include <QUndoStack>

namespace QtNodes {

NodeConnectionInteraction::NodeConnectionInteraction(
    NodeGraphicsObject& ngo, ConnectionGraphicsObject& cgo, BasicGraphicsScene& scene)
    : _ngo(ngo)
    , _cgo(cgo)
    , _scene(scene)
{
}

PortType NodeConnectionInteraction::connectionRequiredPort() const
{
    return _cgo.connectionState().requiredPort();
}

QPointF NodeConnectionInteraction::nodePortScenePosition(
    PortType portType, PortIndex portIndex) const
{
    return _scene.nodeGeometry().portScenePosition(
        _ngo.nodeId(), portType, portIndex, _ngo.sceneTransform());
}

PortIndex NodeConnectionInteraction::nodePortIndexUnderScenePoint(
    PortType portType, const QPointF& scenePoint) const
{
    // The hit test takes node coordinates: for an unrotated, unscaled node at (100, 50) the scene
    // point (110, 70) becomes (10, 20).
    const QPointF nodePoint = _ngo.sceneTransform().inverted().map(scenePoint);
    return _scene.nodeGeometry().checkPortHit(_ngo.nodeId(), portType, nodePoint);
}

// Copies the draft's id and fills its open end with this node, leaving the attached end as it was.
// PortType::None would fall into the In branch, so canConnect rules it out first.
ConnectionId NodeConnectionInteraction::completedId(PortIndex portIndex) const
{
    ConnectionId id = _cgo.connectionId();
    if (connectionRequiredPort() == PortType::Out) {
        id.outNodeId = _ngo.nodeId();
        id.outPortIndex = portIndex;
    } else {
        id.inNodeId = _ngo.nodeId();
        id.inPortIndex = portIndex;
    }
    return id;
}

bool NodeConnectionInteraction::canConnect(PortIndex* portIndex) const
{
    const PortType required = connectionRequiredPort();
    if (required == PortType::None) {
        return false;
    }
    // The attached end is opposite the one still needed: a draft that needs In hangs on its
    // outNodeId. A node is not connected to itself.
    const NodeId attachedNode = getNodeId(oppositePort(required), _cgo.connectionId());
    if (attachedNode == _ngo.nodeId()) {
        return false;
    }
    const QPointF looseEnd = _cgo.sceneTransform().map(_cgo.endPoint(required));
    *portIndex = nodePortIndexUnderScenePoint(required, looseEnd);
    if (*portIndex == InvalidPortIndex) {
        return false;
    }
    return _scene.graphModel().connectionPossible(completedId(*portIndex));
}

bool NodeConnectionInteraction::tryConnect() const
{
    PortIndex portIndex = InvalidPortIndex;
    if (!canConnect(&portIndex)) {
        return false;
    }
    const ConnectionId newId = completedId(portIndex);
    BasicGraphicsScene& scene = _scene;
    // newId has to be complete before this reset, because completedId reads the draft through
    // _cgo.
    scene.resetDraftConnection(true);
    scene.undoStack().push(new ConnectCommand(&scene, newId));
    return true;
}

bool NodeConnectionInteraction::disconnect(PortType portToDisconnect) const
{
    // Copied first: push runs the command's redo at once, and the steps after it work from this id
    // instead of _cgo.
    const ConnectionId connectionId = _cgo.connectionId();
    _scene.undoStack().push(new DisconnectCommand(&_scene, connectionId));

    const QPointF portPos
        = nodePortScenePosition(portToDisconnect, getPortIndex(portToDisconnect, connectionId));
    const ConnectionId draftId = makeIncompleteConnectionId(connectionId, portToDisconnect);
    const auto& draft = _scene.makeDraftConnection(draftId);
    // The free end starts at the port it was pulled from, converted from scene to draft
    // coordinates.
    draft->setEndPoint(portToDisconnect, draft->sceneTransform().inverted().map(portPos));

    for (PortType side : { PortType::Out, PortType::In }) {
        if (NodeGraphicsObject* node = _scene.nodeGraphicsObject(getNodeId(side, connectionId))) {
            node->update();
        }
    }
    return true;
}

} // namespace QtNodes
