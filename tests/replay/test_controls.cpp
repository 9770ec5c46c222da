// The replay footer driving a real log player over a small recorded run.
#include "widgets_fixture.h"

#include "replay/log_player.h"
#include "replay/widgets/replay_controls_widget.h"
#include "replay/widgets/replay_slider.h"
#include "replay/widgets/timeline_widget.h"

#include <QDateTime>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include <limits>

namespace {

using sapla::LogTransition;

// Starting five seconds from zero keeps absolute and relative times apart: an absolute time put on
// the slider by mistake would land 5000 steps too far.
constexpr long long kT0 = 5'000'000; // the run's first transition, in µs
// Microseconds per millisecond. The log, player and signals count in µs while the slider counts in
// ms, so slider values are multiplied by this before they are compared with times.
constexpr long long kMs = 1000;

/** Two nodes over one second: RUNNING, RUNNING, SUCCESS, SUCCESS, IDLE. */
std::shared_ptr<sapla::LogInfo> SmallRun()
{
    auto info = std::make_shared<sapla::LogInfo>();
    info->node_uids
        = std::make_shared<std::vector<std::uint16_t>>(std::vector<std::uint16_t> { 1, 2 });
    // The transitions are in time order and their indexes matter below: index 1 is at 100 ms and
    // index 2 at 200 ms. From 200 ms on node 2 is SUCCESS, and from 500 ms node 1 is too, until
    // its IDLE at 1000 ms.
    info->transitions = {
        { Microseconds { kT0 }, 1, BT::RUNNING },
        { Microseconds { kT0 + 100 * kMs }, 2, BT::RUNNING },
        { Microseconds { kT0 + 200 * kMs }, 2, BT::SUCCESS },
        { Microseconds { kT0 + 500 * kMs }, 1, BT::SUCCESS },
        { Microseconds { kT0 + 1000 * kMs }, 1, BT::IDLE },
    };
    // The snapshots are built from the transitions, so that list has to be filled first.
    info->snapshots = sapla::CreateLogSnapshots(info->node_uids, info->transitions, 2);
    return info;
}

/// The footer wired to a player the way the replay mode wires them.
struct Replay
{
    // Closes the loop between footer and player: a request from the footer moves the player, and
    // the player's report moves the slider and label. The footer does not own a log, so without
    // these connections its buttons would change nothing in the player.
    Replay()
    {
        // The log is loaded before the signals are connected, so the player's report about its
        // start does not reach the footer. That leaves the footer in its idle state until
        // setRange() is called.
        player.setLogInfo(info);
        QObject::connect(&controls, &ReplayControlsWidget::moveForward, &player,
            [this](Microseconds t) { player.moveForward(t); });
        QObject::connect(&controls, &ReplayControlsWidget::seekTime, &player,
            [this](Microseconds t) { player.seek(t); });
        // The false keeps IDLE transitions as steps of their own instead of skipping over them.
        QObject::connect(&controls, &ReplayControlsWidget::nextTransition, &player,
            [this] { player.nextTransition(false); });
        QObject::connect(&controls, &ReplayControlsWidget::previousTransition, &player,
            [this] { player.previousTransition(false); });
        QObject::connect(&player, &LogPlayer::snapshotIsReady, &controls,
            [this] { controls.onPositionUpdated(player.currentTimestamp()); });
        // The player stops when a move passes the end of its range. Without this connection the
        // footer would go on playing after the rewind.
        QObject::connect(&player, &LogPlayer::stopped, &controls, [this] { controls.stop(); });
        controls.resize(600, 40);
    }
    // Gives the footer the player's whole range. The third argument is the zero that the label
    // counts from, here the same moment as the range start. It is separate from the constructor so
    // that tests can look at the footer before it has a range.
    void setRange()
    {
        controls.setTimeRange(player.firstTimestamp(), player.duration(), info->firstTime());
    }
    template <typename T> T* child(const char* name) { return controls.findChild<T*>(name); }
    ReplaySlider* slider() { return child<ReplaySlider>("sliderTime"); }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    QLabel* label() { return child<QLabel>("labelTime"); }
    /** The slider's point of a value, along its groove. */
    QPoint pointOf(int value)
    {
        // The option is filled by hand to ask the style for the same geometry the slider is drawn
        // with. Its slider position stays at the default, which does no harm because just the
        // width of the handle is used.
        QStyleOptionSlider option;
        option.initFrom(slider());
        option.minimum = slider()->minimum();
        option.maximum = slider()->maximum();
        option.orientation = Qt::Horizontal;
        const QRect groove = slider()->style()->subControlRect(
            QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider());
        const QRect handle = slider()->style()->subControlRect(
            QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider());
        // The handle's centre travels the groove less one handle width. With a groove of 400
        // pixels and a handle of 20 the span is 380, so value 600 of 1000 lies 10 + 228 pixels
        // from the groove's left edge.
        const int span = groove.width() - handle.width();
        const int x = groove.x() + handle.width() / 2
            + QStyle::sliderPositionFromValue(option.minimum, option.maximum, value, span);
        return { x, slider()->height() / 2 };
    }

    // Declared before the player and the footer, so the log exists before them and is released
    // after them.
    std::shared_ptr<sapla::LogInfo> info = SmallRun();
    LogPlayer player;
    ReplayControlsWidget controls;
};

} // namespace

// Tests of the footer's range, ticks, label and slider. Those that need a player's answer build a
// Replay. The others use a bare ReplayControlsWidget and call onPositionUpdated() themselves,
// which lets them choose times far outside the small run. A slot ending in _data supplies the rows
// for the slot of the same name.
class TestReplayControls : public QObject
{
    Q_OBJECT

private slots:
    void idleUntilARangeIsSet()
    {
        Replay replay;
        QVERIFY(!replay.button("buttonPlay")->isEnabled());
        QVERIFY(!replay.slider()->isEnabled());
        // The step button stays enabled without a range, unlike the play button and the slider.
        QVERIFY(replay.button("buttonBackward")->isEnabled());
        // The idle text has a colon, while a formatted zero has a point, "00.000". The two tell an
        // empty footer from one that stands at the start of a run.
        QCOMPARE(replay.label()->text(), "00:000");
        QCOMPARE(replay.child<QDoubleSpinBox>("spinBoxSpeed")->value(), 1.0);
        QCOMPARE(replay.controls.speed(), 1.0f);

        replay.setRange();
        QVERIFY(replay.button("buttonPlay")->isEnabled());
        QVERIFY(replay.slider()->isEnabled());
        // The run lasts 1,000,000 µs, which gives 1000 slider steps of one millisecond.
        QCOMPARE(replay.slider()->maximum(), 1000);
        QCOMPARE(replay.label()->text(), "00.000");
        QCOMPARE(replay.controls.timeline()->duration().count(), 1000 * kMs);

        // A range that starts later than the run: its start is not the run's zero.
        replay.controls.setTimeRange(
            Microseconds { kT0 + 300 * kMs }, Microseconds { 500 * kMs }, replay.info->firstTime());
        // The slider is at the start of the range, but the label counts from the run's first
        // transition: 300 ms after it.
        QCOMPARE(replay.label()->text(), "00.300");
        replay.controls.reset();
        QVERIFY(!replay.button("buttonPlay")->isEnabled());
        QVERIFY(!replay.slider()->isEnabled());
        QCOMPARE(replay.label()->text(), "00:000");
        QVERIFY(replay.label()->toolTip().isEmpty());
        QCOMPARE(replay.controls.timeline()->duration().count(), 0);
    }

    void playingAdvancesThePlayer()
    {
        Replay replay;
        replay.setRange();
        QSignalSpy ticks(&replay.controls, &ReplayControlsWidget::moveForward);
        QTest::mouseClick(replay.button("buttonPlay"), Qt::LeftButton);
        QVERIFY(replay.controls.isPlaying());
        // Ticks advance by 12 ms, so 204 (17 ticks) is the first position past node 2's SUCCESS at
        // 200 ms. Waiting for a position rather than a time keeps the test independent of how
        // punctual the timer is.
        QTRY_VERIFY(replay.slider()->value() >= 204);
        replay.button("buttonPlay")->click();
        QVERIFY(!replay.controls.isPlaying());
        // Each tick asked for 12 ms past the position reported last.
        QCOMPARE(ticks.first().at(0).value<Microseconds>().count(), kT0 + 12 * kMs);
        const int at = replay.slider()->value();
        // Slider and player agree exactly because the steps are whole milliseconds and nothing is
        // lost when the time is converted to a slider value.
        QCOMPARE(replay.player.currentTimestamp().count(), kT0 + at * kMs);
        QCOMPARE(replay.player.currentStates().at(2), BT::SUCCESS);
        // Leaves time for a tick that should not come: a timer still running after the pause would
        // move the slider.
        QTest::qWait(50);
        QCOMPARE(replay.slider()->value(), at);
    }

    void speedScalesEachTick_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<long long>("step");
        // At normal speed a tick is 12 ms. A tenth of it is 1.2 ms, which comes out as a whole 1
        // ms; double speed gives 24 ms and the fastest 1200 ms.
        QTest::newRow("slowest") << 0.1 << 1LL;
        QTest::newRow("double") << 2.0 << 24LL;
        QTest::newRow("fastest") << 100.0 << 1200LL;
    }
    void speedScalesEachTick()
    {
        QFETCH(double, speed);
        QFETCH(long long, step);
        Replay replay;
        replay.setRange();
        replay.child<QDoubleSpinBox>("spinBoxSpeed")->setValue(speed);
        // The spy is created before playing starts, so its first entry is the first tick, counted
        // from the run's start. At speed 100 that tick asks for 1200 ms in a run of 1000 ms; the
        // spy still holds the requested time although the player rewinds.
        QSignalSpy ticks(&replay.controls, &ReplayControlsWidget::moveForward);
        replay.controls.setPlaying(true);
        QVERIFY(ticks.wait(1000));
        replay.controls.setPlaying(false);
        QCOMPARE(ticks.first().at(0).value<Microseconds>().count(), kT0 + step * kMs);
    }

    void longRunKeepsAdvancing()
    {
        // 300 hours in: a tick computed in single precision would no longer move.
        ReplayControlsWidget controls;
        // One hour in µs. The 400 hours of the range are 1.44 billion ms, which still fits an int,
        // so the slider can keep steps of one millisecond.
        const long long hour = 3'600'000'000LL;
        controls.setTimeRange(Microseconds { 0 }, Microseconds { 400 * hour }, Microseconds { 0 });
        // This is 1,080,000,007 ms. Floats of that size are 128 apart, so adding a tick's 1 ms to
        // one would be lost; the expected result is 8 ms past the hour.
        controls.onPositionUpdated(Microseconds { 300 * hour + 7 * kMs });
        controls.setSpeed(0.1f);
        QSignalSpy ticks(&controls, &ReplayControlsWidget::moveForward);
        controls.setPlaying(true);
        QVERIFY(ticks.wait(1000));
        controls.setPlaying(false);
        QCOMPARE(ticks.first().at(0).value<Microseconds>().count(), 300 * hour + 8 * kMs);
    }

    void passingTheEndStopsAtTheStart()
    {
        Replay replay;
        replay.setRange();
        // Tells the footer alone; the player still stands at the run's start. The next tick is
        // computed from the position the footer was told, so it asks for 900 + 1200 = 2100 ms,
        // well past the end.
        replay.controls.onPositionUpdated(Microseconds { kT0 + 900 * kMs });
        replay.controls.setSpeed(100.0f);
        QSignalSpy stopped(&replay.player, &LogPlayer::stopped);
        replay.controls.setPlaying(true);
        QVERIFY(stopped.wait(1000));
        QVERIFY(!replay.controls.isPlaying());
        // The player was already at its start, so the rewind may have no movement to report. The
        // slider must return to 0 on the stop itself.
        QCOMPARE(replay.slider()->value(), 0);
        QCOMPARE(replay.player.currentTimestamp().count(), kT0);
        // The spin box was not touched.
        QCOMPARE(replay.child<QDoubleSpinBox>("spinBoxSpeed")->value(), 1.0);
    }

    void stepButtonsPauseAndStep()
    {
        Replay replay;
        replay.setRange();
        replay.controls.setPlaying(true);
        QTest::mouseClick(replay.button("buttonForward"), Qt::LeftButton);
        QVERIFY(!replay.controls.isPlaying());
        // The step goes to the next transition, not by a fixed time, so a playback tick of a few
        // milliseconds before the click would not change the result.
        QTRY_COMPARE(replay.slider()->value(), 100);
        QCOMPARE(replay.player.transitionIndex(), 1);
        replay.button("buttonForward")->click();
        QCOMPARE(replay.slider()->value(), 200);
        replay.button("buttonBackward")->click();
        QCOMPARE(replay.player.transitionIndex(), 1);
        QCOMPARE(replay.slider()->value(), 100);
        // Holding a step button down repeats the step.
        QVERIFY(replay.button("buttonForward")->autoRepeat());
        QVERIFY(replay.button("buttonBackward")->autoRepeat());
    }

    void pressingTheSliderPausesUntilRelease_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::newRow("while playing") << true;
        QTest::newRow("while paused") << false;
    }
    void pressingTheSliderPausesUntilRelease()
    {
        QFETCH(bool, playing);
        Replay replay;
        replay.setRange();
        replay.controls.show();
        // The slider needs its real geometry, since the point to press is computed from the width
        // of its groove.
        QVERIFY(QTest::qWaitForWindowExposed(&replay.controls));
        replay.controls.setPlaying(playing);
        QSignalSpy seeks(&replay.controls, &ReplayControlsWidget::seekTime);
        const QPoint point = replay.pointOf(600);
        QTest::mousePress(replay.slider(), Qt::LeftButton, {}, point);
        QVERIFY(!replay.controls.isPlaying());
        // The handle jumped to the clicked point and the player went there.
        QVERIFY(qAbs(replay.slider()->value() - 600) <= 10);
        // Exactly one seek: when the player reports the new position back, the slider moves
        // without asking for another seek, which would otherwise go round in a loop.
        QCOMPARE(seeks.count(), 1);
        const auto target = seeks.first().at(0).value<Microseconds>();
        // The expected time comes from the slider's actual value, not from 600, because a pixel
        // can stand for more than one millisecond.
        QCOMPARE(target.count(), kT0 + replay.slider()->value() * kMs);
        QCOMPARE(replay.player.currentTimestamp(), target);
        QCOMPARE(replay.player.currentStates().at(1), BT::SUCCESS);
        QTest::mouseRelease(replay.slider(), Qt::LeftButton, {}, point);
        // Release restores the state from before the press, so a paused replay must not start
        // playing.
        QCOMPARE(replay.controls.isPlaying(), playing);
        // Ends the playback that the first row resumed.
        replay.controls.setPlaying(false);
    }

    void wheelLeavesTheSlider()
    {
        Replay replay;
        replay.setRange();
        replay.controls.onPositionUpdated(Microseconds { kT0 + 300 * kMs });
        const QPointF at = replay.pointOf(300);
        // An angle of 120 is one notch of a usual mouse wheel, enough to move an ordinary slider.
        QWheelEvent wheel(at, replay.slider()->mapToGlobal(at), QPoint(), QPoint(0, 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(replay.slider(), &wheel);
        // An event left unaccepted can go on to the parent widget, so scrolling over the footer is
        // not swallowed by the slider.
        QVERIFY(!wheel.isAccepted());
        QCOMPARE(replay.slider()->value(), 300);
        QCOMPARE(replay.slider()->focusPolicy(), Qt::NoFocus);
    }

    void labelShowsTimeSinceTheFirstTransition_data()
    {
        QTest::addColumn<long long>("after"); // µs after the first transition
        QTest::addColumn<QString>("text");
        // The slider is at 0 here, yet the label reads two seconds, because the range starts two
        // seconds after the run's first transition.
        QTest::newRow("range start") << 2'000'000LL << "02.000";
        // The last millisecond without a minutes part. Larger parts appear when they are needed:
        // minutes from 60 s, hours from 3600 s and days from 24 hours, so 25 hours read as one day
        // and one hour.
        QTest::newRow("under a minute") << 59'999'000LL << "59.999";
        QTest::newRow("a minute") << 60'000'000LL << "01:00.000";
        QTest::newRow("an hour") << 3'600'000'000LL << "01:00:00.000";
        QTest::newRow("25 hours") << 90'000'000'000LL << "1d, 01:00:00.000";
    }
    void labelShowsTimeSinceTheFirstTransition()
    {
        QFETCH(long long, after);
        QFETCH(QString, text);
        ReplayControlsWidget controls;
        // A range that starts 2 s into a two-day run: the label counts from the run's start.
        const long long base = 7'000'000;
        const long long start = base + 2'000'000;
        controls.setTimeRange(
            Microseconds { start }, Microseconds { 172'800'000'000LL }, Microseconds { base });
        controls.onPositionUpdated(Microseconds { base + after });
        auto* label = controls.findChild<QLabel*>("labelTime");
        QCOMPARE(label->text(), text);
        // For times that are not dates the tip repeats the label.
        QCOMPARE(label->toolTip(), text);
    }

    void rangeBeforeTheRunReadsNoNegativeZero_data()
    {
        QTest::addColumn<long long>("before");
        QTest::addColumn<QString>("text");
        // One microsecond before the run is -0.001 ms. Cut to milliseconds it is zero, and its
        // sign must go too, or the label would read "-00.000".
        QTest::newRow("1 us before") << 1LL << "00.000";
        QTest::newRow("999 us before") << 999LL << "00.000";
        QTest::newRow("at the run") << 0LL << "00.000";
    }
    void rangeBeforeTheRunReadsNoNegativeZero()
    {
        QFETCH(long long, before);
        QFETCH(QString, text);
        // A run shorter than 1 ms gets a 1 ms range that starts before its first transition.
        ReplayControlsWidget controls;
        // No position is reported afterwards, so the text checked below is what setting the range
        // alone produces.
        controls.setTimeRange(
            Microseconds { kT0 - before }, Microseconds { 1000 }, Microseconds { kT0 });
        auto* label = controls.findChild<QLabel*>("labelTime");
        QCOMPARE(label->text(), text);
        QCOMPARE(label->toolTip(), text);
    }

    void rangeAfterAResetStartsAtItsStart_data()
    {
        QTest::addColumn<long long>("oldStart");
        QTest::addColumn<long long>("newStart");
        // The old position is 22.5 s and the new range runs from 13 s to 23 s. A position left
        // over from the old log would still fit there and put the slider at 9500 instead of 0.
        QTest::newRow("new log 7 s earlier") << 20'000'000LL << 13'000'000LL;
        QTest::newRow("new log later") << 13'000'000LL << 20'000'000LL;
        // The largest jump: from times near 1.7 quadrillion µs down to a log that starts at 5 ms.
        QTest::newRow("epoch times, then relative ones") << 1'700'000'000'000'000LL << 5'000LL;
    }
    void rangeAfterAResetStartsAtItsStart()
    {
        QFETCH(long long, oldStart);
        QFETCH(long long, newStart);
        ReplayControlsWidget controls;
        auto* slider = controls.findChild<ReplaySlider*>("sliderTime");
        auto* label = controls.findChild<QLabel*>("labelTime");
        controls.setTimeRange(
            Microseconds { oldStart }, Microseconds { 10'000'000 }, Microseconds { oldStart });
        controls.onPositionUpdated(Microseconds { oldStart + 2'500'000 });
        QCOMPARE(slider->value(), 2500);

        // A second log: reset, its player reports its start, then its whole range is set.
        controls.reset();
        // The report comes while no range is set. The footer has to keep it as an absolute time
        // and not measure it against the old range's start.
        controls.onPositionUpdated(Microseconds { newStart });
        controls.setTimeRange(
            Microseconds { newStart }, Microseconds { 10'000'000 }, Microseconds { newStart });
        QCOMPARE(slider->value(), 0);
        QCOMPARE(label->text(), "00.000");
        QCOMPARE(controls.toAbsolute(slider->value()).count(), newStart);
        QSignalSpy ticks(&controls, &ReplayControlsWidget::moveForward);
        controls.onPlayClicked();
        QVERIFY(ticks.wait(1000));
        // The first tick shows that playback starts from the new log's start too, not just that
        // the slider and label look right.
        QCOMPARE(ticks.first().at(0).value<Microseconds>().count(), newStart + 12 * kMs);
    }

    void epochTimesShowTheDateInTheTip()
    {
        ReplayControlsWidget controls;
        const long long base = 1'700'000'000'000'000LL; // November 2023, in µs
        controls.setTimeRange(
            Microseconds { base }, Microseconds { 10'000'000 }, Microseconds { base });
        controls.onPositionUpdated(Microseconds { base + 1'234'000 });
        auto* label = controls.findChild<QLabel*>("labelTime");
        QCOMPARE(label->text(), "01.234");
        // The expected tip is formatted in local time, as the footer's is, so the result does not
        // depend on the machine's time zone. The division turns µs into the ms that QDateTime
        // takes.
        QCOMPARE(label->toolTip(),
            QDateTime::fromMSecsSinceEpoch((base + 1'234'000) / 1000)
                .toString("[yyyy/MM/dd] HH:mm:ss.zzz"));
    }

    void newRangeKeepsTheAbsolutePosition()
    {
        ReplayControlsWidget controls;
        QSignalSpy seeks(&controls, &ReplayControlsWidget::seekTime);
        controls.setTimeRange(Microseconds { 0 }, Microseconds { 10'000'000 }, Microseconds { 0 });
        auto* slider = controls.findChild<ReplaySlider*>("sliderTime");
        QCOMPARE(slider->maximum(), 10000);
        controls.onPositionUpdated(Microseconds { 4'000'000 });
        QCOMPARE(slider->value(), 4000);
        controls.setTimeRange(
            Microseconds { 1'000'000 }, Microseconds { 5'000'000 }, Microseconds { 0 });
        // The position stays at 4 s while the range now starts at 1 s, so the slider moves from
        // 4000 to 3000.
        QCOMPARE(slider->value(), 3000);
        QCOMPARE(controls.toAbsolute(slider->value()).count(), 4'000'000);
        controls.setTimeRange(
            Microseconds { 6'000'000 }, Microseconds { 1'000'000 }, Microseconds { 0 });
        // The position of 4 s lies before the new range of 6 s to 7 s, so the slider goes to the
        // nearest end, its start.
        QCOMPARE(slider->value(), 0);
        // Neither a new range nor a reported position counts as a user's seek, even when the
        // slider moves.
        QCOMPARE(seeks.count(), 0);
        // 1999 µs after the range start is 1 ms: the rest is cut off, not rounded up to 2.
        QCOMPARE(controls.toRelative(Microseconds { 6'001'999 }), 1);
    }

    void yearsLongRangeStaysOnTheSlider()
    {
        ReplayControlsWidget controls;
        // Nine years are about 284 billion ms, more than a hundred times what an int can hold, so
        // the slider's maximum has to stop at the largest int instead of wrapping round.
        const long long nineYears = 9LL * 365 * 86'400'000'000LL;
        controls.setTimeRange(Microseconds { 0 }, Microseconds { nineYears }, Microseconds { 0 });
        auto* slider = controls.findChild<ReplaySlider*>("sliderTime");
        QCOMPARE(slider->maximum(), std::numeric_limits<int>::max());
        controls.onPositionUpdated(Microseconds { nineYears });
        QCOMPARE(slider->value(), std::numeric_limits<int>::max());
    }

    void timelineClickSeeks()
    {
        Replay replay;
        replay.setRange();
        QSignalSpy seeks(&replay.controls, &ReplayControlsWidget::seekTime);
        // Emitting the signal stands in for a click, so the test does not depend on the timeline's
        // height, which is zero without lanes.
        emit replay.controls.timeline()->seekRequested(Microseconds { kT0 + 250 * kMs });
        QCOMPARE(seeks.count(), 1);
        // No transition lies at 250 ms; the player keeps the requested time and does not snap to
        // the one at 200 ms.
        QCOMPARE(replay.player.currentTimestamp().count(), kT0 + 250 * kMs);
        QCOMPARE(replay.slider()->value(), 250);
    }

    void sliderKeepsItsWidthAsTheLabelGrows_data()
    {
        QTest::addColumn<long long>("duration"); // µs
        QTest::addColumn<QString>("endText");
        QTest::newRow("two minutes") << 120'000'000LL << "02:00.000";
        QTest::newRow("two hours") << 7'200'000'000LL << "02:00:00.000";
        QTest::newRow("two days") << 172'800'000'000LL << "2d, 00:00:00.000";
    }
    void sliderKeepsItsWidthAsTheLabelGrows()
    {
        QFETCH(long long, duration);
        QFETCH(QString, endText);
        ReplayControlsWidget controls;
        controls.resize(600, 40);
        controls.show();
        QVERIFY(QTest::qWaitForWindowExposed(&controls));
        controls.setTimeRange(Microseconds { 0 }, Microseconds { duration }, Microseconds { 0 });
        auto* slider = controls.findChild<ReplaySlider*>("sliderTime");
        auto* label = controls.findChild<QLabel*>("labelTime");
        QTRY_VERIFY(controls.layout()->geometry().isValid());
        // Lays the footer out at once, so that the width measured next already includes what the
        // new range changed. The width is taken while the label still shows its short starting
        // text.
        controls.layout()->activate();
        const int width = slider->width();
        QVERIFY(width > 0);

        controls.onPositionUpdated(Microseconds { duration });
        QCOMPARE(label->text(), endText);
        controls.layout()->activate();
        // Equal widths mean that room for the longest text was reserved when the range was set.
        // Otherwise the slider would shrink under the mouse as the time grows.
        QCOMPARE(slider->width(), width);
        // The label shows its whole text.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(endText));
    }

    void playButtonTipNamesWhatAClickDoes()
    {
        Replay replay;
        replay.setRange();
        QCOMPARE(replay.button("buttonPlay")->toolTip(), "Play");
        replay.button("buttonPlay")->click();
        QCOMPARE(replay.button("buttonPlay")->toolTip(), "Pause");
        // The reset comes during playback, so it also has to bring the button back from "Pause".
        replay.controls.reset();
        QCOMPARE(replay.button("buttonPlay")->toolTip(), "Play");
    }

    void threeLanesMakeAStripOf26Pixels()
    {
        Replay replay;
        replay.setRange();
        replay.controls.show();
        QVERIFY(QTest::qWaitForWindowExposed(&replay.controls));
        TimelineWidget* timeline = replay.controls.timeline();
        // Without queries the strip takes no room in the footer.
        QCOMPARE(timeline->height(), 0);
        for (int i = 0; i < 3; ++i) {
            auto q = replaytest::MakeQuery(sapla::QueryInfo::NodeType, "q");
            // The queries share a name, so their order is what sets them apart here.
            q->order = i;
            timeline->addQueryResult(q);
        }
        // The height is waited for because the new layout may take effect in a later pass of the
        // event loop.
        QTRY_COMPARE(timeline->height(), 26);
        QCOMPARE(timeline->getSliderMargin() > 0, true);
        // The strip's drawing area spans the slider handle's travel.
        const int stripStart
            = timeline->mapTo(&replay.controls, QPoint(timeline->getSliderMargin(), 0)).x();
        // Both points are mapped to the footer before they are compared, since the strip and the
        // slider have coordinates of their own. One pixel of difference is allowed for halving an
        // odd handle width.
        const int handleStart = replay.slider()->mapTo(&replay.controls, replay.pointOf(0)).x();
        QVERIFY(qAbs(stripStart - handleStart) <= 1);
    }
};

// The test class is defined in this source file, so the moc output has to be included after it;
// without that the Q_OBJECT parts would be missing at link time.
QTEST_MAIN(TestReplayControls)
#include "test_controls.moc"
