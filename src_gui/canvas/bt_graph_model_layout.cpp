// Automatic layout of the tree graph model.
#include "canvas/behavior_tree_instance_graph_model.h"

namespace QtNodes {

// An unknown id gives a shape with id 0, size (-1, -1) and no children. The children keep the
// order of getOrderedChildrenNodes.
sapla::ShapedNode BehaviorTreeInstanceGraphModel::getShapedNode(NodeId nodeId) const
{
    const NodeInfo* info = getNodeInfo(nodeId);
    if (!info)
        return { 0, QSizeF(-1, -1), QPointF(0, 0), {} };
    sapla::ShapedNode shape { nodeId, info->geometry_data.size.toSizeF(), info->geometry_data.pos,
        {} };
    for (const auto& [childId, pos] : getOrderedChildrenNodes(nodeId, false))
        shape.childrenId.push_back(childId);
    return shape;
}

// Works depth first and stores a node's shape after those of its children. Nodes already visited
// are not entered again.
void BehaviorTreeInstanceGraphModel::collectShapes(NodeId nodeId,
    std::unordered_map<unsigned, sapla::ShapedNode>& shapes, std::set<NodeId>& visited) const
{
    if (!visited.insert(nodeId).second)
        return;
    sapla::ShapedNode shape = getShapedNode(nodeId);
    // A child met before (only a cycle can do that) is cut off, so the layout always ends.
    std::erase_if(shape.childrenId, [&](unsigned child) { return visited.contains(child); });
    for (unsigned child : shape.childrenId)
        collectShapes(child, shapes, visited);
    // Keeps the rule that a child listed in a shape also has its own entry in the map handed to
    // the layout.
    std::erase_if(shape.childrenId, [&](unsigned child) { return !shapes.contains(child); });
    shapes[nodeId] = std::move(shape);
}

void BehaviorTreeInstanceGraphModel::autoArrangeNodes(NodeId rootID)
{
    if (!nodeExists(rootID))
        return;
    std::unordered_map<unsigned, sapla::ShapedNode> shapes;
    std::set<NodeId> visited;
    collectShapes(rootID, shapes, visited);
    // The new positions come back in the shapes. Passing them through setNodeData emits a signal
    // only for nodes that moved. No undo step is recorded here.
    sapla::AutomaticNodeReorder(shapes, rootID, portLayout(), rootID != _rootID);
    for (const auto& [id, shape] : shapes)
        setNodeData(id, NodeRole::Position, shape.pos);
}

void BehaviorTreeInstanceGraphModel::autoArrangeTree(NodeId nodeId)
{
    std::set<NodeId> seen;
    // Climbs to the topmost ancestor, so a detached branch is arranged from its own top. The seen
    // set stops the climb on a cycle. A non-null parent set must not be empty, as its first
    // element is read.
    NodeId top = nodeId;
    while (seen.insert(top).second) {
        const auto* parents = connected(top, PortType::In);
        if (!parents)
            break;
        top = *parents->begin();
    }
    autoArrangeNodes(top);
    saveUndoState(REORDER, QVariant());
}

} // namespace QtNodes
