/*
 * Builds a fixed tree-shaped graph in memory and answers the scene's queries from it. The
 * constructor fills the nodes, their connection sets and the flat connection list; afterwards only
 * sizes and positions change, through setNodeData. Node ids index the vector directly and are not
 * range-checked, so callers must pass ids below the node count.
 */
#include "bench_graph_model.h"

#include <QtNodes/internal/node_style.h>
#include <QtNodes/internal/style_collection.h>

#include <QWidget>

using namespace QtNodes;

// With fanOut 4, node 5 hangs below node 1, and node 53 sits in column 3 of row 1, at (480, 90). A
// parent's id is always below its child's. fanOut must not be 0 once there are two nodes.
BenchGraphModel::BenchGraphModel(unsigned int nodeCount, unsigned int fanOut)
    : _nodes(nodeCount)
    , _style(QVariant::fromValue(StyleCollection::nodeStyle()))
{
    for (unsigned int i = 0; i < nodeCount; ++i) {
        _nodes[i].caption = QStringLiteral("Node %1").arg(i);
        _nodes[i].position = QPointF((i % 50) * 160.0, (i / 50) * 90.0);
        if (i > 0) {
            const ConnectionId id { (i - 1) / fanOut, 0, i, 0 };
            _nodes[id.outNodeId].out.insert(id);
            _nodes[i].in.insert(id);
            _all.push_back(id);
        }
    }
}

std::unordered_set<NodeId> BenchGraphModel::allNodeIds() const
{
    std::unordered_set<NodeId> ids;
    ids.reserve(_nodes.size());
    for (NodeId i = 0; i < _nodes.size(); ++i) {
        ids.insert(i);
    }
    return ids;
}

std::unordered_set<ConnectionId> BenchGraphModel::allConnectionIds(NodeId nodeId) const
{
    std::unordered_set<ConnectionId> result = _nodes[nodeId].in;
    result.insert(_nodes[nodeId].out.begin(), _nodes[nodeId].out.end());
    return result;
}

// The port index is ignored because each side has a single port, so the node's whole set is the
// answer.
std::unordered_set<ConnectionId> BenchGraphModel::connections(
    NodeId nodeId, PortType portType, PortIndex) const
{
    return portType == PortType::In ? _nodes[nodeId].in : _nodes[nodeId].out;
}

QVariant BenchGraphModel::nodeData(NodeId nodeId, NodeRole role) const
{
    const Node& node = _nodes[nodeId];
    switch (role) {
    case NodeRole::Position:
        return node.position;
    case NodeRole::Size:
        return node.size;
    case NodeRole::CaptionVisible:
        return true;
    case NodeRole::Caption:
        return node.caption;
    case NodeRole::Style:
        return _style;
    case NodeRole::InPortCount:
    case NodeRole::OutPortCount:
        return 1u;
    case NodeRole::Widget:
        // A typed null pointer tells the scene that the node embeds no widget.
        return QVariant::fromValue(static_cast<QWidget*>(nullptr));
    default:
        return {};
    }
}

// A size is stored silently, while a new position is also signalled so that listeners can follow.
// Other roles are refused.
bool BenchGraphModel::setNodeData(NodeId nodeId, NodeRole role, QVariant value)
{
    if (role == NodeRole::Size) {
        _nodes[nodeId].size = value.toSize();
        return true;
    }
    if (role == NodeRole::Position) {
        _nodes[nodeId].position = value.toPointF();
        Q_EMIT nodePositionUpdated(nodeId);
        return true;
    }
    return false;
}

QVariant BenchGraphModel::portData(NodeId, PortType, PortIndex, PortRole role) const
{
    switch (role) {
    case PortRole::DataType:
        return QVariant::fromValue(NodeDataType { "data", "" });
    case PortRole::ConnectionPolicyRole:
        // One out-port carries up to fanOut connections.
        return QVariant::fromValue(ConnectionPolicy::Many);
    case PortRole::CaptionVisible:
        return false;
    default:
        return {};
    }
}
