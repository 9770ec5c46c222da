// The replay mode's road of a log: the open dialog, the parser, the tree document, the two
// loading tasks and the labels.
#include "log_replay_mode.h"

#include "data_controller.h"
#include "data_prompts.h"
#include "log_parser_plugin.h"
#include "log_player.h"
#include "log_replay_time.h"
#include "parsers/SqlLogParser/sql_session_choice.h"
#include "ui_replay_panel_widget.h"
#include "utils/transitions_model.h"
#include "widgets/replay_controls_widget.h"
#include "widgets/transitions_widget.h"
#include "widgets/trees_widget.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFuture>
#include <QTime>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <vector>

namespace {

const QString kLoadErrorTitle = QStringLiteral("Error loading File");

// What a loading task reports: nothing, or why it failed.
using TaskError = std::optional<QString>;

// A parser that asks which of several recorded sessions to open (the SQLite one) gets its
// answer through the program's prompts, as every other question.
void AnswerSessionChoice(LogParser& parser)
{
    auto* choice = qobject_cast<SqlSessionChoice*>(dynamic_cast<QObject*>(&parser));
    if (!choice)
        return;
    choice->setSessionChooser(
        [](const QString& title, const QString& label, const QStringList& labels) {
            return DataPrompts::current().item(nullptr, title, label, labels);
        });
}

// The time of day of a duration; a run of a day or more is prefixed with its days.
QString DurationText(Microseconds duration)
{
    constexpr std::int64_t kMsPerDay = std::int64_t { 24 } * 60 * 60 * 1000;
    const std::int64_t msec = std::max<std::int64_t>(0, duration.count() / 1000);
    const QString time = QTime(0, 0)
                             .addMSecs(static_cast<int>(msec % kMsPerDay))
                             .toString(QStringLiteral("hh:mm:ss.zzz"));
    const std::int64_t days = msec / kMsPerDay;
    return days > 0 ? QStringLiteral("%1d, %2").arg(QString::number(days), time) : time;
}

// Runs a loading task, turning anything it throws into the text of the failure.
template <typename Work> TaskError Guarded(Work&& work)
{
    try {
        work();
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Not enough memory.");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

// Runs on a task: it reads the log and appends rows, nothing else. Every name it needs was set
// on the model beforehand; a uid that no tree holds shows "-".
void FillTable(TransitionsModel* model, const sapla::LogInfo& info)
{
    QElapsedTimer timer;
    timer.start();
    static const QString kUnknown = QStringLiteral("-");
    model->reserveMemory(info.transitions.size());
    std::vector<BT::NodeStatus> previous(0x10000, BT::IDLE);
    for (const sapla::LogTransition& t : info.transitions) {
        BT::NodeStatus& held = previous[t.node_uid];
        model->addTransition(t.timestamp, t.node_uid, kUnknown, t.status, held, false);
        held = t.status;
    }
    qInfo().noquote() << QStringLiteral("Generate table: %1ms").arg(timer.elapsed());
}

void FillSnapshots(sapla::LogInfo& info, unsigned spacing)
{
    QElapsedTimer timer;
    timer.start();
    if (info.snapshots.empty())
        info.snapshots = sapla::CreateLogSnapshots(info.node_uids, info.transitions, spacing);
    qInfo().noquote() << QStringLiteral("Generate snapshots: %1ms").arg(timer.elapsed());
}

} // namespace

void LogReplayMode::onLoadRequested()
{
    const QString path = DataPrompts::current().openFile(_left_panel->window(),
        QStringLiteral("Log File"), fileFilters(), Keys::ReplayLoadFolder.key);
    if (path.isEmpty())
        return;
    if (openFile(path))
        Keys::ReplayLastExtension.write(QFileInfo(path).suffix());
}

bool LogReplayMode::openFile(const QString& filename)
{
    QElapsedTimer total;
    total.start();
    qInfo().noquote() << QStringLiteral("Opening log... ");

    const QString suffix = QFileInfo(filename).suffix();
    const auto found = _parsers_by_suffix.constFind(suffix);
    if (found == _parsers_by_suffix.constEnd()) {
        DataPrompts::warn(nullptr, kLoadErrorTitle,
            QStringLiteral("The file extension [%1] is not recognized as a valid one").arg(suffix));
        return false;
    }
    const std::shared_ptr<LogParser> parser = found.value();
    AnswerSessionChoice(*parser);
    if (const sapla::Valid parsed = parser->parse(filename); !parsed) {
        DataPrompts::warn(nullptr, kLoadErrorTitle, QString::fromStdString(parsed.error()));
        return false;
    }

    _controls->reset();
    clear();

    std::shared_ptr<sapla::LogInfo> info = parser->getLogInfo();
    if (!info || info->transitions.empty()) {
        DataPrompts::current().information(_left_panel, QStringLiteral("Empty log"),
            QStringLiteral(
                "The file was parsed correctly, but it doesn't contain any transitions."));
        return false;
    }
    // Playback searches by time: a log whose records are out of order is put in order (ties
    // keep their recorded order) rather than replayed wrongly.
    auto& transitions = info->transitions;
    const auto earlier = [](const sapla::LogTransition& a, const sapla::LogTransition& b) {
        return a.timestamp < b.timestamp;
    };
    if (!std::is_sorted(transitions.begin(), transitions.end(), earlier)) {
        std::stable_sort(transitions.begin(), transitions.end(), earlier);
        info->snapshots.clear();
    }
    if (!info->node_uids)
        info->node_uids = std::make_shared<std::vector<std::uint16_t>>();
    const Microseconds first = transitions.front().timestamp;
    const Microseconds last = transitions.back().timestamp;
    const std::size_t count = transitions.size();
    const QByteArray xml = parser->getTreeXML();

    if (!loadTree(filename, xml)) {
        qDebug() << "treeNotReady";
        return false;
    }
    _log_info = std::move(info);
    if (!prepareLog(filename)) {
        _controls->reset();
        clear();
        return false;
    }

    setTimeRange(first, replay_time::Sub(last, first));
    updateRecentFileMenu({ filename });
    updateLabels(first, last, count);
    ui_left_panel->buttonClose->setEnabled(true);
    emit _view_controller->rightPanelVisiblityChanged(true);
    emit _view_controller->stateChanged(1);
    _view_controller->zoomHomeCurrentView();
    qInfo().noquote() << QStringLiteral("Total loading time: %1ms").arg(total.elapsed());
    return true;
}

bool LogReplayMode::prepareLog(const QString& filename)
{
    // Both names of every node are read here, on the GUI thread: the data hub is not for a
    // task to read while the canvas is built. They are taken in one walk over the trees (the
    // first tree that holds a uid names it, as the hub's own lookups do). The model is bound to
    // no hub, so that the task never looks up a uid of the log that no tree holds: it shows "-".
    auto* model = new TransitionsModel(nullptr, nullptr);
    const BT::BTFormat format = _data_controller->format();
    std::vector<bool> named(0x10000, false);
    for (const auto& [id, tree] : _data_controller->trees()) {
        if (!tree)
            continue;
        for (const auto& node : tree->nodes) {
            if (!node || node->uid > 0xFFFF || named[node->uid])
                continue;
            named[node->uid] = true;
            const int uid = static_cast<int>(node->uid);
            model->setNodeNames(uid,
                TransitionsModel::NamesOf(
                    id.treeName, QString::fromStdString(node->instance_name), uid, format));
        }
    }
    const std::shared_ptr<sapla::LogInfo> info = _log_info;
    QFuture<TaskError> table = QtConcurrent::run(
        &_tasks, [model, info] { return Guarded([&] { FillTable(model, *info); }); });
    QFuture<TaskError> snapshots = QtConcurrent::run(
        &_tasks, [info] { return Guarded([&] { FillSnapshots(*info, kSnapshotSpacing); }); });

    QElapsedTimer display;
    display.start();
    if (!_main_tree_name.isEmpty())
        emit treeShowRequested(TreeID { filename + "/" + _main_tree_name, _main_tree_name });
    qInfo().noquote() << QStringLiteral("Display tree: %1ms").arg(display.elapsed());

    // Both tasks are joined before anything of theirs is used or given up.
    const TaskError tableError = table.result();
    const TaskError snapshotError = snapshots.result();
    if (tableError || snapshotError) {
        delete model;
        DataPrompts::warn(_left_panel, kLoadErrorTitle,
            QStringLiteral("The log could not be prepared for replay:\n%1")
                .arg(tableError ? *tableError : *snapshotError));
        return false;
    }
    const Microseconds first = _log_info->transitions.front().timestamp;
    const Microseconds last = _log_info->transitions.back().timestamp;
    _transitions_widget->setModel(model, first, replay_time::Sub(last, first));
    _player->setLogInfo(_log_info);
    return true;
}

bool LogReplayMode::loadTree(const QString& path, const QByteArray& xml)
{
    const sapla::Expected<TreeDocument> document
        = _data_controller->loadTreeDocument(xml, ModelMerge::Force);
    if (!document || !document->treesRead)
        return false;
    _data_controller->insertTrees(*document, [&path](const QString& name) {
        return TreeID { path + "/" + name, name };
    });
    addTreeItems(path, document->trees);
    return true;
}

void LogReplayMode::addTreeItems(
    const QString& rootAddress, const QMap<QString, sapla::TreeInstance::Ptr>& trees)
{
    _log_trees_widget->addRoot(rootAddress);
    const TreeHierarchyResult hierarchy = DataController::buildTreeHierarchy(trees);
    for (const TreeWidgetInfo& row : hierarchy.trees)
        _log_trees_widget->addTree(row.displayName, row.treeKey, row.parentKey);
    _main_tree_name = hierarchy.mainTreeKey;
}

void LogReplayMode::updateLabels(Microseconds first, Microseconds last, std::size_t count)
{
    ui_left_panel->labelCount->setText(QString::number(count));
    ui_left_panel->labelDuration->setText(DurationText(replay_time::Sub(last, first)));
    // Only times since the epoch make a date; a run recorded with relative times has none.
    if (first.count() > 1'000'000'000'000) {
        ui_left_panel->labelFirstTime->setText(
            QDateTime::fromMSecsSinceEpoch(first.count() / 1000)
                .toString(QStringLiteral("[yyyy/MM/dd] HH:mm:ss")));
    }
}
