#pragma once

#include "sapla_types.h"

#include <sapla2/base.h>
#include <sapla2/bt_types.h>
#include <sapla2/models.h>
#include <sapla2/tree.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

/// Everything loaded at one time: the trees by key, the one model library they share, the
/// include list of each file and a cache of node names by uid.
class ProjectData
{
public:
    using TreeInstanceMap = std::map<TreeID, sapla::TreeInstance::Ptr>;
    using NodesUsingModel = std::vector<std::pair<TreeID, std::vector<sapla::NodeInstance::Ptr>>>;
    using NodesVector = std::vector<sapla::NodeInstance::Ptr>;

    /** An empty store with an empty model library. */
    ProjectData();

    // ---- Trees ----
    /** Every tree, by key. */
    const TreeInstanceMap& trees() const { return _instances; }
    /** Stores a tree; a tree under the same key is replaced. */
    void insertTree(const TreeID& treeId, sapla::TreeInstance::Ptr tree);
    /** Forgets a tree; an absent key is no error. */
    void removeTree(const TreeID& treeId);
    /** Forgets every tree whose file path is exactly `filename`. */
    void removeTreesByFilename(const QString& filename);
    /** Re-keys a tree; null (and no change) when `newId` holds another tree already.
        Throws std::runtime_error when `oldId` is absent. */
    sapla::TreeInstance::Ptr moveInstance(const TreeID& oldId, const TreeID& newId);
    /** The names of a file's trees, ascending. */
    QStringList getTreenamesByFile(const QString& filename) const;
    /** The files holding a tree of exactly that name. */
    std::set<QString> filesHavingTree(QString treeName) const;
    /** Every tree name and every model name of a SubTree node. */
    std::set<QString> getAllPotentialSubtrees() const;
    /** The tree under exactly that key, or null (after a warning unless `silent`). */
    sapla::TreeInstance::Ptr findTree(const TreeID& treeId, bool silent) const;
    /** The tree of that name in the file or else in its includes, keyed by holding file. */
    TreeInstanceMap findTreeInFile(const TreeID& treeId) const;
    /** Include-aware lookup, falling back to a search by name pattern over all files. */
    TreeInstanceMap findTreeAllFiles(const TreeID& preferredTreeId, bool silent) const;

    // ---- Includes ----
    /** The includes of a file as written in it. */
    QStringList getFileIncludes(const QString& path) const;
    /** Stores (or replaces) the includes of a file. */
    void setFileIncludes(const QString& path, const QStringList& includes)
    {
        _file_includes[path] = includes;
    }
    /** Forgets the includes of a file. */
    void removeFileIncludes(const QString& path) { _file_includes.erase(path); }
    /** The includes of a file as absolute paths. */
    std::set<QString> getFileIncludesAbsolute(const QString& path) const;

    // ---- Nodes ----
    /** Per tree, the nodes whose model has that name. */
    NodesUsingModel getNodesUsingModel(QString model_name) const;
    /** The first node with that full uid, with its tree's key. */
    sapla::Expected<std::pair<TreeID, sapla::NodeInstance::Ptr>> getNodeWithUID(
        sapla::UID uid) const;
    /** The cached instance name of a uid (by its low 16 bits); "-" when none. */
    const QString& getNodeNameWithUID(sapla::UID uid);
    /** Writes the statuses into every node whose uid is in the map (uid 0 never). */
    void onStatusChange(const BT::NodeStatusMap& statusMap);
    /** Drops trees, includes and cached names; the models stay. */
    void clear();

    // ---- Models ----
    /** The shared library itself. */
    const std::shared_ptr<sapla::NodeModelLibrary>& model_library() const { return _model_library; }
    /** The model of exactly that name, or "Model not found.". */
    sapla::Expected<sapla::NodeModel::Ptr> findModel(const std::string& modelName) const;
    sapla::Expected<sapla::NodeModel::Ptr> findModel(const QString& modelName) const;
    /** The type of a model; UNDEFINED when absent. */
    BT::NodeType modelType(const QString& model) const;
    /** Adds a model; false (and no change) when the name is taken. */
    bool addModel(sapla::NodeModel::Ptr model);
    /** Removes a model unless built-in (without `force`) or of another type than `typestr`. */
    bool removeModel(const QString& modelName, QString& typestr, bool force);
    /** The names of the models without the Builtin option. */
    QStringList loadedModels() const;
    /** The names of all models. */
    QStringList allModels() const;

private:
    void findTreeInFile(
        const TreeID& treeId, TreeInstanceMap& found, std::set<QString>& visitedFiles) const;

    std::shared_ptr<sapla::NodeModelLibrary> _model_library;
    TreeInstanceMap _instances;
    std::map<QString, QStringList> _file_includes;
    // Node-based, so the references that getNodeNameWithUID hands out survive later inserts.
    std::unordered_map<std::uint16_t, QString> _names_by_UID;
    QString _nan_name_string;
};
