/*
 * Drives the editing mode: its side panel with project view and model palette, its welcome page,
 * its recent files and its links to the canvases. The constructor builds the widgets and wires
 * them once; after that nearly everything here starts from a signal. A request from the project
 * view is typically applied to the data controller or the project record, and the changed marks
 * are refreshed after that, because they are read from the record. prepareToShow() and
 * prepareToHide() bracket the time in which the canvases' node requests are answered here, and
 * canExit() clears the project once the user's consent is given.
 */
#include "editor_mode.h"

#include "canvas/view_controller.h"
#include "data_controller.h"
#include "data_prompts.h"
#include "editor_project_data.h"
#include "ui_editor_panel_widget.h"
#include "ui_editor_welcome.h"
#include "widgets/graphic_node_config.h"
#include "widgets/node_models_popup.h"
#include "widgets/node_models_widget.h"
#include "widgets/nodes_tree_model.h"
#include "widgets/project_widget.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr ModeFlags kEditorFlags = ModeFlags(ModeFlag::CopyPaste | ModeFlag::UndoRedo
    | ModeFlag::DropNode | ModeFlag::ContextMenuNode | ModeFlag::ModifyTreeId);

} // namespace

EditorMode::EditorMode(
    DataController* dataController, ViewController* viewController, QObject* parent)
    : QObject(parent)
    , ModeAbstract(dataController, viewController)
    , _data_project(new EditorProjectData(dataController))
    , _panel_widget(new QWidget())
    , ui_panel(new Ui::EditorPanelWidget)
    , _welcome_widget(new QWidget())
    , ui_welcome(new Ui::EditorWelcome)
{
    _project_widget = new ProjectWidget(_panel_widget);
    _nodes_models = new NodesTreeModel(this);
    _models_widget = new NodeModelsWidget(_nodes_models, _panel_widget);
    // Created without a parent widget, so the destructor has to delete it. It shares its model
    // with the palette widget, so both list the same entries.
    _insert_popup = new NodeModelsPopup(_nodes_models);
    _models_widget->setupEditConnections();
    // Has to come before the lines below: the frames filled here and the buttons used by
    // initActions() and initConnections() exist only after setupUi().
    ui_panel->setupUi(_panel_widget);
    ui_panel->fInstances->layout()->addWidget(_project_widget);
    ui_panel->fModels->layout()->addWidget(_models_widget);
    // Adds the editor's abilities to the flags already set by the base class instead of replacing
    // them.
    _flags = ModeFlags(_flags | kEditorFlags);
    createWelcomePage();
    initActions();
    initConnections();
}

EditorMode::~EditorMode()
{
    delete _insert_popup; // before the palette model it shows
    closeXMLPreviews();
    delete _data_project;
    delete ui_panel;
    delete ui_welcome;
}

void EditorMode::createWelcomePage()
{
    ui_welcome->setupUi(_welcome_widget);
    connect(ui_welcome->buttonWelcomeEmpty, &QPushButton::clicked, this,
        &EditorMode::onEmptyFileRequested);
    connect(ui_welcome->buttonWelcomeLoad, &QPushButton::clicked, this,
        [this] { browseFile(nullptr, false); });
    // The format is read at the click, not when the page is built. Its number becomes part of the
    // folder name, so a value of 3 opens "samples_v3/tutorials.btproj".
    connect(ui_welcome->buttonTutorials, &QPushButton::clicked, this, [this] {
        loadProject(QCoreApplication::applicationDirPath()
                + QStringLiteral("/samples_v%1/tutorials.btproj")
                      .arg(static_cast<int>(_data_controller->format())),
            false);
    });
    // Opens the path stored on the button by updateReloadProjectButton(), so the project loaded is
    // the one its tooltip shows even if the setting has changed since.
    connect(ui_welcome->buttonWelcomeReload, &QPushButton::clicked, this, [this] {
        loadProject(
            ui_welcome->buttonWelcomeReload->property("Editor::prevLoadedProject").toString(),
            false);
    });
    updateReloadProjectButton();
}

void EditorMode::updateReloadProjectButton()
{
    QPushButton* button = ui_welcome->buttonWelcomeReload;
    const QString path = Keys::PrevLoadedProject.read();
    if (!path.isEmpty()) {
        button->setText(QFileInfo(path).fileName());
        button->setToolTip(path);
        // The click handler in createWelcomePage() reads this property by the same name; both must
        // change together.
        button->setProperty("Editor::prevLoadedProject", path);
    } else {
        button->setText(QStringLiteral("Open ..."));
    }
    // Without a stored path the button stays visible but cannot be clicked, so its handler is not
    // run with an empty path.
    button->setEnabled(!path.isEmpty());
}

void EditorMode::initActions()
{
    _reorder_action = new QAction(QStringLiteral("Reorder"), this);
    _reorder_action->setObjectName(QStringLiteral("actionReorder"));
    _reorder_action->setToolTip(QStringLiteral("Auto-arrange the nodes"));
    connect(_reorder_action, &QAction::triggered, _view_controller,
        &ViewController::reorderCurrentView);

    _action_clear_recent_files = new QAction(QStringLiteral("Clear"), this);
    _action_clear_recent_files->setObjectName(QStringLiteral("actionClearRecentFiles"));
    _recent_files = new QMenu(QStringLiteral("Recent files ..."), _panel_widget);
    _recent_files->setObjectName(QStringLiteral("menuRecentFiles"));
    // The separator is the anchor of the menu: fillRecentFiles() inserts the files above it, and
    // "Clear" stays below.
    _recent_files->addSeparator();
    _recent_files->addAction(_action_clear_recent_files);
    ui_panel->buttonRecent->setMenu(_recent_files);
    connect(_action_clear_recent_files, &QAction::triggered, this, [this] {
        Keys::RecentFiles.write({});
        fillRecentFiles();
    });
}

void EditorMode::initConnections()
{
    connect(ui_panel->buttonLoad, &QToolButton::clicked, this, &EditorMode::onLoadRequested);
    connect(ui_panel->buttonSave, &QToolButton::clicked, this, &EditorMode::saveProject);
    connect(ui_panel->buttonExport, &QToolButton::clicked, this, &EditorMode::exportProject);
    // Shared by the panel's close button and the project view's close request, so both ask
    // canClearProject() before anything is dropped.
    const auto closeProject = [this] {
        if (canClearProject())
            clearProject(true, true);
    };
    connect(ui_panel->buttonClose, &QToolButton::clicked, this, closeProject);
    connectPaletteRequests();

    connect(_view_controller, &ViewController::treeUpdated, this, &EditorMode::onTreeUpdated);
    connect(_project_widget, &ProjectWidget::treeShowRequested, _view_controller,
        &ViewController::onTreeShowRequested);
    connect(_project_widget, &ProjectWidget::showXMLPreview, this, &EditorMode::onShowPreviewXML);
    // The trees leave the controller and the file leaves the project record before the project
    // mark is refreshed, since the mark is computed from that record.
    connect(_project_widget, &ProjectWidget::fileRemoved, this, [this](const QString& filePath) {
        _data_controller->removeTreesByFilename(filePath);
        _data_project->onFileRemoved(filePath);
        refreshProjectMark();
    });
    // The tree is taken out of the controller, the project record and the canvases in turn; the
    // update comes last, when all three agree that it is gone.
    connect(_project_widget, &ProjectWidget::treeRemoved, this, [this](const TreeID& treeId) {
        _data_controller->removeTree(treeId);
        _data_project->onTreeRemoved(treeId);
        _view_controller->onTreeRemoved(treeId);
        onTreeUpdated(treeId);
    });
    connect(
        _project_widget, &ProjectWidget::treeAddRequested, this, &EditorMode::onTreeAddRequested);
    // A move touches two files. Moving "T" from a.xml to b.xml reports the update under the old
    // ID, so the mark of b.xml needs a refresh of its own.
    connect(_project_widget, &ProjectWidget::treeMovedBetweenFiles, this,
        [this](const QString& prevFile, const QString& newFile, const QString& instanceName) {
            onTreeMoved({ prevFile, instanceName }, { newFile, instanceName });
            onTreeUpdated({ prevFile, instanceName });
            refreshFileMark(newFile);
        });
    connect(_project_widget, &ProjectWidget::projectRenamed, this, [this](const QString& name) {
        _data_project->setProjectName(name);
        refreshProjectMark();
    });
    connect(_project_widget, &ProjectWidget::treeReloadRequested, this, [this](TreeID treeId) {
        if (!loadFile(treeId.filePath, treeId.treeName))
            DataPrompts::warn(_panel_widget, QStringLiteral("Error"),
                QStringLiteral("Could not find '%0' in \"%1\".")
                    .arg(treeId.treeName, treeId.filePath));
    });
    // The new name is checked before anything changes, so a refused name leaves the tree as it
    // was. The update at the end uses the new ID, as the old one no longer names the tree.
    connect(_project_widget, &ProjectWidget::treeRenameRequested, this,
        [this](const QString& filePath, const QString& oldName, const QString& newName) {
            const TreeID oldId { filePath, oldName };
            const TreeID newId { filePath, newName };
            if (!_data_controller->isAddingTreePossible(newId))
                return;
            onTreeMoved(oldId, newId);
            onTreeRenamed(oldId, newId);
            onTreeUpdated(newId);
        });
    connect(
        _project_widget, &ProjectWidget::fileSaveRequest, this, &EditorMode::onFileSaveRequested);
    connect(
        _project_widget, &ProjectWidget::fileReloadRequest, this, [this](const QString& filePath) {
            // The includes are followed only when the file itself was loaded.
            if (const LoadResult includes = loadFile(filePath, QString()))
                loadIncludeFiles(*includes, false);
        });
    connect(_project_widget, &ProjectWidget::addFileRequested, this, [this] {
        QString filter = QStringLiteral("Single XML (*.xml)");
        browseFile(&filter, false);
    });
    connect(_project_widget, &ProjectWidget::openIncludeRequested, this, &EditorMode::openFile);
    connect(_project_widget, &ProjectWidget::fileIncludesChanged, this,
        [this](const QString& filePath, const QStringList& includes) {
            // The record must have the new includes before the mark is refreshed from it.
            _data_project->setFileIncludes(filePath, includes);
            refreshFileMark(filePath);
        });
    connect(_project_widget, &ProjectWidget::addEmptyFileRequested, this,
        &EditorMode::onEmptyFileRequested);
    connect(_project_widget, &ProjectWidget::projectCloseRequest, this, closeProject);
    connect(_project_widget, &ProjectWidget::projectReloadRequest, this,
        [this] { loadProject(_project_widget->projectPath(), false); });
    connect(_project_widget, &ProjectWidget::projectSaveRequested, this, &EditorMode::saveProject);
    connect(
        _project_widget, &ProjectWidget::projectExportRequested, this, &EditorMode::exportProject);
    connect(_project_widget, &ProjectWidget::projectCanBeClosed, ui_panel->buttonClose,
        &QToolButton::setEnabled);
    // A change of validity in one tree can also switch saving on or off for the whole project,
    // hence the second call.
    connect(_view_controller, &ViewController::validityChanged, this,
        [this](const TreeID& treeId, bool valid) {
            _project_widget->onValidationChanged(treeId, valid);
            updateSaveButtons();
        });
    connect(_view_controller, &ViewController::createSubtreeRequested, this,
        &EditorMode::onSubtreeRequested);
    connect(_view_controller, &ViewController::openFileRequested, this, &EditorMode::openFile);
    // From here on the palette follows the controller's library through these signals;
    // fillModels() lists what is in it when the mode is shown.
    connect(_data_controller, &DataController::modelAdded, this, &EditorMode::onModelAdded);
    connect(_data_controller, &DataController::modelUpdated, this, &EditorMode::onModelUpdated);
    connect(_data_controller, &DataController::modelRemoved, this, &EditorMode::removeFromPalette);
}

void EditorMode::init()
{
    fillRecentFiles();
}

// The project is cleared only after canClearProject() agrees; a refusal returns before that call
// and leaves the mode current.
bool EditorMode::canExit(bool /*force*/)
{
    // Unsaved work is asked about even when the switch is forced.
    if (!canClearProject())
        return false;
    clearProject(true, false);
    return true;
}

void EditorMode::prepareToShow()
{
    // Files opened while another mode was current (a --file at start-up) would be listed
    // without their trees once the hub is cleared, and a save would empty them: load them again.
    const std::set<QString> files = _data_project->filePaths();
    // Path and file set are local copies, so they outlast the clear() calls below.
    const QString projectPath = _data_project->projectPath();
    _data_controller->clear(false);
    if (!files.empty()) {
        _project_widget->clearProject(false);
        _data_project->clear();
        // A known project is loaded again through its project file; loose files are loaded one by
        // one.
        if (!projectPath.isEmpty()) {
            loadProject(projectPath, true);
        } else {
            // A path starting with ':' is a Qt resource, not a file on disk, and is left out of
            // the reload.
            for (const QString& file : files) {
                if (!file.startsWith(QLatin1Char(':')))
                    (void)loadFile(file, QStringLiteral("***"));
            }
        }
    }
    _reorder_action->setEnabled(true);
    // UniqueConnection keeps a second call without prepareToHide() in between from connecting
    // twice, which would open the configuration dialog twice for one request.
    connect(_view_controller, &ViewController::nodeConfigRequested, this,
        &EditorMode::onConfigRequested, Qt::UniqueConnection);
    // Runs after the clearing and reloading above, so the palette is filled from the library as
    // they leave it.
    fillModels();
    // Only the editor answers the canvases' requests for a new node.
    disconnect(_popup_request);
    disconnect(_popup_answer);
    // The handles are kept so that prepareToHide() can cut exactly these two links. Dropping the
    // old ones first makes a repeated call replace them instead of doubling the popup.
    _popup_request = connect(_view_controller, &ViewController::insertNodePopupRequested,
        _insert_popup, &NodeModelsPopup::popup);
    _popup_answer = connect(_insert_popup, &NodeModelsPopup::nodeRequested, _view_controller,
        &ViewController::insertNodeRequested);
}

// Undoes the connections of prepareToShow(), so that a request from a canvas no longer opens the
// editor's dialog or popup while another mode is current.
void EditorMode::prepareToHide()
{
    _reorder_action->setEnabled(false);
    disconnect(_view_controller, &ViewController::nodeConfigRequested, this,
        &EditorMode::onConfigRequested);
    disconnect(_popup_request);
    disconnect(_popup_answer);
}

QList<ButtonAction> EditorMode::buttonActions()
{
    return { ButtonAction(ButtonAction::Bottom,
        QStringLiteral(":/resources/icons_svg/magic-wand-green.svg"), _reorder_action, false) };
}

QList<QAction*> EditorMode::shortcutActions()
{
    // The menu's own action stands for the whole menu, including the entry with the shortcut set
    // by fillRecentFiles().
    return { _recent_files->menuAction() };
}

void EditorMode::onConfigRequested(TreeID treeId, QtNodes::NodeId nodeId,
    std::shared_ptr<sapla::NodeInstance> instance, QtNodes::ClickedArea section, int index)
{
    // The dialog needs both a node and its model, so a request lacking either is dropped.
    if (!instance || !instance->model)
        return;
    // The dialog edits the canvas's own copy of the node; the canvas refreshes it, records the
    // undo step and writes the tree back when told.
    GraphicNodeConfig dialog(instance, _data_controller->format() == BT::KSTRN_3, nullptr);
    dialog.openTab(section, index);
    // A cancelled dialog sends nothing, so the canvas neither refreshes the node nor records an
    // undo step for it.
    if (dialog.exec() == QDialog::Accepted)
        emit _view_controller->nodeInstanceUpdated(treeId, nodeId);
}

void EditorMode::refreshProjectMark()
{
    _project_widget->setProjectChanged(_data_project->isProjectChanged());
}

void EditorMode::refreshFileMark(const QString& filePath)
{
    _project_widget->setFileChanged(filePath, _data_project->isFileChanged(filePath));
}

// One invalid file is enough to block both saving and exporting, since either button acts on the
// project as a whole.
void EditorMode::updateSaveButtons()
{
    const bool invalid = _project_widget->hasInvalidFile();
    ui_panel->buttonSave->setDisabled(invalid);
    ui_panel->buttonExport->setDisabled(invalid);
}

void EditorMode::fillModels()
{
    const auto library = _data_controller->modelLibrary();
    if (!library)
        return;
    // The library can hold an entry without a model; it is skipped.
    for (const auto& [name, model] : *library) {
        if (model)
            listInPalette(*model);
    }
}

void EditorMode::removeFromPalette(const QString& name, const QString& type)
{
    // erase() tells whether the name was listed, so the tree model is not asked to remove an entry
    // the palette does not have, for instance on a repeated signal.
    if (_palette_names.erase(name))
        _nodes_models->removeModel(name, type);
}

void EditorMode::fillRecentFiles()
{
    // File entries are recognised by their property; the separator and "Clear" lack it and stay.
    // actions() returns a copy of the list, so removing entries inside the loop does not disturb
    // it.
    for (QAction* action : _recent_files->actions()) {
        if (action->property("recentFile").isValid()) {
            _recent_files->removeAction(action);
            // Deletion waits for the event loop, which matters if the entry's own triggered signal
            // led to this call.
            action->deleteLater();
        }
    }
    // With the file entries gone the separator is first in the menu.
    QAction* separator = _recent_files->actions().value(0);
    // A list stored by another build or edited by hand may be of any length: the menu shows the
    // newest ten and the settings keep only those.
    QStringList files = Keys::RecentFiles.read();
    // With twelve stored paths, the entries at index 10 and 11 are cut and the shortened list is
    // written back.
    if (files.size() > kMaxRecentFiles) {
        files.erase(files.begin() + kMaxRecentFiles, files.end());
        Keys::RecentFiles.write(files);
    }
    for (const QString& path : files) {
        auto* entry = new QAction(path, _recent_files);
        entry->setProperty("recentFile", path);
        // The list runs from newest to oldest, so the shortcut goes to the file opened last.
        if (path == files.front())
            entry->setShortcut(
                QKeySequence(QStringLiteral("ctrl+shift+R"), QKeySequence::PortableText));
        // The path is captured by value because the loop's reference is gone when the entry is
        // clicked.
        connect(entry, &QAction::triggered, this, [this, path] { openFile(path); });
        // Each entry goes directly above the separator and so below the ones before it, which
        // keeps the newest on top.
        _recent_files->insertAction(separator, entry);
    }
    // With no files the button is disabled, which also puts "Clear" out of reach when there is
    // nothing to clear.
    ui_panel->buttonRecent->setEnabled(!files.isEmpty());
}

void EditorMode::addRecentFile(const QString& path)
{
    QStringList files = Keys::RecentFiles.read();
    // Removing the path before prepending it moves a known file to the front without a duplicate:
    // opening c with a, b, c stored gives c, a, b.
    files.removeAll(path);
    files.prepend(path);
    // A new path on a full list makes eleven entries, and the oldest, at the end, is dropped.
    while (files.size() > kMaxRecentFiles)
        files.removeLast();
    Keys::RecentFiles.write(files);
    // The menu is rebuilt from the settings, so they have to be written first.
    fillRecentFiles();
}
