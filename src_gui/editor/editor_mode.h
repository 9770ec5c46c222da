#pragma once

#include "mode_abstract.h"
#include "plugin_host/settings_key.h"
#include "sapla_types.h"

#include <sapla2/base.h>
#include <sapla2/tree.h>

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class EditorProjectData;
class NodeModelsPopup;
class NodeModelEditorDialog;
class NodeModelsWidget;
class NodesTreeModel;
class ProjectWidget;
class QAction;
class QMenu;
class QWidget;
class XMLPreviewDialog;

namespace Ui {
class EditorPanelWidget;
class EditorWelcome;
} // namespace Ui

namespace Keys {
/// The last project loaded or saved.
inline const sapla::SettingsKey<QString> PrevLoadedProject { "Editor::prevLoadedProject", {} };
/// Absolute includes are written relative to the tree file's folder. No dialog writes it.
inline const sapla::SettingsKey<bool> ResolveAbsoluteIncludesToLocal {
    "Editor::resolveAbsoluteIncludesToLocal", false
};
/// The folder the open dialog remembers.
inline const QString LoadFileDialog = QStringLiteral("Editor::LoadFile");
/// The recently opened files, newest first.
inline const sapla::SettingsKey<QStringList> RecentFiles { "Editor.recentlyLoadedDatafile", {} };
} // namespace Keys

/// The tree-editing mode: opens, saves and exports tree files and projects, keeps the project
/// panel and the unsaved-change record in step with the data hub, and runs the tree operations
/// the panel and the canvases ask for.
class EditorMode : public QObject, public ModeAbstract
{
    Q_OBJECT

public:
    /// The include set of a loaded file, or why it did not load.
    using LoadResult = sapla::Expected<std::set<QString>>;

    EditorMode(
        DataController* dataController, ViewController* viewController, QObject* parent = nullptr);
    ~EditorMode() override;

    QString name() override { return QStringLiteral("Editor"); }
    QString iconPath() override { return QStringLiteral(":/resources/icons_svg/edit-mode.svg"); }
    void init() override;
    bool canExit(bool force) override;
    QWidget* leftPanel() override { return _panel_widget; }
    QWidget* welcomeWidget() override { return _welcome_widget; }
    void prepareToShow() override;
    void prepareToHide() override;
    QList<ButtonAction> buttonActions() override;
    QList<QAction*> shortcutActions() override;

    // ---- Files (editor_mode_files.cpp) ----
    bool openFile(const QString& filename);
    bool canLoadFile(QString filepath);
    LoadResult loadFile(QString filepath, QString specificTreeName);
    void loadIncludeFiles(const std::set<QString>& includes, bool forceLoadIncludes);
    void addTree(TreeID treeId, std::shared_ptr<sapla::TreeInstance> newTree);
    /** The editor's records of a tree just stored: its saved hash, port values, SubTree model. */
    void registerTree(const TreeID& treeId, const sapla::TreeInstance::Ptr& newTree);
    bool browseFile(QString* selected_filter, bool modelsOnly);
    QByteArray saveTreeFileToXML(QString filePath);
    /** False when the file could not be written (the warning was shown). */
    bool saveTreeFile(QString filePath, QString saveFilePath, bool exporting);

    // ---- Projects (editor_mode_project.cpp) ----
    bool loadProject(QString filepath, bool force);
    bool saveProjectFile(
        const QString& projectName, QString& saveProjectPath, const std::set<QString>& files);
    bool saveProject();
    bool exportProject();
    bool canClearProject();
    void clearProject(bool close, bool modelClearPrompt);

    // ---- Node models (editor_mode_models.cpp) ----
    /** Runs an edit or view dialog of a library model and applies an accepted change to the
        library, the palette, every tree and every canvas that uses the model. */
    void runModelEditor(NodeModelEditorDialog* editor, QString editedModelName);
    /** Runs a new-model or duplicate dialog and adds an accepted model to the library. */
    void runModelCreator(NodeModelEditorDialog* creator);

    /** The unsaved-change record (read by tests and the preview). */
    const EditorProjectData& projectData() const { return *_data_project; }
    ProjectWidget* projectWidget() const { return _project_widget; }

public slots:
    void onTreeAddRequested(TreeID treeId);
    void onTreeRenamed(TreeID oldId, TreeID newId);
    void onTreeMoved(TreeID oldId, TreeID newId);
    void onTreeUpdated(TreeID treeId);
    void onSubtreeRequested(TreeID treeId, QtNodes::NodeId rootNode,
        std::vector<sapla::NodeInstance::Ptr> subtreeNodes);
    bool onLoadRequested();
    void onEmptyFileRequested();
    void onFileSaveRequested(QString filePath, bool saveAs);
    // ---- Node models (editor_mode_models.cpp) ----
    void onRemoveModelRequested(QString modelName);
    void onRemoveSubtreeOrphans();
    // ---- XML previews (editor_mode_preview.cpp) ----
    /** Opens the live XML preview of a tree file, or raises the one already open. */
    void onShowPreviewXML(QString filePath);

public:
    /** The open preview window of a file, or null. */
    XMLPreviewDialog* previewDialog(const QString& filePath) const;

protected:
    void onConfigRequested(TreeID treeId, QtNodes::NodeId nodeId,
        std::shared_ptr<sapla::NodeInstance> instance, QtNodes::ClickedArea section,
        int index) override;

private:
    void createWelcomePage();
    void updateReloadProjectButton();
    void initActions();
    void initConnections();
    void refreshProjectMark();
    void refreshFileMark(const QString& filePath);
    void updateSaveButtons();
    /** Lists the library in the palette again. */
    void fillModels();
    void removeFromPalette(const QString& name, const QString& type);
    void fillRecentFiles();
    /** The library's model of that name, or a new SubTree model made from `baseModel`. */
    sapla::NodeModel::Ptr addSubTreeNodeModel(const QString& name, sapla::NodeModel::Ptr baseModel);
    /** Adds a model to the library and the palette; a taken name is only logged. */
    void addNodeModel(sapla::NodeModel::Ptr model);
    /** Removes a custom model of that type (empty: any type) from library and palette. */
    bool removeNodeModel(const QString& modelName, QString type);
    /** The trees using a model, as "file name/tree name", in tree order. */
    QStringList modelUsage(const QString& modelName) const;
    void listInPalette(const sapla::NodeModel& model);
    /** The palette's requests for library edits. */
    void connectPaletteRequests();
    void onModelAdded(const QString& name);
    void onModelUpdated(const QString& name, const QString& type);
    void addRecentFile(const QString& path);
    /** Collects the valid port values of one tree again (drops them for a tree that is gone),
        reading only the nodes that changed since the last time. */
    void updateTreePortValues(TreeID treeId);
    /** Gives the completers of every port editor the values of all trees, when they changed. */
    void updatePortsDictionary();
    /** Gives an open preview of the file the text the editor would save now. */
    void refreshXMLPreview(const QString& filePath);
    void closeXMLPreviews();

    EditorProjectData* _data_project = nullptr;
    QWidget* _panel_widget = nullptr;
    Ui::EditorPanelWidget* ui_panel = nullptr;
    QWidget* _welcome_widget = nullptr;
    Ui::EditorWelcome* ui_welcome = nullptr;
    NodesTreeModel* _nodes_models = nullptr; // child of the mode
    NodeModelsWidget* _models_widget = nullptr; // child of the panel
    NodeModelsPopup* _insert_popup = nullptr; // owned: it lives inside its own menu
    QMetaObject::Connection _popup_request, _popup_answer; // while the editor is current
    ProjectWidget* _project_widget = nullptr;
    std::set<QString> _palette_names; // the models the palette lists
    /// The port values of one tree as last read: each node with its values, and each valid
    /// value with the number of its uses.
    struct TreePortValues
    {
        std::vector<std::pair<sapla::NodeInstance::Ptr, std::vector<std::string>>> nodes;
        std::map<QString, int> uses;
    };
    std::map<TreeID, TreePortValues> _port_values;
    bool _port_words_stale = true; // some tree's set of values changed since the last update
    std::map<QString, XMLPreviewDialog*> _xml_dialogs; // the open preview windows, by file
    QMenu* _recent_files = nullptr;
    QAction* _action_clear_recent_files = nullptr;
    QAction* _reorder_action = nullptr;
    static constexpr int kMaxRecentFiles = 10;
};
