// Tree operations: add, move, rename, cut out a subtree, and the reaction to every edit.
#include "canvas/ports_dictionary.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "data_prompts.h"
#include "editor_mode.h"
#include "editor_project_data.h"
#include "widgets/project_widget.h"

#include <sapla2/models.h>
#include <sapla2/validation.h>

#include <QSet>
#include <QStringListModel>

// Creates a tree with one AlwaysSuccess node as its root. All checks come before the first change,
// so a refusal leaves nothing half added.
void EditorMode::onTreeAddRequested(TreeID treeId)
{
    if (!_data_controller->isAddingTreePossible(treeId))
        return;
    const sapla::Expected<sapla::NodeModel::Ptr> rootModel
        = _data_controller->findModel(QStringLiteral("AlwaysSuccess"));
    // The lookup can fail, or succeed with a null model; both must be ruled out before the node is
    // built from it.
    if (!rootModel || !*rootModel) {
        DataPrompts::warn(_panel_widget, QStringLiteral("Error"),
            QStringLiteral("The model AlwaysSuccess is missing."));
        return;
    }
    auto tree = std::make_shared<sapla::TreeInstance>();
    tree->tree_name = treeId.treeName.toStdString();
    tree->models_library = _data_controller->modelLibrary();
    tree->nodes.push_back(std::make_shared<sapla::NodeInstance>(*rootModel));
    addTree(treeId, tree);
    _project_widget->addTree(treeId);
    refreshFileMark(treeId.filePath);
}

// The data moves first and may refuse; the saved hash and the canvas follow only on success. The
// hash travels with the tree, so a tree without edits does not become changed merely by moving.
void EditorMode::onTreeMoved(TreeID oldId, TreeID newId)
{
    if (!_data_controller->findTree(oldId, true))
        return;
    if (!_data_controller->moveInstance(oldId, newId))
        return;
    _data_project->onTreeMoved(oldId, newId);
    _view_controller->onTreeMoved(oldId, newId);
}

// Moves subtree nodes from the old model to the new one, except in files that still have a tree of
// the old name. If "Pick" becomes "Grab" while b.xml has its own "Pick", the keepers are {b.xml}:
// the old model stays, nodes in b.xml keep it, and nodes in other files switch to "Grab".
void EditorMode::onTreeRenamed(TreeID oldId, TreeID newId)
{
    _project_widget->renameTree(oldId, newId.treeName);
    const std::set<QString> keepers = _data_controller->filesHavingTree(oldId.treeName);
    const sapla::Expected<sapla::NodeModel::Ptr> found
        = _data_controller->findModel(oldId.treeName);
    // Fetched before the removal below, since the new model is made with the old one at hand. The
    // shared pointer keeps it alive afterwards.
    const sapla::NodeModel::Ptr oldModel = found ? *found : nullptr;
    if (keepers.empty())
        removeNodeModel(oldId.treeName, QString());
    const sapla::NodeModel::Ptr newModel = addSubTreeNodeModel(newId.treeName, oldModel);
    for (const auto& [treeId, nodes] : _data_controller->getNodesUsingModel(oldId.treeName)) {
        if (keepers.contains(treeId.filePath))
            continue;
        for (const sapla::NodeInstance::Ptr& node : nodes)
            node->updateModel(newModel);
    }
    _view_controller->onTreeRenamed(oldId.treeName,
        newModel ? QString::fromStdString(newModel->name) : newId.treeName, keepers);
}

void EditorMode::onSubtreeRequested(
    TreeID treeId, QtNodes::NodeId rootNode, std::vector<sapla::NodeInstance::Ptr> subtreeNodes)
{
    const std::optional<QString> name = DataPrompts::current().text(_panel_widget,
        QStringLiteral("Create Subtree"), QStringLiteral("Name:"), QStringLiteral("Subtree"));
    // A cancelled prompt gives no value, which is kept apart from an empty name; both end here
    // without a change.
    if (!name || name->isEmpty() || subtreeNodes.empty())
        return;
    const TreeID newId { treeId.filePath, *name };
    if (!_data_controller->isAddingTreePossible(newId))
        return;
    auto tree = std::make_shared<sapla::TreeInstance>();
    tree->tree_name = name->toStdString();
    tree->models_library = _data_controller->modelLibrary();
    // Moved only after the last check that reads the vector, because it is empty from here on.
    tree->nodes = std::move(subtreeNodes);
    addTree(newId, tree);
    _project_widget->addTree(newId);
    _view_controller->onSubtreeCreated(treeId, rootNode, newId);
    refreshFileMark(treeId.filePath);
}

// The order matters: updateTreePortValues sets the stale flag that updatePortsDictionary reads, so
// swapping them would leave the completion words one edit behind.
void EditorMode::onTreeUpdated(TreeID treeId)
{
    _project_widget->setTreeChanged(treeId, _data_project->isTreeChanged(treeId));
    refreshFileMark(treeId.filePath);
    updateTreePortValues(treeId);
    updatePortsDictionary();
    _view_controller->onTreeUpdated(treeId);
}

// Keeps use counts of port values per tree and adjusts them by the difference to the last call,
// instead of counting the whole tree again.
void EditorMode::updateTreePortValues(TreeID treeId)
{
    const sapla::TreeInstance::Ptr tree = _data_controller->findTree(treeId, true);
    if (!tree) {
        _port_words_stale |= _port_values.erase(treeId) > 0;
        return;
    }
    TreePortValues& known = _port_values[treeId];
    const auto count = [&](const std::vector<std::string>& values, int step) {
        for (const std::string& value : values) {
            // The same filter applies when adding and when subtracting, so the counts stay
            // balanced.
            if (value.empty() || !sapla::CheckPortValue(value))
                continue;
            const QString text = QString::fromStdString(value);
            // A new value starts at 0. For "{goal}" used by two nodes the count goes 0, 1, 2 and
            // only the first step marks the words stale; removing both goes 1, 0 and only the last
            // step does.
            int& uses = known.uses[text];
            uses += step;
            // A value that comes or goes changes the words; one more or fewer use does not.
            if (uses == 0) {
                known.uses.erase(text);
                _port_words_stale = true;
            } else if (uses == 1 && step > 0) {
                _port_words_stale = true;
            }
        }
    };
    // A write-back keeps the node objects that did not change: only the others are read.
    const std::size_t size = tree->nodes.size();
    // Nodes past the new end are subtracted before resize drops their remembered values. With five
    // known and three left, these are indexes 3 and 4.
    for (std::size_t i = size; i < known.nodes.size(); ++i)
        count(known.nodes[i].second, -1);
    known.nodes.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        const sapla::NodeInstance::Ptr& node = tree->nodes[i];
        auto& [seen, values] = known.nodes[i];
        // The values are compared as well as the pointer, because a node can be edited in place. A
        // removal in the middle shifts the later nodes, which are then read again.
        if (node == seen && (!node || node->port_values == values))
            continue;
        count(values, -1);
        seen = node;
        values = node ? node->port_values : std::vector<std::string>();
        count(values, 1);
    }
}

// Rebuilds the completion list from all trees, but only when a value appeared or vanished since
// the last rebuild.
void EditorMode::updatePortsDictionary()
{
    if (!_port_words_stale)
        return;
    _port_words_stale = false;
    QStringList words;
    QSet<QString> seen;
    for (const auto& entry : _port_values) {
        for (const auto& use : entry.second.uses) {
            QString value = use.first;
            value.remove(QLatin1Char('\n'));
            // Checked after the line breaks are gone, so "a\nb" and "ab" give one word, as does a
            // value used in several trees.
            if (!seen.contains(value)) {
                seen.insert(value);
                words.append(value);
            }
        }
    }
    if (auto* model
        = qobject_cast<QStringListModel*>(PortsDictionary::Instance()->completerDictionary()))
        model->setStringList(words);
}
