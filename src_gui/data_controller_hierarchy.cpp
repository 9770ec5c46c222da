// The subtree hierarchy of a set of loaded trees, for the tree lists of the monitor and replay.
#include "data_controller.h"

#include <QSet>

#include <map>
#include <utility>
#include <vector>

namespace {

QString Identifier(const sapla::TreeInstance& tree)
{
    return QString::fromStdString(tree.tree_fullpath.empty() ? tree.tree_name : tree.tree_fullpath);
}

class HierarchyBuilder
{
public:
    explicit HierarchyBuilder(const QMap<QString, sapla::TreeInstance::Ptr>& trees)
        : _trees(trees)
    {
        for (auto it = trees.cbegin(); it != trees.cend(); ++it) {
            if (it.value())
                _fullpath_to_key[Identifier(*it.value())] = it.key();
        }
        for (auto it = trees.cbegin(); it != trees.cend(); ++it) {
            if (!it.value())
                continue;
            const QString holder = Identifier(*it.value());
            for (const auto& node : it.value()->nodes) {
                if (!node || !node->model || node->model->type != BT::SUBTREE)
                    continue;
                const auto attr = node->attributes.find(sapla::sub_fullpath);
                if (attr != node->attributes.end() && !attr->second.empty())
                    _parent_fullnames[QString::fromStdString(attr->second)] = holder;
            }
        }
    }

    TreeHierarchyResult build()
    {
        if (_trees.isEmpty())
            return _result;
        if (_trees.size() == 1) {
            _result.mainTreeKey = _trees.firstKey();
            addTree(_trees.firstKey(), QString());
            return _result;
        }
        for (const auto& [fullname, parent] : _parent_fullnames) {
            QSet<QString> chain;
            addTreeRecursive(fullname, chain);
        }
        for (auto it = _trees.cbegin(); it != _trees.cend(); ++it) {
            if (_added_trees.contains(it.key()) || !it.value())
                continue;
            QString parentKey = keyOf(parentOf(Identifier(*it.value())));
            if (!_trees.contains(parentKey))
                parentKey = topLevel(it.key());
            addTree(it.key(), parentKey);
        }
        return _result;
    }

private:
    QString keyOf(const QString& fullname) const
    {
        const auto it = _fullpath_to_key.find(fullname);
        return it == _fullpath_to_key.end() ? fullname : it->second;
    }

    QString parentOf(const QString& fullname) const
    {
        const auto it = _parent_fullnames.find(fullname);
        return it == _parent_fullnames.end() ? QString() : it->second;
    }

    // A tree shown at the top; the first one becomes the main tree.
    QString topLevel(const QString& treeKey)
    {
        if (_result.mainTreeKey.isEmpty())
            _result.mainTreeKey = treeKey;
        return QString();
    }

    // Adds the tree and, before it, the chain of trees that use it as a subtree, from the top
    // down. The walk upwards is a loop, not a recursion, so that a long chain from a log file
    // cannot exhaust the stack. `chain` holds the trees on the current walk: a subtree path
    // that leads back to one of them is a cycle, and the tree is then taken as a top-level one.
    void addTreeRecursive(const QString& fullname, QSet<QString>& chain)
    {
        std::vector<std::pair<QString, QString>> walk; // tree key, parent key; child first
        QString name = fullname;
        while (true) {
            const QString treeKey = keyOf(name);
            if (!_trees.contains(treeKey) || _added_trees.contains(treeKey))
                break;
            chain.insert(treeKey);
            const QString parentFullname = parentOf(name);
            const QString parentKey = keyOf(parentFullname);
            if (!parentFullname.isEmpty() && _trees.contains(parentKey)
                && !chain.contains(parentKey)) {
                walk.emplace_back(treeKey, parentKey);
                name = parentFullname;
                continue;
            }
            walk.emplace_back(treeKey, topLevel(treeKey));
            break;
        }
        for (auto it = walk.crbegin(); it != walk.crend(); ++it)
            addTree(it->first, it->second);
    }

    void addTree(const QString& treeKey, const QString& parentKey)
    {
        if (_added_trees.contains(treeKey))
            return;
        _added_trees.insert(treeKey);
        const auto& tree = _trees.value(treeKey);
        _result.trees.push_back(TreeWidgetInfo {
            tree ? QString::fromStdString(tree->tree_name) : QString(), treeKey, parentKey });
    }

    const QMap<QString, sapla::TreeInstance::Ptr>& _trees;
    std::map<QString, QString> _fullpath_to_key;
    std::map<QString, QString> _parent_fullnames;
    QSet<QString> _added_trees;
    TreeHierarchyResult _result;
};

} // namespace

TreeHierarchyResult DataController::buildTreeHierarchy(
    const QMap<QString, sapla::TreeInstance::Ptr>& trees)
{
    return HierarchyBuilder(trees).build();
}
