#pragma once

#include <QtNodes/internal/abstract_graph_model.h>
#include <QtNodes/internal/node_style.h>

#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

/**
 * A small graph model for the framework's tests.
 *
 * Nodes have any number of in- and out-ports, a caption, a position, flags and
 * optionally an embedded widget or an own style. New ids are never handed out twice.
 */
class TestGraphModel : public QtNodes::AbstractGraphModel
{
    Q_OBJECT

public:
    struct Port
    {
        QString caption;
        bool captionVisible = false;
        QtNodes::NodeDataType dataType { "data", "data" };
        QtNodes::ConnectionPolicy policy = QtNodes::ConnectionPolicy::Many;
    };

    struct Node
    {
        QString type;
        QString caption;
        bool captionVisible = true;
        QPointF position;
        QSize size;
        std::vector<Port> inPorts;
        std::vector<Port> outPorts;
        QtNodes::NodeFlags flags;
        QPointer<QWidget> widget;
        std::optional<QtNodes::NodeStyle> style;
        QVariant internalData;
    };

    TestGraphModel() = default;

    /** Adds a node with the caption and port counts and emits nodeCreated. */
    QtNodes::NodeId addTestNode(
        const QString& caption, unsigned int inPorts, unsigned int outPorts, QPointF position = {});
    /** Adds a connection when it is possible; true when it was added. */
    bool connect(QtNodes::NodeId out, QtNodes::PortIndex outPort, QtNodes::NodeId in,
        QtNodes::PortIndex inPort);

    /** Direct access for test set-up; emits nothing. Null for an unknown id. */
    Node* node(QtNodes::NodeId nodeId);
    const Node* node(QtNodes::NodeId nodeId) const;
    Port* port(QtNodes::NodeId nodeId, QtNodes::PortType portType, QtNodes::PortIndex index);

    void setNodeFlags(QtNodes::NodeId nodeId, QtNodes::NodeFlags flags);
    void setLocked(QtNodes::NodeId nodeId, bool locked);
    void setSearchMatched(QtNodes::NodeId nodeId, bool matched);
    void setWidget(QtNodes::NodeId nodeId, QWidget* widget);
    void setNodeStyle(QtNodes::NodeId nodeId, const QtNodes::NodeStyle& style);

    /** Inserts count ports at index on one side, keeping connections attached. */
    void insertPorts(QtNodes::NodeId nodeId, QtNodes::PortType portType, QtNodes::PortIndex first,
        unsigned int count);
    /** Removes ports first..last on one side, keeping the later connections attached. */
    void removePorts(QtNodes::NodeId nodeId, QtNodes::PortType portType, QtNodes::PortIndex first,
        QtNodes::PortIndex last);

    /** Every connection of the model. */
    const std::unordered_set<QtNodes::ConnectionId>& allConnections() const { return _connections; }

    // AbstractGraphModel
    QtNodes::NodeId newNodeId() override;
    std::unordered_set<QtNodes::NodeId> allNodeIds() const override;
    std::unordered_set<QtNodes::ConnectionId> allConnectionIds(
        QtNodes::NodeId nodeId) const override;
    std::unordered_set<QtNodes::ConnectionId> connections(QtNodes::NodeId nodeId,
        QtNodes::PortType portType, QtNodes::PortIndex index) const override;
    bool connectionExists(QtNodes::ConnectionId connectionId) const override;
    QtNodes::NodeId addNode(QString nodeType = QString()) override;
    bool connectionPossible(QtNodes::ConnectionId connectionId) const override;
    void addConnection(QtNodes::ConnectionId connectionId) override;
    bool nodeExists(QtNodes::NodeId nodeId) const override;
    QVariant nodeData(QtNodes::NodeId nodeId, QtNodes::NodeRole role) const override;
    QtNodes::NodeFlags nodeFlags(QtNodes::NodeId nodeId) const override;
    bool setNodeData(QtNodes::NodeId nodeId, QtNodes::NodeRole role, QVariant value) override;
    QVariant portData(QtNodes::NodeId nodeId, QtNodes::PortType portType, QtNodes::PortIndex index,
        QtNodes::PortRole role) const override;
    bool setPortData(QtNodes::NodeId nodeId, QtNodes::PortType portType, QtNodes::PortIndex index,
        const QVariant& value, QtNodes::PortRole role = QtNodes::PortRole::Data) override;
    bool deleteConnection(QtNodes::ConnectionId connectionId) override;
    bool deleteNode(QtNodes::NodeId nodeId) override;
    QJsonObject saveNode(QtNodes::NodeId nodeId) const override;
    void loadNode(const QJsonObject& nodeJson) override;

private:
    std::vector<Port>* side(QtNodes::NodeId nodeId, QtNodes::PortType portType);
    const std::vector<Port>* side(QtNodes::NodeId nodeId, QtNodes::PortType portType) const;
    QtNodes::NodeId insertNode(QtNodes::NodeId nodeId, Node node);

    std::map<QtNodes::NodeId, Node> _nodes;
    std::unordered_set<QtNodes::ConnectionId> _connections;
    QtNodes::NodeId _nextNodeId = 0;
};
