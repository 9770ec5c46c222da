/*
 * Implements the undoable edits of a graph scene: creating, deleting, copying, pasting, connecting
 * and moving. Commands that add or remove nodes keep them as JSON with a "nodes" and a
 * "connections" array, which insertSerializedItems and deleteSerializedItems replay on the model.
 * QUndoStack calls redo() when a command is pushed, so most constructors only record what redo()
 * will do; creating a node and copying do their work in the constructor instead. A command with
 * nothing to do marks itself obsolete, and the stack then deletes it rather than keeping it.
 */
#include "undo_commands.h"

#include "abstract_graph_model.h"
#include "basic_graphics_scene.h"
#include "connection_graphics_object.h"
#include "connection_id_utils.h"
#include "node_graphics_object.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

#include <unordered_map>
#include <unordered_set>

namespace QtNodes {

namespace {

const QString kMimeType = QStringLiteral("application/qt-nodes-graph");

// Node ids are unsigned 32-bit: the whole range is accepted, anything else reads as 0.
NodeId nodeIdOf(const QJsonObject& nodeJson)
{
    const QJsonValue value = nodeJson["id"];
    if (!value.isDouble()) {
        return 0;
    }
    const double number = value.toDouble();
    // The negated test also refuses NaN. The round trip through qint64 refuses fractions: 3.5
    // becomes 3, which differs from 3.5, so the id reads as 0.
    if (!(number >= 0.0 && number <= double(InvalidNodeId)) || number != double(qint64(number))) {
        return 0;
    }
    return NodeId(qint64(number));
}

// A missing position or coordinate reads as 0.
QPointF positionOf(const QJsonObject& nodeJson)
{
    const QJsonObject position = nodeJson["position"].toObject();
    return QPointF(position["x"].toDouble(), position["y"].toDouble());
}

QJsonObject serializeSelectedItems(BasicGraphicsScene* scene)
{
    AbstractGraphModel& model = scene->graphModel();
    QJsonArray nodesJson;
    QJsonArray connectionsJson;
    std::unordered_set<NodeId> selectedNodes;
    const QList<QGraphicsItem*> items = scene->selectedItems();
    // Nodes need a pass of their own: the selection list has no guaranteed order, and the set must
    // be complete before a connection is tested against it.
    for (QGraphicsItem* item : items) {
        if (auto* node = qgraphicsitem_cast<NodeGraphicsObject*>(item)) {
            nodesJson.append(model.saveNode(node->nodeId()));
            selectedNodes.insert(node->nodeId());
        }
    }
    for (QGraphicsItem* item : items) {
        if (auto* connection = qgraphicsitem_cast<ConnectionGraphicsObject*>(item)) {
            const ConnectionId& id = connection->connectionId();
            // A connection is kept only when both its ends are selected. With nodes 1 and 2
            // selected, 1 to 2 is copied, but 2 to 3 is not, even if it is selected itself.
            if (selectedNodes.contains(id.outNodeId) && selectedNodes.contains(id.inNodeId)) {
                connectionsJson.append(toJson(id));
            }
        }
    }
    return QJsonObject { { "nodes", nodesJson }, { "connections", connectionsJson } };
}

// A deletion record may name one connection several times; each is added back once.
void insertSerializedItems(const QJsonObject& json, BasicGraphicsScene* scene)
{
    AbstractGraphModel& model = scene->graphModel();
    // Nodes go in before connections, so that both ends of a connection exist when it is added.
    // What is inserted also becomes selected, which PasteCommand::redo relies on for its cleanup.
    for (const QJsonValue& value : json["nodes"].toArray()) {
        const QJsonObject nodeJson = value.toObject();
        model.loadNode(nodeJson);
        // The item is looked up by the id in the JSON, so the model has to load the node under
        // that id. A node without a graphics item is still loaded, just not selected.
        if (NodeGraphicsObject* item = scene->nodeGraphicsObject(nodeIdOf(nodeJson))) {
            item->setZValue(1.0);
            item->setSelected(true);
        }
    }
    std::unordered_set<ConnectionId> added;
    for (const QJsonValue& value : json["connections"].toArray()) {
        const ConnectionId connectionId = fromJson(value.toObject());
        if (!added.insert(connectionId).second) {
            continue;
        }
        model.addConnection(connectionId);
        if (ConnectionGraphicsObject* item = scene->connectionGraphicsObject(connectionId)) {
            item->setSelected(true);
        }
    }
}

void deleteSerializedItems(QJsonObject& sceneJson, AbstractGraphModel& graphModel)
{
    // This is the reverse of the insertion order: connections go while the nodes at their ends
    // still exist.
    for (const QJsonValue& value : sceneJson["connections"].toArray()) {
        graphModel.deleteConnection(fromJson(value.toObject()));
    }
    for (const QJsonValue& value : sceneJson["nodes"].toArray()) {
        graphModel.deleteNode(nodeIdOf(value.toObject()));
    }
}

// The centre is the plain mean of the node positions: (0, 0) and (100, 40) give (50, 20). Without
// nodes it is the origin, which avoids a division by zero.
QPointF computeAverageNodePosition(const QJsonObject& sceneJson)
{
    const QJsonArray nodes = sceneJson["nodes"].toArray();
    QPointF sum;
    for (const QJsonValue& value : nodes) {
        sum += positionOf(value.toObject());
    }
    return nodes.isEmpty() ? QPointF() : sum / double(nodes.size());
}

} // namespace

void offsetNodeGroup(QJsonObject& sceneJson, const QPointF& diff)
{
    QJsonArray nodes;
    // Iterating yields copies of the values, so the changed nodes are gathered in a new array that
    // replaces the old one.
    for (const QJsonValue& value : sceneJson["nodes"].toArray()) {
        QJsonObject nodeJson = value.toObject();
        const QPointF old = positionOf(nodeJson);
        nodeJson["position"]
            = QJsonObject { { "x", old.x() + diff.x() }, { "y", old.y() + diff.y() } };
        nodes.append(nodeJson);
    }
    sceneJson["nodes"] = nodes;
}

CreateCommand::CreateCommand(BasicGraphicsScene* scene, QString name, const QPointF& mouseScenePos)
    : _scene(scene)
{
    AbstractGraphModel& model = _scene->graphModel();
    // The node is added here, not in redo(). The redo() that comes with the push finds _sceneJson
    // still empty and returns, so the node isn't created twice.
    _nodeId = model.addNode(name);
    if (_nodeId == InvalidNodeId) {
        setObsolete(true);
        return;
    }
    model.setNodeData(_nodeId, NodeRole::Position, mouseScenePos);
}

void CreateCommand::undo()
{
    AbstractGraphModel& model = _scene->graphModel();
    // The node is saved at the time of the undo, before it is deleted, so a later redo() brings it
    // back as it was then and under the id that later commands on the stack refer to.
    _sceneJson["nodes"] = QJsonArray { model.saveNode(_nodeId) };
    model.deleteNode(_nodeId);
}

void CreateCommand::redo()
{
    if (_sceneJson.isEmpty() || _sceneJson["nodes"].toArray().isEmpty()) {
        return;
    }
    insertSerializedItems(_sceneJson, _scene);
}

DeleteCommand::DeleteCommand(BasicGraphicsScene* scene)
    : _scene(scene)
{
    AbstractGraphModel& model = _scene->graphModel();
    QJsonArray connectionsJson;
    QJsonArray nodesJson;
    const QList<QGraphicsItem*> items = _scene->selectedItems();
    for (QGraphicsItem* item : items) {
        if (auto* connection = qgraphicsitem_cast<ConnectionGraphicsObject*>(item)) {
            connectionsJson.append(toJson(connection->connectionId()));
        }
    }
    for (QGraphicsItem* item : items) {
        if (auto* node = qgraphicsitem_cast<NodeGraphicsObject*>(item)) {
            // Connections of a selected node are recorded even when they aren't selected
            // themselves, so that undo() can restore them. The same connection may be listed
            // repeatedly: if it is selected along with both its nodes, it appears three times, and
            // insertSerializedItems skips the repeats.
            for (const ConnectionId& connectionId : model.allConnectionIds(node->nodeId())) {
                connectionsJson.append(toJson(connectionId));
            }
            nodesJson.append(model.saveNode(node->nodeId()));
        }
    }
    if (connectionsJson.isEmpty() && nodesJson.isEmpty()) {
        setObsolete(true);
        return;
    }
    _sceneJson["nodes"] = nodesJson;
    _sceneJson["connections"] = connectionsJson;
}

void DeleteCommand::undo()
{
    insertSerializedItems(_sceneJson, _scene);
}

void DeleteCommand::redo()
{
    deleteSerializedItems(_sceneJson, _scene->graphModel());
    Q_EMIT _scene->selectionRemoved();
}

CopyCommand::CopyCommand(BasicGraphicsScene* scene)
{
    const QJsonObject sceneJson = serializeSelectedItems(scene);
    // Copying changes nothing in the graph, so the command is obsolete on both paths out of the
    // constructor and leaves no undo step.
    setObsolete(true);
    if (sceneJson["nodes"].toArray().isEmpty()) {
        return;
    }
    const QByteArray text = QJsonDocument(sceneJson).toJson(QJsonDocument::Indented);
    auto* mimeData = new QMimeData;
    // The same JSON is offered under the graph's own type, which pasting prefers, and as plain
    // text for other programs. The clipboard takes ownership of the object.
    mimeData->setData(kMimeType, text);
    mimeData->setText(QString::fromUtf8(text));
    QApplication::clipboard()->setMimeData(mimeData, QClipboard::Clipboard);
}

PasteCommand::PasteCommand(BasicGraphicsScene* scene, const QPointF& mouseScenePos)
    : _scene(scene)
    , _mouseScenePos(mouseScenePos)
{
    _newSceneJson = takeSceneJsonFromClipboard();
    if (_newSceneJson.isEmpty() || _newSceneJson["nodes"].toArray().isEmpty()) {
        setObsolete(true);
        return;
    }
    _newSceneJson = makeNewNodeIdsInScene(_newSceneJson);
    // Every node moves by the same amount, so the group keeps its layout while its centre lands on
    // the mouse: centre (50, 20) and mouse (200, 100) give a shift of (150, 80).
    offsetNodeGroup(_newSceneJson, _mouseScenePos - computeAverageNodePosition(_newSceneJson));
}

QJsonObject PasteCommand::takeSceneJsonFromClipboard()
{
    const QMimeData* mimeData = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QJsonDocument document;
    if (mimeData && mimeData->hasFormat(kMimeType)) {
        document = QJsonDocument::fromJson(mimeData->data(kMimeType));
    } else if (mimeData && mimeData->hasText()) {
        document = QJsonDocument::fromJson(mimeData->text().toUtf8());
    }
    // Text that isn't a JSON object gives an empty object here, which the constructor treats as
    // nothing to paste.
    return document.object();
}

QJsonObject PasteCommand::makeNewNodeIdsInScene(const QJsonObject& sceneJson)
{
    AbstractGraphModel& model = _scene->graphModel();
    std::unordered_map<NodeId, NodeId> mapping;
    QJsonArray newNodes;
    for (const QJsonValue& value : sceneJson["nodes"].toArray()) {
        QJsonObject nodeJson = value.toObject();
        // No node is added to the model yet, so newNodeId() must return a different id on each
        // call by itself.
        const NodeId newId = model.newNodeId();
        mapping[nodeIdOf(nodeJson)] = newId;
        // The cast to qint64 keeps ids above the range of a signed 32-bit int intact in the JSON.
        nodeJson["id"] = qint64(newId);
        newNodes.append(nodeJson);
    }
    // Clipboard text may come from anywhere: a connection whose ends are not both among
    // the pasted nodes would attach to unrelated nodes, so it is dropped.
    QJsonArray newConnections;
    for (const QJsonValue& value : sceneJson["connections"].toArray()) {
        ConnectionId connectionId = fromJson(value.toObject());
        auto out = mapping.find(connectionId.outNodeId);
        auto in = mapping.find(connectionId.inNodeId);
        if (out == mapping.end() || in == mapping.end()) {
            continue;
        }
        connectionId.outNodeId = out->second;
        connectionId.inNodeId = in->second;
        newConnections.append(toJson(connectionId));
    }
    return QJsonObject { { "nodes", newNodes }, { "connections", newConnections } };
}

void PasteCommand::undo()
{
    deleteSerializedItems(_newSceneJson, _scene->graphModel());
}

void PasteCommand::redo()
{
    // The selection must start empty: if the insertion throws, the selected nodes are taken to be
    // the ones just pasted and are deleted. Nodes selected earlier would otherwise be lost with
    // them.
    _scene->clearSelection();
    try {
        insertSerializedItems(_newSceneJson, _scene);
    } catch (...) {
        for (NodeId nodeId : _scene->selectedNodes()) {
            _scene->graphModel().deleteNode(nodeId);
        }
        setObsolete(true);
    }
}

ConnectCommand::ConnectCommand(BasicGraphicsScene* scene, ConnectionId connId)
    : _scene(scene)
    , _connId(connId)
{
}

void ConnectCommand::undo()
{
    _scene->graphModel().deleteConnection(_connId);
}

void ConnectCommand::redo()
{
    _scene->graphModel().addConnection(_connId);
    Q_EMIT _scene->connectionAdded();
}

DisconnectCommand::DisconnectCommand(BasicGraphicsScene* scene, ConnectionId connId)
    : _scene(scene)
    , _connId(connId)
{
}

void DisconnectCommand::undo()
{
    _scene->graphModel().addConnection(_connId);
}

void DisconnectCommand::redo()
{
    _scene->graphModel().deleteConnection(_connId);
    Q_EMIT _scene->connectionRemoved();
}

MoveNodeCommand::MoveNodeCommand(BasicGraphicsScene* scene, const QPointF& diff)
    : _scene(scene)
    , _diff(diff)
{
    // The ids are captured now, so undo and redo move the same nodes whatever is selected later.
    for (NodeId nodeId : _scene->selectedNodes()) {
        _selectedNodes.insert(nodeId);
    }
}

void MoveNodeCommand::moveBy(const QPointF& diff)
{
    AbstractGraphModel& model = _scene->graphModel();
    for (NodeId nodeId : _selectedNodes) {
        const QPointF pos = model.nodeData(nodeId, NodeRole::Position).toPointF();
        model.setNodeData(nodeId, NodeRole::Position, pos + diff);
    }
}

void MoveNodeCommand::undo()
{
    moveBy(-_diff);
}

void MoveNodeCommand::redo()
{
    moveBy(_diff);
}

int MoveNodeCommand::id() const
{
    // One fixed, non-negative id: QUndoStack never merges commands with id -1.
    return 0x4d6f7665;
}

// Joins successive moves of the same nodes into one undo step. Equal sizes plus every id found in
// the other set mean that the sets are equal.
bool MoveNodeCommand::mergeWith(const QUndoCommand* other)
{
    const auto* move = dynamic_cast<const MoveNodeCommand*>(other);
    if (!move || move->_selectedNodes.size() != _selectedNodes.size()) {
        return false;
    }
    for (NodeId nodeId : _selectedNodes) {
        if (!move->_selectedNodes.contains(nodeId)) {
            return false;
        }
    }
    // The newer command has already moved the nodes, so only the offset is added up: (5, 0) and
    // then (3, 2) become (8, 2), which one undo() takes back.
    _diff += move->_diff;
    return true;
}

} // namespace QtNodes
