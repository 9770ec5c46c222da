/*
 * Keeps the loaded trees in one map keyed by file path and tree name, and each file's include list
 * beside it. Lookups widen in steps: findTree wants the exact key, findTreeInFile follows the
 * includes from the given file, and findTreeAllFiles falls back to a name pattern over every file.
 * The include steps see just what setFileIncludes stored, so a file without an entry counts as
 * having no includes. insertTree keeps a tree as given, while moveInstance also renames the tree
 * to fit its new key.
 */
#include "project_data.h"

#include "data_prompts.h"
#include "name_pattern.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

// The library is created once and clear() leaves it in place, so a pointer taken from
// model_library() stays current across a clear().
ProjectData::ProjectData()
    : _model_library(std::make_shared<sapla::NodeModelLibrary>())
    , _nan_name_string(QStringLiteral("-"))
{
    clear();
}

namespace {

// The store's boxes have no parent window.
const QString kErrorTitle = QStringLiteral("Error");

} // namespace

// ---- Trees ----

void ProjectData::insertTree(const TreeID& treeId, sapla::TreeInstance::Ptr tree)
{
    _instances[treeId] = std::move(tree);
}

void ProjectData::removeTree(const TreeID& treeId)
{
    _instances.erase(treeId);
}

void ProjectData::removeTreesByFilename(const QString& filename)
{
    std::erase_if(_instances, [&](const auto& entry) { return entry.first.filePath == filename; });
}

sapla::TreeInstance::Ptr ProjectData::moveInstance(const TreeID& oldId, const TreeID& newId)
{
    const auto it = _instances.find(oldId);
    if (it == _instances.end())
        throw std::runtime_error("ProjectData::moveInstance failed");
    // This copy keeps the tree alive once its map entry is erased below.
    sapla::TreeInstance::Ptr tree = it->second;
    if (oldId == newId)
        return tree;
    // Never erase before the insert can succeed: a taken key would lose the moved tree.
    if (_instances.contains(newId))
        return nullptr;

    _instances.erase(it);
    // A move to another file under the same name leaves the tree itself untouched. After a rename
    // the hash is updated last, so that it is computed with the new name in place.
    if (newId.treeName != oldId.treeName && tree) {
        tree->tree_name = newId.treeName.toStdString();
        tree->updateHash();
    }
    _instances.emplace(newId, tree);
    return tree;
}

QStringList ProjectData::getTreenamesByFile(const QString& filename) const
{
    QStringList names;
    for (const auto& [id, tree] : _instances) {
        if (id.filePath == filename)
            names.append(id.treeName);
    }
    return names;
}

std::set<QString> ProjectData::filesHavingTree(QString treeName) const
{
    std::set<QString> files;
    for (const auto& [id, tree] : _instances) {
        if (id.treeName == treeName)
            files.insert(id.filePath);
    }
    return files;
}

std::set<QString> ProjectData::getAllPotentialSubtrees() const
{
    std::set<QString> names;
    for (const auto& [id, tree] : _instances) {
        // The key's name counts even when the stored tree is null. SubTree nodes add names that
        // may have no loaded tree behind them.
        names.insert(id.treeName);
        if (!tree)
            continue;
        for (const auto& node : tree->nodes) {
            if (node && node->model && node->model->type == BT::SUBTREE)
                names.insert(QString::fromStdString(node->model->name));
        }
    }
    return names;
}

sapla::TreeInstance::Ptr ProjectData::findTree(const TreeID& treeId, bool silent) const
{
    const auto it = _instances.find(treeId);
    if (it != _instances.end())
        return it->second;
    // Both values go into one arg() call, so a "%2" that happens to be in the file path is not
    // taken for a placeholder.
    if (!silent)
        DataPrompts::warn(nullptr, kErrorTitle,
            QStringLiteral("Can't find tree with file [%1] and name [%2]")
                .arg(treeId.filePath, treeId.treeName));
    return nullptr;
}

ProjectData::TreeInstanceMap ProjectData::findTreeInFile(const TreeID& treeId) const
{
    TreeInstanceMap found;
    std::set<QString> visitedFiles;
    findTreeInFile(treeId, found, visitedFiles);
    return found;
}

// A hit ends the search on that branch: the includes of the holding file are not looked at, though
// sibling includes still are. If A lacks "Main" and includes B and C, which both hold it, the
// result has two entries.
void ProjectData::findTreeInFile(
    const TreeID& treeId, TreeInstanceMap& found, std::set<QString>& visitedFiles) const
{
    // Each file is searched once per lookup, which also ends include cycles.
    if (!visitedFiles.insert(treeId.filePath).second)
        return;
    const auto it = _instances.find(treeId);
    if (it != _instances.end()) {
        found.emplace(it->first, it->second);
        return;
    }
    for (const QString& include : getFileIncludesAbsolute(treeId.filePath))
        findTreeInFile(TreeID { include, treeId.treeName }, found, visitedFiles);
}

ProjectData::TreeInstanceMap ProjectData::findTreeAllFiles(
    const TreeID& preferredTreeId, bool silent) const
{
    TreeInstanceMap found = findTreeInFile(preferredTreeId);
    if (found.size() == 1)
        return found;
    // Several holders among the includes are an ambiguity that the caller cannot resolve, so the
    // result is empty and the pattern search is not tried.
    if (found.size() > 1) {
        DataPrompts::warn(nullptr, kErrorTitle,
            QStringLiteral("There is a problem in your includes!\nMore than one tree with name "
                           "[%1] exists\nin the file and its includes.")
                .arg(preferredTreeId.treeName));
        return {};
    }

    // The name is now read as a glob, regardless of case: "pick*" finds "PickUp" but not
    // "arm/pick", since the whole name must match.
    const NamePattern pattern(preferredTreeId.treeName);
    for (const auto& [id, tree] : _instances) {
        if (pattern.matches(id.treeName))
            found.emplace(id, tree);
    }
    if (found.empty() && !silent)
        DataPrompts::warn(nullptr, kErrorTitle,
            QStringLiteral("Can't find tree with name [%1] in any file")
                .arg(preferredTreeId.treeName));
    return found;
}

// ---- Includes ----

QStringList ProjectData::getFileIncludes(const QString& path) const
{
    const auto it = _file_includes.find(path);
    return it == _file_includes.end() ? QStringList() : it->second;
}

std::set<QString> ProjectData::getFileIncludesAbsolute(const QString& path) const
{
    std::set<QString> result;
    // A relative include is taken from the folder of the including file, not from the working
    // directory: "sub/a.xml" in "/p/main.xml" gives "/p/sub/a.xml". findTreeInFile uses these
    // paths as keys, so trees have to be stored under the same absolute form to be found.
    const QDir folder = QFileInfo(path).dir();
    for (const QString& include : getFileIncludes(path)) {
        const QString resolved = folder.absoluteFilePath(QDir::cleanPath(include));
        result.insert(QFileInfo(resolved).absoluteFilePath());
    }
    return result;
}
