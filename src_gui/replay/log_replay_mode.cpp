// The replay mode's panels, its parsers, the recent logs and its life as a mode.
#include "log_replay_mode.h"

#include "data_controller.h"
#include "log_parser_plugin.h"
#include "log_player.h"
#include "plugin_host/plugins_registry.h"
#include "ui_log_replay_welcome.h"
#include "ui_replay_panel_widget.h"
#include "widgets/query_builder_widget.h"
#include "widgets/replay_controls_widget.h"
#include "widgets/transitions_widget.h"
#include "widgets/trees_widget.h"

#include <QAction>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>

LogReplayMode::LogReplayMode(
    DataController* dataController, ViewController* viewController, QObject* parent)
    : QObject(parent)
    , ModeAbstract(dataController, viewController)
    , ui_left_panel(new Ui::ReplayPanelWidget)
    , _left_panel(new QWidget())
    , _player(new LogPlayer(this))
    , _welcome_widget(new QWidget())
    , _welcome_ui(new Ui::LogReplayWelcome)
{
    ui_left_panel->setupUi(_left_panel);
    _welcome_ui->setupUi(_welcome_widget);
    _flags = ModeFlags(AllLocked | AllNormalStyle | AllConfigable | ReorderOnStyle);

    _query_builder_widget = new QueryBuilderWidget();
    _log_trees_widget = new TreesWidget(false);
    _transitions_widget = new TransitionsWidget();
    _controls = new ReplayControlsWidget();
    _panels = { _left_panel, _welcome_widget, _transitions_widget, _controls };
    ui_left_panel->fQueries->layout()->addWidget(_query_builder_widget);
    ui_left_panel->fTrees->layout()->addWidget(_log_trees_widget);
    // The sizes that prepareToHide() stored last, or 150 and 800 when none were stored.
    ui_left_panel->splitter->setSizes(
        { Keys::ReplaySplitterSize0.read(), Keys::ReplaySplitterSize1.read() });

    // One thread for each of the two loading tasks, so that the table and the snapshots can be
    // made side by side.
    _tasks.setMaxThreadCount(2);

    // Needs the left panel set up above: the menu is a child of that panel and hangs on one of its
    // buttons.
    initActions();
    initConnections();
    initParsers();
}

LogReplayMode::~LogReplayMode()
{
    // The hubs may be gone already (the window made them first); only the mode's own things
    // are touched here.
    for (const QPointer<QWidget>& panel : std::as_const(_panels)) {
        // A panel already deleted elsewhere reads as null through its QPointer, and one with a
        // parent is left to that parent, so no panel is deleted twice.
        if (panel && !panel->parent())
            delete panel.data();
    }
    // The Ui structs hold pointers to the widgets but do not own them, so they are deleted here
    // whether or not their panels were adopted.
    delete ui_left_panel;
    delete _welcome_ui;
}

void LogReplayMode::initActions()
{
    _action_clear_recent_files = new QAction(QStringLiteral("Clear"), this);
    _action_clear_recent_files->setObjectName(QStringLiteral("actionClearRecentFiles"));
    connect(
        _action_clear_recent_files, &QAction::triggered, this, &LogReplayMode::onClearRecentFiles);

    _recent_files = new QMenu(QStringLiteral("Recent Files ..."), _left_panel);
    _recent_files->setObjectName(QStringLiteral("menuRecentFiles"));
    // Logs stand above the separator and Clear below it. The loops over the logs stop here, which
    // keeps Clear in the menu.
    _recent_separator = _recent_files->addSeparator();
    _recent_files->addAction(_action_clear_recent_files);
    ui_left_panel->buttonRecent->setMenu(_recent_files);
    ui_left_panel->buttonRecent->setEnabled(false);
}

void LogReplayMode::initParsers()
{
    for (const auto& [name, parser] : PluginRegistry<LogParser>::instance().registered()) {
        if (!parser)
            continue;
        for (const QString& suffix : parser->acceptingFileSuffix()) {
            // Each suffix adds a pattern and a space to the filter of its parser's version:
            // suffixes a and b make "*.a *.b ".
            QString& filter = parser->isVersion3() ? _filter_logs_v3 : _filter_logs_v4;
            filter += QStringLiteral("*.%1 ").arg(suffix);
            // When two parsers accept the same suffix, the one met later in this walk gets it,
            // since insert() replaces the value.
            _parsers_by_suffix.insert(suffix, parser);
        }
    }
}

QString LogReplayMode::fileFilters() const
{
    const QString filter3 = QStringLiteral("BehaviorTree 3.x Logs (%1)").arg(_filter_logs_v3);
    const QString filter4 = QStringLiteral("BehaviorTree 4.x Logs (%1)").arg(_filter_logs_v4);
    const auto last = _parsers_by_suffix.constFind(Keys::ReplayLastExtension.read());
    // A stored suffix that no parser accepts counts as version 4, so the version 4 filter is then
    // offered first.
    const bool lastWasV3 = last != _parsers_by_suffix.constEnd() && last.value()->isVersion3();
    return lastWasV3 ? QStringLiteral("%1;;%2").arg(filter3, filter4)
                     : QStringLiteral("%1;;%2").arg(filter4, filter3);
}

// ---- Recent logs ----

void LogReplayMode::init()
{
    updateRecentFileMenu(Keys::ReplayRecentFiles.read());
}

// The menu itself holds the previous list. With A, B, C in it, opening B takes all three out,
// keeps A and C, and puts back B, A, C. At start the menu is empty, so the stored list passes
// through unchanged up to the limit.
void LogReplayMode::updateRecentFileMenu(QList<QString> newFiles)
{
    QStringList kept;
    // actions() returns a list of its own, so entries can be removed from the menu during the
    // loop.
    for (QAction* action : _recent_files->actions()) {
        if (action == _recent_separator)
            break;
        if (!newFiles.contains(action->text()))
            kept.append(action->text());
        _recent_files->removeAction(action);
        // Deleted later, not at once: a click on this very entry may be what led here, through
        // openFile(), and its signal is still being delivered.
        action->deleteLater();
    }
    QStringList files = newFiles + kept;
    while (files.size() > kMaxRecentFiles)
        files.removeLast();

    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        auto* action = new QAction(path, this);
        // Only the newest log has the shortcut; the entry that had it before was taken out of the
        // menu above.
        if (i == 0)
            action->setShortcut(QKeySequence(QStringLiteral("ctrl+shift+R")));
        // The path is captured by value because the connection outlives this loop.
        connect(action, &QAction::triggered, this, [this, path] { openFile(path); });
        _recent_files->insertAction(_recent_separator, action);
    }
    Keys::ReplayRecentFiles.write(files);
    ui_left_panel->buttonRecent->setEnabled(!files.isEmpty());
}

void LogReplayMode::onClearRecentFiles()
{
    // The entries have to go before the update below, which would otherwise keep every log it
    // still finds in the menu.
    for (QAction* action : _recent_files->actions()) {
        if (action == _recent_separator)
            break;
        _recent_files->removeAction(action);
        action->deleteLater();
    }
    // With nothing left to keep, this stores an empty list and disables the button.
    updateRecentFileMenu({});
}

// ---- Life as a mode ----

bool LogReplayMode::canExit(bool)
{
    // Leaving is never refused, whatever the argument; the open log is dropped on the way out.
    _controls->reset();
    clear();
    return true;
}

void LogReplayMode::onClose()
{
    _controls->reset();
    clear();
}

// Returns the mode to its state without a log. openFile() calls it once the parser has succeeded
// and before the new trees are loaded, so a file that fails to parse returns earlier and does not
// get here.
void LogReplayMode::clear()
{
    _player->clear();
    _log_trees_widget->clear();
    _transitions_widget->clear();
    _query_builder_widget->clear();
    _data_controller->clear(false);
    _view_controller->clear();
    _main_tree_name.clear();
    // The player shares ownership of the log, so it is cleared above as well as the mode's own
    // pointer here.
    _log_info.reset();
    emit _view_controller->rightPanelVisiblityChanged(false);
    emit _view_controller->stateChanged(0);
    ui_left_panel->labelCount->setText(QStringLiteral("-"));
    // This dash stays for a run recorded with relative times, because updateLabels() sets the
    // first time only when it can be a date.
    ui_left_panel->labelFirstTime->setText(QStringLiteral("-"));
    ui_left_panel->labelDuration->setText(QStringLiteral("-"));
    ui_left_panel->buttonClose->setEnabled(false);
}

QWidget* LogReplayMode::leftPanel()
{
    return _left_panel;
}

QWidget* LogReplayMode::rightPanel()
{
    return _transitions_widget;
}

QWidget* LogReplayMode::welcomeWidget()
{
    return _welcome_widget;
}

QWidget* LogReplayMode::footerWidget()
{
    return _controls;
}

QList<QAction*> LogReplayMode::shortcutActions()
{
    return { _recent_files->menuAction() };
}

void LogReplayMode::prepareToShow()
{
    // Shown twice without a hide in between: still one connection each.
    for (const auto& connection : std::as_const(_view_connections))
        disconnect(connection);
    // The handles are kept so that prepareToHide() can cut exactly these connections. While the
    // mode is hidden, these three signals do not reach it.
    _view_connections = {
        connect(_view_controller, &ViewController::nodeConfigRequested, this,
            &LogReplayMode::onConfigRequested),
        connect(_view_controller, &ViewController::treeIsShown, this, &LogReplayMode::onTreeShown),
        connect(_view_controller, &ViewController::treeClosed, this, &LogReplayMode::onTreeClosed),
    };
}

void LogReplayMode::prepareToHide()
{
    const QList<int> sizes = ui_left_panel->splitter->sizes();
    // The two sizes are read by index, so nothing is stored unless the splitter reports both.
    if (sizes.size() >= 2) {
        Keys::ReplaySplitterSize0.write(sizes[0]);
        Keys::ReplaySplitterSize1.write(sizes[1]);
    }
    for (const auto& connection : std::as_const(_view_connections))
        disconnect(connection);
    _view_connections.clear();
}
