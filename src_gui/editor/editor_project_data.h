#pragma once

#include "sapla_types.h"

#include <sapla2/tree.h>

#include <QString>
#include <QStringList>

#include <cstddef>
#include <map>
#include <set>
#include <utility>

class DataController;

/// What the editor last saw on disk, as hashes: of each tree, each tracked tree file and the
/// project. Comparing them with hashes of what is in memory gives the unsaved-change marks
/// without keeping copies of the saved content. Also holds the project's name and path.
class EditorProjectData
{
public:
    using TreeHashMap = std::map<TreeID, size_t>;

    /** A cleared record over the data hub (not owned). */
    explicit EditorProjectData(DataController* controller);

    /** No hashes, project "Project" without path, the empty project's hash saved. */
    void clear();

    /** The tracked file paths. */
    std::set<QString> filePaths() const;
    /** Each tracked path, with true when its file differs from what was saved. */
    std::set<std::pair<QString, bool>> projectFiles() const;
    /** The tracked paths that were never saved. */
    std::set<QString> uninitializedFiles() const;

    QString projectName() const { return _project_name; }
    QString projectPath() const { return _project_path; }
    void setProjectName(const QString& projectName) { _project_name = projectName; }
    /** Records name and path and takes the project's saved hash now. */
    void onProjectLoaded(const QString& projectName, const QString& path);

    /** Recomputes the tree's hash and records it as saved. */
    void onTreeInserted(TreeID treeId, sapla::TreeInstance::Ptr newTree);
    void onTreeRemoved(TreeID treeId);
    /** Moves a saved tree hash; one already under `newId` stays. */
    void onTreeMoved(TreeID oldId, TreeID newId);
    /** Tracks the file; its saved hash is the current one, or 0 (never saved). */
    void onFileLoaded(const QString& path, bool initialize);
    /** After `path` was written to `path_save`: the saved hashes describe what was written. */
    void onFileSaved(const QString& path, const QString& path_save);
    /** Forgets the file, its trees' hashes and its include list. */
    void onFileRemoved(const QString& filename);

    void setFileIncludes(const QString& filePath, const QStringList& fileIncludes);
    QStringList getFileIncludes(const QString& path) const;
    /** The includes of a file, cleaned and resolved against its folder. */
    std::set<QString> getFileIncludesAbsolute(const QString& path) const;

    /** The path, the stored hashes of its trees by name, and its include entries. */
    size_t getFileHash(QString filePath) const;
    /** The name, the tracked paths and, unless ignored, the custom models. */
    size_t getProjectHash(bool ignore_models) const;

    bool isTreeChanged(const TreeID& treeId) const;
    /** True for an untracked path too. */
    bool isFileChanged(const QString& path) const;
    bool isProjectChanged() const;
    bool isAnyChanged() const;

private:
    QString _project_name;
    QString _project_path;
    TreeHashMap _tree_hashes;
    std::map<QString, size_t> _file_hashes;
    size_t _project_hash = 0;
    DataController* _data_controller = nullptr;
};
