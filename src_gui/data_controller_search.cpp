// Node searches over every loaded tree.
#include "data_controller.h"

#include "name_pattern.h"

#include <limits>

namespace {

// Walks every node of every tree in store order and keeps those `keep` accepts.
template <typename Predicate>
ProjectData::NodesVector CollectNodes(const ProjectData::TreeInstanceMap& trees, Predicate keep)
{
    ProjectData::NodesVector result;
    for (const auto& [id, tree] : trees) {
        // An entry may hold a null tree pointer; it then adds nothing to the result.
        if (!tree)
            continue;
        for (const auto& node : tree->nodes) {
            // The null test comes first, so `keep` can take its node by reference.
            if (node && keep(*node))
                result.push_back(node);
        }
    }
    return result;
}

} // namespace

// Splits the path at its last slash: "dir/Main/Door" looks for nodes matching "Door" in trees
// matching "dir/Main". A plain "Door" leaves the tree part empty, which is replaced by "*".
ProjectData::NodesVector DataController::findInstanceByName(const QString& path) const
{
    QStringList pieces = path.split('/');
    // split() yields at least one piece even for an empty path, so takeLast() has something to
    // take.
    const NamePattern nodePattern(pieces.takeLast());
    QString treePattern = pieces.join('/');
    if (treePattern.isEmpty())
        treePattern = QStringLiteral("*");

    // No file is called "*": this scans every loaded tree by name, silently.
    const auto trees
        = _instances.findTreeAllFiles(TreeID { QStringLiteral("*"), treePattern }, true);
    return CollectNodes(trees,
        [&](const sapla::NodeInstance& node) { return nodePattern.matches(node.instance_name); });
}

ProjectData::NodesVector DataController::findInstanceByModel(const QString& filter) const
{
    const NamePattern pattern(filter);
    return CollectNodes(_instances.trees(), [&](const sapla::NodeInstance& node) {
        return node.model && pattern.matches(node.model->name);
    });
}

ProjectData::NodesVector DataController::findInstanceByPortName(const QString& filter) const
{
    const NamePattern pattern(filter);
    return CollectNodes(_instances.trees(), [&](const sapla::NodeInstance& node) {
        if (!node.model)
            return false;
        for (const auto& port : node.model->ports) {
            // The first matching port settles it, so a node with several matching ports is listed
            // once.
            if (pattern.matches(port.name))
                return true;
        }
        return false;
    });
}

// Text without "::" is searched as a name and may give many nodes or none. "Door::12" gives the
// single node with UID 12, or an error.
sapla::Expected<ProjectData::NodesVector> DataController::findInstanceByUID(
    const QString& name) const
{
    const QStringList pieces = name.split(QStringLiteral("::"));
    if (pieces.size() == 1)
        return findInstanceByName(name);
    if (pieces.size() != 2)
        return sapla::Unexpected("wrong format!");

    bool ok = false;
    const int uid = pieces[1].toInt(&ok, 10);
    if (!ok)
        return sapla::Unexpected("wrong format!");
    const auto found = _instances.getNodeWithUID(static_cast<sapla::UID>(uid));
    if (!found)
        return sapla::Unexpected(found.error());
    // The UID has already picked the node; the name must agree as well, so "Door::12" is refused
    // when UID 12 belongs to a node called "Window".
    if (QString::fromStdString(found->second->instance_name) != pieces[0])
        return sapla::Unexpected("Name mismatch");
    return ProjectData::NodesVector { found->second };
}
