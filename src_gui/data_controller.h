#pragma once

#include "data_prompts.h"
#include "hub_keys.h"
#include "project_data.h"
#include "sapla_types.h"

#include <sapla2/base.h>
#include <sapla2/bt_types.h>
#include <sapla2/models.h>
#include <sapla2/tree.h>

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

/// One row of a tree list: a tree and the tree that uses it as a subtree.
struct TreeWidgetInfo
{
    QString displayName;
    QString treeKey;
    QString parentKey; ///< empty for a top-level tree
};

/// What one tree document brings into the hub.
struct TreeDocument
{
    QMap<QString, sapla::TreeInstance::Ptr> trees; ///< verified trees, by key
    bool treesRead = false; ///< false when the trees were refused (the box was shown)
    QStringList includes; ///< the "path" of each <include> of the root, as written, in order
    QString mainTree; ///< the root's main_tree_to_execute, empty when not given
};

/// How a document's model block meets the library: the editor asks about a differing model,
/// the monitor and the replay take the document's models (they describe what ran).
enum class ModelMerge { Ask, Force };

/// A set of trees arranged by their subtree relations.
struct TreeHierarchyResult
{
    QString mainTreeKey;
    std::vector<TreeWidgetInfo> trees;
};

/// The data hub: the project store, the only place where the model library changes and where
/// the format generation is switched, and the reading of tree documents.
class DataController : public QObject
{
    Q_OBJECT

public:
    /** The hub of the window `parent`, on which its boxes and dialogs open. */
    explicit DataController(QWidget* parent);

    // ---- Generation ----
    /** Installs the built-in models of the current generation. */
    void init();
    /** The current format generation (the core's process-wide one). */
    BT::BTFormat format() const;
    /** Switches the generation: empties the library and loads that generation's built-ins. */
    void setFormat(BT::BTFormat newFormat);
    /** Drops trees, includes and names; custom models go, after asking when prompted. */
    void clear(bool promptForModels);
    /** The project store itself. */
    ProjectData& instance() { return _instances; }

    // ---- Models ----
    /** The shared model library (the same map everyone holds). */
    std::shared_ptr<sapla::NodeModelLibrary> modelLibrary() const;
    /** The model of that name, or "Model not found.". */
    sapla::Expected<sapla::NodeModel::Ptr> findModel(const QString& modelName) const;
    /** Adds a model; false when the name is taken. */
    bool addModel(sapla::NodeModel::Ptr model);
    /** Removes a custom model, of type `type` unless that is empty (then it is filled in). */
    bool removeModel(const QString& modelName, QString& type);
    /** Adds a copy of `model` and announces it with modelAdded. */
    void onNodeModelNeeded(sapla::NodeModel model);

    // ---- Trees (forwarded to the store) ----
    /** A copy of the tree map. */
    ProjectData::TreeInstanceMap trees() const { return _instances.trees(); }
    /** Stores a tree with its hash computed, replacing one under the same key. */
    void insertTree(const TreeID& treeId, sapla::TreeInstance::Ptr tree);
    /** The road of a read document's trees into the store: each tree goes in under the key that
        `keyOf` gives for its name, with its hash computed. The keys, in the document's order. */
    QList<TreeID> insertTrees(
        const TreeDocument& document, const std::function<TreeID(const QString&)>& keyOf);
    /** Forgets a tree; an absent key is no error. */
    void removeTree(TreeID treeId);
    /** Forgets every tree of a file. */
    void removeTreesByFilename(const QString& path);
    /** Re-keys a tree; null when `newId` is taken (nothing changes then). */
    sapla::TreeInstance::Ptr moveInstance(const TreeID& oldId, const TreeID& newId);
    /** The tree under that key, or null (after a warning unless `silent`). */
    sapla::TreeInstance::Ptr findTree(const TreeID& treeId, bool silent) const;
    /** The names of a file's trees, ascending. */
    QStringList getTreenamesByFile(const QString& path) const;
    /** The files that hold a tree of that name. */
    std::set<QString> filesHavingTree(const QString& treeName) const;
    /** Every tree name and every model name of a SubTree node. */
    std::set<QString> getAllPotentialSubtrees() const;
    /** The nodes using a model, per tree. */
    ProjectData::NodesUsingModel getNodesUsingModel(const QString& modelName) const;
    /** The tree key and instance name of the node with that uid. */
    sapla::Expected<std::pair<TreeID, std::string>> getNodeWithUID(sapla::UID uid) const;
    /** The cached instance name of a uid; "-" when no tree holds it. */
    const QString& getNodeNameWithUID(sapla::UID uid);
    /** Whether a tree may take that key; warns when not. */
    bool isAddingTreePossible(TreeID treeId);

    // ---- Reading tree documents ----
    /** The largest tree file that is read. */
    static constexpr qint64 kMaxTreeFileBytes = qint64(256) << 20;
    /** The most nodes a tree may have to be opened. A canvas holds about 300 kB per node today,
        so this keeps a tree's canvas under 4 GB; a larger tree is refused before anything of it
        is built, rather than the program running out of memory. Raise it as the canvas gets
        lighter. */
    static constexpr qsizetype kMaxCanvasNodes = 12'000;
    /** The bytes of a tree or project file (a regular file, or a resource path beginning ":"),
        at most kMaxTreeFileBytes; nullopt after a warning with that title. */
    std::optional<QByteArray> readTreeFile(
        const QString& filepath, const QString& title = QStringLiteral("Error opening the file"));
    /** The one road of a tree document into the hub: framing and generation, the model block,
        then every tree. An error ("Couldn't open the xml file", "Couldn't parse the models")
        when the framing or the model block was refused, "The tree is too large to show" when
        a tree has more than kMaxCanvasNodes nodes (checked before the models are read); a
        refused tree step leaves `treesRead` false. Every refusal has shown its own box. */
    sapla::Expected<TreeDocument> loadTreeDocument(const QByteArray& data, ModelMerge models);
    /** `readTreeFile` followed by `loadTreeDocument`. */
    sapla::Expected<TreeDocument> loadTreeFile(const QString& filepath, ModelMerge models);
    /** Reads a file (resource paths too) into `doc`; its <root>, or null after a warning. */
    tinyxml2::XMLElement* openXMLFile(QString filepath, tinyxml2::XMLDocument& doc);
    /** Parses `data` into `doc`, finds <root> and checks its generation; null on refusal. */
    tinyxml2::XMLElement* parseXMLData(const QByteArray& data, tinyxml2::XMLDocument& doc);
    /** The bounded parse of `data` into `doc`; false after the "Error parsing file" warning. */
    bool parseXMLText(const QByteArray& data, tinyxml2::XMLDocument& doc);
    /** Accepts a document's generation, or lets the user continue, switch or cancel. */
    bool checkFormat(std::optional<BT::BTFormat> formatToCheck);
    /** Merges a <TreeNodesModel> block into the library; false when the user cancelled. */
    bool loadModelFromXML(tinyxml2::XMLElement* models_element, bool modelsAreBuiltin, bool force);
    /** Loads only the model block of a file. */
    bool loadModelsOnlyFromFile(QString filepath, bool modelsAreBuiltin);
    /** Verifies a document and reads all its trees into `loadedTrees`, by key. */
    bool getTreesFromXml(const tinyxml2::XMLElement* root_element,
        QMap<QString, sapla::TreeInstance::Ptr>& loadedTrees);
    /** The rows of a tree list: parents before their subtrees, and the tree to show first. */
    static TreeHierarchyResult buildTreeHierarchy(
        const QMap<QString, sapla::TreeInstance::Ptr>& trees);

    // ---- Node search ----
    /** Nodes whose name matches, in trees whose name matches ("tree/node" or "node"). */
    ProjectData::NodesVector findInstanceByName(const QString& path) const;
    /** Nodes whose model name matches. */
    ProjectData::NodesVector findInstanceByModel(const QString& filter) const;
    /** Nodes whose model has a port whose name matches. */
    ProjectData::NodesVector findInstanceByPortName(const QString& filter) const;
    /** "name::uid" resolved to its node, or a plain name search. */
    sapla::Expected<ProjectData::NodesVector> findInstanceByUID(const QString& name) const;

signals:
    void modelAdded(const QString& name);
    void modelUpdated(const QString& name, const QString& type);
    void modelRemoved(const QString& name, const QString& type);
    void formatChangeRequested(BT::BTFormat format);

protected:
    QStringList loadedModels() const { return _instances.loadedModels(); }
    BT::NodeType modelType(const QString& model) const { return _instances.modelType(model); }
    /** Removes the named models by force, announcing each with modelRemoved. */
    void removeModels(QStringList models);
    /** Removes the custom models, after asking when `prompt` is set. */
    void clearModels(bool prompt);

private:
    /** False, after a box, when a tree of the document has more than kMaxCanvasNodes nodes. */
    bool fitsOnCanvas(const tinyxml2::XMLElement* root) const;
    bool parseTree(const tinyxml2::XMLElement* treeElement, sapla::TreeInstance& tree);
    bool checkDuplicatedTrees(const tinyxml2::XMLElement* root_element) const;

    ProjectData _instances;
    QWidget* _parent_widget = nullptr;
};
