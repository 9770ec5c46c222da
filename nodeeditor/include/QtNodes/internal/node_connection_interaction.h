#pragma once

#include "definitions.h"

#include <QPointF>

namespace QtNodes {

class BasicGraphicsScene;
class ConnectionGraphicsObject;
class NodeGraphicsObject;

/** One attach or detach operation between a node item and a connection item. */
class NodeConnectionInteraction
{
public:
    NodeConnectionInteraction(
        NodeGraphicsObject& ngo, ConnectionGraphicsObject& cgo, BasicGraphicsScene& scene);

    /** Whether the loose end lies on a port of this node that the model accepts. */
    bool canConnect(PortIndex* portIndex) const;
    /** Ends the draft and pushes a connect command; false changes nothing. */
    bool tryConnect() const;
    /** Removes the connection and starts a draft from its remaining end. */
    bool disconnect(PortType portToDisconnect) const;

    /** The side the connection still lacks: Out, In, or None when complete. */
    PortType connectionRequiredPort() const;
    /** A port of this node in scene coordinates. */
    QPointF nodePortScenePosition(PortType portType, PortIndex portIndex) const;
    /** The port of one side of this node under a scene point, or InvalidPortIndex. */
    PortIndex nodePortIndexUnderScenePoint(PortType portType, const QPointF& scenePoint) const;

private:
    ConnectionId completedId(PortIndex portIndex) const;

    NodeGraphicsObject& _ngo;
    ConnectionGraphicsObject& _cgo;
    BasicGraphicsScene& _scene;
};

} // namespace QtNodes
