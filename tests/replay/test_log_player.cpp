// Playing, stepping and ranges of the log player.
#include "player_fixture.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace {

using namespace testlog;

constexpr long long t0 = 1'000'000;

// Times chosen around the millisecond edges that ranges are compared by.
std::shared_ptr<sapla::LogInfo> EdgeLog()
{
    return MakeLog({ 1, 2, 3 },
        { T(t0, 1, RUNNING), T(t0 + 500, 2, RUNNING), T(t0 + 1000, 2, SUCCESS),
            T(t0 + 1999, 3, RUNNING), T(t0 + 2000, 3, FAILURE), T(t0 + 3000, 1, SUCCESS) },
        2);
}

void ExpectAt(const LogPlayer& player, const sapla::LogInfo& info, long long time, int index)
{
    EXPECT_EQ(player.currentTimestamp().count(), time);
    EXPECT_EQ(player.transitionIndex(), index);
    EXPECT_EQ(player.currentStates(), Prefix(info, static_cast<std::size_t>(index + 1)));
}

TEST(LogPlayer, WithoutLogNothingHappens)
{
    LogPlayer player;
    Spies spies(player);
    player.setTimeRange(us(0), us(10));
    player.seek(us(5));
    player.moveForward(us(5));
    player.nextTransition(false);
    player.previousTransition(true);
    EXPECT_EQ(spies.ready.count(), 0);
    EXPECT_EQ(spies.stopped.count(), 0);
    EXPECT_EQ(player.transitionIndex(), -1);
    EXPECT_EQ(player.transitionsCount(), 0);
    EXPECT_TRUE(player.results(1).transitions.empty());
    EXPECT_TRUE(player.currentStates().empty());
    try {
        (void)player.transitions();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "invalid access to transitions");
    }
}

TEST(LogPlayer, EmptyLogGivesZeroRange)
{
    LogPlayer player;
    Spies spies(player);
    player.setLogInfo(MakeLog({ 1 }, {}, 200));
    player.moveForward(us(10));
    player.seek(us(10));
    player.nextTransition(true);
    player.previousTransition(false);
    EXPECT_EQ(player.duration().count(), 0);
    EXPECT_EQ(player.firstTimestamp().count(), 0);
    EXPECT_EQ(player.transitionsCount(), 0);
    EXPECT_EQ(spies.ready.count() + spies.stopped.count(), 0);
}

TEST(LogPlayer, SetLogInfoGoesToTheStart)
{
    const auto info = EdgeLog();
    LogPlayer player;
    Spies spies(player);
    player.setLogInfo(info);
    EXPECT_EQ(player.firstTimestamp().count(), t0);
    EXPECT_EQ(player.duration().count(), 3000);
    EXPECT_EQ(player.transitionsCount(), 6);
    EXPECT_EQ(&player.transitions(), &info->transitions);
    ExpectAt(player, *info, t0, 0);
    EXPECT_EQ(spies.ready.count(), 1);
    player.clear();
    EXPECT_EQ(player.transitionIndex(), -1);
    EXPECT_EQ(player.currentTimestamp().count(), 0);
    EXPECT_TRUE(player.currentStates().empty());
}

// After clear() the current time is 0; a log starting at 0 must still show its start.
TEST(LogPlayer, SetLogInfoLoadsStartAtTimeZero)
{
    const auto info
        = MakeLog({ 1, 2 }, { T(0, 1, RUNNING), T(0, 2, SUCCESS), T(9, 1, FAILURE) }, 1);
    LogPlayer player;
    Spies spies(player);
    player.setLogInfo(info);
    ExpectAt(player, *info, 0, 1);
    EXPECT_EQ(spies.ready.count(), 1);
}

struct MoveCase
{
    const char* name;
    long long from, target; // seek to `from`, then moveForward(target)
    bool stops;
    long long time;
    int index;
};

class MoveForward : public testing::TestWithParam<MoveCase>
{
};

TEST_P(MoveForward, Boundaries)
{
    const MoveCase& c = GetParam();
    const auto info = EdgeLog();
    LogPlayer player;
    player.setLogInfo(info);
    player.seek(us(c.from));
    Spies spies(player);
    player.moveForward(us(c.target));
    EXPECT_EQ(spies.stopped.count(), c.stops ? 1 : 0);
    // Without a stop one report; a stop reports only when the rewind moved.
    EXPECT_EQ(spies.ready.count(), c.stops ? (c.from == t0 ? 0 : 1) : 1);
    ExpectAt(player, *info, c.time, c.index);
}

const MoveCase kMoveCases[] = {
    { "BeforeFirst", t0, t0 - 1, false, t0, 0 },
    { "AtFirst", t0, t0, false, t0, 0 },
    { "JustBeforeSecond", t0, t0 + 499, false, t0 + 499, 0 },
    { "AtSecond", t0, t0 + 500, false, t0 + 500, 1 },
    { "AcrossSeveral", t0 + 600, t0 + 2999, false, t0 + 2999, 4 },
    { "AtLast", t0, t0 + 3000, false, t0 + 3000, 5 },
    { "PastLastInsideRange", t0, t0 + 3999, false, t0 + 3000, 5 },
    { "PastRangeEndFromStart", t0, t0 + 4000, true, t0, 0 },
    { "PastRangeEndRewinds", t0 + 2500, t0 + 4000, true, t0, 0 },
    { "BackwardAppliesNothing", t0 + 2500, t0 + 700, false, t0 + 700, 4 },
};

INSTANTIATE_TEST_SUITE_P(LogPlayer, MoveForward, testing::ValuesIn(kMoveCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogPlayer, RangeEndFallsOnTheEndOfItsMillisecond)
{
    const auto info = EdgeLog();
    LogPlayer player;
    player.setLogInfo(info);
    player.setTimeRange(us(t0), us(1500));
    Spies spies(player);
    player.moveForward(us(t0 + 1999)); // same millisecond as the end: inside
    EXPECT_EQ(spies.stopped.count(), 0);
    ExpectAt(player, *info, t0 + 1999, 3);
    player.moveForward(us(t0 + 2000));
    EXPECT_EQ(spies.stopped.count(), 1);
    ExpectAt(player, *info, t0, 0);
}

TEST(LogPlayer, NextTransitionStopsAtTheRangeEnd)
{
    const auto info = EdgeLog();
    LogPlayer player;
    player.setLogInfo(info);
    player.setTimeRange(us(t0), us(1500)); // holds transitions 0 to 3
    Spies spies(player);
    for (int index = 1; index <= 3; ++index) {
        player.nextTransition(false);
        ExpectAt(player, *info, info->transitions[index].timestamp.count(), index);
    }
    EXPECT_EQ(spies.ready.count(), 3);
    player.nextTransition(false); // the last of the range: back to its start
    EXPECT_EQ(spies.stopped.count(), 1);
    ExpectAt(player, *info, t0, 0);
}

TEST(LogPlayer, NextTransitionOnTheLastOfTheLogStops)
{
    const auto info = EdgeLog();
    LogPlayer player;
    player.setLogInfo(info);
    player.moveForward(us(t0 + 3000));
    Spies spies(player);
    player.nextTransition(true);
    EXPECT_EQ(spies.stopped.count(), 1);
    EXPECT_EQ(spies.ready.count(), 1);
    ExpectAt(player, *info, t0, 0);
}

struct RangeCase
{
    const char* name;
    long long current, start, duration;
    int ready, stopped;
    long long time;
    int index;
};

class SetTimeRange : public testing::TestWithParam<RangeCase>
{
};

TEST_P(SetTimeRange, MovesOnlyWhenOutside)
{
    const RangeCase& c = GetParam();
    const auto info = EdgeLog();
    LogPlayer player;
    player.setLogInfo(info);
    player.seek(us(c.current));
    Spies spies(player);
    player.setTimeRange(us(c.start), us(c.duration));
    EXPECT_EQ(player.firstTimestamp().count(), c.start);
    EXPECT_EQ(player.duration().count(), c.duration);
    EXPECT_EQ(spies.ready.count(), c.ready);
    EXPECT_EQ(spies.stopped.count(), c.stopped);
    ExpectAt(player, *info, c.time, c.index);
}

const RangeCase kRangeCases[] = {
    { "CurrentBeforeStartSeeks", t0, t0 + 600, 2000, 1, 0, t0 + 600, 1 },
    { "CurrentInsideStays", t0 + 1200, t0 + 600, 2000, 0, 0, t0 + 1200, 2 },
    { "CurrentInLastMillisecondStays", t0 + 2650, t0 + 600, 2000, 0, 0, t0 + 2650, 4 },
    { "CurrentAfterEndRewinds", t0 + 3000, t0 + 600, 2000, 1, 1, t0 + 600, 1 },
    { "CurrentAfterEndOfRangeFromFirst", t0 + 2500, t0, 1500, 1, 1, t0, 0 },
};

INSTANTIATE_TEST_SUITE_P(LogPlayer, SetTimeRange, testing::ValuesIn(kRangeCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogPlayer, PreviousTransitionAtRangeStartDoesNothing)
{
    const auto info = EdgeLog();
    LogPlayer player;
    player.setLogInfo(info);
    Spies spies(player);
    player.previousTransition(false); // start of the whole log
    EXPECT_EQ(spies.ready.count(), 0);
    ExpectAt(player, *info, t0, 0);

    player.setTimeRange(us(t0 + 600), us(2000));
    spies.clear();
    player.previousTransition(true); // before the first transition of the range
    EXPECT_EQ(spies.ready.count(), 0);
    ExpectAt(player, *info, t0 + 600, 1);
}

TEST(LogPlayer, PreviousTransitionStepsBackExactly)
{
    const auto info = EdgeLog();
    LogPlayer player;
    player.setLogInfo(info);
    player.moveForward(us(t0 + 3000));
    Spies spies(player);
    for (int index = 4; index >= 0; --index) {
        player.previousTransition(false);
        ExpectAt(player, *info, info->transitions[index].timestamp.count(), index);
    }
    EXPECT_EQ(spies.ready.count(), 5);
}

// Node 1 and 2, with IDLE runs between the other transitions.
std::shared_ptr<sapla::LogInfo> IdleLog()
{
    return MakeLog({ 1, 2 },
        { T(10, 1, RUNNING), T(20, 1, IDLE), T(30, 2, IDLE), T(40, 2, SUCCESS), T(50, 1, SKIPPED),
            T(60, 1, IDLE), T(70, 2, IDLE), T(80, 1, RUNNING) },
        3);
}

TEST(LogPlayer, NextTransitionSkipIdleEndsOnTheNextOther)
{
    const auto info = IdleLog();
    LogPlayer player;
    player.setLogInfo(info);
    Spies spies(player);
    player.nextTransition(true);
    EXPECT_EQ(spies.ready.count(), 1); // one report for the three transitions
    ExpectAt(player, *info, 40, 3);
    EXPECT_EQ(player.currentStates().at(1), BT::IDLE_FROM_RUNNING);
    player.nextTransition(false);
    ExpectAt(player, *info, 50, 4);
    player.nextTransition(false); // an IDLE without skipping is a step of its own
    ExpectAt(player, *info, 60, 5);
    EXPECT_EQ(static_cast<int>(player.currentStates().at(1)), 14);
}

TEST(LogPlayer, PreviousTransitionSkipIdle)
{
    const auto info = IdleLog();
    LogPlayer player;
    player.setLogInfo(info);
    player.moveForward(us(80));
    player.previousTransition(true); // back over 70 and 60 to the SKIPPED at 50
    ExpectAt(player, *info, 50, 4);
    player.previousTransition(true); // back to 40
    ExpectAt(player, *info, 40, 3);
    player.previousTransition(true); // over 30 and 20, never past the range start
    ExpectAt(player, *info, 10, 0);
}

struct IdleCase
{
    BT::NodeStatus before;
    unsigned after;
};

class IdleRule : public testing::TestWithParam<IdleCase>
{
};

// The same rule whether the IDLE comes through playback, a step or a seek.
TEST_P(IdleRule, AfterEachStatus)
{
    const IdleCase& c = GetParam();
    const auto info
        = MakeLog({ 1, 2 }, { T(10, 1, c.before), T(20, 1, IDLE), T(30, 2, RUNNING) }, 2);
    auto status = [](const LogPlayer& p) { return static_cast<unsigned>(p.currentStates().at(1)); };
    LogPlayer played, stepped, sought;
    played.setLogInfo(info);
    played.moveForward(us(25));
    stepped.setLogInfo(info);
    stepped.nextTransition(false);
    sought.setLogInfo(info);
    sought.seek(us(30));
    sought.seek(us(20)); // from the snapshot that took the IDLE along
    EXPECT_EQ(status(played), c.after);
    EXPECT_EQ(status(stepped), c.after);
    EXPECT_EQ(status(sought), c.after);
}

INSTANTIATE_TEST_SUITE_P(LogPlayer, IdleRule,
    testing::Values(IdleCase { IDLE, 0 }, IdleCase { RUNNING, 11 }, IdleCase { SUCCESS, 12 },
        IdleCase { FAILURE, 13 }, IdleCase { SKIPPED, 14 }, IdleCase { IDLE_FROM_SUCCESS, 22 }));

} // namespace

namespace {

using namespace testlog;

// A range that ends before it starts would make every move rewind into another rewind.
TEST(LogPlayer, NegativeRangeDurationCountsAsZero)
{
    const auto info = EdgeLog();
    LogPlayer player;
    player.setLogInfo(info);
    player.seek(us(t0 + 2500));
    Spies spies(player);
    player.setTimeRange(us(t0 + 1000), us(-5000));
    EXPECT_EQ(player.duration().count(), 0);
    EXPECT_EQ(spies.stopped.count(), 1);
    player.moveForward(us(t0 + 1999)); // the range's one millisecond
    EXPECT_EQ(spies.stopped.count(), 1);
    ExpectAt(player, *info, t0 + 1999, 3);
}

// A range that ends before the log's first transition: the rewind seeks the range start, which
// lies before the log and is shown as its first moment; that must not count as passing the end
// again, or every rewind starts another one until the stack runs out.
TEST(LogPlayer, RangeBeforeTheLogRewindsOnce)
{
    const auto info = EdgeLog();
    LogPlayer player;
    player.setLogInfo(info);
    player.seek(us(t0 + 2500));
    Spies spies(player);
    player.setTimeRange(us(t0 - 5000), us(1000));
    EXPECT_EQ(spies.stopped.count(), 1);
    EXPECT_EQ(player.currentTimestamp().count(), t0);
    player.moveForward(us(t0 + 12'000)); // a playback tick past the end
    EXPECT_EQ(spies.stopped.count(), 2);
    player.seek(us(t0 - 4500)); // inside the range: shows the first moment
    EXPECT_EQ(spies.stopped.count(), 2);
    ExpectAt(player, *info, t0, 0);
}

// A seek before the first transition inside the range shows the first moment, not a stop.
TEST(LogPlayer, SeekBeforeTheLogInsideTheRange)
{
    const auto info = EdgeLog();
    LogPlayer player;
    player.setLogInfo(info);
    player.setTimeRange(us(t0 - 5000), us(6000));
    player.moveForward(us(t0 + 700));
    Spies spies(player);
    player.seek(us(t0 - 4000));
    EXPECT_EQ(spies.stopped.count(), 0);
    EXPECT_EQ(spies.ready.count(), 1);
    ExpectAt(player, *info, t0, 0);
}

// Times from a file may lie anywhere in the 64-bit range; comparing them must not overflow.
TEST(LogPlayer, ExtremeTimesDoNotOverflow)
{
    constexpr long long lo = std::numeric_limits<long long>::min() + 1;
    constexpr long long hi = std::numeric_limits<long long>::max();
    const auto info = MakeLog({ 1 }, { T(lo, 1, RUNNING), T(0, 1, SUCCESS), T(hi, 1, IDLE) }, 1);
    LogPlayer player;
    Spies spies(player);
    player.setLogInfo(info);
    player.setTimeRange(us(lo), us(hi));
    player.moveForward(us(hi));
    player.seek(us(0));
    EXPECT_EQ(player.currentStates().at(1), BT::SUCCESS);
    player.seek(us(hi));
    EXPECT_EQ(player.currentStates().at(1), BT::IDLE_FROM_SUCCESS);
    EXPECT_EQ(spies.stopped.count(), 0);
    EXPECT_EQ(player.duration().count(), hi); // cut at the largest span
    const auto r = player.results(1);
    EXPECT_EQ(r.running_duration.count(), -lo);
    EXPECT_EQ(r.success_count, 1);
}

} // namespace
