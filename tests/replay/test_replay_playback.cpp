/*
 * Drives a replay of a recorded run through its widgets and checks that player, canvas, slider and
 * transitions table show the same moment. Tests build a ReplayWorld, open a log and then act by
 * clicks, slider drags or emitted signals. The expected values come from the log: LastAt turns a
 * time into a transition index, ExpectedThrough folds kRun up to an index, and CheckInStep
 * compares the result with the views. The player counts in absolute microseconds, the slider in
 * milliseconds from the start of the range. A log has to be opened first, as a range set without
 * one is ignored.
 */
#include "replay_mode_fixture.h"
#include "replay_mode_tests.h"

#include "replay/widgets/replay_controls_widget.h"
#include "replay/widgets/replay_slider.h"
#include "replay/widgets/timeline_widget.h"
#include "utils/transitions_model.h"
#include "utils/tree_node_style.h"
#include "widgets/transitions_widget.h"
#include "widgets/trees_widget.h"

#include <QtNodes/internal/style_collection.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeView>

using namespace replaytest;

namespace {

// Absolute time in microseconds of the first transition when openRun gets no other start. As it is
// not zero, absolute and relative times cannot be mixed up unnoticed: slider position 150 means
// 5000 + 150,000 = 155,000.
constexpr std::int64_t kFirst = 5000;

/** The statuses of the fixture run after its transitions 0 ... last, the way the log defines
    them: every node of the tree starts IDLE. */
BT::NodeStatusMap ExpectedThrough(int last)
{
    // Nodes that have not moved yet must be present as IDLE too, because Describe turns the whole
    // map into text and a missing entry would make it differ.
    BT::NodeStatusMap states;
    for (const std::uint16_t uid : { 5001, 5002, 5003, 5004, 5005, 5101, 5102, 5103 })
        states[uid] = BT::IDLE;
    // NextStatus combines the status held so far with the logged one, so the transitions must be
    // applied in order. With `last` = -1 the loop does not run and everything stays IDLE.
    for (int i = 0; i <= last && i < int(kRun.size()); ++i)
        states[kRun[i].uid] = sapla::NextStatus(states[kRun[i].uid], kRun[i].status);
    return states;
}

/** The last transition of the run at or before `time`; -1 before the first. */
int LastAt(Microseconds time)
{
    // The scan does not stop at the first match, so of several transitions with the same time the
    // last one wins: the run has two at offset 0, and LastAt(5000) gives 1.
    int last = -1;
    for (int i = 0; i < int(kRun.size()); ++i) {
        if (Microseconds(kFirst + static_cast<std::int64_t>(kRun[i].offset)) <= time)
            last = i;
    }
    return last;
}

// Sorted text makes the map's own order irrelevant and lets a failed QCOMPARE print the statuses
// of both sides.
QString Describe(const BT::NodeStatusMap& states)
{
    QStringList parts;
    for (const auto& [uid, status] : states)
        parts << QStringLiteral("%1=%2").arg(uid).arg(int(status));
    parts.sort();
    return parts.join(' ');
}

// Gives null when no descendant has both this name and this type. Callers use the result
// unchecked, so the strings must follow the widgets' object names.
template <typename T> T* Child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

ReplaySlider* Slider(const ReplayWorld& w)
{
    return Child<ReplaySlider>(w.mode->controls(), "sliderTime");
}

/** Drags the slider to `msec` and lets it go, as a user does. */
void DragSlider(const ReplayWorld& w, int msec)
{
    // The slider must be down before it moves: Qt emits sliderMoved only while it is down, and
    // sliderReleased on letting go. `msec` counts from the start of the current range, and Qt
    // limits it to the slider's minimum and maximum.
    ReplaySlider* slider = Slider(w);
    slider->setSliderDown(true);
    slider->setSliderPosition(msec);
    slider->setSliderDown(false);
}

// The view's current index belongs to the proxy, whose rows need not match the model's, so it is
// mapped back before being compared with transitionIndex(). Without a current row the result is
// -1.
int TableRow(const ReplayWorld& w)
{
    auto* table = Child<QTableView>(w.mode->transitionsWidget(), "tableView");
    return w.mode->transitionsWidget()->proxy()->mapToSource(table->currentIndex()).row();
}

/** Every view of the moment agrees with the player, and the player with the log. */
void CheckInStep(const ReplayWorld& w, GraphicsWidget* canvas, const std::vector<sapla::UID>& uids)
{
    LogPlayer* player = w.mode->player();
    const Microseconds now = player->currentTimestamp();
    // A failing QCOMPARE returns from this helper only; the calling test is marked as failed but
    // runs on.
    QCOMPARE(
        Describe(player->currentStates()), Describe(ExpectedThrough(player->transitionIndex())));
    for (const sapla::UID uid : uids) {
        const auto it = player->currentStates().find(static_cast<std::uint16_t>(uid));
        // A node absent from the player's map counts as IDLE, and the canvas must show it so.
        const int expected = it == player->currentStates().end() ? int(BT::IDLE) : int(it->second);
        QCOMPARE(ReplayWorld::canvasStatus(canvas, uid), expected);
    }
    QCOMPARE(std::int64_t(Slider(w)->value()), w.mode->controls()->toRelative(now));
    QCOMPARE(TableRow(w), player->transitionIndex());
}

const std::vector<sapla::UID> kMainUids = { 5001, 5002, 5003, 5004 };

QColor ThemeColour(const QString& key)
{
    return QColor::fromString(TreeNodeStyle::Global().param(key));
}

} // namespace

void TestReplayPlayback::playingMovesCanvasSliderAndTableTogether()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    CheckInStep(w, w.canvas(), kMainUids);

    w.mode->controls()->setSpeed(4.0f);
    auto* play = Child<QPushButton>(w.mode->controls(), "buttonPlay");
    QVERIFY(play->isEnabled());
    play->click();
    QVERIFY(w.mode->controls()->isPlaying());
    // The wait runs the event loop, without which no playback tick would arrive. At speed 4 the
    // 450 ms of log take a little over 110 ms, far below the 5 s limit. The exact stopping time
    // varies, so the checks below start from the time the player reports.
    QTRY_VERIFY_WITH_TIMEOUT(
        w.mode->player()->currentTimestamp() >= Microseconds(kFirst + 450'000), 5000);
    play->click();
    QVERIFY(!w.mode->controls()->isPlaying());
    // Playback applies every transition up to the time reached, as a seek does.
    QCOMPARE(w.mode->player()->transitionIndex(), LastAt(w.mode->player()->currentTimestamp()));
    CheckInStep(w, w.canvas(), kMainUids);
    // The data hub's nodes carry the statuses too.
    const auto tree = w.data->trees().begin()->second;
    for (const auto& node : tree->nodes) {
        const auto it
            = w.mode->player()->currentStates().find(static_cast<std::uint16_t>(node->uid));
        if (it != w.mode->player()->currentStates().end())
            QCOMPARE(int(node->state), int(it->second));
    }
}

// Jumps in both directions must give the same statuses as applying the log from its beginning.
// Going from 1000 back to 0 is the hard case: results already shown have to disappear again.
void TestReplayPlayback::seekEqualsPlayback()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    // Forward, to the end, then back to the very start: both transitions of time 0 are there.
    for (const int msec : { 150, 450, 1000, 0, 250 }) {
        DragSlider(w, msec);
        QCOMPARE(w.mode->player()->currentTimestamp(), Microseconds(kFirst + msec * 1000));
        QCOMPARE(w.mode->player()->transitionIndex(), LastAt(Microseconds(kFirst + msec * 1000)));
        CheckInStep(w, w.canvas(), kMainUids);
    }
    DragSlider(w, 0);
    QCOMPARE(ReplayWorld::canvasStatus(w.canvas(), 5002), int(BT::RUNNING));
    QCOMPARE(w.mode->player()->transitionIndex(), 1);
}

// The buttons move by one transition, not by a span of time. Opening the log has already applied
// both transitions of time 0, so the test starts at index 1, and one step forward gives 2.
void TestReplayPlayback::stepsFollowTheTable()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    auto* forward = Child<QPushButton>(w.mode->controls(), "buttonForward");
    auto* backward = Child<QPushButton>(w.mode->controls(), "buttonBackward");
    QCOMPARE(w.mode->player()->transitionIndex(), 1);
    forward->click();
    QCOMPARE(w.mode->player()->transitionIndex(), 2);
    QCOMPARE(ReplayWorld::canvasStatus(w.canvas(), 5002), int(BT::SUCCESS));
    CheckInStep(w, w.canvas(), kMainUids);
    backward->click();
    QCOMPARE(w.mode->player()->transitionIndex(), 1);
    QCOMPARE(ReplayWorld::canvasStatus(w.canvas(), 5002), int(BT::RUNNING));
    QCOMPARE(TableRow(w), 1);

    // At 900 ms only IDLE transitions are left: one step takes the next of them; skipping IDLE
    // (the table's option) runs past the end, which rewinds the footer.
    DragSlider(w, 900);
    QCOMPARE(w.mode->player()->transitionIndex(), 13);
    forward->click();
    QCOMPARE(w.mode->player()->transitionIndex(), 14);
    QCOMPARE(ReplayWorld::canvasStatus(w.canvas(), 5001), int(BT::IDLE_FROM_SUCCESS));
    auto* skipIdle = Child<QCheckBox>(w.mode->transitionsWidget(), "checkBoxIdle");
    skipIdle->setChecked(true);
    QVERIFY(w.mode->transitionsWidget()->skipIdle());
    forward->click();
    QCOMPARE(Slider(w)->value(), 0);
    QCOMPARE(w.mode->player()->currentTimestamp(), Microseconds(kFirst));
    skipIdle->setChecked(false);
}

// Rows hold a requested range and the one that must result, in microseconds. They show two rules:
// the range stays within 0 to 1,000,000, and it is at least 1000 long, which is one slider step.
void TestReplayPlayback::timeRangeIsClamped_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("rangeStart");
    QTest::addColumn<qint64>("rangeDuration");
    // Offsets from the first transition; the log lasts 1 s.
    QTest::newRow("before the log")
        << qint64(-5'000'000) << qint64(10'000) << qint64(0) << qint64(1000);
    QTest::newRow("zero duration")
        << qint64(100'000) << qint64(0) << qint64(100'000) << qint64(1000);
    // The start is pulled back to 999,000, so that the minimum length of 1000 still ends exactly
    // at 1,000,000.
    QTest::newRow("after the end")
        << qint64(2'000'000) << qint64(10'000) << qint64(999'000) << qint64(1000);
    QTest::newRow("past the end") << qint64(500'000) << qint64(10'000'000) << qint64(500'000)
                                  << qint64(500'000);
    QTest::newRow("inside") << qint64(200'000) << qint64(300'000) << qint64(200'000)
                            << qint64(300'000);
}

void TestReplayPlayback::timeRangeIsClamped()
{
    QFETCH(qint64, start);
    QFETCH(qint64, duration);
    QFETCH(qint64, rangeStart);
    QFETCH(qint64, rangeDuration);
    ReplayWorld w;
    // Without a log a range is ignored.
    w.mode->setTimeRange(Microseconds(kFirst), Microseconds(1000));
    QVERIFY(!Slider(w)->isEnabled());
    QCOMPARE(w.mode->player()->duration(), Microseconds(0));

    QVERIFY(!w.openRun().isEmpty());
    w.mode->setTimeRange(Microseconds(kFirst + start), Microseconds(duration));
    QCOMPARE(w.mode->player()->firstTimestamp(), Microseconds(kFirst + rangeStart));
    QCOMPARE(w.mode->player()->duration(), Microseconds(rangeDuration));
    TimelineWidget* timeline = w.mode->controls()->timeline();
    QCOMPARE(timeline->startTime(), Microseconds(kFirst + rangeStart));
    QCOMPARE(timeline->duration(), Microseconds(rangeDuration));
    QCOMPARE(std::int64_t(Slider(w)->maximum()), rangeDuration / 1000);
    QCOMPARE(w.mode->controls()->toAbsolute(0), Microseconds(kFirst + rangeStart));
    const auto [from, to] = w.mode->transitionsWidget()->model()->cutRange();
    int inside = 0;
    for (const Step& s : kRun) {
        const std::int64_t t = static_cast<std::int64_t>(s.offset);
        // Both ends belong to the range: with 500,000 + 500,000 the transition at 1,000,000 still
        // counts. The cut range below is half-open in rows, so `to - from` is directly the number
        // of transitions inside.
        inside += t >= rangeStart && t <= rangeStart + rangeDuration;
    }
    QCOMPARE(to - from, inside);
}

void TestReplayPlayback::rangeOfTheTableReachesEveryone()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    emit w.mode->transitionsWidget()->timeRangeChangeRequested(
        Microseconds(kFirst + 100'000), Microseconds(200'000));
    QCOMPARE(w.mode->player()->firstTimestamp(), Microseconds(kFirst + 100'000));
    QCOMPARE(w.mode->controls()->timeline()->duration(), Microseconds(200'000));
    // This range lies outside the previous one, which ended at 300,000, so a request is measured
    // against the whole log and not against the current cut.
    emit w.mode->controls()->timeline()->timeRangeChangeRequested(
        Microseconds(kFirst + 400'000), Microseconds(100'000));
    QCOMPARE(w.mode->player()->firstTimestamp(), Microseconds(kFirst + 400'000));
    QCOMPARE(w.mode->player()->duration(), Microseconds(100'000));
    QCOMPARE(w.mode->transitionsWidget()->model()->cutRange().first, 8);
}

// Playback ends with the range, not with the log, and rewinds to the range's start: slider 0 then
// stands for 5000 + 800,000 = 805,000.
void TestReplayPlayback::playingPastTheRangeStops()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    w.mode->setTimeRange(Microseconds(kFirst + 800'000), Microseconds(100'000));
    w.mode->controls()->setSpeed(10.0f);
    Child<QPushButton>(w.mode->controls(), "buttonPlay")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.mode->controls()->isPlaying(), 5000);
    QCOMPARE(Slider(w)->value(), 0);
    QCOMPARE(w.mode->player()->currentTimestamp(), Microseconds(kFirst + 800'000));
}

// An idle node has the plain boundary unless it became idle after a result; then the colour of
// that result stays.
void TestReplayPlayback::idleAfterResultKeepsItsColour()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    const QColor plain = QtNodes::StyleCollection::nodeStyle().DashedBoundaryColor;
    QVERIFY(ThemeColour(BT::SuccessColor).isValid());
    // Were the two colours equal, the comparisons below could not tell the cases apart.
    QVERIFY(ThemeColour(BT::SuccessColor) != plain);

    DragSlider(w, 50); // go_home RUNNING, nap not run yet
    QCOMPARE(ReplayWorld::canvasStyle(w.canvas(), 5002).DashedBoundaryColor, plain);
    QCOMPARE(ReplayWorld::canvasStyle(w.canvas(), 5004).DashedBoundaryColor, plain);
    DragSlider(w, 1000); // everything idle after its result
    QCOMPARE(ReplayWorld::canvasStatus(w.canvas(), 5002), int(BT::IDLE_FROM_SUCCESS));
    QCOMPARE(ReplayWorld::canvasStyle(w.canvas(), 5002).DashedBoundaryColor,
        ThemeColour(BT::SuccessColor));
    // A node that never ran keeps the canvas's style.
    QCOMPARE(ReplayWorld::canvasStyle(w.canvas(), 5005).DashedBoundaryColor, plain);
}

void TestReplayPlayback::treeOpenedFromTheListIsStyledToo()
{
    ReplayWorld w;
    const QString path = w.openRun();
    QVERIFY(!path.isEmpty());
    // The seek comes before Patrol is opened, so its canvas has to get the current statuses on
    // opening, not just with the next transition.
    DragSlider(w, 1000);
    const TreeID patrol { path + "/Patrol", "Patrol" };

    // A double-click on the tree's row opens it.
    auto* list = Child<QTreeView>(w.mode->treesWidget(), "treeView");
    const QModelIndex row = w.mode->treesWidget()->model()->index(1, 0, list->model()->index(0, 0));
    QCOMPARE(row.data().toString(), QString("Patrol"));
    // visualRect() is empty for a row under a collapsed parent; scrollTo() expands the parents and
    // brings the row into view, so its centre can be clicked.
    list->scrollTo(row);
    const QPoint at = list->visualRect(row).center();
    // An item view takes a double-click on a row that was not pressed before as a mere press, so a
    // single click has to come first.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(w.canvas()->loadedTree(), patrol);
    QCOMPARE(ReplayWorld::canvasStatus(w.canvas(), 5102), int(BT::IDLE_FROM_FAILURE));
    QCOMPARE(ReplayWorld::canvasStyle(w.canvas(), 5102).DashedBoundaryColor,
        ThemeColour(BT::FailureColor));

    // Closed and shown again while another mode is current: no replay styling.
    const QColor plain = QtNodes::StyleCollection::nodeStyle().DashedBoundaryColor;
    w.view->clear();
    w.mode->prepareToHide();
    w.view->onTreeShowRequested(patrol);
    QCOMPARE(w.canvas()->loadedTree(), patrol);
    QCOMPARE(ReplayWorld::canvasStyle(w.canvas(), 5102).DashedBoundaryColor, plain);

    // Closed and reopened in the replay: styled again.
    w.view->clear();
    w.mode->prepareToShow();
    emit w.mode->treesWidget()->treeShowRequested(patrol);
    QCOMPARE(w.canvas()->loadedTree(), patrol);
    QCOMPARE(ReplayWorld::canvasStyle(w.canvas(), 5102).DashedBoundaryColor,
        ThemeColour(BT::FailureColor));
}

// With the focus box checked, a double-click does two things: it seeks to the row's time and loads
// the tree of the row's node, here Patrol in place of MainTree.
void TestReplayPlayback::tableDoubleClickSeeksAndFocuses()
{
    ReplayWorld w;
    const QString path = w.openRun();
    QVERIFY(!path.isEmpty());
    TransitionsWidget* transitions = w.mode->transitionsWidget();
    Child<QCheckBox>(transitions, "checkBoxFocusNode")->setChecked(true);
    auto* table = Child<QTableView>(transitions, "tableView");
    // Row 6: battery_check fails at 200 ms, in the Patrol tree.
    const QModelIndex row = transitions->proxy()->mapFromSource(transitions->model()->index(6, 0));
    table->scrollTo(row);
    const QPoint at = table->visualRect(row).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(w.mode->player()->currentTimestamp(), Microseconds(kFirst + 200'000));
    QCOMPARE(w.canvas()->loadedTree(), (TreeID { path + "/Patrol", "Patrol" }));
    QCOMPARE(ReplayWorld::canvasStatus(w.canvas(), 5102), int(BT::FAILURE));
    Child<QCheckBox>(transitions, "checkBoxFocusNode")->setChecked(false);
}

// The pairs are absolute start times in microseconds; 7,005,000 - 5000 is the 7 s of the first
// row. In the last row the starts are about 1.7e12 ms apart, more than the slider's int can hold,
// so a position carried over from the first log would not fit.
void TestReplayPlayback::secondLogStartsEverythingAtItsStart_data()
{
    QTest::addColumn<qint64>("firstStart");
    QTest::addColumn<qint64>("secondStart");
    QTest::newRow("second log 7 s earlier") << qint64(7'005'000) << qint64(kFirst);
    QTest::newRow("second log later") << qint64(kFirst) << qint64(9'000'000);
    QTest::newRow("epoch times, then relative ones")
        << qint64(1'700'000'000'000'000) << qint64(kFirst);
}

void TestReplayPlayback::secondLogStartsEverythingAtItsStart()
{
    QFETCH(qint64, firstStart);
    QFETCH(qint64, secondStart);
    ReplayWorld w;
    QVERIFY(!w.openRun(QStringLiteral("first.btlog"), firstStart).isEmpty());
    // Leaves the first log in mid-run, so that the second has a position and statuses to reset.
    DragSlider(w, 700);
    QCOMPARE(w.mode->player()->currentTimestamp().count(), firstStart + 700'000);

    QVERIFY(!w.openRun(QStringLiteral("second.btlog"), secondStart).isEmpty());
    LogPlayer* player = w.mode->player();
    QCOMPARE(player->currentTimestamp().count(), secondStart);
    QCOMPARE(Slider(w)->value(), 0);
    QCOMPARE(Child<QLabel>(w.mode->controls(), "labelTime")->text(), QString("00.000"));
    QCOMPARE(ReplayWorld::canvasStatus(w.canvas(), 5001), int(BT::RUNNING));
    QCOMPARE(ReplayWorld::canvasStatus(w.canvas(), 5004), int(BT::IDLE));
    QCOMPARE(
        Describe(player->currentStates()), Describe(ExpectedThrough(player->transitionIndex())));

    // Play goes on from the log's start: no transition is skipped.
    QSignalSpy ticks(w.mode->controls(), &ReplayControlsWidget::moveForward);
    auto* play = Child<QPushButton>(w.mode->controls(), "buttonPlay");
    play->click();
    QVERIFY(ticks.wait(2000));
    play->click();
    // The first tick must count from the new log's start: for 5000 that is 17,000, whatever time
    // the first log had reached.
    QCOMPARE(ticks.first().at(0).value<Microseconds>().count(), secondStart + 12'000);
}

// The last transition comes 600 microseconds after the first, less than the label's smallest digit
// can show.
void TestReplayPlayback::runShorterThanAMillisecondReadsZero()
{
    ReplayWorld w;
    const std::vector<Step> run
        = { { 0, 5001, BT::RUNNING }, { 300, 5002, BT::RUNNING }, { 600, 5002, BT::SUCCESS } };
    const QString path = w.write(QStringLiteral("short.btlog"), TraceLog(RunXml(), kFirst, run));
    QVERIFY(w.mode->openFile(path));
    QCOMPARE(Child<QLabel>(w.mode->controls(), "labelTime")->text(), QString("00.000"));
}
