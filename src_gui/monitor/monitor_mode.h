#pragma once

#include "canvas/view_controller.h"
#include "mode_abstract.h"
#include "monitor/zmq_communication_manager.h"
#include "plugin_host/preference_keys.h"
#include "plugin_host/settings_key.h"

#include <sapla2/base.h>
#include <sapla2/bt_types.h>
#include <sapla2/logging.h>
#include <sapla2/tree.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <unordered_map>

class BlackboardWidget;
class HooksWidget;
class LogWriter;
class TreeMonitorBusiness;
class TreesWidget;
class ZMQConnectionWidget;

namespace Ui {
class MonitorSidePanelWidget;
class MonitorWelcome;
} // namespace Ui

// The current logger and the reply time-out are preferences: utils/preference_keys.h.
namespace Keys {
/// The folder of the last recording, kept by the save dialog.
inline const sapla::SettingsKey<QString> MonitorPrevLogFile { "MonitorMode::prevLogFile", {} };
/// The live-log window's geometry.
inline const sapla::SettingsKey<QByteArray> LogPopupGeometry { "LogPopup::geometry", {} };
} // namespace Keys

/// The monitor mode: connects to a running executor, loads the tree it executes into the data
/// hub, shows its statuses live on the canvases, and records the run to a log file or shows it
/// in a live log window. Hooks set on nodes go to the executor through the hooks registry.
class MonitorMode : public QObject, public ModeAbstract
{
    Q_OBJECT

public:
    class LogPopup;

    MonitorMode(
        DataController* dataController, ViewController* viewController, QObject* parent = nullptr);
    ~MonitorMode() override;

    QString name() override { return QStringLiteral("Monitor"); }
    QString iconPath() override { return QStringLiteral(":/resources/icons_svg/monitor-mode.svg"); }
    bool canExit(bool force) override;
    void clear() override;
    QWidget* leftPanel() override { return _left_panel; }
    QWidget* rightPanel() override;
    QWidget* welcomeWidget() override { return _welcome_widget; }
    void prepareToShow() override;
    void prepareToHide() override;

    /** The live status of a node (IDLE_FROM_* read as IDLE), or "not found.". */
    sapla::Expected<BT::NodeStatus> currentState(sapla::UID uid) const;
    /** The last RUNNING, SUCCESS or FAILURE a node reported, or "not found.". */
    sapla::Expected<BT::NodeStatus> lastActualState(sapla::UID uid) const;
    /** Loads the server's tree document into the data hub and the tree list. */
    bool loadZMQTree(const QByteArray& xml);
    /** Lists the trees under `rootAddress` and asks to show the main one. */
    void addTreeItems(
        const QString& rootAddress, const QMap<QString, sapla::TreeInstance::Ptr>& trees);

    // For the mode's own tests: the panels it made.
    TreesWidget* treesWidget() const { return _monitor_trees; }
    ZMQConnectionWidget* connectionWidget() const { return _zmq_connection; }
    BlackboardWidget* blackboardWidget() const { return _blackboards_widget; }
    HooksWidget* hooksWidget() const { return _hooks_widget; }
    LogPopup* logPopup() const;
    /** The styling object of a shown tree, or null. */
    TreeMonitorBusiness* treeBusiness(const TreeID& treeId) const;

signals:
    void treeShowRequested(TreeID treeId);
    void blackboardVisibilityChanged(bool visible);

public slots:
    void onTreeShown(TreeID treeId);
    void onTreeClosed(TreeID treeId);
    void onNodeAdded(TreeID treeId, QtNodes::NodeId nodeId, sapla::NodeInstance::Ptr instance);
    void onSettingsUpdated();
    void onBlackboardTreesChanged();
    void updateHook(sapla::UID uid);
    void onSaveHooksRequested(QString saveFilePath);
    void onLoadHooksRequested(QString loadFilePath);

    // Recording and the live log (monitor_mode_recording.cpp).
    void initWriters();
    void onRecordToggled(bool checked);
    void onLogToggled(bool checked);
    void onRecordingStarted();
    void onRecordingStopped();
    void onLoggingStarted();
    void onLoggingStopped();
    void onTransitionRecorded(sapla::LogTransition transition);
    void onTransitionLogged(sapla::LogTransition transition);

protected:
    void onConfigRequested(TreeID treeId, QtNodes::NodeId nodeId,
        std::shared_ptr<sapla::NodeInstance> instance, QtNodes::ClickedArea section,
        int index) override;

private:
    void initConnections();
    void initHooksConnections();
    void onConnected();
    void onDisconnected();
    void onStatusReady(const BT::NodeStatusMap& statusMap);
    void onHookAdded(sapla::UID uid);
    void createTreeBusiness(const TreeID& treeId);
    void deleteTreeBusiness(const TreeID& treeId);
    void closeLogPopup();
    void resetCaptureButtons();
    void failRecordingStart(const QString& text);
    void failLoggingStart(const QString& text);

    std::shared_ptr<LogWriter> _current_writer;
    QWidget* _left_panel = nullptr;
    Ui::MonitorSidePanelWidget* ui_left_panel = nullptr;
    TreesWidget* _monitor_trees = nullptr;
    ZMQConnectionWidget* _zmq_connection = nullptr;
    BlackboardWidget* _blackboards_widget = nullptr;
    HooksWidget* _hooks_widget = nullptr;
    QMap<QString, std::shared_ptr<LogWriter>> _writers_by_name;
    std::unordered_map<TreeID, TreeMonitorBusiness*> _tree_business_logics;
    BT::NodeStatusMap _status_map;
    BT::NodeStatusMap _last_states_map;
    QWidget* _welcome_widget = nullptr;
    Ui::MonitorWelcome* _welcome_ui = nullptr;
    // Parentless and deleting itself when closed: the pointer clears itself when it goes.
    QPointer<LogPopup> _log_popup;
    std::unordered_map<int, BT::NodeStatus> _last_statuses;

    // The panels start without a parent and are adopted by the main window, which deletes them
    // before the mode; the mode deletes those left unadopted.
    QList<QPointer<QWidget>> _panels;
    QList<QMetaObject::Connection> _view_connections;
    // Counts connections and their ends: a connected handler that showed a box compares it to
    // see whether the connection it loaded for is still the current one.
    int _connection_generation = 0;
};
