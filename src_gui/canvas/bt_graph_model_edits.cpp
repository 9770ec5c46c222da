// Edits of the tree graph model that come from outside the canvas: node-model changes, subtree
// renames and the questions of which SubTree nodes show which tree.
#include "canvas/behavior_tree_instance_graph_model.h"

#include "canvas/node_widget.h"

namespace QtNodes {

void BehaviorTreeInstanceGraphModel::editNodesWithModel(
    QString modelName, sapla::NodeModel::Ptr newModel)
{
    if (!newModel)
        return;
    FlagsLockHelper lock(this, false, true);
    const std::string name = modelName.toStdString();
    bool touched = false;
    for (auto& [id, info] : _nodes_info) {
        if (info.model()->name != name)
            continue;
        info.instance->updateModel(newModel);
        // The edited model may be of another type: a control now needs a child.
        _maybe_childless.insert(id);
        refreshWidget(id, info);
        lockWidget(info, lockedByMode(info));
        touched = true;
    }
    // No step is recorded, but the next one must not start from the nodes before the edit.
    if (touched) {
        _currentState = std::make_shared<QJsonDocument>(saveCurrentState());
        forgetWrittenTree();
    }
}

void BehaviorTreeInstanceGraphModel::renameSubtreeNodes(std::string oldName, std::string newName)
{
    FlagsLockHelper lock(this, false, true);
    bool touched = false;
    for (auto& [id, info] : _nodes_info) {
        const std::string& name = info.model()->name;
        if (name != oldName && name != newName)
            continue;
        // A library without the new name leaves the node as it is.
        const sapla::NodeModel::Ptr model = nodeModel(newName);
        if (!model)
            continue;
        info.instance->updateModel(model);
        refreshWidget(id, info);
        touched = true;
    }
    // No step is recorded, but the next one must not start from the old tree name.
    if (touched) {
        _currentState = std::make_shared<QJsonDocument>(saveCurrentState());
        forgetWrittenTree();
    }
}

bool BehaviorTreeInstanceGraphModel::treeExistsInFile(const TreeID treeId, QString filepath)
{
    for (const auto& [id, tree] : _instances->findTreeAllFiles(treeId, true)) {
        if (id.filePath == filepath)
            return true;
    }
    return false;
}

bool BehaviorTreeInstanceGraphModel::subtreeNodeAffectedByTree(
    const NodeInfo& nodeInfo, const TreeID treeId)
{
    if (nodeInfo.model()->type != BT::SUBTREE || !nodeInfo.is_expanded_subtree
        || nodeInfo.model()->name != treeId.treeName.toStdString())
        return false;
    if (nodeInfo.subtree_source_path == treeId.filePath)
        return true;
    return !treeExistsInFile(
        { nodeInfo.source_path, treeId.treeName }, nodeInfo.subtree_source_path);
}

bool BehaviorTreeInstanceGraphModel::hasSubTreeExpanded(const TreeID& treeId)
{
    for (const auto& [id, info] : _nodes_info) {
        if (subtreeNodeAffectedByTree(info, treeId))
            return true;
    }
    return false;
}

} // namespace QtNodes
