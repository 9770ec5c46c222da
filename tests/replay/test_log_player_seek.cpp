// Seeking and per-node results of the log player.
#include "player_fixture.h"

#include <string>

namespace {

using namespace testlog;

// Several transitions share each timestamp, with IDLE runs inside and across the groups.
std::vector<LogTransition> SharedTimeTransitions()
{
    // The list indexes run from 0 to 19: 0 to 2 at time 100, 3 to 5 at 110, 6 to 10 at 120, 11 at
    // 130, 12 to 14 at 135, 15 to 18 at 150 and 19 at 160. Changing an entry shifts the indexes
    // the parameterised tests walk through.
    return { T(100, 1, RUNNING), T(100, 2, RUNNING), T(100, 3, RUNNING), T(110, 1, SUCCESS),
        T(110, 1, IDLE), T(110, 2, FAILURE), T(120, 4, RUNNING), T(120, 2, IDLE),
        T(120, 3, SUCCESS), T(120, 3, IDLE), T(120, 4, IDLE), T(130, 4, SKIPPED), T(135, 4, IDLE),
        T(135, 1, RUNNING), T(135, 2, RUNNING), T(150, 2, IDLE), T(150, 1, IDLE),
        T(150, 3, RUNNING), T(150, 3, FAILURE), T(160, 3, IDLE) };
}

// The parameter is the last argument of MakeLog. GoogleTest builds a new fixture object for each
// test and value, so each run gets its own log.
class SeekEqualsPlay : public testing::TestWithParam<unsigned>
{
protected:
    std::shared_ptr<sapla::LogInfo> info
        = MakeLog({ 1, 2, 3, 4 }, SharedTimeTransitions(), GetParam());
};

// Playing from the start in 1 us ticks and seeking straight there give the same moment.
TEST_P(SeekEqualsPlay, AtEveryTime)
{
    // This player lives through the whole loop and moves on a tick at a time, while the sought one
    // is made anew for each t and jumps there in one call.
    LogPlayer played;
    played.setLogInfo(info);
    for (long long t = 95; t <= 165; ++t) {
        SCOPED_TRACE("t = " + std::to_string(t));
        played.moveForward(us(t));
        LogPlayer sought;
        sought.setLogInfo(info);
        sought.seek(us(t));
        // The expected index is the count less one: at 110 six transitions have happened, so both
        // players must stand on index 5. The cast comes before the subtraction, so a count of zero
        // gives a plain -1.
        const std::size_t count = CountUpTo(*info, us(t));
        EXPECT_EQ(played.currentStates(), Prefix(*info, count));
        EXPECT_EQ(sought.currentStates(), played.currentStates());
        EXPECT_EQ(sought.transitionIndex(), static_cast<int>(count) - 1);
        EXPECT_EQ(played.transitionIndex(), sought.transitionIndex());
        EXPECT_EQ(sought.currentTimestamp(), played.currentTimestamp());
    }
}

// The moment reached does not depend on where the player was before the seek.
TEST_P(SeekEqualsPlay, FromEveryPlace)
{
    LogPlayer player;
    player.setLogInfo(info);
    // Steps of 5 make each timestamp in the log a starting point as well as a target. The 15
    // starts and 71 targets give 1065 pairs, covering seeks backwards, forwards and to the same
    // time.
    for (long long from = 95; from <= 165; from += 5) {
        for (long long t = 95; t <= 165; ++t) {
            SCOPED_TRACE("from " + std::to_string(from) + " to " + std::to_string(t));
            player.seek(us(from));
            player.seek(us(t));
            const std::size_t count = CountUpTo(*info, us(t));
            EXPECT_EQ(player.currentStates(), Prefix(*info, count));
            EXPECT_EQ(player.transitionIndex(), static_cast<int>(count) - 1);
        }
    }
}

// Stepping lands on every transition, back and forth, with its exact statuses.
TEST_P(SeekEqualsPlay, StepsForwardAndBack)
{
    LogPlayer player;
    player.setLogInfo(info);
    const int n = static_cast<int>(info->transitions.size());
    // Loading has already applied the transitions at the start of the log, so the walk begins
    // after the index the player reports, not at 0.
    for (int index = player.transitionIndex() + 1; index < n; ++index) {
        player.nextTransition(false);
        ASSERT_EQ(player.transitionIndex(), index);
        EXPECT_EQ(player.currentStates(), Prefix(*info, index + 1));
    }
    // The forward loop left the player on the last transition, 19, so the first step back lands on
    // 18. Going down to 0 also stops inside the group at time 100, which loading applies as a
    // whole.
    for (int index = n - 2; index >= 0; --index) {
        player.previousTransition(false);
        ASSERT_EQ(player.transitionIndex(), index);
        EXPECT_EQ(player.currentStates(), Prefix(*info, index + 1));
    }
}

// The tests above run only through this line: three tests with five values make 15 runs. The value
// 200 is far above the 20 transitions in the log.
INSTANTIATE_TEST_SUITE_P(Spacing, SeekEqualsPlay, testing::Values(1u, 2u, 3u, 5u, 200u));

TEST(LogPlayer, SeekKeepsTransitionsSharingTheSnapshotTime)
{
    // Nodes 1 and 2 both start at 100. Applying just the first transition of that time would leave
    // node 2 without its RUNNING status.
    const auto info
        = MakeLog({ 1, 2 }, { T(100, 1, RUNNING), T(100, 2, RUNNING), T(200, 1, SUCCESS) }, 2);
    LogPlayer player;
    player.setLogInfo(info);
    EXPECT_EQ(player.currentStates().at(2), BT::RUNNING);
    player.moveForward(us(200));
    EXPECT_EQ(player.currentStates().at(1), BT::SUCCESS);
    EXPECT_EQ(player.currentStates().at(2), BT::RUNNING);
    // Going back to 150 must undo the SUCCESS of node 1 at 200 and still keep both transitions at
    // 100, so the index is 1. The extra parentheses below keep the commas in the braces from
    // splitting the macro's arguments.
    player.seek(us(150));
    EXPECT_EQ(player.currentStates(), (BT::NodeStatusMap { { 1, RUNNING }, { 2, RUNNING } }));
    EXPECT_EQ(player.transitionIndex(), 1);
}

// A step ends on one transition of a shared time; playing on applies the others.
TEST(LogPlayer, PlayAfterStepKeepsTransitionsSharingItsTime)
{
    // Indexes 1 and 2 share time 20. Loading ends on index 0, so a single step reaches index 1 and
    // leaves node 3 idle.
    const auto info = MakeLog({ 1, 2, 3 },
        { T(10, 1, RUNNING), T(20, 2, RUNNING), T(20, 3, RUNNING), T(30, 1, SUCCESS) }, 200);
    LogPlayer player;
    player.setLogInfo(info);
    player.nextTransition(false);
    EXPECT_EQ(player.transitionIndex(), 1);
    EXPECT_EQ(player.currentStates().at(3), BT::IDLE);
    // The spies are attached after the step, so they count only what the seeks report.
    Spies spies(player);
    player.seek(us(20)); // same time, but not everything at it is applied yet
    EXPECT_EQ(spies.ready.count(), 1);
    EXPECT_EQ(player.currentStates().at(3), BT::RUNNING);
    EXPECT_EQ(player.transitionIndex(), 2);
    spies.clear();
    player.seek(us(20)); // now it is the current moment
    EXPECT_EQ(spies.ready.count(), 0);
}

TEST(LogPlayer, SeekThatAppliesNothingLeavesNoStaleIndex)
{
    std::vector<LogTransition> ts;
    // Nodes 1 and 2 take turns at times 0, 10 and so on up to 90; i = 0, 3, 6 and 9 are RUNNING,
    // the rest SUCCESS.
    for (int i = 0; i < 10; ++i)
        ts.push_back(T(i * 10, static_cast<std::uint16_t>(1 + i % 2), i % 3 ? SUCCESS : RUNNING));
    const auto info = MakeLog({ 1, 2 }, ts, 3);
    LogPlayer player;
    player.setLogInfo(info);
    player.moveForward(us(90));
    ASSERT_EQ(player.transitionIndex(), 9);
    player.seek(us(5)); // the snapshot at 0 is all there is to apply
    EXPECT_EQ(player.transitionIndex(), 0);
    EXPECT_EQ(player.currentStates(), Prefix(*info, 1));
    // An index still at 9 from the earlier playback would show here: the next step has to go from
    // 0 to 1, at time 10.
    player.nextTransition(false);
    EXPECT_EQ(player.transitionIndex(), 1);
    EXPECT_EQ(player.currentTimestamp().count(), 10);
}

TEST(LogPlayer, SeekToCurrentTimeDoesNothing)
{
    const auto info = MakeLog({ 1 }, { T(10, 1, RUNNING), T(20, 1, SUCCESS) }, 1);
    LogPlayer player;
    player.setLogInfo(info);
    player.seek(us(15));
    Spies spies(player);
    player.seek(us(15));
    EXPECT_EQ(spies.ready.count(), 0);
    // Time 20 holds the last transition, yet arriving there by a seek does not count as playback
    // stopping.
    player.seek(us(20));
    EXPECT_EQ(spies.ready.count(), 1); // one report per seek that moves
    EXPECT_EQ(spies.stopped.count(), 0);
}

TEST(LogPlayer, SeekWithoutSnapshotsDoesNothing)
{
    // With 0 as the last argument the log has no snapshots, so even after loading no transition is
    // applied and the index stays at -1.
    const auto info = MakeLog({ 1 }, { T(10, 1, RUNNING), T(20, 1, SUCCESS) }, 0);
    LogPlayer player;
    player.setLogInfo(info);
    Spies spies(player);
    player.seek(us(20));
    EXPECT_EQ(spies.ready.count(), 0);
    EXPECT_EQ(player.transitionIndex(), -1);
    player.moveForward(us(20)); // playback needs no snapshot
    EXPECT_EQ(player.currentStates().at(1), BT::SUCCESS);
    EXPECT_EQ(player.transitionIndex(), 1);
}

// Snapshots that came with a log carry no transition index; they are taken to hold
// everything up to their time.
TEST(LogPlayer, SeekWithSnapshotsFromTheLog)
{
    std::vector<LogTransition> ts;
    for (int i = 0; i < 30; ++i)
        ts.push_back(T(i * 10, static_cast<std::uint16_t>(1 + i % 3), i % 2 ? SUCCESS : RUNNING));
    const auto info = MakeLog({ 1, 2, 3 }, ts, 4);
    // The index is wiped before the player receives the log, so it has only the snapshot's time to
    // go by.
    for (auto& snap : info->snapshots)
        snap.transition_index = -1;
    LogPlayer player;
    player.setLogInfo(info);
    // The order mixes long jumps both ways, exact hits and times between transitions. For 42 the
    // transitions at 0, 10, 20, 30 and 40 count, which makes five and index 4.
    for (long long t : { 295, 0, 42, 150, 151, 9, 160 }) {
        player.seek(us(t));
        const std::size_t count = CountUpTo(*info, us(t));
        EXPECT_EQ(player.currentStates(), Prefix(*info, count)) << t;
        EXPECT_EQ(player.transitionIndex(), static_cast<int>(count) - 1) << t;
    }
}

// One node and the results expected for it; times and durations are in microseconds.
struct ResultCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    std::uint16_t uid;
    std::vector<std::pair<long long, long long>> entries; // time, duration
    long long running;
    int successes, failures;
};

class Results : public testing::TestWithParam<ResultCase>
{
};

TEST_P(Results, PerNode)
{
    const ResultCase& c = GetParam();
    // Node 8 runs from 12 to 20 and from 50 to 70, so 8 + 20 = 28. Node 7 runs from 10 to 25, and
    // its last RUNNING at 40 has no later transition to end it, so that one gets duration 0.
    const auto info = MakeLog({ 7, 8, 9 },
        { T(10, 7, RUNNING), T(12, 8, RUNNING), T(20, 8, FAILURE), T(25, 7, SUCCESS),
            T(30, 8, IDLE), T(35, 8, SKIPPED), T(40, 7, RUNNING), T(50, 8, RUNNING),
            T(70, 8, IDLE) },
        2);
    LogPlayer player;
    player.setLogInfo(info);
    player.setTimeRange(us(30), us(5)); // results read the whole log, not the range
    // The second round checks that asking again gives the same answer, with nothing added twice.
    for (int round = 0; round < 2; ++round) {
        const sapla::QueryResults r = player.results(c.uid);
        // Stops the test on a wrong size, since the loop below indexes both lists by the same k.
        ASSERT_EQ(r.transitions.size(), c.entries.size());
        for (std::size_t k = 0; k < c.entries.size(); ++k) {
            EXPECT_EQ(r.transitions[k].transition.node_uid, c.uid);
            EXPECT_EQ(r.transitions[k].transition.timestamp.count(), c.entries[k].first);
            EXPECT_EQ(r.transitions[k].duration.count(), c.entries[k].second);
        }
        EXPECT_EQ(r.running_duration.count(), c.running);
        EXPECT_EQ(r.success_count, c.successes);
        EXPECT_EQ(r.failure_count, c.failures);
    }
}

// Only RUNNING entries carry a duration; SUCCESS and FAILURE are listed with 0. A node without
// transitions and a uid the log does not know both give empty results.
INSTANTIATE_TEST_SUITE_P(LogPlayer, Results,
    testing::Values(ResultCase { "RunningSuccessRunningLast", 7,
                        { { 10, 15 }, { 25, 0 }, { 40, 0 } }, 15, 1, 0 },
        ResultCase { "IdleAndSkippedLeftOut", 8, { { 12, 8 }, { 20, 0 }, { 50, 20 } }, 28, 0, 1 },
        ResultCase { "NodeWithoutTransitions", 9, {}, 0, 0, 0 },
        ResultCase { "UnknownNode", 4000, {}, 0, 0, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogPlayer, ResultsFollowANewLog)
{
    LogPlayer player;
    player.setLogInfo(MakeLog({ 1 }, { T(10, 1, RUNNING), T(30, 1, SUCCESS) }, 1));
    EXPECT_EQ(player.results(1).running_duration.count(), 20);
    // The new log uses the same uid with other transitions, so an answer kept from the first log
    // would show up as 20 instead of 0.
    player.setLogInfo(MakeLog({ 1 }, { T(10, 1, FAILURE) }, 1));
    const sapla::QueryResults r = player.results(1);
    EXPECT_EQ(r.running_duration.count(), 0);
    EXPECT_EQ(r.failure_count, 1);
    player.clear();
    EXPECT_TRUE(player.results(1).transitions.empty());
}

} // namespace
