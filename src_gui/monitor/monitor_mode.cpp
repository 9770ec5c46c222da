// The monitor mode's panels, its wiring and its life as a mode.
#include "monitor_mode.h"

#include "canvas/split_widget.h"
#include "data_controller.h"
#include "data_prompts.h"
#include "monitor/hooks_manager.h"
#include "monitor/monitor_log_popup.h"
#include "monitor/tree_monitor_business.h"
#include "monitor/widgets/blackboard_widget.h"
#include "monitor/widgets/hooks_widget.h"
#include "monitor/widgets/zmq_connection_widget.h"
#include "ui_monitor_side_panel.h"
#include "ui_monitor_welcome.h"
#include "widgets/trees_widget.h"

#include <QLayout>
#include <QPushButton>
#include <QTimer>

// The widgets have to exist before initConnections, which connects to them. The three top-level
// panels start without a parent and are noted in _panels, so that the destructor can tell which of
// them nobody adopted.
MonitorMode::MonitorMode(
    DataController* dataController, ViewController* viewController, QObject* parent)
    : QObject(parent)
    , ModeAbstract(dataController, viewController)
    , _left_panel(new QWidget())
    , ui_left_panel(new Ui::MonitorSidePanelWidget)
    , _welcome_widget(new QWidget())
    , _welcome_ui(new Ui::MonitorWelcome)
{
    ui_left_panel->setupUi(_left_panel);
    _welcome_ui->setupUi(_welcome_widget);
    _flags = ModeFlags(AllLocked | AllNormalStyle | AllConfigable | ReorderOnStyle);

    _monitor_trees = new TreesWidget(true);
    _zmq_connection = new ZMQConnectionWidget();
    _hooks_widget = new HooksWidget();
    ui_left_panel->fTrees->layout()->addWidget(_monitor_trees);
    ui_left_panel->fConnection->layout()->addWidget(_zmq_connection);
    ui_left_panel->fHooks->layout()->addWidget(_hooks_widget);
    _blackboards_widget = new BlackboardWidget();
    _panels = { _left_panel, _welcome_widget, _blackboards_widget };

    initConnections();
    initWriters();
}

MonitorMode::~MonitorMode()
{
    // The hubs may be gone already (the window made them first): only the mode's own things
    // and the process-wide client are touched here.
    ZMQCommunicationManager::Instance()->destroy();
    if (_log_popup) {
        disconnect(_log_popup, nullptr, this, nullptr); // its handler would touch the panel
        delete _log_popup.data();
    }
    for (const auto& [treeId, business] : _tree_business_logics)
        delete business;
    _tree_business_logics.clear();
    // The two Ui objects only hold pointers to the child widgets; the widgets themselves go with
    // their panels.
    delete ui_left_panel;
    delete _welcome_ui;
    for (const QPointer<QWidget>& panel : std::as_const(_panels)) {
        // A panel that has been given a parent is left for that parent to delete, and one already
        // destroyed reads as null through its QPointer. Only panels still without a parent are
        // deleted here.
        if (panel && !panel->parent())
            delete panel.data();
    }
}

// These connections last as long as the mode. The ones that bring events from the view controller
// are made in prepareToShow instead, so they act only while the mode is current.
void MonitorMode::initConnections()
{
    auto* client = ZMQCommunicationManager::Instance();
    connect(_monitor_trees, &TreesWidget::treeShowRequested, this, &MonitorMode::treeShowRequested);
    connect(_monitor_trees, &TreesWidget::selectedTreesChanged, this,
        &MonitorMode::onBlackboardTreesChanged);
    connect(client, &ZMQCommunicationManager::blackboardReady, _blackboards_widget,
        &BlackboardWidget::onBlackboardReady);
    initHooksConnections();
    connect(this, &MonitorMode::treeShowRequested, _view_controller,
        &ViewController::onTreeShowRequested);
    connect(_hooks_widget, &HooksWidget::focusOnNodeRequested, _view_controller,
        &ViewController::onFocusOnNodeRequested);
    connect(this, &MonitorMode::blackboardVisibilityChanged, _view_controller,
        &ViewController::rightPanelVisiblityChanged);
    // The answer travels in a circle: the button calls unlockBreakpoint, and only after the
    // request succeeded does the manager emit breakpointUnlocked, which brings the panel up to
    // date.
    connect(_hooks_widget, &HooksWidget::breakpointButtonPushed, HooksManager::Instance(),
        &HooksManager::unlockBreakpoint);
    connect(client, &ZMQCommunicationManager::connected, this, &MonitorMode::onConnected);
    connect(client, &ZMQCommunicationManager::disconnected, this, &MonitorMode::onDisconnected);
    connect(client, &ZMQCommunicationManager::statusReady, this, &MonitorMode::onStatusReady);
    connect(
        ui_left_panel->buttonRecord, &QPushButton::toggled, this, &MonitorMode::onRecordToggled);
    connect(ui_left_panel->buttonLog, &QPushButton::toggled, this, &MonitorMode::onLogToggled);
}

void MonitorMode::initHooksConnections()
{
    HooksManager* hooks = HooksManager::Instance();
    connect(
        _hooks_widget, &HooksWidget::removeAllHooksRequested, hooks, &HooksManager::removeAllHooks);
    // The panel asks for a removal but drops its row only on hookRemoved, so a hook that the
    // manager keeps after a failed request also keeps its row.
    connect(_hooks_widget, &HooksWidget::removeHookRequested, hooks, &HooksManager::removeHook);
    connect(
        _hooks_widget, &HooksWidget::saveHooksRequest, this, &MonitorMode::onSaveHooksRequested);
    connect(
        _hooks_widget, &HooksWidget::loadHooksRequest, this, &MonitorMode::onLoadHooksRequested);
    connect(hooks, &HooksManager::hookAdded, this, &MonitorMode::onHookAdded);
    connect(hooks, &HooksManager::hookRemoved, _hooks_widget, &HooksWidget::removeHook);
    connect(
        hooks, &HooksManager::breakpointReached, _hooks_widget, &HooksWidget::onBreakpointReached);
    // The panel re-arms itself for a node still waiting after another was answered.
    connect(hooks, &HooksManager::breakpointUnlocked, _hooks_widget,
        [this](sapla::UID) { _hooks_widget->onBreakpointUnlocked(); });
    // Slots run in the order they were connected, so onHookAdded handles the new hook before
    // updateHook does.
    connect(hooks, &HooksManager::hookAdded, this, &MonitorMode::updateHook);
    connect(hooks, &HooksManager::hookRemoved, this, [this](sapla::UID uid) {
        emit _view_controller->nodeDecorationUpdated(uid, QString(), QString());
    });
}

// ---- Life as a mode ----

QWidget* MonitorMode::rightPanel()
{
    return _blackboards_widget;
}

void MonitorMode::prepareToShow()
{
    // The handles are kept so that prepareToHide can undo exactly these connections. A non-empty
    // list also marks the mode as current, which onTreeClosed relies on. Calls must alternate with
    // prepareToHide, or the slots would be connected twice.
    _view_connections = {
        connect(_view_controller, &ViewController::nodeConfigRequested, this,
            &MonitorMode::onConfigRequested),
        connect(_view_controller, &ViewController::treeIsShown, this, &MonitorMode::onTreeShown),
        connect(_view_controller, &ViewController::treeClosed, this, &MonitorMode::onTreeClosed),
        connect(_view_controller, &ViewController::nodeAdded, this, &MonitorMode::onNodeAdded),
        connect(_view_controller, &ViewController::settingsUpdated, this,
            &MonitorMode::onSettingsUpdated),
    };
    emit _view_controller->stateChanged(0);
}

void MonitorMode::prepareToHide()
{
    // Needed even though canExit stops the connection too: with no trees loaded, canExit agrees at
    // once and stops nothing.
    _zmq_connection->stop();
    for (const auto& connection : std::as_const(_view_connections))
        disconnect(connection);
    _view_connections.clear();
}

// Without trees it agrees and leaves everything as it is. Otherwise it asks first if the client is
// connected and force is false, with No as the default; a refusal returns before anything has been
// torn down.
bool MonitorMode::canExit(bool force)
{
    if (_data_controller->trees().empty())
        return true;
    if (!force
        && ZMQCommunicationManager::Instance()->state() == ZMQCommunicationManager::Connected) {
        const QMessageBox::StandardButton answer
            = DataPrompts::current().warning(_left_panel, QStringLiteral("Exiting monitor mode"),
                QStringLiteral("If you continue current connection will be lost.\nContinue?"),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    closeLogPopup();
    // Stopped before removeAllHooks, which asks the executor while the client is connected and
    // keeps the hooks if that fails; without a connection it simply empties the registry.
    _zmq_connection->stop();
    HooksManager::Instance()->removeAllHooks();
    _hooks_widget->clear();
    clear();
    return true;
}

void MonitorMode::clear()
{
    _monitor_trees->clear();
    _status_map.clear();
    _last_states_map.clear();
    _last_statuses.clear();
    emit blackboardVisibilityChanged(false);
    emit _view_controller->stateChanged(0);
    _data_controller->clear(false);
    _view_controller->clear();
    // Unchecking a checked button emits toggled, so onRecordToggled runs from here, and
    // onLogToggled likewise for the log button below.
    ui_left_panel->buttonRecord->setChecked(false);
    ui_left_panel->buttonRecord->setEnabled(false);
    ui_left_panel->buttonLog->setChecked(false);
    ui_left_panel->buttonLog->setEnabled(false);
    closeLogPopup();
}

// Connected only while the mode is current, so a timeout changed under another mode does not reach
// the client through this slot.
void MonitorMode::onSettingsUpdated()
{
    ZMQCommunicationManager::Instance()->setTimeout(ZMQCommunicationManager::storedTimeout());
}

// The client gets the whole selection each time, not the difference. Two selected trees send two
// names and show the right panel; deselecting both sends an empty list and hides it.
void MonitorMode::onBlackboardTreesChanged()
{
    const QStringList trees = _monitor_trees->selectedTrees();
    ZMQCommunicationManager::Instance()->setMonitoredBlackboards(trees);
    emit blackboardVisibilityChanged(!trees.isEmpty());
}

// ---- Styling objects of the shown trees ----

TreeMonitorBusiness* MonitorMode::treeBusiness(const TreeID& treeId) const
{
    const auto it = _tree_business_logics.find(treeId);
    return it == _tree_business_logics.end() ? nullptr : it->second;
}

void MonitorMode::createTreeBusiness(const TreeID& treeId)
{
    // The same tree on a second canvas: the old object goes at once rather than being left
    // with a prompt in a scene that may die before it.
    deleteTreeBusiness(treeId);
    _tree_business_logics[treeId] = new TreeMonitorBusiness(treeId, *this, *_view_controller);
}

void MonitorMode::deleteTreeBusiness(const TreeID& treeId)
{
    const auto it = _tree_business_logics.find(treeId);
    if (it == _tree_business_logics.end())
        return;
    TreeMonitorBusiness* business = it->second;
    // The entry leaves the map before the object is destroyed, so a lookup made during the
    // destructor finds nothing instead of a dying object.
    _tree_business_logics.erase(it);
    delete business;
}

void MonitorMode::onTreeShown(TreeID treeId)
{
    createTreeBusiness(treeId);
}

void MonitorMode::onTreeClosed(TreeID treeId)
{
    deleteTreeBusiness(treeId);
    // Another canvas of the same tree may stay open: it gets its own styling once the closed
    // one has gone.
    QTimer::singleShot(0, this, [this, treeId] {
        // By now the mode may have been left, or the tree shown again, in which case onTreeShown
        // has already made a new object. Otherwise, with a tree on two canvases and one closed,
        // the search below finds the remaining canvas and styles it afresh.
        if (_view_connections.isEmpty() || _tree_business_logics.contains(treeId))
            return;
        if (!_view_controller->splitWidget()->widgetsWithTreeId(treeId).isEmpty())
            createTreeBusiness(treeId);
    });
}

// A hook may be registered before its node is on a canvas, when hookAdded has long been emitted;
// the node therefore picks up its hook here.
void MonitorMode::onNodeAdded(TreeID, QtNodes::NodeId, sapla::NodeInstance::Ptr instance)
{
    if (instance)
        updateHook(instance->uid);
}
