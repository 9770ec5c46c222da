/*
 * Declares a graph model whose structure is settled at construction. The scene reads it through
 * the overridden virtual queries, while the plain-item floor reads positions, sizes and
 * connections through typed accessors that avoid QVariant. The editing overrides change nothing,
 * so node ids stay dense from 0 to the count minus one.
 */
#pragma once

#include <QtNodes/internal/abstract_graph_model.h>

#include <QPointF>
#include <QSize>

#include <unordered_set>
#include <vector>

/** A tree of nodes with one in- and one out-port, with per-port connection indexes. */
class BenchGraphModel : public QtNodes::AbstractGraphModel
{
    Q_OBJECT

public:
    /** Node i > 0 hangs below node (i - 1) / fanOut, laid out on a grid. */
    BenchGraphModel(unsigned int nodeCount, unsigned int fanOut);

    QPointF position(QtNodes::NodeId nodeId) const { return _nodes[nodeId].position; }
    /* Invalid (-1 by -1) until a size is stored through setNodeData, so a scene must have measured
       the nodes before this is used for drawing. */
    QSize size(QtNodes::NodeId nodeId) const { return _nodes[nodeId].size; }
    const std::vector<QtNodes::ConnectionId>& allConnections() const { return _all; }

    /* The first unused id; nothing is reserved, so repeated calls return the same value. */
    QtNodes::NodeId newNodeId() override { return QtNodes::NodeId(_nodes.size()); }
    std::unordered_set<QtNodes::NodeId> allNodeIds() const override;
    std::unordered_set<QtNodes::ConnectionId> allConnectionIds(QtNodes::NodeId) const override;
    std::unordered_set<QtNodes::ConnectionId> connections(
        QtNodes::NodeId nodeId, QtNodes::PortType portType, QtNodes::PortIndex) const override;
    bool connectionExists(QtNodes::ConnectionId) const override { return false; }
    QtNodes::NodeId addNode(QString) override { return QtNodes::InvalidNodeId; }
    bool connectionPossible(QtNodes::ConnectionId) const override { return false; }
    void addConnection(QtNodes::ConnectionId) override { }
    bool nodeExists(QtNodes::NodeId nodeId) const override { return nodeId < _nodes.size(); }
    QVariant nodeData(QtNodes::NodeId nodeId, QtNodes::NodeRole role) const override;
    bool setNodeData(QtNodes::NodeId nodeId, QtNodes::NodeRole role, QVariant value) override;
    QVariant portData(QtNodes::NodeId, QtNodes::PortType, QtNodes::PortIndex,
        QtNodes::PortRole role) const override;
    bool setPortData(QtNodes::NodeId, QtNodes::PortType, QtNodes::PortIndex, const QVariant&,
        QtNodes::PortRole) override
    {
        return false;
    }
    bool deleteConnection(QtNodes::ConnectionId) override { return false; }
    bool deleteNode(QtNodes::NodeId) override { return false; }

private:
    /* The in set is empty for node 0 and holds one connection for every other node; out holds at
       most fanOut. Each connection is stored at both of its ends. */
    struct Node
    {
        QString caption;
        QPointF position;
        QSize size;
        std::unordered_set<QtNodes::ConnectionId> in;
        std::unordered_set<QtNodes::ConnectionId> out;
    };

    std::vector<Node> _nodes;
    /* Ordered by child: entry k is the connection into node k + 1. */
    std::vector<QtNodes::ConnectionId> _all;
    /* Wrapped once in the constructor, so style queries need not convert it again. */
    QVariant _style;
};
