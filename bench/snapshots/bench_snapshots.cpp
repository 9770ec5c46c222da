// CreateLogSnapshots over 1,000,000 transitions of 1,000 nodes, against a floor that writes the
// same snapshot vectors into fresh memory (target 1.5). For reference, one pass that applies the
// transitions to a plain status array. The variant on memory the allocator keeps runs last and
// puts the allocator's settings back, so that no other benchmark runs under them.
#include "sapla2/logging.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr std::size_t kTransitions = 1'000'000;
constexpr std::uint16_t kNodes = 1000;
constexpr std::uint16_t kFirstUid = 1000;
constexpr unsigned kSpacing = 200;

struct Run
{
    std::shared_ptr<std::vector<std::uint16_t>> uids;
    std::vector<sapla::LogTransition> transitions;
};

// Each node goes RUNNING, then SUCCESS or FAILURE, then IDLE again; some share a timestamp.
const Run& TheRun()
{
    static const Run run = [] {
        Run r;
        r.uids = std::make_shared<std::vector<std::uint16_t>>();
        for (std::uint16_t k = 0; k < kNodes; ++k)
            r.uids->push_back(static_cast<std::uint16_t>(kFirstUid + k));
        std::mt19937 rng(42);
        std::vector<BT::NodeStatus> held(kNodes, BT::IDLE);
        long long now = 0;
        r.transitions.reserve(kTransitions);
        for (std::size_t i = 0; i < kTransitions; ++i) {
            now += rng() % 4 == 0 ? 0 : rng() % 200;
            const std::uint16_t k = static_cast<std::uint16_t>(rng() % kNodes);
            BT::NodeStatus next = BT::RUNNING;
            if (held[k] == BT::RUNNING)
                next = rng() % 4 == 0 ? BT::FAILURE : BT::SUCCESS;
            else if (held[k] != BT::IDLE)
                next = BT::IDLE;
            held[k] = next;
            r.transitions.push_back(
                { Microseconds { now }, static_cast<std::uint16_t>(kFirstUid + k), next });
        }
        return r;
    }();
    return run;
}

void BM_CreateLogSnapshots(benchmark::State& state)
{
    const Run& run = TheRun();
    for (auto _ : state) {
        auto snaps = sapla::CreateLogSnapshots(run.uids, run.transitions, kSpacing);
        benchmark::DoNotOptimize(snaps.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTransitions));
}
BENCHMARK(BM_CreateLogSnapshots)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The floor: as many snapshot vectors, of as many statuses each, filled from a status array
// into fresh memory, with the records around them.
std::vector<sapla::LogSnapshot> FloorVectors(const Run& run, std::size_t count)
{
    std::vector<BT::NodeStatus> source(run.uids->size(), BT::RUNNING);
    std::vector<sapla::LogSnapshot> snaps;
    snaps.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        source[k % source.size()] = static_cast<BT::NodeStatus>(k & 3);
        sapla::LogSnapshot& snap = snaps.emplace_back();
        snap.node_uids = run.uids;
        snap.states.assign(source.begin(), source.end());
        snap.transition_index = static_cast<std::int64_t>(k);
    }
    return snaps;
}

std::size_t SnapshotCount(const Run& run)
{
    return sapla::CreateLogSnapshots(run.uids, run.transitions, kSpacing).size();
}

void BM_SnapshotVectorsFloor(benchmark::State& state)
{
    const Run& run = TheRun();
    const std::size_t count = SnapshotCount(run);
    for (auto _ : state) {
        auto snaps = FloorVectors(run, count);
        benchmark::DoNotOptimize(snaps.data());
    }
}
BENCHMARK(BM_SnapshotVectorsFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// (e): the same transitions applied once to a plain array of statuses.
void BM_PlainStatusArray(benchmark::State& state)
{
    const Run& run = TheRun();
    for (auto _ : state) {
        std::vector<BT::NodeStatus> statuses(65536, BT::IDLE);
        for (const sapla::LogTransition& t : run.transitions)
            statuses[t.node_uid] = sapla::NextStatus(statuses[t.node_uid], t.status);
        benchmark::DoNotOptimize(statuses.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTransitions));
}
BENCHMARK(BM_PlainStatusArray)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same as the first, with the allocator keeping freed memory: the states are written to
// pages it already holds, as when a log is opened after another one was closed. Registered
// last; the allocator's defaults come back after it.
void BM_CreateLogSnapshotsWarm(benchmark::State& state)
{
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    BM_CreateLogSnapshots(state);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}
BENCHMARK(BM_CreateLogSnapshotsWarm)->Unit(benchmark::kMillisecond)->MinTime(1.0);

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The machine is shared: the two sides alternate, so that drifts meet both alike.
double PairedRatio(int pairs)
{
    const Run& run = TheRun();
    const std::size_t count = SnapshotCount(run);
    std::vector<double> snaps, floors;
    for (int i = 0; i < pairs; ++i) {
        auto start = std::chrono::steady_clock::now();
        {
            auto s = sapla::CreateLogSnapshots(run.uids, run.transitions, kSpacing);
            benchmark::DoNotOptimize(s.data());
        }
        snaps.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        start = std::chrono::steady_clock::now();
        {
            auto f = FloorVectors(run, count);
            benchmark::DoNotOptimize(f.data());
        }
        floors.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(snaps) / Median(floors);
}

// Keeps the mean time of every run so that the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TheRun(); // generated before anything is timed
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double snaps = reporter.times["BM_CreateLogSnapshots/min_time:1.000"];
    const double floor = reporter.times["BM_SnapshotVectorsFloor/min_time:1.000"];
    const double plain = reporter.times["BM_PlainStatusArray/min_time:1.000"];
    const double warm = reporter.times["BM_CreateLogSnapshotsWarm/min_time:1.000"];
    if (snaps > 0 && floor > 0) {
        // Headline: interleaved medians, on fresh memory for both sides.
        const double ratio = PairedRatio(40);
        std::printf("\nsnapshots / floor (the same vectors into fresh memory) = %.2f, interleaved "
                    "medians of 40 pairs (sequential means: %.2f)  (target <= 1.50)  %s\n",
            ratio, snaps / floor, ratio <= 1.5 ? "ok" : "MISSED");
    }
    if (snaps > 0 && plain > 0 && warm > 0) {
        std::printf("for reference: snapshots / one pass over a status array = %.2f on fresh "
                    "pages, %.2f on pages the allocator holds (no target)\n",
            snaps / plain, warm / plain);
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    benchmark::Shutdown();
    return 0;
}
