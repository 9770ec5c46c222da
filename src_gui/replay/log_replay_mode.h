#pragma once

#include "canvas/view_controller.h"
#include "mode_abstract.h"
#include "plugin_host/settings_key.h"
#include "widgets/query_builder_widget.h"

#include "sapla2/logging.h"
#include "sapla2/query.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>

class LogParser;
class LogPlayer;
class QAction;
class QMenu;
class ReplayControlsWidget;
class TransitionsModel;
class TransitionsWidget;
class TreesWidget;

namespace Ui {
class ReplayPanelWidget;
class LogReplayWelcome;
} // namespace Ui

namespace Keys {
inline const sapla::SettingsKey<int> ReplaySplitterSize0 { "LogReplayMode::splitterSize::0", 150 };
inline const sapla::SettingsKey<int> ReplaySplitterSize1 { "LogReplayMode::splitterSize::1", 800 };
/// Suffix of the last log opened through the open dialog; picks the filter offered first.
inline const sapla::SettingsKey<QString> ReplayLastExtension { "LogReplayMode::lastExtension",
    QStringLiteral("db3") };
/// The open dialog's folder, kept by the dialog itself.
inline const sapla::SettingsKey<QString> ReplayLoadFolder { "Replay::LoadFile", {} };
/// Recent logs, newest first.
inline const sapla::SettingsKey<QStringList> ReplayRecentFiles { "Replay.recentlyLoadedDatafile",
    {} };
} // namespace Keys

/// The replay mode: opens a recorded run through the log parser of its suffix, loads the run's
/// trees into the data hub and shows the main one, and plays the run back on the canvases, the
/// transitions table and the footer; queries over the run become timeline lanes.
class LogReplayMode : public QObject, public ModeAbstract, public TreeModelBusiness
{
    Q_OBJECT

public:
    static constexpr int kMaxRecentFiles = 10;
    static constexpr unsigned kSnapshotSpacing = 200;

    LogReplayMode(
        DataController* dataController, ViewController* viewController, QObject* parent = nullptr);
    ~LogReplayMode() override;

    QString name() override { return QStringLiteral("Log Replay"); }
    QString iconPath() override { return QStringLiteral(":/resources/icons_svg/log-green.svg"); }
    void init() override;
    bool canExit(bool force) override;
    void clear() override;
    QWidget* leftPanel() override;
    QWidget* rightPanel() override;
    QWidget* welcomeWidget() override;
    QWidget* footerWidget() override;
    void prepareToShow() override;
    void prepareToHide() override;
    QList<QAction*> shortcutActions() override;

    void updateNodeStyle(
        QtNodes::NodeId nodeId, sapla::UID uid, QtNodes::NodeStyle& style) override;

    /** Opens one log; true when it is loaded and shown. */
    bool openFile(const QString& filename);
    /** Loads the log's tree document into the data hub and the tree list. */
    bool loadTree(const QString& path, const QByteArray& xml);
    /** Lists the trees under the root row `rootAddress` (the log's path). */
    void addTreeItems(
        const QString& rootAddress, const QMap<QString, sapla::TreeInstance::Ptr>& trees);
    /** Puts `newFiles` at the top of the recent logs, keeping the newest ten. */
    void updateRecentFileMenu(QList<QString> newFiles);

    // For the mode's own tests: the panels and the state they show.
    LogPlayer* player() const { return _player; }
    QueryBuilderWidget* queryBuilder() const { return _query_builder_widget; }
    TreesWidget* treesWidget() const { return _log_trees_widget; }
    TransitionsWidget* transitionsWidget() const { return _transitions_widget; }
    ReplayControlsWidget* controls() const { return _controls; }
    QMenu* recentFilesMenu() const { return _recent_files; }
    const std::shared_ptr<sapla::LogInfo>& logInfo() const { return _log_info; }
    const QString& mainTreeName() const { return _main_tree_name; }
    /** The file filters of the open dialog, in the order offered. */
    QString fileFilters() const;

signals:
    void treeShowRequested(TreeID treeId);

public slots:
    void onLoadRequested();
    void onClearRecentFiles();
    void onClose();
    void onSnapshotReady();
    void onStopped();
    void setTimeRange(Microseconds start, Microseconds duration);
    void onQueryRequested(sapla::LogQuery::Ptr query);
    void onQueryStatisticsExportRequested(QString path);

protected:
    void onConfigRequested(TreeID treeId, QtNodes::NodeId nodeId,
        std::shared_ptr<sapla::NodeInstance> instance, QtNodes::ClickedArea section,
        int index) override;

private:
    void initParsers();
    void initActions();
    void initConnections();
    void onTreeShown(TreeID treeId);
    void onTreeClosed(TreeID treeId);
    bool prepareLog(const QString& filename);
    void updateLabels(Microseconds first, Microseconds last, std::size_t count);

    Ui::ReplayPanelWidget* ui_left_panel = nullptr;
    QWidget* _left_panel = nullptr;
    LogPlayer* _player = nullptr;
    QueryBuilderWidget* _query_builder_widget = nullptr;
    TreesWidget* _log_trees_widget = nullptr;
    TransitionsWidget* _transitions_widget = nullptr;
    ReplayControlsWidget* _controls = nullptr;
    QMap<QString, std::shared_ptr<LogParser>> _parsers_by_suffix;
    QString _filter_logs_v3;
    QString _filter_logs_v4;
    QMenu* _recent_files = nullptr;
    QAction* _action_clear_recent_files = nullptr;
    QAction* _recent_separator = nullptr;
    QString _main_tree_name;
    std::shared_ptr<sapla::LogInfo> _log_info;
    QWidget* _welcome_widget = nullptr;
    Ui::LogReplayWelcome* _welcome_ui = nullptr;
    // The four panels start without a parent and are adopted by the main window, which
    // deletes them before the mode; the mode deletes those left unadopted.
    QList<QPointer<QWidget>> _panels;
    QList<QMetaObject::Connection> _view_connections;
    // The two loading tasks run here, not on the global pool, which the monitor's tasks may
    // fill.
    QThreadPool _tasks;
};
