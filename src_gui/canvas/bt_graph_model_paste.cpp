// Pasting a copied fragment into the tree graph model: fresh ids, placement, one write-back and
// one undo step.
#include "canvas/behavior_tree_instance_graph_model.h"

#include <sapla2/xml_parsing.h>

#include <QJsonArray>

#include <map>
#include <set>

namespace QtNodes {

namespace {

QJsonObject Moved(const QJsonObject& point, const QSizeF& offset)
{
    return { { "x", point.value("x").toDouble(0) + offset.width() },
        { "y", point.value("y").toDouble(0) + offset.height() } };
}

/** Whether `ancestor` is `node` or above it, following the fragment's parent links. */
bool Reaches(const std::map<NodeId, NodeId>& parentOf, NodeId node, NodeId ancestor)
{
    for (std::size_t steps = 0; steps <= parentOf.size(); ++steps) {
        if (node == ancestor)
            return true;
        const auto it = parentOf.find(node);
        if (it == parentOf.end())
            return false;
        node = it->second;
    }
    return true;
}

} // namespace

void BehaviorTreeInstanceGraphModel::makeNewNodeIdsInScene(
    QJsonObject& sceneJson, const QSizeF& offset)
{
    std::map<qint64, NodeId> newIds;
    std::set<NodeId> controls; // only control nodes take more than one child
    QJsonArray nodes;
    for (const QJsonValue& value : sceneJson.value("nodes").toArray()) {
        QJsonObject node = value.toObject();
        const NodeId fresh = newNodeId();
        newIds[node.value("id").toInteger(0)] = fresh;
        node["id"] = static_cast<qint64>(fresh);
        if (modelTypeOf(node) == BT::CONTROL)
            controls.insert(fresh);
        node["position"] = Moved(node.value("position").toObject(), offset);
        nodes.append(node);
    }

    // Only links between pasted nodes are kept: an id of this canvas (the synthetic root among
    // them) must not be reached from copied text. A second parent or a loop is left out too.
    std::map<NodeId, NodeId> parentOf;
    std::set<NodeId> withChild;
    QJsonArray connections;
    for (const QJsonValue& value : sceneJson.value("connections").toArray()) {
        const QJsonObject connection = value.toObject();
        const auto out = newIds.find(connection.value("outNodeId").toInteger(-1));
        const auto in = newIds.find(connection.value("intNodeId").toInteger(-1));
        if (out == newIds.end() || in == newIds.end() || parentOf.contains(in->second)
            || Reaches(parentOf, out->second, in->second)
            || (!controls.contains(out->second) && withChild.contains(out->second)))
            continue;
        parentOf[in->second] = out->second;
        withChild.insert(out->second);
        connections.append(QJsonObject {
            { "outNodeId", static_cast<qint64>(out->second) },
            // A tree node has one port each way; the scene keys its lines by these too.
            { "outPortIndex", 0 },
            { "intNodeId", static_cast<qint64>(in->second) },
            { "inPortIndex", 0 },
        });
    }
    sceneJson["nodes"] = nodes;
    sceneJson["connections"] = connections;
}

BT::NodeType BehaviorTreeInstanceGraphModel::modelTypeOf(const QJsonObject& nodeJson)
{
    if (const auto model = nodeModel(nodeJson.value("node-model").toString().toStdString()))
        return model->type;
    const auto parsed
        = sapla::ParseNodeModel(nodeJson.value("node-model-backup").toString().toStdString());
    return parsed && *parsed ? (*parsed)->type : BT::UNDEFINED;
}

void BehaviorTreeInstanceGraphModel::pasteNodes(QJsonObject& json, QSizeF offset)
{
    makeNewNodeIdsInScene(json, offset);
    loadNodesAndConnections(json);
    updateTree();
    checkIfStateIsValid();
    saveUndoState(ADD_NODE, QVariant::fromValue(0u));
}

void BehaviorTreeInstanceGraphModel::pasteNodes(QJsonObject& json, QPointF position)
{
    const int layout = json.value("layout").toInt(0);
    const QJsonObject base = json.value("base-position").toObject();
    const double baseX = base.value("x").toDouble(0);
    const double baseY = base.value("y").toDouble(0);
    // A fragment of the other layout has each position transposed when it loads.
    const QSizeF offset = layout == static_cast<int>(portLayout())
        ? QSizeF(position.x() - baseX, position.y() - baseY)
        : QSizeF(position.y() - baseX, position.x() - baseY);
    pasteNodes(json, offset);
}

} // namespace QtNodes
