#pragma once

#include <QFlags>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>

namespace QtNodes {
Q_NAMESPACE

/** Id of a node, unique within one graph model. */
using NodeId = std::uint32_t;
/** Index of a port on one side of a node, counted from 0. */
using PortIndex = std::uint32_t;

inline constexpr NodeId InvalidNodeId = std::numeric_limits<NodeId>::max();
inline constexpr PortIndex InvalidPortIndex = std::numeric_limits<PortIndex>::max();

enum class PortType { In = 0, Out = 1, None = 2 };
Q_ENUM_NS(PortType)

enum class PortLayout { Horizontal = 0, Vertical = 1 };
Q_ENUM_NS(PortLayout)

enum class ConnectionPolicy { One = 0, Many = 1 };
Q_ENUM_NS(ConnectionPolicy)

enum NodeFlag : unsigned int {
    NoFlags = 0x0,
    Resizable = 0x1,
    Locked = 0x2,
    SearchMatched = 0x4,
};
Q_DECLARE_FLAGS(NodeFlags, NodeFlag)
Q_FLAG_NS(NodeFlags)

// There is deliberately no role with the value 8.
enum class NodeRole {
    Type = 0,
    Position = 1,
    Size = 2,
    CaptionVisible = 3,
    Caption = 4,
    Style = 5,
    InternalData = 6,
    InPortCount = 7,
    OutPortCount = 9,
    Widget = 10,
    /** The size the node's widget has, or will have once built, answered without building
     *  it; invalid from a model that builds its widgets with its nodes (the widget is asked). */
    WidgetSize = 11,
    /** Whether the node's widget exists yet; asking for Widget builds it. */
    WidgetBuilt = 12,
};
Q_ENUM_NS(NodeRole)

enum class PortRole {
    Data = 0,
    DataType = 1,
    ConnectionPolicyRole = 2,
    CaptionVisible = 3,
    Caption = 4,
};
Q_ENUM_NS(PortRole)

/** Type of the data a port carries; `name` labels ports, `id` picks colours. */
struct NodeDataType
{
    QString id;
    QString name;
};

/** A connection from an out-port to an in-port; one invalid side marks a draft. */
struct ConnectionId
{
    NodeId outNodeId = InvalidNodeId;
    PortIndex outPortIndex = InvalidPortIndex;
    NodeId inNodeId = InvalidNodeId;
    PortIndex inPortIndex = InvalidPortIndex;
};

inline bool operator==(const ConnectionId& a, const ConnectionId& b)
{
    return a.outNodeId == b.outNodeId && a.outPortIndex == b.outPortIndex
        && a.inNodeId == b.inNodeId && a.inPortIndex == b.inPortIndex;
}

inline bool operator!=(const ConnectionId& a, const ConnectionId& b)
{
    return !(a == b);
}

// Ports take no part in the ordering: ordered sets keep one id per node pair.
inline bool operator<(const ConnectionId& a, const ConnectionId& b)
{
    if (a.outNodeId != b.outNodeId) {
        return a.outNodeId < b.outNodeId;
    }
    return a.inNodeId < b.inNodeId;
}

/** Hash folding the four fields in order into seed 0. */
inline std::uint64_t connectionIdHash(const ConnectionId& id)
{
    std::uint64_t h = 0;
    auto fold = [&h](std::uint32_t field) {
        h ^= std::uint64_t(field) + 0x9e3779b9ULL + (h << 6) + (h >> 2);
    };
    fold(id.outNodeId);
    fold(id.outPortIndex);
    fold(id.inNodeId);
    fold(id.inPortIndex);
    return h;
}

} // namespace QtNodes

Q_DECLARE_OPERATORS_FOR_FLAGS(QtNodes::NodeFlags)
Q_DECLARE_METATYPE(QtNodes::NodeDataType)
Q_DECLARE_METATYPE(QtNodes::ConnectionId)

template <> struct std::hash<QtNodes::ConnectionId>
{
    std::size_t operator()(const QtNodes::ConnectionId& id) const noexcept
    {
        return static_cast<std::size_t>(QtNodes::connectionIdHash(id));
    }
};
