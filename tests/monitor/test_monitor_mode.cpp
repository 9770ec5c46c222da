// The monitor mode over a fake executor: the tree loaded and shown, live statuses and the last
// results on the canvases, blackboards, recording through the real trace-log plug-ins, the live
// log, and the mode's life (disconnect, leaving, asking while connected).
#include "monitor_mode_fixture.h"
#include "test_main.h"

#include "log_parser_plugin.h"
#include "log_writer_plugin.h"
#include "mainwindow.h"
#include "monitor/monitor_log_popup.h"
#include "monitor/tree_monitor_business.h"
#include "monitor/widgets/blackboard_model.h"
#include "monitor/widgets/blackboard_widget.h"
#include "monitor/widgets/graphics_hook_prompt.h"
#include "monitor/widgets/hooks_widget.h"
#include "utils/transitions_model.h"
#include "utils/tree_node_style.h"
#include "widgets/transitions_widget.h"
#include "widgets/trees_widget.h"

#include <QtNodes/internal/graphics_view.h>
#include <nlohmann/json.hpp>

#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

#include <thread>

using namespace monitortest;
using sapla::Monitor::Hook;
using sapla::testing::FakeExecutor;
using sapla::testing::Fault;

// QTest::addColumn() and QFETCH carry values in a QVariant, which needs this registration for the
// list type. It stands outside the anonymous namespace because the macro specialises a template of
// Qt's global namespace.
Q_DECLARE_METATYPE(monitortest::Statuses)

namespace {

// The body must match exactly, so "start" and "stop" of the same request type are counted apart.
// The request log is read anew on every call, which lets the QTRY macros poll this function until
// a request has arrived.
int Count(const FakeExecutor& fake, sapla::Monitor::RequestType type, const std::string& body)
{
    int n = 0;
    for (const auto& request : fake.requests())
        n += request.type() == type && request.body() == body ? 1 : 0;
    return n;
}

// Expected colours come from the active theme by key, so the tests check which theme entry was
// chosen and keep working when the theme's colours change.
QColor ThemeColor(const QString& key)
{
    return QColor::fromString(TreeNodeStyle::Global().param(key));
}

/** Grabs the window into the file named by SAPLA_MONITOR_SHOT, when that is set. */
void MaybeShoot(QWidget& window, const char* suffix)
{
    // An unset variable reads as an empty string, and then no file is written. With the value
    // /tmp/m and the suffix -connected the picture goes to /tmp/m-connected.png, so several tests
    // can shoot in one run.
    const QString base = qEnvironmentVariable("SAPLA_MONITOR_SHOT");
    if (!base.isEmpty())
        window.grab().save(base + suffix + ".png");
}

/// The publisher drops what it sends before the subscription has reached it: publish a uid
/// without a hook (the registry ignores it) until the client reports one.
bool WarmUpSubscriber(FakeExecutor& fake)
{
    // The marker has to differ from the uid a test waits for: with 5002 here, a late copy could be
    // taken for the test's own breakpoint.
    constexpr std::uint16_t kMarker = 1;
    // Context object of the connection below: when it is destroyed on return, the connection goes
    // with it, so a later breakpoint cannot run the lambda on the dead local flag.
    QObject receiver;
    bool arrived = false;
    QObject::connect(ZMQCommunicationManager::Instance(),
        &ZMQCommunicationManager::breakpointReached, &receiver,
        [&arrived](uint16_t uid) { arrived |= uid == kMarker; });
    // At most 150 rounds of 20 ms, about three seconds, before giving up with false. qWait() runs
    // the event loop, without which a signal queued from another thread would not be delivered.
    for (int i = 0; i < 150 && !arrived; ++i) {
        fake.publishBreakpoint(std::to_string(kMarker));
        QTest::qWait(20);
    }
    QTest::qWait(50); // late copies of the marker arrive before the test's breakpoint
    return arrived;
}

/// Notes every moment a widget became enabled.
class EnabledWatcher : public QObject
{
public:
    // The watcher filters the widget's events without owning it. Enabling that happened before
    // construction is not counted, so it has to be created before the step under test.
    explicit EnabledWatcher(QWidget* widget) { widget->installEventFilter(this); }
    int enabledCount = 0;

protected:
    // Qt sends EnabledChange after the state has changed and in both directions, so isEnabled()
    // tells enabling from disabling. Returning false passes the event on, and the widget behaves
    // as if unwatched. The cast holds because the filter is installed on a widget only.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange && static_cast<QWidget*>(object)->isEnabled())
            ++enabledCount;
        return false;
    }
};

} // namespace

// A slot whose name ends in _data supplies the rows for the slot of the same name, which then runs
// once per row. The tests build their own world or window, but HooksManager and
// ZMQCommunicationManager are process-wide instances, so what one test leaves in them can reach
// the next.
class TestMonitorMode : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row. Without it a logger name,
    // file path or window geometry stored by an earlier test would leak into the next one, and the
    // check that closing the log window saves its geometry could pass on an old key.
    void init() { QSettings().clear(); }

    void connectLoadsAndShowsTheExecutorsTree()
    {
        MonitorWorld world;
        // The spy has to exist before the connection, since the page change happens while the tree
        // is being loaded.
        QSignalSpy pages(world.view, &ViewController::stateChanged);
        world.connectPanel();

        const auto trees = world.data->trees();
        QCOMPARE(trees.size(), std::size_t(2));
        QVERIFY(trees.contains(world.treeId("MainTree")));
        QVERIFY(trees.contains(world.treeId("Patrol")));
        for (const auto& [id, tree] : trees) // stored with their hashes, as the editor's are
            QVERIFY(tree->hash != 0);
        QVERIFY(world.canvas());
        QCOMPARE(world.canvas()->loadedTree(), world.treeId("MainTree"));
        QVERIFY(world.logButton()->isEnabled());
        QVERIFY(!pages.isEmpty());
        // Loading may report more than one state, so the last one is what counts.
        QCOMPARE(pages.last().at(0).toInt(), 1);

        // The list: the server's address as root, the main tree with its subtree below.
        TreeModel* list = world.mode->treesWidget()->model();
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->index(0, 0).data(TreesWidget::FULLPATH).toString(), world.address());
        QVERIFY(world.mode->treeBusiness(world.treeId("MainTree")));
        MaybeShoot(*world.window, "-connected");
    }

    // Statuses are pairs of node uid and the number sent. Plain values are those of
    // BT::NodeStatus: 1 running, 2 success, 3 failure, 4 skipped. A node gone idle is sent as 10
    // plus the status it had before, so 12 means idle after success, 13 idle after failure and 11
    // idle after running.
    void liveStatusesAndLastResults_data()
    {
        QTest::addColumn<Statuses>("first");
        QTest::addColumn<Statuses>("then");
        QTest::addColumn<int>("live"); // currentState of 5002; -1: not found
        QTest::addColumn<int>("last"); // lastActualState of 5002; -1: not found
        QTest::addColumn<QString>("dashed"); // theme key of the dashed boundary; empty: none

        // Traced: 2 makes SUCCESS the last result, then 12 turns the live status to IDLE while the
        // last result stays SUCCESS, and the boundary is dashed in the success colour.
        QTest::newRow("idle after success keeps the success colour")
            << Statuses { { 5002, 2 } } << Statuses { { 5002, 12 } } << int(BT::IDLE)
            << int(BT::SUCCESS) << BT::SuccessColor;
        // The first poll says running, so the failure can be learned from the 13 alone: 13 - 10 =
        // 3. This covers a result that fell between two polls.
        QTest::newRow("idle after failure keeps the failure colour")
            << Statuses { { 5002, 1 } } << Statuses { { 5002, 13 } } << int(BT::IDLE)
            << int(BT::FAILURE) << BT::FailureColor;
        QTest::newRow("running again shows its own colours")
            << Statuses { { 5002, 3 } } << Statuses { { 5002, 1 } } << int(BT::RUNNING)
            << int(BT::RUNNING) << QString();
        // 11 - 10 = 1: the node was still running when it became idle, so there is no result to
        // mark and the boundary takes neither result colour.
        QTest::newRow("halted while running gets no mark")
            << Statuses { { 5002, 1 } } << Statuses { { 5002, 11 } } << int(BT::IDLE)
            << int(BT::RUNNING) << QString();
        // The second poll names 5001 alone. The live status of 5002 is then an error, shown as -1,
        // while its FAILURE from the first poll is still remembered and drawn.
        QTest::newRow("absent from the next poll keeps its last result")
            << Statuses { { 5002, 3 } } << Statuses { { 5001, 1 } } << -1 << int(BT::FAILURE)
            << BT::FailureColor;
        // SKIPPED becomes the live status but does not replace the remembered SUCCESS. As the node
        // is not idle, that remembered result is not drawn as a dashed boundary either.
        QTest::newRow("skipped changes no last result")
            << Statuses { { 5002, 2 } } << Statuses { { 5002, 4 } } << int(BT::SKIPPED)
            << int(BT::SUCCESS) << QString();
    }

    void liveStatusesAndLastResults()
    {
        QFETCH(Statuses, first);
        QFETCH(Statuses, then);
        QFETCH(int, live);
        QFETCH(int, last);
        QFETCH(QString, dashed);
        MonitorWorld world;
        world.connectPanel();
        // The order matters: the first poll sets up the history that the second one is judged
        // against.
        world.serveStatuses(first);
        world.serveStatuses(then);

        // The lookup yields a status or an error text. -1 stands in for the error in the
        // comparison, as no status has a negative value.
        const auto current = world.mode->currentState(5002);
        QCOMPARE(current ? int(*current) : -1, live);
        if (!current)
            QCOMPARE(QString::fromStdString(current.error()), QString("not found."));
        const auto finished = world.mode->lastActualState(5002);
        QCOMPARE(finished ? int(*finished) : -1, last);

        // Canvases and the store get the values as the executor sent them.
        const BT::NodeStatus sent = BT::NodeStatus(then.front().second);
        // The raw number is kept here, unlike in currentState(): after a 12 the canvas and the
        // stored node hold 12, while currentState() answers IDLE.
        QCOMPARE(MonitorWorld::canvasStatus(world.canvas(), then.front().first), int(sent));
        const auto tree = world.data->trees().at(world.treeId("MainTree"));
        // The node looked for is the one named in the second poll, which is 5001 in the row where
        // 5002 is absent.
        for (const auto& node : tree->nodes) {
            if (node->uid == then.front().first)
                QCOMPARE(node->state, sent);
        }

        // The style is read for 5002 in every row, also when the second poll does not mention it,
        // because the mark of its last result has to survive that.
        const QtNodes::NodeStyle style = MonitorWorld::canvasStyle(world.canvas(), 5002);
        // With no mark expected the exact boundary colour is left open; it just may not be one of
        // the two result colours.
        if (dashed.isEmpty())
            QVERIFY(style.DashedBoundaryColor != ThemeColor(BT::SuccessColor)
                && style.DashedBoundaryColor != ThemeColor(BT::FailureColor));
        else
            QCOMPARE(style.DashedBoundaryColor, ThemeColor(dashed));
    }

    void tickedTreesBlackboardsMerged()
    {
        MonitorWorld world;
        world.connectPanel();
        // The outer key is the tree's name and the inner object holds its entries. A text and a
        // number are mixed so that values of both kinds pass through the model.
        const nlohmann::json board = { { "MainTree", { { "goal", "1;2;3" }, { "speed", 2 } } } };
        // The body is binary MessagePack. Building the string from iterators keeps zero bytes,
        // which a conversion from a C string would cut off.
        const auto bytes = nlohmann::json::to_msgpack(board);
        world.fake.setBlackboardBody(std::string(bytes.begin(), bytes.end()));
        QSignalSpy visible(world.view, &ViewController::rightPanelVisiblityChanged);

        TreeModel* list = world.mode->treesWidget()->model();
        // The root row is the server's address and the trees are below it, so the check box is
        // searched among the root's children. Column 0 carries the path and column 1 the check
        // box.
        const QModelIndex root = list->index(0, 0);
        QModelIndex check;
        for (int row = 0; row < list->rowCount(root); ++row) {
            if (list->index(row, 0, root).data(TreesWidget::FULLPATH).toString() == "MainTree")
                check = list->index(row, 1, root);
        }
        QVERIFY(check.isValid());
        // Ticking the tree has two effects checked below: the right panel is shown at once, and
        // requests for this tree's blackboard begin to reach the executor.
        QVERIFY(list->setData(check, Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!visible.isEmpty());
        QCOMPARE(visible.last().at(0).toBool(), true);

        // The request body names the ticked tree, so this also proves that the right tree is asked
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(
            Count(world.fake, sapla::Monitor::BLACKBOARD, "MainTree") > 0, kWait);
        BlackboardModel* shown = world.mode->blackboardWidget()->model();
        QTRY_VERIFY_WITH_TIMEOUT(shown->rowCount(shown->rootItem()->index()) == 1, kWait);

        // This index is used again after the next poll. It stays usable because the merge keeps
        // the tree's row; rebuilding the model would invalidate it.
        const QModelIndex tree = shown->index(0, 0, shown->rootItem()->index());
        QCOMPARE(tree.data().toString(), QString("MainTree"));
        QTRY_COMPARE_WITH_TIMEOUT(shown->rowCount(tree), 2, kWait);
        // Column 0 holds the key and column 1 the value. "goal" comes first because the JSON
        // library sorts object keys, which puts it ahead of "speed".
        QCOMPARE(shown->index(0, 1, tree).data().toString(), QString("1;2;3"));

        // The next poll is merged in place: a changed value, a new key, a key gone.
        const nlohmann::json next = { { "MainTree", { { "goal", "0;0;0" }, { "battery", 0.5 } } } };
        const auto nextBytes = nlohmann::json::to_msgpack(next);
        world.fake.setBlackboardBody(std::string(nextBytes.begin(), nextBytes.end()));
        QTRY_COMPARE_WITH_TIMEOUT(
            shown->index(0, 1, tree).data().toString(), QString("0;0;0"), kWait);
        // Two rows are expected before and after the merge, since "speed" goes and "battery"
        // comes, so the count alone would not show the exchange. The name in row 1, checked next,
        // does.
        QTRY_COMPARE_WITH_TIMEOUT(shown->rowCount(tree), 2, kWait);
        QCOMPARE(shown->index(1, 0, tree).data().toString(), QString("battery"));

        // No other tree is ticked, so unticking this one hides the panel again, and does so before
        // setData() returns.
        QVERIFY(list->setData(check, Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(visible.last().at(0).toBool(), false);
    }

    void recordingWritesATraceLogThatReadsBack()
    {
        MonitorWorld world;
        world.connectPanel();
        const QString path = world.dir.filePath("run");
        // The answer has to be queued before the click, because the save dialog is asked for and
        // answered inside the click handler.
        world.prompts.saveFileAnswers.push_back(path + ".btlog");
        world.fake.setReferenceTime("1700000000000000");

        world.recordButton()->click();
        QVERIFY(world.recordButton()->isChecked());
        QCOMPARE(world.prompts.saveFiles.size(), std::size_t(1));
        QCOMPARE(world.prompts.saveFiles[0].caption, QString("Save Log file as..."));
        QCOMPARE(world.prompts.saveFiles[0].filter, QString("FileLogger2 Log file (*.btlog)"));
        QCOMPARE(world.prompts.saveFiles[0].suffix, QString("btlog"));
        QCOMPARE(world.prompts.saveFiles[0].settingsKey, QString("MonitorMode::prevLogFile"));
        // Compared without waiting: the start request has reached the executor by the time click()
        // returns.
        QCOMPARE(Count(world.fake, sapla::Monitor::TOGGLE_RECORDING, "start"), 1);

        // The first argument is the time in microseconds since the recording's reference time,
        // followed by the node's uid and its status.
        world.fake.pushTransitions(FakeExecutor::TransitionBody(10, 5001, 1)
            + FakeExecutor::TransitionBody(20, 5002, 1)
            + FakeExecutor::TransitionBody(900, 5002, 2));
        QSignalSpy recorded(world.client(), &ZMQCommunicationManager::transitionRecorded);
        // All three must have reached the client before the fourth is added, so that the order in
        // the file is certain.
        QTRY_COMPARE_WITH_TIMEOUT(recorded.count(), 3, kWait);
        // One more arrives from the polling thread just before the user stops: it is still in
        // the queue when the button is clicked, and belongs in the file all the same.
        std::thread([client = world.client()] {
            // Emitted from a second thread, the signal is queued for receivers living in the main
            // thread. join() makes sure it has been posted, and no event loop runs before the
            // click, so the stop steps have to deliver it themselves before closing the file.
            emit client->transitionRecorded({ Microseconds(950), 5001, BT::SUCCESS });
        }).join();
        world.recordButton()->click();
        QVERIFY(!world.recordButton()->isChecked());
        // The stop request is waited for, since it need not have arrived when the click returns.
        QTRY_COMPARE_WITH_TIMEOUT(
            Count(world.fake, sapla::Monitor::TOGGLE_RECORDING, "stop"), 1, kWait);
        QVERIFY(world.prompts.warnings.empty());

        LogParser* parser = Parser("TraceLogParser");
        QVERIFY(parser);
        const sapla::Valid parsed = parser->parse(path + ".btlog");
        QVERIFY2(parsed, parsed ? "" : parsed.error().c_str());
        const auto info = parser->getLogInfo();
        // Three transitions pushed through the executor plus the one emitted from the thread. A
        // stop that closed the file without draining the queue would leave three.
        QCOMPARE(info->transitions.size(), std::size_t(4));
        QCOMPARE(info->transitions[2].node_uid, std::uint16_t(5002));
        QCOMPARE(info->transitions[2].status, BT::SUCCESS);
        QCOMPARE(info->transitions[3].node_uid, std::uint16_t(5001));
        // 900 - 10 = 890 microseconds. Comparing a difference keeps the check independent of the
        // reference time the parser may add.
        QCOMPARE(
            info->transitions[2].timestamp - info->transitions[0].timestamp, Microseconds(890));
        // The log carries the tree as well, so that it can be shown without the executor; a node
        // name from the tree proves it was written.
        QVERIFY(parser->getTreeXML().contains("go_home"));
    }

    void recordingStartFailures_data()
    {
        QTest::addColumn<QString>("logger");
        QTest::addColumn<QString>("answer"); // the save dialog's answer; empty: cancelled
        QTest::addColumn<bool>("refuse"); // the executor refuses to record
        QTest::addColumn<QString>("warning"); // empty: none

        QTest::newRow("configured writer not loaded")
            << "NotLoaded"
            << "x.btlog" << false
            << "Failed to start recording: No compatible plugin available for logging";
        QTest::newRow("save dialog cancelled") << ""
                                               << "" << false << "";
        // The folders do not exist below the test's directory, so opening the file for writing
        // fails although the dialog returned a path.
        QTest::newRow("writer cannot open the file")
            << "FileLogger2"
            << "no/such/folder/x.btlog" << false
            << "Failed to start recording: Can't open file in write mode";
        QTest::newRow("executor refuses") << ""
                                          << "x.btlog" << true << "Failed to start recording: ";
    }

    void recordingStartFailures()
    {
        QFETCH(QString, logger);
        QFETCH(QString, answer);
        QFETCH(bool, refuse);
        QFETCH(QString, warning);
        MonitorWorld world;
        // Has to be stored before the record button is clicked, as the start picks its writer by
        // this name.
        Keys::MonitorCurrentLogger.write(logger);
        world.connectPanel();
        if (!answer.isEmpty())
            world.prompts.saveFileAnswers.push_back(world.dir.filePath(answer));
        // Set after the connection is up and for this request type alone, so the tree is loaded
        // normally and the failure strikes at the start of recording.
        if (refuse)
            world.fake.setFault(sapla::Monitor::TOGGLE_RECORDING, Fault::ErrorFrame, 1);

        QSignalSpy toggled(world.recordButton(), &QPushButton::toggled);
        world.recordButton()->click();
        // Checked right after the click: a failed start takes the tick back within the same call,
        // so the button does not claim a recording that is not running.
        QVERIFY(!world.recordButton()->isChecked());
        QCOMPARE(toggled.count(), 1); // unticked with its signals blocked: no stop steps
        if (warning.isEmpty()) {
            QVERIFY(world.prompts.warnings.empty());
        } else {
            QCOMPARE(world.prompts.warnings.size(), std::size_t(1));
            QCOMPARE(world.prompts.warnings[0].title, QString("Error"));
            // Only the beginning is compared, because after the fixed words the text can go on
            // with the reason reported for the failure, as in the refused start.
            QVERIFY2(world.prompts.warnings[0].text.startsWith(warning),
                qPrintable(world.prompts.warnings[0].text));
        }
    }

    // The client keeps its file mark after a failed start; the live log's stop must still end
    // the executor's recording.
    void failedRecordingStartLeavesNoMarkBehind()
    {
        MonitorWorld world;
        world.connectPanel();
        world.prompts.saveFileAnswers.push_back(world.dir.filePath("x.btlog"));
        world.fake.setFault(sapla::Monitor::TOGGLE_RECORDING, Fault::ErrorFrame, 1);
        world.recordButton()->click();
        QVERIFY(!world.recordButton()->isChecked());
        QCOMPARE(world.prompts.warnings.size(), std::size_t(1));
        // Taken as a baseline, because the failed start may have sent a stop of its own. What
        // matters is that ending the live log adds exactly one.
        const int stops = Count(world.fake, sapla::Monitor::TOGGLE_RECORDING, "stop");

        // This start must succeed, so the earlier fault may not still be in force. The live log
        // shares the executor's recording with the file log, which is why a leftover file mark
        // would hold back the stop.
        world.logButton()->click();
        QVERIFY(world.logButton()->isChecked());
        world.logButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            Count(world.fake, sapla::Monitor::TOGGLE_RECORDING, "stop"), stops + 1, kWait);
    }

    void liveLogShowsTransitionsWithFiltersAndTimes()
    {
        MonitorWorld world;
        world.connectPanel();
        // Set before the button is clicked, because starting the live log fetches the reference
        // time that all its rows are based on.
        world.fake.setReferenceTime("1700000000000000");
        world.logButton()->click();
        QVERIFY(world.logButton()->isChecked());
        MonitorMode::LogPopup* popup = world.mode->logPopup();
        QVERIFY(popup);
        QCOMPARE(popup->windowTitle(), QString("Monitor Log"));
        QVERIFY(popup->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(popup->referenceTime(), Microseconds(1'700'000'000'000'000));

        world.fake.pushTransitions(FakeExecutor::TransitionBody(100'000, 5002, 1)
            + FakeExecutor::TransitionBody(200'000, 5101, 1)
            + FakeExecutor::TransitionBody(300'000, 5002, 2));
        TransitionsModel* rows = popup->model();
        QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 3, kWait);
        // Rows show absolute time, the reference plus the offset sent: 1'700'000'000'000'000 +
        // 100'000 gives 1'700'000'000'100'000.
        QCOMPARE(rows->timestamp(rows->index(0, 0)), Microseconds(1'700'000'000'100'000));
        QCOMPARE(rows->timestamp(rows->index(2, 0)), Microseconds(1'700'000'000'300'000));
        QCOMPARE(rows->uid(rows->index(1, 0)), std::uint16_t(5101));
        QCOMPARE(rows->getFullRow(2).status, BT::SUCCESS);
        // A transition carries a uid but no name, so the name has to be looked up in the loaded
        // tree.
        QCOMPARE(*rows->getFullRow(0).name, QString("go_home"));

        // The word filter: wanted and unwanted words.
        TransitionsFilterModel* proxy = popup->widget()->proxy();
        // Rows 0 and 2 belong to go_home and row 1 to another node. The word therefore leaves two
        // rows, the same word with a minus leaves one, and an empty filter shows all three.
        proxy->setFilter("go_home");
        QCOMPARE(proxy->rowCount(), 2);
        proxy->setFilter("-go_home");
        QCOMPARE(proxy->rowCount(), 1);
        proxy->setFilter(QString());
        QCOMPARE(proxy->rowCount(), 3);
        // The time range cuts the rows to a window of the run.
        proxy->setTimeRange(true, Microseconds(1'700'000'000'150'000), Microseconds(100'000));
        // The range is a start and a length: from 150'000 to 250'000 past the reference. The row
        // at 200'000 is inside, those at 100'000 and 300'000 are cut.
        QCOMPARE(proxy->rowCount(), 1);
        proxy->setTimeRange(false, Microseconds(0), Microseconds(0));

        // Stopping keeps the window and its rows; a restart empties it and takes the new time,
        // and a node's first new row still knows the status seen before.
        world.logButton()->click();
        // The same window is kept, so the model and proxy pointers taken above remain usable
        // through the restart.
        QCOMPARE(world.mode->logPopup(), popup);
        QCOMPARE(rows->rowCount(), 3);
        world.fake.setReferenceTime("1800000000000000");
        world.logButton()->click();
        // The new reference and the empty model are checked before anything is pushed, so both are
        // the work of the restart and not of the first new row.
        QCOMPARE(popup->referenceTime(), Microseconds(1'800'000'000'000'000));
        QCOMPARE(rows->rowCount(), 0);
        world.fake.pushTransitions(FakeExecutor::TransitionBody(5, 5002, 0));
        QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 1, kWait);
        // Column 2 is the status before the transition. The row that said SUCCESS was removed by
        // the restart, so the value comes from a memory per node that outlives the rows.
        QCOMPARE(rows->index(0, 2).data(TransitionsModel::RawValueRole).value<BT::NodeStatus>(),
            BT::SUCCESS);

        // Closing the window while logging unticks the button and stops the live log.
        const int stops = Count(world.fake, sapla::Monitor::TOGGLE_RECORDING, "stop");
        // From here on the window and its model may be gone, so the pointers taken from it must
        // not be used again.
        popup->close();
        QTRY_VERIFY(!world.mode->logPopup());
        QVERIFY(!world.logButton()->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(
            Count(world.fake, sapla::Monitor::TOGGLE_RECORDING, "stop"), stops + 1, kWait);
        // init() emptied the settings before this test, so the key was written during it.
        QVERIFY(QSettings().contains("LogPopup::geometry"));
    }

    void lostConnectionEndsCapturesAndKeepsTheTree()
    {
        MonitorWorld world;
        world.connectPanel();
        const QString path = world.dir.filePath("lost.btlog");
        world.prompts.saveFileAnswers.push_back(path);
        world.recordButton()->click();
        // File log and live log run at the same time here, so losing the connection has to end
        // both.
        world.logButton()->click();
        QVERIFY(world.recordButton()->isChecked() && world.logButton()->isChecked());

        world.mode->connectionWidget()->stop();
        // The tick is waited for because the end of the connection is handled in the event loop.
        // Once it is gone, the live log's button and the disabled state of both are expected to be
        // settled too.
        QTRY_VERIFY(!world.recordButton()->isChecked());
        QVERIFY(!world.logButton()->isChecked());
        QVERIFY(!world.recordButton()->isEnabled() && !world.logButton()->isEnabled());
        QVERIFY(world.mode->logPopup()); // the window stays with its rows
        QCOMPARE(world.data->trees().size(), std::size_t(2));
        // The writer has closed its file: it reads back.
        LogParser* parser = Parser("TraceLogParser");
        const sapla::Valid parsed = parser->parse(path);
        QVERIFY2(parsed, parsed ? "" : parsed.error().c_str());

        // Connecting again loads the tree once more, cleared first.
        world.connectPanel();
        QCOMPARE(world.data->trees().size(), std::size_t(2));
        // One view and, below, one root row: the reload must replace what the first connection
        // left. Adding to it would show the main tree twice.
        QCOMPARE(world.view->splitWidget()->widgetsWithTreeId(world.treeId("MainTree")).size(), 1);
        QCOMPARE(world.mode->treesWidget()->model()->rowCount(), 1);
    }

    // The forced row queues a No on purpose: if the mode asked in spite of the force, that answer
    // would keep it from exiting and the row would fail.
    void canExitWhileConnectedAsks_data()
    {
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("exits");
        QTest::newRow("answered No") << false << int(QMessageBox::No) << true << false;
        QTest::newRow("answered Yes") << false << int(QMessageBox::Yes) << true << true;
        QTest::newRow("forced") << true << int(QMessageBox::No) << false << true;
    }

    void canExitWhileConnectedAsks()
    {
        QFETCH(bool, force);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, exits);
        MonitorWorld world;
        world.connectPanel();
        auto hook = std::make_shared<Hook>();
        hook->node_uid = 5002;
        hook->mode = Hook::BREAKPOINT;
        HooksManager::Instance()->addHook(hook);
        // The manager is shared by all tests, so this also confirms that no hook was left over
        // from an earlier one; otherwise the check for an empty list at the end would say less.
        QCOMPARE(HooksManager::Instance()->getHooks().size(), std::size_t(1));
        world.prompts.warningAnswers.push_back(QMessageBox::StandardButton(answer));

        // canExit() does more than answer. When it returns true it has already disconnected and
        // cleared the trees and hooks, so a caller cannot use it as a mere query. When it returns
        // false everything is left as it was.
        QCOMPARE(world.mode->canExit(force), exits);
        QCOMPARE(world.prompts.warnings.size(), std::size_t(asked ? 1 : 0));
        if (asked) {
            const auto& box = world.prompts.warnings[0];
            QCOMPARE(box.title, QString("Exiting monitor mode"));
            QCOMPARE(
                box.text, QString("If you continue current connection will be lost.\nContinue?"));
            QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
            // No is the default, so pressing Enter by reflex keeps the connection.
            QCOMPARE(box.defaultButton, QMessageBox::No);
            QVERIFY(box.hasParent);
        }
        QCOMPARE(world.client()->isConnected(), !exits);
        QCOMPARE(world.data->trees().empty(), exits);
        QCOMPARE(HooksManager::Instance()->getHooks().empty(), exits);
        if (exits) {
            QVERIFY(!world.canvas());
            QCOMPARE(world.mode->treesWidget()->model()->rowCount(), 0);
            // The executor's models replaced the editor's on connecting. Leaving has to bring the
            // built-in ones back and drop those that came with the executor's tree, such as
            // MoveBase.
            QVERIFY(world.data->findModel("Sequence")); // the built-ins are back
            QVERIFY(!world.data->findModel("MoveBase"));
        }
    }

    void canExitWithoutTreesStopsNothing()
    {
        MonitorWorld world;
        world.fake.setTreeXml("<root KSTRN_format=\"4\"><broken");
        QSignalSpy disconnected(world.client(), &ZMQCommunicationManager::disconnected);
        world.find<QLineEdit>("lineEditHost")->setText(QStringLiteral("127.0.0.1"));
        world.find<QLineEdit>("lineEditPort")->setText(QString::number(world.fake.port()));
        QTest::mouseClick(world.connectButton(), Qt::LeftButton);
        // A document that cannot be parsed is reported by the hub and ends the connection.
        QTRY_VERIFY_WITH_TIMEOUT(!world.prompts.warnings.empty(), kWait);
        QCOMPARE(world.prompts.warnings[0].title, QString("Error parsing file"));
        QTRY_VERIFY_WITH_TIMEOUT(!world.client()->isConnected(), kWait);
        QVERIFY(world.data->trees().empty());
        QVERIFY(!world.recordButton()->isEnabled());
        // With no tree loaded and the connection gone there is nothing to lose, so the mode may be
        // left without a question. The warning count stays at one, the parse error from before.
        QVERIFY(world.mode->canExit(false));
        QCOMPARE(world.prompts.warnings.size(), std::size_t(1));
    }

    void refusedTreeLeavesThePanelReadyToConnect_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("box"); // the box that refuses the document
        // The variants are cut from the good document by text replacement, so each differs from it
        // in the format attribute alone. replace() does nothing when the text is not found: if the
        // fixture spelled the attribute differently, these rows would serve a good tree.
        QByteArray noFormat(kTreeXml);
        noFormat.replace(" KSTRN_format=\"4\"", "");
        QByteArray generation3(kTreeXml);
        generation3.replace("KSTRN_format=\"4\"", "KSTRN_format=\"3\"");
        QByteArray generation7(kTreeXml);
        generation7.replace("KSTRN_format=\"4\"", "KSTRN_format=\"7\"");
        QTest::newRow("bad XML") << "<root KSTRN_format=\"4\"><broken"
                                 << "Error parsing file";
        QTest::newRow("no format") << QString::fromUtf8(noFormat) << "Missing format in tag <root>";
        QTest::newRow("other generation")
            << QString::fromUtf8(generation3) << "Wrong format in <root>";
        QTest::newRow("unknown generation")
            << QString::fromUtf8(generation7) << "Wrong format in <root>";
    }

    // However the executor's document is refused (each box answered as it offers: OK, or
    // Cancel), the connection ends and the panel offers a new one at once.
    void refusedTreeLeavesThePanelReadyToConnect()
    {
        QFETCH(QString, xml);
        QFETCH(QString, box);
        MonitorWorld world;
        world.fake.setTreeXml(xml.toStdString());
        auto* host = world.find<QLineEdit>("lineEditHost");
        auto* port = world.find<QLineEdit>("lineEditPort");
        host->setText(QStringLiteral("127.0.0.1"));
        port->setText(QString::number(world.fake.port()));
        QTest::mouseClick(world.connectButton(), Qt::LeftButton);
        // The button changes with the click itself, before the tree has arrived, so the user can
        // break off a connection that is still loading.
        QCOMPARE(world.connectButton()->text(), QStringLiteral("Disconnect"));
        // Depending on the row the refusal shows as a plain warning or as a format question, and
        // the recorder keeps these in two lists. Either one ends the wait.
        QTRY_VERIFY_WITH_TIMEOUT(
            !world.prompts.warnings.empty() || !world.prompts.formats.empty(), kWait);
        const QString title = world.prompts.warnings.empty() ? world.prompts.formats[0].title
                                                             : world.prompts.warnings[0].title;
        QCOMPARE(title, box);
        // The status text is waited for first; the checks after it rely on the disconnection
        // having been handled completely.
        QTRY_COMPARE_WITH_TIMEOUT(world.find<QLabel>("labelConnectionStatus")->text(),
            QStringLiteral("Disconnected."), kWait);
        QVERIFY(!world.client()->isConnected());
        QCOMPARE(world.connectButton()->text(), QStringLiteral("Connect"));
        QCOMPARE(world.connectButton()->toolTip(), QStringLiteral("Connect"));
        QVERIFY(!world.connectButton()->isChecked());
        QVERIFY(!host->isReadOnly() && !port->isReadOnly());
        QVERIFY(world.data->trees().empty());

        // Nothing reconnects behind the user's back.
        const int requests = world.fake.count(sapla::Monitor::FULLTREE);
        QTest::qWait(300); // several of the client's reconnection delays
        // An absence can be shown only by letting time pass: a hidden reconnection would have
        // asked for the full tree again and raised the count.
        QCOMPARE(world.fake.count(sapla::Monitor::FULLTREE), requests);

        // The next click connects (to an executor that now serves a good tree).
        world.fake.setTreeXml(kTreeXml);
        // The same panel is used again without being rebuilt, which shows that the refusal left no
        // state that blocks a later connection.
        world.connectPanel();
        QCOMPARE(world.connectButton()->text(), QStringLiteral("Disconnect"));
        QVERIFY(host->isReadOnly() && port->isReadOnly());
        QCOMPARE(world.data->trees().size(), std::size_t(2));
    }

    // The boxes of a load run an event loop: a connection that ends meanwhile must not get its
    // buttons enabled or its hooks sent afterwards.
    void connectionLostDuringTheLoadBoxesEnablesNothing()
    {
        MonitorWorld world;
        QByteArray xml(kTreeXml);
        xml.replace(" KSTRN_format=\"4\"", ""); // the missing-format box offers to go on
        world.fake.setTreeXml(xml.toStdString());
        // Starts from the recording prompts and replaces the format question alone, so other boxes
        // are still recorded instead of opening for real.
        DataPrompts prompts = world.prompts.prompts();
        int asked = 0;
        prompts.format = [&](QWidget*, const DataPrompts::FormatQuestion&) {
            ++asked;
            // The connection ends while the box is open, yet the answer is to go on. The load
            // therefore continues with no connection behind it, which is the case the mode has to
            // notice after the box returns.
            world.client()->disconnect();
            return DataPrompts::FormatAnswer::Continue;
        };
        // Installed until the end of the test. The lambda refers to world and asked, which are
        // declared earlier and so are destroyed after the prompts have been put back.
        ScopedPrompts scoped(prompts);
        auto hook = std::make_shared<Hook>();
        hook->node_uid = 5002;
        hook->mode = Hook::BREAKPOINT;
        // A hook that exists before connecting would be sent once the load completes, which gives
        // the final check for HOOK_INSERT something to catch.
        HooksManager::Instance()->addHook(hook);

        // Checking the button at the end would miss one that was enabled and disabled again, so
        // every change is counted from before the click.
        EnabledWatcher watcher(world.recordButton());
        world.find<QLineEdit>("lineEditHost")->setText(QStringLiteral("127.0.0.1"));
        world.find<QLineEdit>("lineEditPort")->setText(QString::number(world.fake.port()));
        QTest::mouseClick(world.connectButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(asked, 1, kWait);
        // Gives work still queued by the load time to run; without this wait the checks could pass
        // simply because they came too early.
        QTest::qWait(300);
        QVERIFY(!world.client()->isConnected());
        QVERIFY(!world.recordButton()->isEnabled());
        QVERIFY(!world.logButton()->isEnabled());
        QCOMPARE(watcher.enabledCount, 0); // not even for a moment
        QCOMPARE(world.fake.count(sapla::Monitor::HOOK_INSERT), 0);
    }

    void breakpointPromptBesideTheWaitingNode()
    {
        MonitorWorld world;
        world.connectPanel();
        auto hook = std::make_shared<Hook>();
        hook->node_uid = 5002;
        hook->mode = Hook::BREAKPOINT;
        HooksManager::Instance()->addHook(hook);
        // The list names the node by its tree and its own name, taken from the loaded tree, though
        // the hook holds a uid only.
        QCOMPARE(world.mode->hooksWidget()->model()->rowCount(), 1);
        QCOMPARE(world.mode->hooksWidget()->model()->item(0)->text(), QString("MainTree/go_home"));

        TreeMonitorBusiness* business = world.mode->treeBusiness(world.treeId("MainTree"));
        QVERIFY(business && business->hookPrompt());
        // The prompt exists from the start and is shown and hidden as needed, so its pointer stays
        // the same across the breakpoint.
        QVERIFY(!business->hookPrompt()->isVisible());
        // The breakpoint arrives as the subscriber would deliver it.
        HooksManager::Instance()->onBreakpointReached(5002);
        GraphicsHookPrompt* prompt = business->hookPrompt();
        QVERIFY(prompt->isVisible());
        QCOMPARE(prompt->property("uid").toUInt(), 5002u);
        const auto rect = world.view->nodeGeometry(world.treeId("MainTree"), 5002);
        QVERIFY(rect);
        const QPointF at = prompt->graphicsProxyWidget()->pos();
        // The prompt's right edge touches the node's left edge. With a node at x 300 and a prompt
        // 80 wide, it sits at x 220.
        QCOMPARE(at.x(), rect->x() - prompt->width()); // horizontal layout: left of the node
        // Centres the prompt on the node's height, also when the prompt is the taller one: for a
        // node at y 100 with height 60 and a prompt of height 100, 100 + (60 - 100) * 0.5 = 80,
        // which is 20 above and 20 below.
        QCOMPARE(at.y(), rect->y() + (rect->height() - prompt->height()) * 0.5);
        QCOMPARE(prompt->buttonsOrientation(), Qt::Vertical);

        // Continue answers the executor with SKIPPED, and the prompt goes.
        emit prompt->continueSelected();
        // The answer travels to the executor asynchronously, so it is waited for, whereas the
        // prompt is expected to be hidden by then.
        QTRY_VERIFY_WITH_TIMEOUT(world.fake.count(sapla::Monitor::BREAKPOINT_UNLOCK) > 0, kWait);
        QVERIFY(!prompt->isVisible());
    }

    void promptButtonsAnswerWithTheirStatus_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("vertical"); // the canvas's port layout
        QTest::addColumn<QString>("status"); // what the executor is told
        // Three buttons in two layouts give six rows. addRow() formats the name, so a failure
        // reads for example "Continue, vertical tree".
        for (const bool vertical : { false, true }) {
            const char* layout = vertical ? ", vertical tree" : ", horizontal tree";
            QTest::addRow("Continue%s", layout) << "promptContinue" << vertical << "SKIPPED";
            QTest::addRow("FAILURE%s", layout) << "promptFailure" << vertical << "FAILURE";
            QTest::addRow("SUCCESS%s", layout) << "promptSuccess" << vertical << "SUCCESS";
        }
    }

    // The executor stops at a breakpoint: the prompt shows beside the node (left of it in a
    // horizontal tree, above it in a vertical one), and a click on the canvas where a button is
    // drawn answers with that button's status.
    void promptButtonsAnswerWithTheirStatus()
    {
        QFETCH(QString, button);
        QFETCH(bool, vertical);
        QFETCH(QString, status);
        MonitorWorld world;
        // Horizontal is the layout a new view starts with, so one switch makes it vertical. It is
        // done before connecting, so the tree is laid out that way when it is loaded.
        if (vertical)
            world.view->switchLayout();
        world.connectPanel();
        auto hook = std::make_shared<Hook>();
        hook->node_uid = 5002;
        hook->mode = Hook::BREAKPOINT;
        // The hook comes before the breakpoint is published, because a uid without a hook is
        // ignored and the prompt would not appear.
        HooksManager::Instance()->addHook(hook);
        QVERIFY(WarmUpSubscriber(world.fake));

        QSignalSpy reached(HooksManager::Instance(), &HooksManager::breakpointReached);
        world.fake.publishBreakpoint("5002");
        // wait() reports only signals that come after it was called, so the list is looked at as
        // well.
        QVERIFY(reached.wait(kWait) || !reached.isEmpty());
        TreeMonitorBusiness* business = world.mode->treeBusiness(world.treeId("MainTree"));
        QVERIFY(business);
        GraphicsHookPrompt* prompt = business->hookPrompt();
        QTRY_VERIFY(prompt->isVisible());
        QCOMPARE(prompt->property("uid").toUInt(), 5002u);

        const auto node = world.view->nodeGeometry(world.treeId("MainTree"), 5002);
        QVERIFY(node);
        const QRectF at = prompt->graphicsProxyWidget()->sceneBoundingRect();
        // The proxy has the widget's size, so the prompt is drawn unscaled in the scene and its
        // edges can be compared with the node's directly.
        QCOMPARE(at.size(), QSizeF(prompt->size()));
        if (vertical) { // above the node, centred, the buttons in a row
            QCOMPARE(prompt->buttonsOrientation(), Qt::Horizontal);
            // Touching edges, with no gap: the bottom of the prompt lies on the node's top line.
            QCOMPARE(at.bottom(), node->top());
            QCOMPARE(at.center().x(), node->center().x());
        } else { // left of the node, centred, the buttons in a column
            QCOMPARE(prompt->buttonsOrientation(), Qt::Vertical);
            QCOMPARE(at.right(), node->left());
            QCOMPARE(at.center().y(), node->center().y());
        }
        // Continue, FAILURE, SUCCESS: from left to right in a row, from the top in a column.
        QRect previous;
        for (const char* name : { "promptContinue", "promptFailure", "promptSuccess" }) {
            const QRect r = prompt->findChild<QPushButton*>(name)->geometry();
            // The first button has nothing to be compared with, as a default QRect is null.
            // right() and bottom() name the last pixel inside a QRect, so a strict comparison
            // means the buttons do not overlap.
            if (!previous.isNull())
                QVERIFY(vertical ? r.left() > previous.right() && r.top() == previous.top()
                                 : r.top() > previous.bottom() && r.left() == previous.left());
            previous = r;
        }
        // Edges that merely touch do not count as an intersection, so the positions checked above
        // satisfy this.
        QVERIFY(!at.intersects(*node));

        // Click where the user sees the button on the canvas.
        auto* target = prompt->findChild<QPushButton*>(button);
        QVERIFY(target);
        QtNodes::GraphicsView* canvasView = world.canvas()->view();
        // The centre is carried from the button to the prompt and through the proxy into the
        // scene. Taking it from the drawn position, instead of clicking the button directly, tests
        // the way a real click goes.
        const QPointF sceneCentre = prompt->graphicsProxyWidget()->mapToScene(
            QPointF(target->mapTo(prompt, target->rect().center())));
        canvasView->centerOn(sceneCentre);
        // Mapped after centerOn(), because scrolling changes which viewport pixel shows a given
        // scene point.
        const QPoint click = canvasView->mapFromScene(sceneCentre);
        QVERIFY(canvasView->viewport()->rect().contains(click));
        // The event goes to the viewport, the widget of a graphics view that receives the mouse,
        // and from there through the scene to the embedded button. This would fail if something
        // lay over the prompt.
        QTest::mouseClick(canvasView->viewport(), Qt::LeftButton, {}, click);

        // Exactly one answer: a click that triggered the button twice would let the executor go on
        // more than once.
        QTRY_VERIFY_WITH_TIMEOUT(world.fake.count(sapla::Monitor::BREAKPOINT_UNLOCK) == 1, kWait);
        std::vector<nlohmann::json> bodies;
        for (const auto& request : world.fake.requests()) {
            if (request.type() == sapla::Monitor::BREAKPOINT_UNLOCK)
                bodies.push_back(nlohmann::json::parse(request.body()));
        }
        QCOMPARE(bodies.size(), std::size_t(1));
        QCOMPARE(bodies[0]["uid"].get<int>(), 5002);
        // The status is sent by name and not as a number, unlike the statuses in the polls.
        QCOMPARE(QString::fromStdString(bodies[0]["desired_status"].get<std::string>()), status);
        QTRY_VERIFY(!prompt->isVisible());
    }

    void mainWindowOffersTheMonitorMode()
    {
        LoadBuiltPlugins();
        PromptRecorder prompts;
        FakeExecutor fake;
        fake.setTreeXml(kTreeXml);
        // The standard modes, the monitor alone kept: the others have tests of their own.
        MainWindow window(nullptr, [](DataController* data, ViewController* view, MainWindow* w) {
            QList<MainWindow::ModeEntry> kept;
            // StandardModes() creates every mode, and the entries left out of the returned list
            // are not handed to the window, so they are deleted here. The cast goes through
            // QObject because the entry holds a mode by its own interface.
            for (const MainWindow::ModeEntry& entry : MainWindow::StandardModes(data, view, w)) {
                if (entry.slot == MainWindow::ModeSlot::Monitor)
                    kept.append(entry);
                else
                    delete dynamic_cast<QObject*>(entry.mode);
            }
            return kept;
        });
        window.resize(1600, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* button = window.findChild<QToolButton*>("toolButtonMonitorMode");
        QVERIFY(button && button->isVisible());
        // With a single mode offered, the window has to have entered it without a click on its
        // button.
        auto* mode = dynamic_cast<MonitorMode*>(window.currentMode());
        QVERIFY(mode);
        QCOMPARE(mode->name(), QString("Monitor"));
        QCOMPARE(window.viewController()->modeFlags(), ModeFlags(15));
        QVERIFY(mode->leftPanel()->isVisible());
        QVERIFY(mode->welcomeWidget()->isVisible());

        mode->leftPanel()->findChild<QLineEdit*>("lineEditHost")->setText("127.0.0.1");
        mode->leftPanel()
            ->findChild<QLineEdit*>("lineEditPort")
            ->setText(QString::number(fake.port()));
        QTest::mouseClick(
            mode->leftPanel()->findChild<QPushButton*>("buttonConnect"), Qt::LeftButton);
        // The tree arrives some time after the click. Once a view is open, the welcome page has to
        // give way to it.
        QTRY_VERIFY_WITH_TIMEOUT(window.viewController()->splitWidget()->currentView(), kWait);
        QTRY_VERIFY(!mode->welcomeWidget()->isVisible());
        MaybeShoot(window, "-window");

        // Closing while connected asks first; No keeps the window.
        prompts.warningAnswers.push_back(QMessageBox::No);
        // close() returns false when the window refuses the close event, which is how the mode's
        // No reaches the caller.
        QVERIFY(!window.close());
        QCOMPARE(prompts.warnings.size(), std::size_t(1));
        QCOMPARE(prompts.warnings[0].title, QString("Exiting monitor mode"));
        prompts.warningAnswers.push_back(QMessageBox::Yes);
        QVERIFY(window.close());
        // The communication manager outlives the window, so destroying or closing the window would
        // not end the connection by itself; leaving the mode has to do it.
        QVERIFY(!ZMQCommunicationManager::Instance()->isConnected());
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated meta-object code has to be
// included below. Without it the program would not link.
SAPLA_QT_TEST_MAIN(TestMonitorMode)
#include "test_monitor_mode.moc"
