/*
 * Pins how a run of status transitions becomes snapshots, each holding the statuses of the listed
 * uids after every transition up to its index. NextStatus folds one transition into the held
 * status, and CreateLogSnapshots begins a snapshot at multiples of the spacing and stretches it
 * over the IDLE transitions that follow directly. Small runs are worked by hand in a table, random
 * runs are compared with a plain loop over the same rules, and both go through ExpectSnapshots.
 * The last tests cover a snapshot's node map and a log's time span.
 */
#include "sapla2/logging.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using sapla::LogSnapshot;
using sapla::LogTransition;
using Uids = std::shared_ptr<std::vector<std::uint16_t>>;

Uids MakeUids(std::vector<std::uint16_t> uids)
{
    return std::make_shared<std::vector<std::uint16_t>>(std::move(uids));
}

LogTransition T(long long usec, std::uint16_t uid, BT::NodeStatus status)
{
    return { Microseconds { usec }, uid, status };
}

// A snapshot as the tests expect it: its time, the last transition it holds, its states.
struct Expect
{
    long long timestamp;
    std::int64_t transition_index;
    std::vector<BT::NodeStatus> states;
};

// The size check is an ASSERT, which returns from this function, so the loop can't index past a
// shorter result. It doesn't stop the calling test, which goes on after the call.
void ExpectSnapshots(
    const std::vector<LogSnapshot>& got, const std::vector<Expect>& want, const Uids& uids)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE("snapshot " + std::to_string(k));
        EXPECT_EQ(got[k].timestamp.count(), want[k].timestamp);
        EXPECT_EQ(got[k].transition_index, want[k].transition_index);
        EXPECT_EQ(got[k].states, want[k].states);
        // Compares the pointers, so a copied list with equal contents would fail.
        EXPECT_EQ(got[k].node_uids, uids); // the run's one list, shared
    }
}

TEST(NextStatus, IdleAddsTenToWhatIsHeld)
{
    struct Case
    {
        BT::NodeStatus held, recorded;
        unsigned expected;
    };
    // An IDLE over held IDLE is the exception to adding ten: 0 stays 0. The ten is added again to
    // a value that already carries it, so 12 becomes 22. A recorded status other than IDLE
    // replaces what is held, so 11 then RUNNING gives 1.
    const Case cases[] = {
        { BT::IDLE, BT::IDLE, 0 }, { BT::RUNNING, BT::IDLE, 11 }, { BT::SUCCESS, BT::IDLE, 12 },
        { BT::FAILURE, BT::IDLE, 13 }, { BT::SKIPPED, BT::IDLE, 14 },
        { BT::IDLE_FROM_SUCCESS, BT::IDLE, 22 }, { BT::RUNNING, BT::SUCCESS, 2 },
        { BT::IDLE_FROM_RUNNING, BT::RUNNING, 1 },
        { BT::IDLE, BT::IDLE_FROM_FAILURE, 13 }, // a recorded 11-13 is kept as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.held) + " then " + std::to_string(c.recorded));
        EXPECT_EQ(static_cast<unsigned>(sapla::NextStatus(c.held, c.recorded)), c.expected);
    }
}

struct SnapshotCase
{
    const char* name;
    // Sets the layout of the states: one state for each entry, in this order.
    std::vector<std::uint16_t> uids;
    std::vector<LogTransition> transitions;
    // Distance between the indexes where a snapshot may begin: with 2 these are 0, 2, 4 and so on.
    unsigned spacing;
    std::vector<Expect> expected;
};

class SnapshotTable : public testing::TestWithParam<SnapshotCase>
{
};

TEST_P(SnapshotTable, Builds)
{
    const SnapshotCase& c = GetParam();
    // The same list object must go to the builder and to the check, because the check compares its
    // address.
    const Uids uids = MakeUids(c.uids);
    ExpectSnapshots(sapla::CreateLogSnapshots(uids, c.transitions, c.spacing), c.expected, uids);
}

using enum BT::NodeStatus;

// A snapshot carries the time and index of the last transition it took in, not of the one that
// began it: in IdleRunIsAbsorbed the first begins at index 0, time 10, and is expected with index
// 3, time 13. The 21 further down is RUNNING, 1, with ten added by each of two IDLE transitions.
const SnapshotCase kSnapshotCases[] = {
    { "NoTransitions", { 1, 2 }, {}, 200, {} },
    { "OneTransition", { 1, 2 }, { T(7, 2, RUNNING) }, 200, { { 7, 0, { IDLE, RUNNING } } } },
    // Spacing 2: a snapshot at 0 and 2; transition 3 is in none.
    { "TailIsInNoSnapshot", { 5 },
        { T(1, 5, RUNNING), T(2, 6, RUNNING), T(3, 5, SUCCESS), T(4, 6, SUCCESS) }, 2,
        { { 1, 0, { RUNNING } }, { 3, 2, { SUCCESS } } } },
    { "IdleAfterRunningThenAfterSuccess", { 5 },
        { T(1, 5, RUNNING), T(2, 5, IDLE), T(3, 5, SUCCESS), T(4, 5, IDLE) }, 2,
        // 0 takes the IDLE at 1 along (11); 2 takes the IDLE at 3 along (12).
        { { 2, 1, { IDLE_FROM_RUNNING } }, { 4, 3, { IDLE_FROM_SUCCESS } } } },
    { "IdleOnIdleStaysIdle", { 5 }, { T(1, 5, IDLE), T(2, 5, IDLE) }, 1, { { 2, 1, { IDLE } } } },
    { "IdleAfterSkippedGivesFourteen", { 5 }, { T(1, 5, SKIPPED), T(2, 5, IDLE) }, 1,
        { { 2, 1, { static_cast<BT::NodeStatus>(14) } } } },
    // Three IDLE transitions after index 0 are absorbed; 4 is the first one outside.
    { "IdleRunIsAbsorbed", { 1, 2, 3, 4 },
        { T(10, 1, RUNNING), T(11, 2, IDLE), T(12, 1, IDLE), T(13, 3, IDLE), T(14, 4, RUNNING),
            T(15, 4, SUCCESS) },
        4,
        { { 13, 3, { IDLE_FROM_RUNNING, IDLE, IDLE, IDLE } },
            { 14, 4, { IDLE_FROM_RUNNING, IDLE, IDLE, RUNNING } } } },
    // An absorbed grid index is not made up for: 0 takes 1 and 2 along, next is 4.
    { "AbsorbedGridIndexIsSkipped", { 1 },
        { T(1, 1, RUNNING), T(2, 1, IDLE), T(3, 1, IDLE), T(4, 1, RUNNING), T(5, 1, SUCCESS) }, 2,
        { { 3, 2, { static_cast<BT::NodeStatus>(21) } }, { 5, 4, { SUCCESS } } } },
    // Spacing 0 would divide by zero; it means every transition.
    { "SpacingZeroCountsAsOne", { 1 }, { T(1, 1, RUNNING), T(2, 1, SUCCESS) }, 0,
        { { 1, 0, { RUNNING } }, { 2, 1, { SUCCESS } } } },
    // Uids outside the list are followed but shown nowhere; a listed twice uid shows twice.
    { "UnlistedAndRepeatedUids", { 3, 9, 3 },
        { T(1, 7, RUNNING), T(2, 3, RUNNING), T(3, 7, IDLE), T(4, 3, FAILURE) }, 2,
        { { 1, 0, { IDLE, IDLE, IDLE } }, { 3, 2, { RUNNING, IDLE, RUNNING } } } },
    // The snapshot at 0 holds only the first of two transitions that share its time.
    { "SnapshotRecordsWhichTransitionsShareItsTimestamp", { 1, 2 },
        { T(100, 1, RUNNING), T(100, 2, RUNNING), T(200, 1, SUCCESS) }, 2,
        { { 100, 0, { RUNNING, IDLE } }, { 200, 2, { SUCCESS, RUNNING } } } },
};

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Snapshots, SnapshotTable, testing::ValuesIn(kSnapshotCases),
    [](const auto& info) { return std::string(info.param.name); });

// No status here is IDLE, so nothing is absorbed and the snapshots fall exactly on 0, 200 and 400.
// Times equal indexes, which makes the last timestamp 400 as well.
TEST(Snapshots, GridOf450WithoutIdle)
{
    std::vector<LogTransition> ts;
    for (int i = 0; i < 450; ++i)
        ts.push_back(T(i, static_cast<std::uint16_t>(i % 3), i % 2 ? SUCCESS : RUNNING));
    const auto snaps = sapla::CreateLogSnapshots(MakeUids({ 0, 1, 2 }), ts, 200);
    ASSERT_EQ(snaps.size(), 3u);
    EXPECT_EQ(snaps[0].transition_index, 0);
    EXPECT_EQ(snaps[1].transition_index, 200);
    EXPECT_EQ(snaps[2].transition_index, 400);
    EXPECT_EQ(snaps[2].timestamp.count(), 400); // 401 to 449 are in none
}

// The IDLE run from 1 to 250 swallows index 200, so the snapshot begun at 0 ends at 250. The next
// one begins at 400, the next multiple of the spacing, and not at 450, which counting 200 on from
// 250 would give.
TEST(Snapshots, IdleRunPastTheNextGridIndex)
{
    std::vector<LogTransition> ts { T(0, 1, RUNNING) };
    for (int i = 1; i <= 250; ++i)
        ts.push_back(T(i, 2, IDLE));
    for (int i = 251; i < 450; ++i)
        ts.push_back(T(i, 1, RUNNING));
    const auto snaps = sapla::CreateLogSnapshots(MakeUids({ 1, 2 }), ts, 200);
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_EQ(snaps[0].transition_index, 250);
    EXPECT_EQ(snaps[1].transition_index, 400);
}

// A missing list still yields the snapshot itself, only without states, and toNodeMap has to cope
// with the null pointer.
TEST(Snapshots, NullUidListGivesEmptyStates)
{
    const auto snaps = sapla::CreateLogSnapshots(nullptr, { T(1, 1, RUNNING) }, 1);
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_TRUE(snaps[0].states.empty());
    EXPECT_TRUE(snaps[0].toNodeMap().empty());
}

// The builder against a plain reading of its rules, on random runs with many IDLE runs,
// shared timestamps, repeated and unlisted uids.
TEST(Snapshots, MatchesStraightforwardWalk)
{
    // The fixed seed produces the same runs each time, so a round named in a failure can be
    // repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        const unsigned spacing = 1 + rng() % 7;
        const auto uids = MakeUids({ 1, 2, 3, 2, 5 });
        std::vector<LogTransition> ts;
        long long now = 0;
        const int n = static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) {
            // A step of 0, about one time in three, produces the shared timestamps.
            now += rng() % 3;
            // Half of the draws are IDLE at once and a fifth of the rest become IDLE by the second
            // draw, about 60% together, so runs of several IDLE transitions are common.
            const auto status = static_cast<BT::NodeStatus>(rng() % 2 ? 0 : rng() % 5);
            // Draws uids 1 to 6, of which 4 and 6 are not in the list.
            ts.push_back(T(now, static_cast<std::uint16_t>(1 + rng() % 6), status));
        }
        std::map<std::uint16_t, BT::NodeStatus> held;
        std::vector<Expect> want;
        for (std::size_t i = 0; i < ts.size(); ++i) {
            // A uid seen for the first time is created by operator[] with the value 0, which is
            // IDLE, the status before any transition.
            held[ts[i].node_uid] = sapla::NextStatus(held[ts[i].node_uid], ts[i].status);
            if (i % spacing != 0)
                continue;
            // Moves the outer loop's index too, so a multiple of the spacing passed in here begins
            // no snapshot of its own. The size test comes first to keep ts[i + 1] in range.
            while (i + 1 < ts.size() && ts[i + 1].status == IDLE) {
                ++i;
                held[ts[i].node_uid] = sapla::NextStatus(held[ts[i].node_uid], ts[i].status);
            }
            Expect e { ts[i].timestamp.count(), static_cast<std::int64_t>(i), {} };
            for (std::uint16_t u : *uids)
                e.states.push_back(held[u]);
            want.push_back(e);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectSnapshots(sapla::CreateLogSnapshots(uids, ts, spacing), want, uids);
    }
}

// Uids and states are paired by place. Uid 4 stands at places 0 and 2, and the map keeps RUNNING
// from place 0 rather than FAILURE from place 2.
TEST(LogSnapshot, ToNodeMapFirstOccurrenceWins)
{
    LogSnapshot snap;
    snap.node_uids = MakeUids({ 4, 8, 4 });
    snap.states = { RUNNING, SUCCESS, FAILURE };
    const BT::NodeStatusMap want { { 4, RUNNING }, { 8, SUCCESS } };
    EXPECT_EQ(snap.toNodeMap(), want);
    snap.states.resize(1); // fewer states than uids: only the paired ones
    EXPECT_EQ(snap.toNodeMap(), (BT::NodeStatusMap { { 4, RUNNING } }));
}

TEST(LogInfo, FirstTimeAndDuration)
{
    sapla::LogInfo info;
    EXPECT_EQ(info.firstTime().count(), 0);
    EXPECT_EQ(info.totalDuration().count(), 0);
    info.transitions = { T(1500, 1, RUNNING) };
    EXPECT_EQ(info.firstTime().count(), 1500);
    EXPECT_EQ(info.totalDuration().count(), 0);
    info.transitions.push_back(T(4000, 1, SUCCESS));
    // Last time minus first: 4000 - 1500. A single transition gives 0.
    EXPECT_EQ(info.totalDuration().count(), 2500);
    // Times read from a file may span more than the type holds.
    info.transitions = { T(std::numeric_limits<long long>::min(), 1, RUNNING),
        T(std::numeric_limits<long long>::max(), 1, SUCCESS) };
    // The true span is about twice the largest value, so the result is capped there; a plain
    // signed subtraction would overflow, which is undefined.
    EXPECT_EQ(info.totalDuration().count(), std::numeric_limits<long long>::max());
}

} // namespace
