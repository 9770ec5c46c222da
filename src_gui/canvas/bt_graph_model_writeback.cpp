// Write-back of the graph into the stored tree, the validity of the graph and the drawing rule.
#include "canvas/behavior_tree_instance_graph_model.h"

#include "canvas/view_controller.h"

#include <algorithm>

namespace QtNodes {

namespace {

bool IsLeafType(BT::NodeType type)
{
    return type == BT::ACTION || type == BT::CONDITION || type == BT::SUBTREE;
}

} // namespace

void BehaviorTreeInstanceGraphModel::setTreeSyncEnabled(bool enable)
{
    if (enable != _tree_sync_enabled) {
        using Self = BehaviorTreeInstanceGraphModel;
        if (enable) {
            connect(this, &AbstractGraphModel::nodeDeleted, this, &Self::updateTree);
            connect(this, &AbstractGraphModel::connectionCreated, this, &Self::updateTree);
            connect(this, &AbstractGraphModel::nodePositionUpdated, &_delayed_treemove_proxy,
                &sapla::DelayedSignalProxy::triggerSignal);
            connect(&_delayed_treemove_proxy, &sapla::DelayedSignalProxy::delayedSignal, this,
                &Self::updateTree);
        } else {
            disconnect(this, &AbstractGraphModel::nodeDeleted, this, &Self::updateTree);
            disconnect(this, &AbstractGraphModel::connectionCreated, this, &Self::updateTree);
            disconnect(this, &AbstractGraphModel::nodePositionUpdated, &_delayed_treemove_proxy,
                &sapla::DelayedSignalProxy::triggerSignal);
            disconnect(&_delayed_treemove_proxy, &sapla::DelayedSignalProxy::delayedSignal, this,
                &Self::updateTree);
        }
    }
    _tree_sync_enabled = enable;
}

void BehaviorTreeInstanceGraphModel::updateTree()
{
    if (!flags().testFlag(UndoRedo) || !_tree_sync_enabled || !_valid_tree_state)
        return;
    const auto rootLinks = connections(_rootID, PortType::Out, 0);
    if (rootLinks.empty())
        return;
    if (updateTreeFromNode(_loaded_tree, rootLinks.begin()->inNodeId))
        emit treeUpdated(_loaded_tree);
}

bool BehaviorTreeInstanceGraphModel::updateTreeFromNode(TreeID treeId, NodeId nodeId)
{
    const sapla::TreeInstance::Ptr tree = _instances->findTree(treeId, false);
    if (!tree)
        return false;
    const std::size_t oldHash = tree->hash;
    std::vector<sapla::NodeInstance::Ptr> nodes;
    if (!getNodeChildren(nodeId, nodes))
        return false;
    tree->nodes = std::move(nodes);
    return tree->updateHash() != oldHash;
}

bool BehaviorTreeInstanceGraphModel::getNodeChildren(
    NodeId nodeId, std::vector<sapla::NodeInstance::Ptr>& nodes)
{
    std::set<NodeId> visited;
    sapla::NodeInstance::Ptr copy;
    return copySubtree(nodeId, nodeId, visited, nodes, copy);
}

bool BehaviorTreeInstanceGraphModel::copySubtree(NodeId nodeId, NodeId startId,
    std::set<NodeId>& visited, std::vector<sapla::NodeInstance::Ptr>& nodes,
    sapla::NodeInstance::Ptr& copy)
{
    const NodeInfo* info = getNodeInfo(nodeId);
    // A node met twice means a cycle: never copy endlessly.
    if (!info || !visited.insert(nodeId).second || !isConnectionsValid(nodeId, *info, startId))
        return false;
    copy = std::make_shared<sapla::NodeInstance>(*info->instance);
    copy->children.clear();
    nodes.push_back(copy);
    for (const auto& [childId, pos] : getOrderedChildrenNodes(nodeId, true)) {
        sapla::NodeInstance::Ptr child;
        if (!copySubtree(childId, startId, visited, nodes, child))
            return false;
        child->parent = { copy->uid, copy };
        copy->children.push_back({ child->uid, child });
    }
    return true;
}

std::vector<std::pair<NodeId, QPointF>> BehaviorTreeInstanceGraphModel::getOrderedChildrenNodes(
    NodeId nodeId, bool ignoreSubTreeChildren) const
{
    std::vector<std::pair<NodeId, QPointF>> children;
    const NodeInfo* info = getNodeInfo(nodeId);
    if (ignoreSubTreeChildren && info && info->model()->type == BT::SUBTREE)
        return children;
    if (const auto* out = connected(nodeId, PortType::Out)) {
        for (NodeId child : *out) {
            const NodeInfo* childInfo = getNodeInfo(child);
            children.emplace_back(child, childInfo ? childInfo->geometry_data.pos : QPointF());
        }
    }
    const bool vertical = portLayout() == PortLayout::Vertical;
    // Ties are broken by id, so that equal coordinates still give one stable order.
    std::sort(children.begin(), children.end(), [vertical](const auto& a, const auto& b) {
        const double ka = vertical ? a.second.x() : a.second.y();
        const double kb = vertical ? b.second.x() : b.second.y();
        return ka != kb ? ka < kb : a.first < b.first;
    });
    return children;
}

bool BehaviorTreeInstanceGraphModel::isConnectionsValid(
    NodeId nodeId, const NodeInfo& info, NodeId rootID)
{
    if (nodeId != rootID && !hasParent(nodeId))
        return false;
    return IsLeafType(info.model()->type) || connected(nodeId, PortType::Out) != nullptr;
}

bool BehaviorTreeInstanceGraphModel::allReachableFromRoot() const
{
    std::set<NodeId> reached { _rootID };
    std::vector<NodeId> pending { _rootID };
    while (!pending.empty()) {
        const NodeId id = pending.back();
        pending.pop_back();
        if (const auto* out = connected(id, PortType::Out)) {
            for (NodeId child : *out) {
                if (reached.insert(child).second)
                    pending.push_back(child);
            }
        }
    }
    return reached.size() == _nodes_info.size();
}

bool BehaviorTreeInstanceGraphModel::checkIfStateIsValid()
{
    bool valid = true;
    for (const auto& [id, info] : _nodes_info) {
        if ((id != _rootID && !hasParent(id))
            || (!IsLeafType(info.model()->type) && !connected(id, PortType::Out))) {
            valid = false;
            break;
        }
    }
    // A detached cycle has a parent everywhere; it still is not part of the tree.
    if (valid && !_nodes_info.empty())
        valid = allReachableFromRoot();
    if (valid != _valid_tree_state)
        emit treeValidityChanged(valid);
    _valid_tree_state = valid;
    return valid;
}

bool BehaviorTreeInstanceGraphModel::isAncestorOrSelf(NodeId candidate, NodeId nodeId) const
{
    std::set<NodeId> seen;
    for (NodeId id = nodeId; seen.insert(id).second;) {
        if (id == candidate)
            return true;
        const auto* parents = connected(id, PortType::In);
        if (!parents)
            return false;
        id = *parents->begin();
    }
    return false;
}

bool BehaviorTreeInstanceGraphModel::connectionPossible(ConnectionId connectionId) const
{
    const auto policy = [this](NodeId id, PortType side) {
        return portData(id, side, 0, PortRole::ConnectionPolicyRole).value<ConnectionPolicy>();
    };
    if (connected(connectionId.outNodeId, PortType::Out)
        && policy(connectionId.outNodeId, PortType::Out) != ConnectionPolicy::Many)
        return false;
    if (connected(connectionId.inNodeId, PortType::In)
        && policy(connectionId.inNodeId, PortType::In) != ConnectionPolicy::Many)
        return false;
    // A node may not be hung below itself or one of its descendants.
    return !isAncestorOrSelf(connectionId.inNodeId, connectionId.outNodeId);
}

} // namespace QtNodes
