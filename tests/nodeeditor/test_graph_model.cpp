/*
 * Keeps a whole graph in memory, with nodes stored by id and connections as a set of ids. Changes
 * are stored first and signalled afterwards, so a connected scene reads the new state from its
 * slots. Every new node passes through insertNode(), whether it comes from a test, a node type or
 * JSON. connect() applies the full rules of connectionPossible(), while addConnection() checks
 * little and is the direct way in. Calls that name an unknown node change nothing and give back
 * null, false or an empty value.
 */
#include "test_graph_model.h"

#include <QtNodes/internal/connection_id_utils.h>
#include <QtNodes/internal/style_collection.h>

#include <QJsonObject>

using namespace QtNodes;

namespace {

// Upper limit for the port counts in loaded JSON. Without it, one huge number would make resize()
// allocate memory for that many ports.
constexpr unsigned int MaxLoadedPorts = 1000;

} // namespace

// The id must be free. emplace() does not replace an existing node, yet the signal would still go
// out. addTestNode() ensures this with newNodeId() and loadNode() with its own check.
NodeId TestGraphModel::insertNode(NodeId nodeId, Node node)
{
    _nodes.emplace(nodeId, std::move(node));
    Q_EMIT nodeCreated(nodeId);
    return nodeId;
}

// The caption also serves as the node's type. The ports are default-constructed; a test that needs
// other data types or policies sets them afterwards.
NodeId TestGraphModel::addTestNode(
    const QString& caption, unsigned int inPorts, unsigned int outPorts, QPointF position)
{
    Node node;
    node.type = caption;
    node.caption = caption;
    node.position = position;
    node.inPorts.resize(inPorts);
    node.outPorts.resize(outPorts);
    return insertNode(newNodeId(), std::move(node));
}

// Adds the connection only if the rules allow it. A refusal returns false and emits nothing.
bool TestGraphModel::connect(NodeId out, PortIndex outPort, NodeId in, PortIndex inPort)
{
    const ConnectionId id { out, outPort, in, inPort };
    if (!connectionPossible(id)) {
        return false;
    }
    addConnection(id);
    return true;
}

// Returns null for an unknown id. The pointer must not be kept beyond the deletion of the node.
TestGraphModel::Node* TestGraphModel::node(NodeId nodeId)
{
    auto it = _nodes.find(nodeId);
    return it == _nodes.end() ? nullptr : &it->second;
}

const TestGraphModel::Node* TestGraphModel::node(NodeId nodeId) const
{
    auto it = _nodes.find(nodeId);
    return it == _nodes.end() ? nullptr : &it->second;
}

// Gives the port list of one side, or null for an unknown node or PortType::None, so callers need
// just one check.
std::vector<TestGraphModel::Port>* TestGraphModel::side(NodeId nodeId, PortType portType)
{
    Node* n = node(nodeId);
    if (!n || portType == PortType::None) {
        return nullptr;
    }
    return portType == PortType::In ? &n->inPorts : &n->outPorts;
}

const std::vector<TestGraphModel::Port>* TestGraphModel::side(
    NodeId nodeId, PortType portType) const
{
    // Reuses the lookup above. The non-const version modifies nothing itself, and the result is
    // handed out as const again.
    return const_cast<TestGraphModel*>(this)->side(nodeId, portType);
}

// Returns null for an index past the end. Inserting or removing ports can move the list in memory,
// so use the pointer at once.
TestGraphModel::Port* TestGraphModel::port(NodeId nodeId, PortType portType, PortIndex index)
{
    auto* ports = side(nodeId, portType);
    return ports && index < ports->size() ? &(*ports)[index] : nullptr;
}

void TestGraphModel::setNodeFlags(NodeId nodeId, NodeFlags flags)
{
    if (Node* n = node(nodeId)) {
        n->flags = flags;
        // Emitted even if the flags are the same as before, which lets a test make the scene read
        // them again.
        Q_EMIT nodeFlagsUpdated(nodeId);
    }
}

void TestGraphModel::setLocked(NodeId nodeId, bool locked)
{
    if (const Node* n = node(nodeId)) {
        // Works on a copy, so the other flags are preserved and the change is stored and signalled
        // in setNodeFlags().
        NodeFlags flags = n->flags;
        setNodeFlags(nodeId, flags.setFlag(NodeFlag::Locked, locked));
    }
}

void TestGraphModel::setSearchMatched(NodeId nodeId, bool matched)
{
    if (Node* n = node(nodeId)) {
        // Written directly instead of through setNodeFlags(), so the change is announced as an
        // ordinary node update and not as a change of flags.
        n->flags.setFlag(NodeFlag::SearchMatched, matched);
        Q_EMIT nodeUpdated(nodeId);
    }
}

void TestGraphModel::setWidget(NodeId nodeId, QWidget* widget)
{
    if (Node* n = node(nodeId)) {
        // No signal is emitted, so a scene that has already read the widget is not told about the
        // new one.
        n->widget = widget;
    }
}

void TestGraphModel::setNodeStyle(NodeId nodeId, const NodeStyle& style)
{
    if (Node* n = node(nodeId)) {
        n->style = style;
        Q_EMIT nodeUpdated(nodeId);
    }
}

void TestGraphModel::insertPorts(
    NodeId nodeId, PortType portType, PortIndex first, unsigned int count)
{
    auto* ports = side(nodeId, portType);
    // A first index equal to the size is allowed and appends. A count of 0 is refused because the
    // inclusive range below would then end before it starts.
    if (!ports || count == 0 || first > ports->size()) {
        return;
    }
    // The base class is told before and after the change, so it can deal with connections whose
    // port numbers shift. The range is inclusive: two ports inserted at 1 are announced as 1 to 2.
    portsAboutToBeInserted(nodeId, portType, first, first + count - 1);
    ports->insert(ports->begin() + first, count, Port {});
    portsInserted();
}

void TestGraphModel::removePorts(NodeId nodeId, PortType portType, PortIndex first, PortIndex last)
{
    auto* ports = side(nodeId, portType);
    if (!ports || first >= ports->size() || last < first) {
        return;
    }
    // The last index may lie past the end. With three ports, a request for 1 to 9 is cut to 2, and
    // ports 1 and 2 are erased; the + 1 is needed because erase() excludes its end.
    const PortIndex clamped = std::min<PortIndex>(last, PortIndex(ports->size() - 1));
    portsAboutToBeDeleted(nodeId, portType, first, last);
    ports->erase(ports->begin() + first, ports->begin() + clamped + 1);
    portsDeleted();
}

NodeId TestGraphModel::newNodeId()
{
    // Ids are never handed out twice, and loaded ids are skipped.
    while (_nodes.contains(_nextNodeId) || _nextNodeId == InvalidNodeId) {
        ++_nextNodeId;
    }
    // The counter moves past the id it returns, so deleting that node does not make its id
    // available again.
    return _nextNodeId++;
}

std::unordered_set<NodeId> TestGraphModel::allNodeIds() const
{
    std::unordered_set<NodeId> ids;
    for (const auto& entry : _nodes) {
        ids.insert(entry.first);
    }
    return ids;
}

// Returns a copy, which deleteNode() relies on: it erases connections while walking through the
// result.
std::unordered_set<ConnectionId> TestGraphModel::allConnectionIds(NodeId nodeId) const
{
    std::unordered_set<ConnectionId> result;
    for (const ConnectionId& id : _connections) {
        if (id.outNodeId == nodeId || id.inNodeId == nodeId) {
            result.insert(id);
        }
    }
    return result;
}

std::unordered_set<ConnectionId> TestGraphModel::connections(
    NodeId nodeId, PortType portType, PortIndex index) const
{
    std::unordered_set<ConnectionId> result;
    for (const ConnectionId& id : _connections) {
        // The port type selects which end of the connection is compared, so one loop serves both
        // sides.
        if (getNodeId(portType, id) == nodeId && getPortIndex(portType, id) == index) {
            result.insert(id);
        }
    }
    return result;
}

bool TestGraphModel::connectionExists(ConnectionId connectionId) const
{
    return _connections.contains(connectionId);
}

NodeId TestGraphModel::addNode(QString nodeType)
{
    // An empty type gets a placeholder name. The node has one port on each side and the default
    // position.
    return addTestNode(nodeType.isEmpty() ? QStringLiteral("Node") : nodeType, 1, 1);
}

bool TestGraphModel::connectionPossible(ConnectionId connectionId) const
{
    const auto* outPorts = side(connectionId.outNodeId, PortType::Out);
    const auto* inPorts = side(connectionId.inNodeId, PortType::In);
    // A node may not be connected to itself. The port indices are checked here because the code
    // below indexes both lists without a further check.
    if (!outPorts || !inPorts || connectionId.outNodeId == connectionId.inNodeId
        || connectionId.outPortIndex >= outPorts->size()
        || connectionId.inPortIndex >= inPorts->size() || connectionExists(connectionId)) {
        return false;
    }
    auto taken = [this](NodeId nodeId, PortType type, PortIndex index, const Port& port) {
        // A port with policy One is full as soon as it has one connection. Other policies accept
        // more, so both ends must be asked separately.
        return port.policy == ConnectionPolicy::One && !connections(nodeId, type, index).empty();
    };
    return !taken(connectionId.outNodeId, PortType::Out, connectionId.outPortIndex,
               (*outPorts)[connectionId.outPortIndex])
        && !taken(connectionId.inNodeId, PortType::In, connectionId.inPortIndex,
            (*inPorts)[connectionId.inPortIndex]);
}

void TestGraphModel::addConnection(ConnectionId connectionId)
{
    // Checks only that both nodes exist. Port range and policy are left to connectionPossible(),
    // which callers ask first if they need it.
    if (!nodeExists(connectionId.outNodeId) || !nodeExists(connectionId.inNodeId)) {
        return;
    }
    // insert() reports whether the id was new, so a repeated add emits no second signal and the
    // scene gets no second item.
    if (_connections.insert(connectionId).second) {
        Q_EMIT connectionCreated(connectionId);
    }
}

bool TestGraphModel::nodeExists(NodeId nodeId) const
{
    return _nodes.contains(nodeId);
}

QVariant TestGraphModel::nodeData(NodeId nodeId, NodeRole role) const
{
    const Node* n = node(nodeId);
    if (!n) {
        return {};
    }
    switch (role) {
    case NodeRole::Type:
        return n->type;
    case NodeRole::Position:
        return n->position;
    case NodeRole::Size:
        return n->size;
    case NodeRole::CaptionVisible:
        return n->captionVisible;
    case NodeRole::Caption:
        return n->caption;
    case NodeRole::Style:
        // A node without a style of its own uses the shared default at the time of the call.
        return QVariant::fromValue(n->style ? *n->style : StyleCollection::nodeStyle());
    case NodeRole::InternalData:
        return n->internalData;
    case NodeRole::InPortCount:
        // Converted from size_t so that the variant holds an unsigned int.
        return unsigned(n->inPorts.size());
    case NodeRole::OutPortCount:
        return unsigned(n->outPorts.size());
    case NodeRole::Widget:
        // The variant has to hold exactly a QWidget pointer, since value<QWidget*>() looks for
        // that type. Without a widget it holds null.
        return QVariant::fromValue(static_cast<QWidget*>(n->widget.data()));
    }
    return {};
}

NodeFlags TestGraphModel::nodeFlags(NodeId nodeId) const
{
    const Node* n = node(nodeId);
    return n ? n->flags : NodeFlags(NodeFlag::NoFlags);
}

bool TestGraphModel::setNodeData(NodeId nodeId, NodeRole role, QVariant value)
{
    Node* n = node(nodeId);
    if (!n) {
        return false;
    }
    switch (role) {
    case NodeRole::Position: {
        const QPointF position = value.toPointF();
        // Setting the same position again succeeds silently. This stops an endless exchange when a
        // receiver of the signal writes the position back.
        if (position != n->position) {
            n->position = position;
            Q_EMIT nodePositionUpdated(nodeId);
        }
        return true;
    }
    case NodeRole::Size:
        // Stored without a signal. The size is a result of the layout calculation, so announcing
        // it could start that calculation again.
        n->size = value.toSize();
        return true;
    case NodeRole::Caption:
        n->caption = value.toString();
        Q_EMIT nodeUpdated(nodeId);
        return true;
    case NodeRole::CaptionVisible:
        n->captionVisible = value.toBool();
        Q_EMIT nodeUpdated(nodeId);
        return true;
    case NodeRole::InternalData:
        n->internalData = value;
        return true;
    default:
        // Type, style, widget and port counts cannot be changed this way.
        return false;
    }
}

QVariant TestGraphModel::portData(
    NodeId nodeId, PortType portType, PortIndex index, PortRole role) const
{
    const auto* ports = side(nodeId, portType);
    if (!ports || index >= ports->size()) {
        return {};
    }
    const Port& p = (*ports)[index];
    switch (role) {
    case PortRole::Data:
        // This model carries no data through its ports, so the role is empty here and refused in
        // setPortData().
        return {};
    case PortRole::DataType:
        return QVariant::fromValue(p.dataType);
    case PortRole::ConnectionPolicyRole:
        return QVariant::fromValue(p.policy);
    case PortRole::CaptionVisible:
        return p.captionVisible;
    case PortRole::Caption:
        return p.caption;
    }
    return {};
}

bool TestGraphModel::setPortData(
    NodeId nodeId, PortType portType, PortIndex index, const QVariant& value, PortRole role)
{
    Port* p = port(nodeId, portType, index);
    if (!p) {
        return false;
    }
    switch (role) {
    case PortRole::Caption:
        p->caption = value.toString();
        break;
    case PortRole::CaptionVisible:
        p->captionVisible = value.toBool();
        break;
    case PortRole::DataType:
        p->dataType = value.value<NodeDataType>();
        break;
    case PortRole::ConnectionPolicyRole:
        p->policy = value.value<ConnectionPolicy>();
        break;
    case PortRole::Data:
        // Returns early so that a refused change does not emit nodeUpdated.
        return false;
    }
    Q_EMIT nodeUpdated(nodeId);
    return true;
}

bool TestGraphModel::deleteConnection(ConnectionId connectionId)
{
    // Nothing erased means nothing to announce, so a second deletion returns false without a
    // signal.
    if (_connections.erase(connectionId) == 0) {
        return false;
    }
    Q_EMIT connectionDeleted(connectionId);
    return true;
}

bool TestGraphModel::deleteNode(NodeId nodeId)
{
    if (!nodeExists(nodeId)) {
        return false;
    }
    // Connections go first, while both end nodes still exist, so receivers of connectionDeleted
    // can still look them up. The node itself is erased before nodeDeleted is emitted.
    for (const ConnectionId& id : allConnectionIds(nodeId)) {
        deleteConnection(id);
    }
    _nodes.erase(nodeId);
    Q_EMIT nodeDeleted(nodeId);
    return true;
}

QJsonObject TestGraphModel::saveNode(NodeId nodeId) const
{
    const Node* n = node(nodeId);
    if (!n) {
        return {};
    }
    QJsonObject json;
    // Stored as a 64-bit integer because ids from 2^31 upwards do not fit a signed int.
    json["id"] = qint64(nodeId);
    json["position"] = QJsonObject { { "x", n->position.x() }, { "y", n->position.y() } };
    json["type"] = n->type;
    json["caption"] = n->caption;
    // Only the number of ports is saved. Their captions, types and policies, and the node's flags
    // and style, are not, so a node loaded again has default ports.
    json["inPorts"] = qint64(n->inPorts.size());
    json["outPorts"] = qint64(n->outPorts.size());
    return json;
}

void TestGraphModel::loadNode(const QJsonObject& nodeJson)
{
    // The JSON may come from the clipboard: anything malformed is rejected.
    const NodeId nodeId = idFromJson(nodeJson["id"]);
    const QJsonValue position = nodeJson["position"];
    // The default of -1 stands for a missing or non-integer count, which the check below then
    // rejects like a negative one.
    const qint64 inPorts = nodeJson["inPorts"].toInteger(-1);
    const qint64 outPorts = nodeJson["outPorts"].toInteger(-1);
    if (nodeId == InvalidNodeId || nodeExists(nodeId) || !position.isObject()
        || !position["x"].isDouble() || !position["y"].isDouble() || inPorts < 0 || outPorts < 0
        || inPorts > MaxLoadedPorts || outPorts > MaxLoadedPorts
        || !nodeJson["caption"].isString()) {
        return;
    }
    Node node;
    // The type is not checked above, so a node without one is accepted with an empty type.
    node.type = nodeJson["type"].toString();
    node.caption = nodeJson["caption"].toString();
    node.position = QPointF(position["x"].toDouble(), position["y"].toDouble());
    node.inPorts.resize(std::size_t(inPorts));
    node.outPorts.resize(std::size_t(outPorts));
    // The node keeps the id from the JSON, which lets undo restore connections that refer to it.
    // newNodeId() steps over such ids later.
    insertNode(nodeId, std::move(node));
}
