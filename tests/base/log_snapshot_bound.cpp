// The memory of the snapshots of a log over very many listed uids stays bounded, and seeking
// from them stays exact.
#include "sapla2/logging.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace sapla {
namespace {

// A run over many listed uids (a uid may be listed more than once).
struct WideRun
{
    std::shared_ptr<std::vector<std::uint16_t>> uids;
    std::vector<LogTransition> transitions;
};

WideRun MakeWideRun(std::size_t transitions, std::size_t listed)
{
    WideRun run;
    run.uids = std::make_shared<std::vector<std::uint16_t>>(listed);
    for (std::size_t k = 0; k < listed; ++k)
        (*run.uids)[k] = static_cast<std::uint16_t>(k % 65536);
    std::mt19937 rng(7);
    run.transitions.reserve(transitions);
    for (std::size_t i = 0; i < transitions; ++i) {
        const auto status = static_cast<BT::NodeStatus>(rng() % 4);
        run.transitions.push_back({ Microseconds { static_cast<long long>(i) },
            static_cast<std::uint16_t>(rng()), status });
    }
    return run;
}

std::size_t SnapshotBytes(const std::vector<LogSnapshot>& snaps)
{
    std::size_t bytes = snaps.capacity() * sizeof(LogSnapshot);
    for (const LogSnapshot& s : snaps)
        bytes += s.states.capacity() * sizeof(BT::NodeStatus);
    return bytes;
}

TEST(SnapshotMemory, WideLogIsBoundedAndSeeksStayExact)
{
    // regression: 500,000 transitions over 50,001 listed uids took 500 MB of snapshots at the
    // replay's spacing
    const WideRun run = MakeWideRun(500000, 50001);
    const auto snaps = CreateLogSnapshots(run.uids, run.transitions, 200);
    const std::size_t bound = SnapshotMemoryBound(run.transitions.size(), run.uids->size());
    EXPECT_LE(SnapshotBytes(snaps), bound);
    EXPECT_GE(bound, 4 * run.transitions.size() * sizeof(LogTransition));
    const std::size_t step = SnapshotSpacing(run.transitions.size(), run.uids->size(), 200);
    EXPECT_GT(step, 200u);
    ASSERT_GE(snaps.size(), 2u);
    EXPECT_EQ(snaps[1].transition_index >= static_cast<std::int64_t>(step), true);

    // Each snapshot holds exactly the statuses after the transitions up to its index.
    std::vector<BT::NodeStatus> held(65536, BT::IDLE);
    std::size_t next = 0;
    for (const LogSnapshot& snap : snaps) {
        for (; next <= static_cast<std::size_t>(snap.transition_index); ++next) {
            const LogTransition& t = run.transitions[next];
            held[t.node_uid] = NextStatus(held[t.node_uid], t.status);
        }
        ASSERT_EQ(snap.states.size(), run.uids->size());
        for (std::size_t k = 0; k < run.uids->size(); k += 997)
            ASSERT_EQ(snap.states[k], held[(*run.uids)[k]]) << "uid place " << k;
    }
}

TEST(SnapshotMemory, OrdinaryLogKeepsTheAskedSpacing)
{
    EXPECT_EQ(SnapshotSpacing(1000000, 1000, 200), 200u);
    EXPECT_EQ(SnapshotSpacing(10, 5, 0), 1u);
    EXPECT_EQ(SnapshotSpacing(0, 1000000, 200), 200u);
    // A list too long for even two snapshots leaves the first one alone.
    EXPECT_EQ(SnapshotSpacing(3, 50000000, 1), 3u);
}

} // namespace
} // namespace sapla
