// Edits of the tree graph model that the canvas's menus ask for: inserting a node into a
// connection, removing nodes and branches, and exchanging a node's model. The callers record
// the undo step.
#include "canvas/behavior_tree_instance_graph_model.h"

#include <set>
#include <vector>

namespace QtNodes {

void BehaviorTreeInstanceGraphModel::insertNodeInConnection(
    const ConnectionId connectionId, QString nodeType)
{
    const NodeId parent = connectionId.outNodeId;
    const NodeId child = connectionId.inNodeId;
    // An unknown model, or a link that is not there, leaves the connection as it was.
    const auto* children = connected(parent, PortType::Out);
    if (!nodeModel(nodeType.toStdString()) || !children || !children->contains(child))
        return;
    {
        FlagsLockHelper lock(this, true, true);
        deleteConnection(connectionId);
        const NodeId id = addNode(nodeType);
        addConnection({ parent, connectionId.outPortIndex, id, connectionId.inPortIndex });
        addConnection({ id, connectionId.outPortIndex, child, connectionId.inPortIndex });
        const QPointF childPos = nodeData(child, NodeRole::Position).toPointF();
        setNodeData(id, NodeRole::Position, childPos - QPointF(5, 5));
    }
    updateTree();
}

bool BehaviorTreeInstanceGraphModel::deleteNodeKeepConnection(NodeId nodeId)
{
    const auto* parents = connected(nodeId, PortType::In);
    const auto* children = connected(nodeId, PortType::Out);
    if (!parents || !children || parents->size() != 1)
        return false;
    const NodeId parent = *parents->begin();
    // Copied: every new connection changes the sets.
    const std::vector<NodeId> orphans(children->begin(), children->end());
    for (NodeId child : orphans)
        addConnection({ parent, 0, child, 0 });
    deleteNode(nodeId);
    return true;
}

void BehaviorTreeInstanceGraphModel::deleteNodeAndChildren(const NodeId rootNode)
{
    // Children before their parents, in tree order; the nodes an expanded SubTree node shows
    // count as its children.
    std::vector<NodeId> order;
    std::set<NodeId> visited;
    struct Frame
    {
        NodeId id;
        std::vector<std::pair<NodeId, QPointF>> children;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    auto visit = [&](NodeId id) {
        if (visited.insert(id).second)
            stack.push_back({ id, getOrderedChildrenNodes(id, false) });
    };
    visit(rootNode);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children.size()) {
            order.push_back(top.id);
            stack.pop_back();
            continue;
        }
        visit(top.children[top.next++].first);
    }
    for (NodeId id : order) {
        NodeInfo* info = findInfo(id);
        if (!info)
            continue;
        // Its shown nodes are gone already: deleting must not collapse it again.
        info->is_expanded_subtree = false;
        deleteNode(id);
    }
}

bool BehaviorTreeInstanceGraphModel::replaceNodeModel(NodeId nodeId, const std::string& newModelID)
{
    const NodeInfo* info = getNodeInfo(nodeId);
    if (!info)
        return false;
    const QPointF pos = info->geometry_data.pos;
    const sapla::TreeInstance::Ptr tree = _instances->findTree(_loaded_tree, false);
    if (!tree || !tree->models_library)
        return false;
    const auto found = tree->models_library->find(newModelID);
    if (found == tree->models_library->end() || !found->second)
        return false;
    sapla::NodeModel::Ptr model = found->second;
    if (model->type != info->model()->type)
        return false;
    // A SubTree node edits its ports in its own model, never in the library's.
    if (model->type == BT::SUBTREE)
        model = sapla::createSubTreeModel(model->name, model);

    const sapla::NodeInstance instance(model);
    const auto links = allConnectionIds(nodeId);
    deleteNode(nodeId);
    addNodeWithID(instance, nodeId);
    setNodeData(nodeId, NodeRole::Position, pos);
    for (const ConnectionId& link : links)
        addConnection(link);
    return true;
}

void BehaviorTreeInstanceGraphModel::replaceNodeWithSubtree(
    NodeId rootNode, const QString subtreeName)
{
    // Without the branch there is nothing to stand for.
    if (!nodeExists(rootNode))
        return;
    const NodeId id = addNode(subtreeName);
    if (id == InvalidNodeId)
        return;
    const QPointF pos = nodeData(rootNode, NodeRole::Position).toPointF();
    const auto links = connections(rootNode, PortType::In, 0);
    deleteNodeAndChildren(rootNode);
    setNodeData(id, NodeRole::Position, pos);
    if (!links.empty()) {
        const ConnectionId& link = *links.begin();
        addConnection({ link.outNodeId, link.outPortIndex, id, 0 });
    }
}

} // namespace QtNodes
