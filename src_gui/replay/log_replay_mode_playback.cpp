// What the replay mode does while a log is loaded: the wiring between its panels, the player
// and the hubs, the time range, the node styling, node double-clicks and queries.
#include "log_replay_mode.h"

#include "data_controller.h"
#include "data_prompts.h"
#include "log_player.h"
#include "log_replay_time.h"
#include "ui_replay_panel_widget.h"
#include "utils/tree_node_style.h"
#include "widgets/query_builder_widget.h"
#include "widgets/replay_controls_widget.h"
#include "widgets/timeline_widget.h"
#include "widgets/transitions_widget.h"
#include "widgets/trees_widget.h"

#include <QtNodes/internal/node_style.h>

#include <QElapsedTimer>

#include <algorithm>

namespace {

constexpr Microseconds kMinimumRange { 1000 };

} // namespace

// Call this once, after the panels, the player and the view controller exist: Qt adds a second
// connection for a repeated connect(), so each click would then act twice. Everything connected
// here lives as a member, and the lambdas read those members when a signal arrives, not when they
// are connected.
void LogReplayMode::initConnections()
{
    connect(ui_left_panel->buttonClose, &QPushButton::clicked, this, &LogReplayMode::onClose);
    connect(
        ui_left_panel->buttonLoad, &QPushButton::clicked, this, &LogReplayMode::onLoadRequested);
    connect(_log_trees_widget, &TreesWidget::treeShowRequested, this,
        &LogReplayMode::treeShowRequested);

    // Goes through a lambda because the player needs the skip-idle choice, which belongs to the
    // transitions panel. It is read at each click, so toggling it takes effect on the next step
    // without rewiring.
    connect(_controls, &ReplayControlsWidget::nextTransition, this,
        [this] { _player->nextTransition(_transitions_widget->skipIdle()); });
    connect(_controls, &ReplayControlsWidget::previousTransition, this,
        [this] { _player->previousTransition(_transitions_widget->skipIdle()); });
    connect(_controls, &ReplayControlsWidget::moveForward, _player, &LogPlayer::moveForward);
    connect(_controls, &ReplayControlsWidget::seekTime, _player, &LogPlayer::seek);
    // The time moves first and the view then focuses on the node, if the request names one.
    // Without a node uid only the time changes and the view stays where it is.
    connect(_transitions_widget, &TransitionsWidget::seekRequested, this,
        [this](Microseconds t, std::optional<uint16_t> node_uid) {
            _player->seek(t);
            if (node_uid)
                _view_controller->onFocusOnNodeRequested(*node_uid);
        });
    connect(_transitions_widget, &TransitionsWidget::timeRangeChangeRequested, this,
        &LogReplayMode::setTimeRange);

    connect(_player, &LogPlayer::snapshotIsReady, this, &LogReplayMode::onSnapshotReady);
    connect(_player, &LogPlayer::stopped, this, &LogReplayMode::onStopped);
    connect(this, &LogReplayMode::treeShowRequested, _view_controller,
        &ViewController::onTreeShowRequested);

    TimelineWidget* timeline = _controls->timeline();
    // A query comes here before it reaches the timeline because its results must be collected
    // first. Within one thread the default connection runs the slot during the emit; loading a
    // queries file relies on that, as it emits once per entry and then finishes the rows that were
    // added.
    connect(_query_builder_widget, &QueryBuilderWidget::queryRequested, this,
        &LogReplayMode::onQueryRequested);
    connect(_query_builder_widget, &QueryBuilderWidget::queryRemoved, timeline,
        &TimelineWidget::removeQueryResults);
    connect(_query_builder_widget, &QueryBuilderWidget::changed, timeline,
        &TimelineWidget::onQueriesChaned);
    connect(_query_builder_widget, &QueryBuilderWidget::queryStatisticsExportRequested, this,
        &LogReplayMode::onQueryStatisticsExportRequested);
    connect(
        timeline, &TimelineWidget::timeRangeChangeRequested, this, &LogReplayMode::setTimeRange);
}

void LogReplayMode::onSnapshotReady()
{
    // Map, time and index are copied out before anything is notified, so every receiver below gets
    // the same snapshot even if one of them makes the player move on.
    const BT::NodeStatusMap states = _player->currentStates();
    const Microseconds timestamp = _player->currentTimestamp();
    const int index = _player->transitionIndex();
    _controls->onPositionUpdated(timestamp);
    _data_controller->instance().onStatusChange(states);
    emit _view_controller->statusReady(states);
    _transitions_widget->onPositionUpdated(timestamp, index);
}

void LogReplayMode::onStopped()
{
    _controls->stop();
}

// Fits a requested range to the log and gives the same result to the controls, the transitions
// table and the player, which must agree on it. Both the timeline and the transitions table send
// their requests here. Without a loaded log, or with an empty one, front() and back() would be
// invalid, so nothing is changed.
void LogReplayMode::setTimeRange(Microseconds start, Microseconds duration)
{
    if (!_log_info || _log_info->transitions.empty())
        return;
    const Microseconds first = _log_info->transitions.front().timestamp;
    const Microseconds last = _log_info->transitions.back().timestamp;

    // A start before the log moves to its first transition; one too close to the end is pulled
    // back to leave room for the minimum range. With a log from 10000 to 50000, a start of 60000
    // becomes 49000.
    const Microseconds rangeStart
        = start < first ? first : std::min(start, replay_time::Sub(last, kMinimumRange));
    // The end follows the requested start, so a range asked for before the log shrinks.
    const Microseconds end = replay_time::Add(start, std::max(duration, kMinimumRange));
    // For that log, start 4000 with duration 10000 ends at 14000, so the range is 10000 with
    // duration 4000. Start 2000 with duration 3000 ends at 5000, before the log begins, and the
    // duration becomes the minimum of 1000 instead of going negative.
    const Microseconds rangeDuration = end < replay_time::Add(rangeStart, kMinimumRange)
        ? kMinimumRange
        : replay_time::Sub(std::min(end, last), rangeStart);

    _controls->setTimeRange(rangeStart, rangeDuration, first);
    _transitions_widget->setTimeRange(rangeStart, rangeDuration);
    _player->setTimeRange(rangeStart, rangeDuration);
}

// ---- Node styling and node clicks ----

void LogReplayMode::onTreeShown(TreeID treeId)
{
    // Registers this mode as the logic behind the shown tree; onTreeClosed() is the counterpart
    // and passes nullptr for the same tree id.
    _view_controller->setTreeBusinessLogics(treeId, this);
}

void LogReplayMode::onTreeClosed(TreeID treeId)
{
    _view_controller->setTreeBusinessLogics(treeId, nullptr);
}

void LogReplayMode::updateNodeStyle(QtNodes::NodeId, sapla::UID uid, QtNodes::NodeStyle& style)
{
    const BT::NodeStatusMap& states = _player->currentStates();
    // The player keys its states by 16-bit ids, so only the low 16 bits of the uid are looked up:
    // 0x20005 finds the state of 5. A node without a state keeps the style it came with.
    const auto found = states.find(static_cast<std::uint16_t>(uid & 0xFFFFu));
    if (found == states.end())
        return;
    // A node idle again keeps the colour of its last result on its dashed boundary.
    switch (found->second) {
    case BT::IDLE_FROM_SUCCESS:
        style.DashedBoundaryColor
            = QColor::fromString(TreeNodeStyle::Global().param(BT::SuccessColor));
        break;
    case BT::IDLE_FROM_FAILURE:
        style.DashedBoundaryColor
            = QColor::fromString(TreeNodeStyle::Global().param(BT::FailureColor));
        break;
    default:
        break;
    }
}

void LogReplayMode::onConfigRequested(TreeID, QtNodes::NodeId,
    std::shared_ptr<sapla::NodeInstance> instance, QtNodes::ClickedArea, int)
{
    if (!instance)
        return;
    const auto node = _data_controller->getNodeWithUID(instance->uid);
    if (!node)
        return;
    const QString name = QString::fromStdString(node->second);
    // The text must suit the lookup in onQueryRequested(), which searches by uid for this format
    // and by name for the others. A node "Move" with uid 7 in tree "Main" gives "Move::7" here and
    // "Main/Move" otherwise.
    const QString filter = _data_controller->format() == BT::KSTRN_3
        ? QStringLiteral("%1::%2").arg(name, QString::number(instance->uid))
        : QStringLiteral("%1/%2").arg(node->first.treeName, name);
    const QString model
        = instance->model ? QString::fromStdString(instance->model->name) : QString();
    _query_builder_widget->setNodeFilter(filter, model);
}

// ---- Queries ----

void LogReplayMode::onQueryRequested(sapla::LogQuery::Ptr query)
{
    if (!query)
        return;
    QElapsedTimer timer;
    timer.start();
    const QString filter = QString::fromStdString(query->info.filter);
    ProjectData::NodesVector nodes;
    switch (query->info.type) {
    case sapla::QueryInfo::NodeType:
        for (const auto& [treeId, treeNodes] : _data_controller->getNodesUsingModel(filter))
            nodes.insert(nodes.end(), treeNodes.begin(), treeNodes.end());
        break;
    case sapla::QueryInfo::InstanceName:
        if (_data_controller->format() == BT::KSTRN_3) {
            if (auto found = _data_controller->findInstanceByUID(filter))
                nodes = std::move(*found);
        } else {
            nodes = _data_controller->findInstanceByName(filter);
        }
        break;
    default:
        break;
    }
    // Null entries go before the empty check, so a list of nothing but nulls counts as nothing
    // found, and the loop below can dereference every node.
    std::erase(nodes, nullptr);

    if (nodes.empty()) {
        DataPrompts::warn(_left_panel, QStringLiteral("Nothing Found"),
            QStringLiteral("Could not find any node matching the specified filter."));
        return;
    }
    // One query can cover many nodes, such as all that use a model across several trees; their
    // results are appended into the one query. The player is asked with the same low 16 bits as in
    // updateNodeStyle().
    for (const auto& node : nodes)
        query->results.append(_player->results(static_cast<std::uint16_t>(node->uid & 0xFFFFu)));
    if (timer.elapsed() > 100) {
        qInfo().noquote() << QStringLiteral(
            "query filtering took %1 milliseconds to find the results")
                                 .arg(timer.elapsed());
    }
    if (query->results.transitions.empty()) {
        DataPrompts::warn(_left_panel, QStringLiteral("Empty Query"),
            QStringLiteral("Selected nodes were not executed, and the query would be empty."));
        return;
    }
    // The same query object goes to both places, now with its results filled in, so the table row
    // and the timeline start from the same data.
    _query_builder_widget->onQueryAdded(query);
    _controls->timeline()->addQueryResult(query);
}

void LogReplayMode::onQueryStatisticsExportRequested(QString path)
{
    // The statistics file is written already; a picture that cannot be is said, not lost.
    if (const sapla::Valid written = _controls->timeline()->exportImage(path); !written) {
        DataPrompts::warn(_left_panel, QStringLiteral("Export Statistics"),
            QString::fromStdString(written.error()));
    }
}
