// SubTree nodes of the tree graph model: which stored tree one stands for, opening it, showing
// it in place as a locked copy, refreshing such copies, and following a new key of the canvas's
// own tree.
#include "canvas/behavior_tree_instance_graph_model.h"

#include "canvas/node_widget.h"

#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QWidgetAction>

#include <stdexcept>

namespace QtNodes {

namespace {

const QRegularExpression& uidSuffixRegex()
{
    static const QRegularExpression regex(QStringLiteral("::(\\d+)$"));
    return regex;
}

bool IsEmpty(const TreeID& id)
{
    return id.filePath.isEmpty() && id.treeName.isEmpty();
}

/** Asks which of several files the tree is to come from; empty when the menu is dismissed. */
TreeID ChooseTreeFile(const ProjectData::TreeInstanceMap& matches, const QString& treeName)
{
    QMenu menu;
    auto* label = new QLabel(QObject::tr("<b>Choose a file to load from:</b>"), &menu);
    label->setAlignment(Qt::AlignCenter);
    auto* title = new QWidgetAction(&menu);
    title->setDefaultWidget(label);
    menu.addAction(title);
    menu.addSeparator();
    for (const auto& [id, tree] : matches) {
        const QFileInfo file(id.filePath);
        QAction* action = menu.addAction(file.fileName());
        action->setData(file.absoluteFilePath());
    }
    QString chosenPath;
    QObject::connect(&menu, &QMenu::triggered, &menu,
        [&chosenPath](const QAction* action) { chosenPath = action->data().toString(); });
    menu.exec(QCursor::pos());
    if (chosenPath.isEmpty())
        return {};
    return { chosenPath, treeName };
}

} // namespace

TreeID BehaviorTreeInstanceGraphModel::selectCorrespondingSubTree(NodeInfo& node_info, bool silent)
{
    QString treeName = QString::fromStdString(node_info.model()->name);
    if (!node_info.subtree_fullname.isEmpty()) {
        treeName = uidSuffixRegex().match(node_info.subtree_fullname).hasMatch()
            ? node_info.subtree_fullname
            : QStringLiteral("%1::%2").arg(
                node_info.subtree_fullname, QString::number(node_info.uid() + 1));
    }
    const auto matches = _instances->findTreeAllFiles({ node_info.source_path, treeName }, silent);
    if (matches.size() == 1)
        return matches.begin()->first;
    if (matches.empty() || silent)
        return {};
    return ChooseTreeFile(matches, treeName);
}

void BehaviorTreeInstanceGraphModel::onSubtreeOpenRequest(NodeId nodeId)
{
    NodeInfo* info = findInfo(nodeId);
    if (!info)
        return;
    const TreeID result = selectCorrespondingSubTree(*info, false);
    if (!IsEmpty(result))
        emit openSubtree(result);
}

void BehaviorTreeInstanceGraphModel::onNodeExpanded(const NodeId nodeId, bool silent)
{
    NodeInfo* info = findInfo(nodeId);
    // A node already showing its tree would get a second copy below it.
    if (!info || info->is_expanded_subtree)
        return;
    const TreeID result = selectCorrespondingSubTree(*info, silent);
    // The choice menu runs an event loop, in which the node may have gone.
    info = findInfo(nodeId);
    if (IsEmpty(result) || !info)
        return;

    FlagsLockHelper lock(this, false, true);
    try {
        info->is_expanded_subtree = true;
        info->subtree_source_path = result.filePath;
        lockWidget(*info, true);
        expandWidget(*info, true);
        appendTree(nodeId, result, true);
        autoArrangeTree(nodeId);
        emit nodeUpdated(nodeId);
    } catch (const std::exception&) {
        // A tree that vanished or is empty leaves the node marked, with what was appended.
    }
}

void BehaviorTreeInstanceGraphModel::onNodeCollapsed(const NodeId nodeId)
{
    if (!nodeExists(nodeId))
        return;
    FlagsLockHelper lock(this, false, true);
    const auto children = getOrderedChildrenNodes(nodeId, false);
    if (!children.empty())
        deleteNodeAndChildren(children.front().first);
    NodeInfo* info = findInfo(nodeId);
    if (!info)
        return;
    info->is_expanded_subtree = false;
    lockWidget(*info, info->is_subtree_child || flags().testFlag(AllLocked));
    expandWidget(*info, false);
    emit nodeFlagsUpdated(nodeId);
    emit nodeUpdated(nodeId);
}

void BehaviorTreeInstanceGraphModel::onSubTreeUpdated(const TreeID& treeId)
{
    // Collected first: collapsing and expanding change the node map.
    std::vector<NodeId> affected;
    for (const auto& [id, info] : _nodes_info) {
        if (subtreeNodeAffectedByTree(info, treeId))
            affected.push_back(id);
    }
    for (NodeId id : affected) {
        onNodeCollapsed(id);
        onNodeExpanded(id, true);
    }
}

void BehaviorTreeInstanceGraphModel::modifyTreeId(const TreeID& treeID)
{
    if (IsEmpty(treeID))
        throw std::logic_error("Can't modify, if never initialized");
    if (treeID.filePath == _loaded_tree.filePath) {
        _loaded_tree = treeID;
        return;
    }
    std::set<NodeId> toRefresh;
    for (auto& [id, info] : _nodes_info) {
        if (info.is_subtree_child)
            continue;
        if (info.is_expanded_subtree) {
            const auto found = _instances->findTreeAllFiles(
                { treeID.filePath, QString::fromStdString(info.model()->name) }, true);
            if (found.size() == 1 && found.begin()->first.filePath != info.subtree_source_path)
                toRefresh.insert(id);
        }
        info.source_path = treeID.filePath;
    }
    for (NodeId id : toRefresh) {
        onNodeCollapsed(id);
        onNodeExpanded(id, false);
    }
    _loaded_tree = treeID;
}

} // namespace QtNodes
