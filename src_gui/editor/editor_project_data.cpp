/*
 * Detects unsaved edits by comparing recorded hashes with ones computed from what the controller
 * holds now. Loading, inserting and saving overwrite the recorded values; the queries only
 * compare. A file's hash mixes its path, trees and includes, while the project's covers name,
 * tracked paths and custom models but no tree content. File hashes read each tree's stored hash
 * without recomputing it, so that must be current before a file is recorded or compared.
 */
#include "editor_project_data.h"

#include "data_controller.h"

#include <sapla2/models.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// Mixes a value into the seed. The result depends on the order of calls, so callers must feed
// their parts in a stable order.
void Combine(size_t& seed, size_t value)
{
    seed ^= value + 0x9e3779b9 + (seed << 6) + (seed >> 2);
}

void Combine(size_t& seed, const QString& text)
{
    Combine(seed, static_cast<size_t>(qHash(text, 0)));
}

} // namespace

EditorProjectData::EditorProjectData(DataController* controller)
    : _data_controller(controller)
{
    // Runs with the controller pointer already set, because getProjectHash asks it for the library
    // even when models are ignored.
    clear();
}

void EditorProjectData::clear()
{
    _tree_hashes.clear();
    _file_hashes.clear();
    _project_name = QStringLiteral("Project");
    _project_path.clear();
    // Must come last, since the hash covers the name and the file list reset above.
    _project_hash = getProjectHash(true);
}

std::set<QString> EditorProjectData::filePaths() const
{
    std::set<QString> paths;
    for (const auto& entry : _file_hashes)
        paths.insert(entry.first);
    return paths;
}

std::set<std::pair<QString, bool>> EditorProjectData::projectFiles() const
{
    std::set<std::pair<QString, bool>> files;
    for (const auto& [path, saved] : _file_hashes)
        files.insert({ path, getFileHash(path) != saved });
    return files;
}

std::set<QString> EditorProjectData::uninitializedFiles() const
{
    std::set<QString> paths;
    for (const auto& [path, saved] : _file_hashes) {
        if (saved == 0)
            paths.insert(path);
    }
    return paths;
}

void EditorProjectData::onProjectLoaded(const QString& projectName, const QString& path)
{
    _project_name = projectName;
    _project_path = path;
    // Taken after the name is stored. setProjectName leaves this hash alone, so a later rename
    // shows up as a project change.
    _project_hash = getProjectHash(false);
}

void EditorProjectData::onTreeInserted(TreeID treeId, sapla::TreeInstance::Ptr newTree)
{
    // updateHash also refreshes the hash stored in the tree, which getFileHash reads. A null tree
    // is ignored.
    if (newTree)
        _tree_hashes[treeId] = newTree->updateHash();
}

void EditorProjectData::onTreeRemoved(TreeID treeId)
{
    _tree_hashes.erase(treeId);
}

void EditorProjectData::onTreeMoved(TreeID oldId, TreeID newId)
{
    const auto found = _tree_hashes.find(oldId);
    if (found == _tree_hashes.end())
        return;
    const size_t saved = found->second;
    _tree_hashes.erase(found);
    _tree_hashes.emplace(newId, saved); // an existing saved hash of newId stays
}

void EditorProjectData::onFileLoaded(const QString& path, bool initialize)
{
    // With 0 the file counts as changed and is listed by uninitializedFiles until onFileSaved
    // replaces the value.
    _file_hashes[path] = initialize ? getFileHash(path) : 0;
}

// When the path differs, the trees, their hashes and the include list must already be filed under
// path_save, since only those are read here and the old path is forgotten.
void EditorProjectData::onFileSaved(const QString& path, const QString& path_save)
{
    const ProjectData::TreeInstanceMap trees = _data_controller->trees();
    if (path_save != path) {
        _file_hashes.erase(path);
        _data_controller->instance().removeFileIncludes(path);
    }
    for (auto& [treeId, saved] : _tree_hashes) {
        if (treeId.filePath != path_save)
            continue;
        if (const auto tree = trees.find(treeId); tree != trees.end() && tree->second)
            saved = tree->second->hash;
    }
    // Last, so that it describes the trees and includes as they stand after the save.
    _file_hashes[path_save] = getFileHash(path_save);
}

void EditorProjectData::onFileRemoved(const QString& filename)
{
    std::erase_if(
        _tree_hashes, [&](const auto& entry) { return entry.first.filePath == filename; });
    _file_hashes.erase(filename);
    _data_controller->instance().removeFileIncludes(filename);
}

void EditorProjectData::setFileIncludes(const QString& filePath, const QStringList& fileIncludes)
{
    _data_controller->instance().setFileIncludes(filePath, fileIncludes);
}

QStringList EditorProjectData::getFileIncludes(const QString& path) const
{
    return _data_controller->instance().getFileIncludes(path);
}

std::set<QString> EditorProjectData::getFileIncludesAbsolute(const QString& path) const
{
    const QDir folder = QFileInfo(path).absoluteDir();
    std::set<QString> absolute;
    // Different spellings collapse: from "/work", both "a.xml" and "./a.xml" become "/work/a.xml".
    for (const QString& include : getFileIncludes(path))
        absolute.insert(QFileInfo(folder.filePath(QDir::cleanPath(include))).absoluteFilePath());
    return absolute;
}

size_t EditorProjectData::getFileHash(QString filePath) const
{
    size_t seed = 0;
    Combine(seed, filePath);
    // The map is ordered by path, then tree name: the trees enter by name.
    for (const auto& [treeId, tree] : _data_controller->instance().trees()) {
        if (treeId.filePath == filePath && tree)
            Combine(seed, tree->hash);
    }
    // Entries enter as written and in list order, so reordering or respelling them counts as a
    // change.
    for (const QString& include : getFileIncludes(filePath))
        Combine(seed, include);
    return seed;
}

size_t EditorProjectData::getProjectHash(bool ignore_models) const
{
    size_t seed = 0;
    Combine(seed, _project_name);
    for (const auto& entry : _file_hashes)
        Combine(seed, entry.first);
    const auto library = _data_controller ? _data_controller->modelLibrary() : nullptr;
    if (ignore_models || !library)
        return seed;
    for (const auto& [name, model] : *library) {
        // Builtin models are left out, so only custom ones can make the project count as changed.
        if (model && !model->hasOption(sapla::NodeModel::Builtin))
            Combine(seed, sapla::GetHash(*model));
    }
    return seed;
}

bool EditorProjectData::isTreeChanged(const TreeID& treeId) const
{
    const auto saved = _tree_hashes.find(treeId);
    // A tree with no saved hash counts as changed, and so does one that can no longer be found.
    if (saved == _tree_hashes.end())
        return true;
    const sapla::TreeInstance::Ptr tree = _data_controller->findTree(treeId, true);
    return !tree || tree->hash != saved->second;
}

bool EditorProjectData::isFileChanged(const QString& path) const
{
    const auto saved = _file_hashes.find(path);
    return saved == _file_hashes.end() || getFileHash(path) != saved->second;
}

bool EditorProjectData::isProjectChanged() const
{
    return getProjectHash(false) != _project_hash;
}

// Both levels are needed: a tree edit alters only its file's hash, and a new name or custom model
// only the project's.
bool EditorProjectData::isAnyChanged() const
{
    for (const auto& entry : _file_hashes) {
        if (isFileChanged(entry.first))
            return true;
    }
    return isProjectChanged();
}
