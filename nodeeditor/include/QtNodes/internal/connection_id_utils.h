#pragma once

#include "definitions.h"

#include <QJsonObject>
#include <QJsonValue>

namespace QtNodes {

/** The node at the given end of a connection; InvalidNodeId for None. */
inline NodeId getNodeId(PortType portType, ConnectionId connectionId)
{
    switch (portType) {
    case PortType::Out:
        return connectionId.outNodeId;
    case PortType::In:
        return connectionId.inNodeId;
    case PortType::None:
        break;
    }
    return InvalidNodeId;
}

/** The port at the given end of a connection; InvalidPortIndex for None. */
inline PortIndex getPortIndex(PortType portType, ConnectionId connectionId)
{
    switch (portType) {
    case PortType::Out:
        return connectionId.outPortIndex;
    case PortType::In:
        return connectionId.inPortIndex;
    case PortType::None:
        break;
    }
    return InvalidPortIndex;
}

/** Out for In, In for Out, None for None. */
inline PortType oppositePort(PortType port)
{
    switch (port) {
    case PortType::In:
        return PortType::Out;
    case PortType::Out:
        return PortType::In;
    case PortType::None:
        break;
    }
    return PortType::None;
}

/** The id with one side cleared: the out side for Out, the in side otherwise. */
inline ConnectionId makeIncompleteConnectionId(ConnectionId connectionId, PortType portToDisconnect)
{
    if (portToDisconnect == PortType::Out) {
        connectionId.outNodeId = InvalidNodeId;
        connectionId.outPortIndex = InvalidPortIndex;
    } else {
        connectionId.inNodeId = InvalidNodeId;
        connectionId.inPortIndex = InvalidPortIndex;
    }
    return connectionId;
}

/** Fills the missing side: the out side when it is invalid, the in side otherwise. */
inline ConnectionId makeCompleteConnectionId(
    ConnectionId connectionId, NodeId connectedNodeId, PortIndex connectedPort)
{
    if (connectionId.outNodeId == InvalidNodeId) {
        connectionId.outNodeId = connectedNodeId;
        connectionId.outPortIndex = connectedPort;
    } else {
        connectionId.inNodeId = connectedNodeId;
        connectionId.inPortIndex = connectedPort;
    }
    return connectionId;
}

/** The four fields as 64-bit numbers ("intNodeId" is the stored key for the in node). */
inline QJsonObject toJson(ConnectionId connId)
{
    QJsonObject object;
    object["outNodeId"] = qint64(connId.outNodeId);
    object["outPortIndex"] = qint64(connId.outPortIndex);
    object["intNodeId"] = qint64(connId.inNodeId);
    object["inPortIndex"] = qint64(connId.inPortIndex);
    return object;
}

/** A 32-bit id from JSON; anything but a whole number in 0..2^32-1 gives the invalid id. */
inline std::uint32_t idFromJson(const QJsonValue& value)
{
    constexpr std::uint32_t invalid = std::numeric_limits<std::uint32_t>::max();
    if (!value.isDouble()) {
        return invalid;
    }
    const double number = value.toDouble();
    if (!(number >= 0.0 && number <= double(invalid)) || number != double(qint64(number))) {
        return invalid;
    }
    return std::uint32_t(qint64(number));
}

/** The four fields read back from the keys that toJson writes. */
inline ConnectionId fromJson(const QJsonObject& connJson)
{
    ConnectionId connId;
    connId.outNodeId = idFromJson(connJson["outNodeId"]);
    connId.outPortIndex = idFromJson(connJson["outPortIndex"]);
    connId.inNodeId = idFromJson(connJson["intNodeId"]);
    connId.inPortIndex = idFromJson(connJson["inPortIndex"]);
    return connId;
}

} // namespace QtNodes
