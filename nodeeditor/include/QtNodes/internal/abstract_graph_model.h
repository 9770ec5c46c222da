#pragma once

#include "definitions.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <unordered_set>
#include <vector>

namespace QtNodes {

/**
 * The one interface through which the framework reads and changes a graph.
 *
 * The model owns all nodes and connections and reports every change through
 * its signals; the scene and its items keep no graph data of their own.
 */
class AbstractGraphModel : public QObject
{
    Q_OBJECT

public:
    AbstractGraphModel() = default;
    ~AbstractGraphModel() override = default;

    /** An id never handed out before by this model (distinct on every call). */
    virtual NodeId newNodeId() = 0;
    /** Every node, by value so that callers may delete while walking it. */
    virtual std::unordered_set<NodeId> allNodeIds() const = 0;
    /** Every connection touching the node on either side. */
    virtual std::unordered_set<ConnectionId> allConnectionIds(NodeId nodeId) const = 0;
    /** The connections attached to one port. */
    virtual std::unordered_set<ConnectionId> connections(
        NodeId nodeId, PortType portType, PortIndex index) const = 0;
    /** Whether any connection is attached to the port. The painter asks it for every port
     *  of every node it paints; a model may answer it without building the set. */
    virtual bool portConnected(NodeId nodeId, PortType portType, PortIndex index) const
    {
        return !connections(nodeId, portType, index).empty();
    }
    /** Whether the connection exists. */
    virtual bool connectionExists(ConnectionId connectionId) const = 0;
    /** Creates a node of the named type and emits nodeCreated; InvalidNodeId on failure. */
    virtual NodeId addNode(QString nodeType = QString()) = 0;
    /** Whether the complete id may be added. */
    virtual bool connectionPossible(ConnectionId connectionId) const = 0;
    /** Whether the in-end of an existing connection may be dragged off its port. */
    virtual bool detachPossible(ConnectionId) const { return true; }
    /** Adds the connection and emits connectionCreated before returning. */
    virtual void addConnection(ConnectionId connectionId) = 0;
    /** Whether the node exists. */
    virtual bool nodeExists(NodeId nodeId) const = 0;
    /** The value of one node role. */
    virtual QVariant nodeData(NodeId nodeId, NodeRole role) const = 0;
    /** The node's flags. */
    virtual NodeFlags nodeFlags(NodeId) const { return NodeFlag::NoFlags; }
    /** Writes one node role; a Position change emits nodePositionUpdated before returning. */
    virtual bool setNodeData(NodeId nodeId, NodeRole role, QVariant value) = 0;
    /** The value of one port role. */
    virtual QVariant portData(
        NodeId nodeId, PortType portType, PortIndex index, PortRole role) const = 0;
    /** Writes one port role. */
    virtual bool setPortData(NodeId nodeId, PortType portType, PortIndex index,
        const QVariant& value, PortRole role = PortRole::Data)
        = 0;
    /** Removes the connection and emits connectionDeleted; true when one was removed. */
    virtual bool deleteConnection(ConnectionId connectionId) = 0;
    /** Removes the node's connections, then the node, then emits nodeDeleted. */
    virtual bool deleteNode(NodeId nodeId) = 0;
    /** The node as JSON, with at least "id" and "position" for copy, paste and undo. */
    virtual QJsonObject saveNode(NodeId) const { return {}; }
    /** Creates the node described by saveNode's JSON and emits nodeCreated. */
    virtual void loadNode(const QJsonObject&) { }

    /** Stores the layout and emits portLayoutUpdated when it changed. */
    void setPortLayout(PortLayout layout);
    /** The layout in which this model's nodes are drawn. */
    PortLayout portLayout() const { return _portLayout; }

    /** Call before removing ports first..last on one side of a node. */
    void portsAboutToBeDeleted(NodeId nodeId, PortType portType, PortIndex first, PortIndex last);
    /** Call after the removal: re-adds the shifted connections. */
    void portsDeleted();
    /** Call before inserting ports at first..last on one side of a node. */
    void portsAboutToBeInserted(NodeId nodeId, PortType portType, PortIndex first, PortIndex last);
    /** Call after the insertion: re-adds the shifted connections. */
    void portsInserted();

Q_SIGNALS:
    void connectionCreated(QtNodes::ConnectionId connectionId);
    void connectionDeleted(QtNodes::ConnectionId connectionId);
    void nodeCreated(QtNodes::NodeId nodeId);
    void nodeDeleted(QtNodes::NodeId nodeId);
    void nodeUpdated(QtNodes::NodeId nodeId);
    /** A widget the model builds on demand came into being (the scene embeds it). */
    void nodeWidgetBuilt(QtNodes::NodeId nodeId);
    void nodeFlagsUpdated(QtNodes::NodeId nodeId);
    void nodePositionUpdated(QtNodes::NodeId nodeId);
    void styleUpdated();
    void modelReset();
    void portLayoutUpdated(QtNodes::PortLayout layout);

private:
    unsigned int portCount(NodeId nodeId, PortType portType) const;
    void shiftConnections(
        NodeId nodeId, PortType portType, PortIndex from, PortIndex to, qint64 offset);
    void readdShiftedConnections();

    std::vector<ConnectionId> _shiftedByDynamicPortsConnections;
    PortLayout _portLayout = PortLayout::Horizontal;
};

} // namespace QtNodes
