// Canvas snapshots: the graph of a canvas, or a fragment of it, as a JSON document, and the
// rebuilding of the canvas from such a document.
#include "canvas/behavior_tree_instance_graph_model.h"

#include "canvas/node_widget.h"

#include <sapla2/validation.h>
#include <sapla2/xml_parsing.h>

#include <QDebug>
#include <QJsonArray>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

namespace QtNodes {

namespace {

QJsonObject PointObject(const QPointF& point)
{
    return { { "x", point.x() }, { "y", point.y() } };
}

QPointF ReadPoint(const QJsonValue& value)
{
    const QJsonObject point = value.toObject();
    return { point.value("x").toDouble(0), point.value("y").toDouble(0) };
}

NodeId ReadId(const QJsonObject& object, const char* key)
{
    return static_cast<NodeId>(object.value(QLatin1String(key)).toInteger(0));
}

/** Whether a node of the canvas may stay as it is for a snapshot's node object. The model is
    compared too: a node that changed its model must be built again with the old one. */
bool SameNode(const QJsonObject& current, const QJsonObject& saved)
{
    return current.value("internal-data") == saved.value("internal-data")
        && current.value("node-model") == saved.value("node-model")
        && current.value("node-model-backup") == saved.value("node-model-backup");
}

/** Whether a node of the canvas keeps its model in a snapshot's node object, so that the
    object's widget state can be written into it in place. */
bool SameModel(const QJsonObject& current, const QJsonObject& saved)
{
    return current.value("node-model") == saved.value("node-model")
        && current.value("node-model-backup") == saved.value("node-model-backup");
}

/** A SubTree node's private model, with a remapping port for every saved value it lacks. */
sapla::NodeModel::Ptr PrivateSubtreeModel(
    const sapla::NodeModel::Ptr& model, const QJsonObject& state)
{
    auto copy = sapla::createSubTreeModel(model->name, model);
    const QJsonObject ports = state.value("_ports").toObject();
    for (const QString& key : ports.keys()) {
        const std::string name = key.toStdString();
        const bool known = std::any_of(copy->ports.begin(), copy->ports.end(),
            [&](const sapla::PortModel& port) { return port.name == name; });
        if (!known)
            copy->ports.push_back({ name, BT::REMAP, {}, {}, {} });
    }
    return copy;
}

/** A new node of the model holding a saved widget state: its name, its port values by port name
    and its attributes, as the widget would set them, so that the widget is built once. */
sapla::NodeInstance InstanceWithState(const sapla::NodeModel::Ptr& model, const QJsonObject& state)
{
    sapla::NodeInstance instance(model);
    instance.instance_name = state.value("_name").toString().toStdString();
    const QJsonObject ports = state.value("_ports").toObject();
    instance.port_values.resize(model->ports.size());
    for (std::size_t i = 0; i < model->ports.size(); ++i) {
        instance.port_values[i]
            = ports.value(QString::fromStdString(model->ports[i].name)).toString().toStdString();
    }
    instance.attributes.clear();
    for (sapla::NodeAttribute attribute : sapla::AllNodeAttributes()) {
        const QString key = QString::fromUtf8(sapla::toStr(attribute));
        if (state.contains(key))
            instance.attributes[attribute] = state.value(key).toString().toStdString();
    }
    return instance;
}

ConnectionId ReadConnection(const QJsonObject& connJson)
{
    return { ReadId(connJson, "outNodeId"),
        static_cast<PortIndex>(connJson.value("outPortIndex").toInteger(0)),
        ReadId(connJson, "intNodeId"),
        static_cast<PortIndex>(connJson.value("inPortIndex").toInteger(0)) };
}

struct IndexedNode
{
    int index = -1;
    QJsonObject object;
};

/** The node objects of a document by id, each with its place; the first object of an id counts,
    as a scan of the array in order would find it. */
std::unordered_map<NodeId, IndexedNode> IndexNodes(const QJsonObject& document)
{
    const QJsonArray nodes = document.value("nodes").toArray();
    std::unordered_map<NodeId, IndexedNode> index;
    index.reserve(static_cast<std::size_t>(nodes.size()));
    int place = 0;
    for (const QJsonValue& value : nodes) {
        QJsonObject node = value.toObject();
        const NodeId id = ReadId(node, "id");
        index.try_emplace(id, IndexedNode { place++, std::move(node) });
    }
    return index;
}

std::set<ConnectionId> ReadConnections(const QJsonObject& document)
{
    std::set<ConnectionId> connections;
    for (const QJsonValue& value : document.value("connections").toArray())
        connections.insert(ReadConnection(value.toObject()));
    return connections;
}

} // namespace

std::shared_ptr<const SnapshotDelta> SnapshotDelta::between(
    const std::shared_ptr<QJsonDocument>& first, const std::shared_ptr<QJsonDocument>& second)
{
    if (!first || !second)
        return nullptr;
    auto delta = std::make_shared<SnapshotDelta>();
    delta->first = first.get();
    delta->second = second.get();
    const QJsonObject a = first->object();
    const QJsonObject b = second->object();
    delta->sameLayout = a.value("layout").toInt(0) == b.value("layout").toInt(0);

    const auto nodesA = IndexNodes(a);
    const auto nodesB = IndexNodes(b);
    std::map<NodeId, Node> changed;
    for (const auto& [id, node] : nodesA) {
        const auto other = nodesB.find(id);
        if (other == nodesB.end())
            changed[id] = { id, node.index, -1, node.object, {} };
        else if (other->second.object != node.object)
            changed[id]
                = { id, node.index, other->second.index, node.object, other->second.object };
    }
    for (const auto& [id, node] : nodesB) {
        if (!nodesA.contains(id))
            changed[id] = { id, -1, node.index, {}, node.object };
    }
    delta->nodes.reserve(changed.size());
    for (auto& [id, node] : changed)
        delta->nodes.push_back(std::move(node));

    const std::set<ConnectionId> linksA = ReadConnections(a);
    const std::set<ConnectionId> linksB = ReadConnections(b);
    auto itA = linksA.begin();
    auto itB = linksB.begin();
    while (itA != linksA.end() || itB != linksB.end()) {
        if (itB == linksB.end() || (itA != linksA.end() && *itA < *itB))
            delta->connections.push_back({ *itA++, true, false });
        else if (itA == linksA.end() || *itB < *itA)
            delta->connections.push_back({ *itB++, false, true });
        else
            ++itA, ++itB;
    }
    return delta;
}

// ---- Saving ----

QJsonObject BehaviorTreeInstanceGraphModel::saveConnection(const ConnectionId& connId) const
{
    return {
        { "outNodeId", static_cast<qint64>(connId.outNodeId) },
        { "outPortIndex", static_cast<qint64>(connId.outPortIndex) },
        { "intNodeId", static_cast<qint64>(connId.inNodeId) },
        { "inPortIndex", static_cast<qint64>(connId.inPortIndex) },
    };
}

QJsonObject BehaviorTreeInstanceGraphModel::saveNodesAndConnections(
    const std::vector<NodeId>& nodes, const std::set<ConnectionId>& connections,
    bool keepRootSelection) const
{
    QJsonObject json;
    std::set<NodeId> saved;
    if (keepRootSelection) {
        saved.insert(_rootID);
        json["root-position"] = PointObject(nodeData(_rootID, NodeRole::Position).toPointF());
    }
    const bool vertical = portLayout() == PortLayout::Vertical;
    std::optional<QPointF> anchor;
    QJsonArray nodeArray;
    for (NodeId id : nodes) {
        const QJsonObject node = saveNode(id);
        nodeArray.append(node);
        saved.insert(id);
        // The anchor is the first-placed node along the layout's cross axis; ties keep the
        // earlier one.
        const QPointF pos = ReadPoint(node.value("position"));
        if (!anchor || (vertical ? pos.y() < anchor->y() : pos.x() < anchor->x()))
            anchor = pos;
    }
    json["nodes"] = nodeArray;

    QJsonArray connectionArray;
    for (const ConnectionId& connection : connections) {
        if (saved.contains(connection.outNodeId) && saved.contains(connection.inNodeId))
            connectionArray.append(saveConnection(connection));
    }
    json["connections"] = connectionArray;
    json["layout"] = static_cast<int>(portLayout());
    json["base-position"] = PointObject(anchor.value_or(QPointF(0, 0)));
    return json;
}

QJsonDocument BehaviorTreeInstanceGraphModel::saveCurrentState() const
{
    return QJsonDocument(saveNodesAndConnections(thisTreeNodeIds(), ConnectionIdsOrdered(), true));
}

// ---- Loading ----

sapla::NodeModel::Ptr BehaviorTreeInstanceGraphModel::snapshotModel(
    const QJsonObject& nodeJson, const sapla::NodeModelLibrary& library)
{
    const std::string name = nodeJson.value("node-model").toString().toStdString();
    if (const auto it = library.find(name); it != library.end() && it->second)
        return it->second;
    auto parsed
        = sapla::ParseNodeModel(nodeJson.value("node-model-backup").toString().toStdString());
    if (!parsed || !*parsed) {
        qWarning() << "Node model not restored:"
                   << QString::fromStdString(parsed ? std::string("empty model") : parsed.error());
        return nullptr;
    }
    // The backup is text anyone may have written: a model the library could not hold (the
    // synthetic "Root" among them) never enters it.
    if (const auto valid = sapla::CheckModelName((*parsed)->name); !valid) {
        qWarning() << "Node model not restored:" << QString::fromStdString(valid.error());
        return nullptr;
    }
    emit nodeModelNeeded(**parsed);
    return *parsed;
}

void BehaviorTreeInstanceGraphModel::loadNode(const QJsonObject& nodeJson)
{
    const NodeId id = ReadId(nodeJson, "id");
    const QJsonObject state = nodeJson.value("internal-data").toObject();
    if (!nodeExists(id)) {
        const sapla::TreeInstance::Ptr tree = _instances->findTree(_loaded_tree, false);
        if (!tree || !tree->models_library || id == InvalidNodeId)
            return;
        sapla::NodeModel::Ptr model = snapshotModel(nodeJson, *tree->models_library);
        if (!model)
            return;
        if (model->type == BT::SUBTREE)
            model = PrivateSubtreeModel(model, state);
        addNodeWithID(InstanceWithState(model, state), id);
    }

    NodeInfo& info = *findInfo(id);
    // Its uid, status and widget state come from the snapshot: the next write-back compares it.
    _written.changed.insert(id);
    info.instance->uid = static_cast<sapla::UID>(nodeJson.value("uid").toInteger(-1));
    _status_keys_valid = false;
    info.instance->state = static_cast<BT::NodeStatus>(nodeJson.value("status").toInt(0));
    info.subtree_fullname = nodeJson.value("fullName").toString();
    // A kept node whose widget already holds this state is not rebuilt.
    if (NodeWidget::StateOf(*info.instance) != state)
        loadWidgetState(id, info, state);
    lockWidget(info, lockedByMode(info));

    const QPointF pos = ReadPoint(nodeJson.value("position"));
    const bool transpose = nodeJson.value("position-transpose").toBool(false);
    setNodeData(id, NodeRole::Position, transpose ? QPointF(pos.y(), pos.x()) : pos);
    if (info.is_expanded_subtree)
        autoArrangeNodes(id);
}

void BehaviorTreeInstanceGraphModel::loadConnection(const QJsonObject& connJson)
{
    const ConnectionId connection = ReadConnection(connJson);
    // A connection to a node that could not be restored would stand for nothing on the canvas;
    // one that is there already must not get a second item.
    if (!nodeExists(connection.outNodeId) || !nodeExists(connection.inNodeId))
        return;
    if (const auto* children = connected(connection.outNodeId, PortType::Out);
        children && children->contains(connection.inNodeId))
        return;
    addConnection(connection);
}

void BehaviorTreeInstanceGraphModel::loadNodesAndConnections(const QJsonObject& json)
{
    FlagsLockHelper lock(this, true, true);
    const bool transpose = json.value("layout").toInt(0) != static_cast<int>(portLayout());
    for (const QJsonValue& value : json.value("nodes").toArray()) {
        QJsonObject node = value.toObject();
        node["position-transpose"] = transpose;
        loadNode(node);
    }
    for (const QJsonValue& value : json.value("connections").toArray())
        loadConnection(value.toObject());
}

void BehaviorTreeInstanceGraphModel::trackSnapshotChanges()
{
    _snapshot_changes.tracking = true;
    const auto node = [this](NodeId id) { _snapshot_changes.nodes.insert(id); };
    const auto link = [this](ConnectionId id) { _snapshot_changes.connections.insert(id); };
    connect(this, &AbstractGraphModel::nodeCreated, this, node);
    connect(this, &AbstractGraphModel::nodeDeleted, this, node);
    connect(this, &AbstractGraphModel::nodeUpdated, this, node);
    connect(this, &AbstractGraphModel::nodePositionUpdated, this, node);
    connect(this, &AbstractGraphModel::connectionCreated, this, link);
    connect(this, &AbstractGraphModel::connectionDeleted, this, link);
}

void BehaviorTreeInstanceGraphModel::snapshotTaken()
{
    _snapshot_changes.nodes.clear();
    _snapshot_changes.connections.clear();
}

bool BehaviorTreeInstanceGraphModel::loadChangedState(
    const QJsonDocument& json, const SnapshotDelta& delta)
{
    const bool forward = delta.second == &json;
    const QJsonObject document = json.object();
    // A snapshot of the other layout is transposed and re-arranged as a whole.
    if (!delta.sameLayout || document.value("layout").toInt(0) != static_cast<int>(portLayout()))
        return false;
    FlagsLockHelper lock(this, true, true);

    // What the target holds for a node or a connection: the delta knows all that differs
    // between the two documents; only what changed on the canvas since the current snapshot
    // was taken needs the target document itself, indexed on first need.
    std::unordered_map<NodeId, const SnapshotDelta::Node*> deltaNodes;
    for (const SnapshotDelta::Node& node : delta.nodes)
        deltaNodes.emplace(node.id, &node);
    std::map<ConnectionId, bool> deltaLinks;
    for (const SnapshotDelta::Link& link : delta.connections)
        deltaLinks.emplace(link.id, forward ? link.inSecond : link.inFirst);
    std::optional<std::unordered_map<NodeId, IndexedNode>> targetNodes;
    std::optional<std::set<ConnectionId>> targetLinks;
    const auto targetNode = [&](NodeId id) -> std::optional<IndexedNode> {
        if (const auto it = deltaNodes.find(id); it != deltaNodes.end()) {
            const SnapshotDelta::Node& node = *it->second;
            const int index = forward ? node.secondIndex : node.firstIndex;
            if (index < 0)
                return std::nullopt;
            return IndexedNode { index, forward ? node.second : node.first };
        }
        if (!targetNodes)
            targetNodes = IndexNodes(document);
        const auto it = targetNodes->find(id);
        return it == targetNodes->end() ? std::nullopt : std::optional(it->second);
    };
    std::set<ConnectionId> removedWithNodes;
    // What changed before this load began: the deletes and additions below are noted in
    // `_snapshot_changes` too, and must not send every removed link to the whole document.
    const std::set<ConnectionId> changedLinks = _snapshot_changes.connections;
    const auto inTarget = [&](const ConnectionId& link) {
        if (const auto it = deltaLinks.find(link); it != deltaLinks.end())
            return it->second;
        if (changedLinks.contains(link)) {
            if (!targetLinks)
                targetLinks = ReadConnections(document);
            return targetLinks->contains(link);
        }
        // Alike in both documents and untouched since: there exactly when it was at the start.
        return removedWithNodes.contains(link);
    };
    const auto onCanvas = [&](const ConnectionId& link) {
        const auto* children = connected(link.outNodeId, PortType::Out);
        return children && children->contains(link.inNodeId);
    };

    std::set<NodeId> nodes(_snapshot_changes.nodes);
    for (const SnapshotDelta::Node& node : delta.nodes)
        nodes.insert(node.id);
    std::set<ConnectionId> links(changedLinks);
    for (const SnapshotDelta::Link& link : delta.connections)
        links.insert(link.id);

    // The nodes whose model differs, and those the target lacks, go first, with their
    // connections; the ones that come back take those connections again below. A node that
    // keeps its model takes the target's widget state in place when it is loaded below; a
    // SubTree is built again, as its private model follows its remapped ports.
    for (NodeId id : nodes) {
        const NodeInfo* info = getNodeInfo(id);
        if (!info || id == _rootID || info->is_subtree_child)
            continue;
        const std::optional<IndexedNode> target = targetNode(id);
        if (target) {
            const QJsonObject current = saveNode(id);
            if (SameNode(current, target->object)
                || (info->model()->type != BT::SUBTREE && SameModel(current, target->object)))
                continue;
        }
        for (const ConnectionId& link : allConnectionIds(id)) {
            removedWithNodes.insert(link);
            links.insert(link);
        }
        deleteNode(id);
    }
    for (const ConnectionId& link : links) {
        const NodeInfo* child = getNodeInfo(link.inNodeId);
        if (child && !child->is_subtree_child && onCanvas(link) && !inTarget(link))
            deleteConnection(link);
    }

    setNodeData(_rootID, NodeRole::Position, ReadPoint(document.value("root-position")));

    std::vector<IndexedNode> load;
    for (NodeId id : nodes) {
        if (id == _rootID)
            continue;
        if (const NodeInfo* info = getNodeInfo(id); info && info->is_subtree_child)
            continue;
        if (std::optional<IndexedNode> target = targetNode(id))
            load.push_back(std::move(*target));
    }
    std::sort(load.begin(), load.end(),
        [](const IndexedNode& a, const IndexedNode& b) { return a.index < b.index; });
    for (IndexedNode& node : load) {
        node.object["position-transpose"] = false;
        loadNode(node.object);
    }
    for (const ConnectionId& link : links) {
        if (inTarget(link) && !onCanvas(link))
            loadConnection(saveConnection(link));
    }
    return true;
}

void BehaviorTreeInstanceGraphModel::loadState(
    const std::shared_ptr<QJsonDocument>& json, const SnapshotDelta* delta)
{
    if (!json)
        return;
    // The delta serves when it leads from the current snapshot to this one, either way.
    const bool fits = delta && _currentState && _snapshot_changes.tracking
        && ((delta->first == _currentState.get() && delta->second == json.get())
            || (delta->second == _currentState.get() && delta->first == json.get()));
    if (!fits || !loadChangedState(*json, *delta)) {
        loadState(json);
        return;
    }
    _currentState = json;
    snapshotTaken();
    updateTree();
}

void BehaviorTreeInstanceGraphModel::loadState(const std::shared_ptr<QJsonDocument>& json)
{
    if (!json)
        return;
    // From the current snapshot, only what differs from it, or changed on the canvas since,
    // needs to be looked at.
    if (_currentState && _snapshot_changes.tracking) {
        const auto delta = SnapshotDelta::between(_currentState, json);
        if (loadChangedState(*json, *delta)) {
            _currentState = json;
            snapshotTaken();
            updateTree();
            return;
        }
    }
    {
        FlagsLockHelper lock(this, true, true);
        const QJsonObject document = json->object();

        // The first object of an id counts, as a scan of the array in order would find it.
        const auto saved = IndexNodes(document);
        for (NodeId id : thisTreeNodeIds()) {
            // Deleting an expanded SubTree node may have taken others with it.
            if (!nodeExists(id))
                continue;
            const auto it = saved.find(id);
            if (it == saved.end() || !SameNode(saveNode(id), it->second.object))
                deleteNode(id);
        }
        for (const ConnectionId& connection : ConnectionIdsOrdered())
            deleteConnection(connection);

        const bool sameLayout = document.value("layout").toInt(0) == static_cast<int>(portLayout());
        const QPointF rootPos = ReadPoint(document.value("root-position"));
        setNodeData(
            _rootID, NodeRole::Position, sameLayout ? rootPos : QPointF(rootPos.y(), rootPos.x()));

        loadNodesAndConnections(document);
        if (!sameLayout)
            autoArrangeNodes(_rootID);
    }
    _currentState = json;
    snapshotTaken();
    updateTree();
}

void BehaviorTreeInstanceGraphModel::reload(bool layoutChanged)
{
    if (!_currentState)
        return;
    BT::NodeStatusMap statuses;
    for (const auto& [id, info] : _nodes_info)
        statuses.try_emplace(static_cast<std::uint16_t>(info.uid() & 0xFFFF), info.instance->state);
    if (layoutChanged) {
        for (auto& [id, info] : _nodes_info) {
            if (info.is_subtree_child) {
                const QPointF pos = info.geometry_data.pos;
                info.geometry_data.pos = QPointF(pos.y(), pos.x());
            }
        }
    }
    // Rebuilt from the canvas as it is, not from the last recorded step: model edits and subtree
    // renames change nodes without a step, and the old snapshot would bring back what they
    // replaced. Its positions are still those of the layout before the switch.
    QJsonObject current = saveNodesAndConnections(thisTreeNodeIds(), ConnectionIdsOrdered(), true);
    if (layoutChanged) {
        const bool vertical = portLayout() == PortLayout::Vertical;
        current["layout"]
            = static_cast<int>(vertical ? PortLayout::Horizontal : PortLayout::Vertical);
    }
    loadState(std::make_shared<QJsonDocument>(current));
    setNodeStatus(statuses);
    // The next step starts from the canvas in its new layout.
    _currentState = std::make_shared<QJsonDocument>(saveCurrentState());
}

} // namespace QtNodes
