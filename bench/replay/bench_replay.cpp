// The log player on generated runs of 1,000,000 and 10,000,000 transitions over 2,000 nodes,
// with a snapshot every 200 transitions: random-seek latency, the cost of one playback tick,
// and per-node results against one pass over the whole log.
#include "replay/log_player.h"

#include <benchmark/benchmark.h>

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

// The highest uid is 1000 + 1999 = 2999, well within 16 bits.
constexpr std::uint16_t kNodes = 2000;
constexpr std::uint16_t kFirstUid = 1000;
constexpr unsigned kSpacing = 200;
constexpr int kSeekTargets = 10'000;
constexpr long long kTickUsec = 12'000; // the playback timer's 12 ms of log time at 1x

// A ratio equal to the target passes; a NaN, as from 0 / 0, compares false and reads as MISSED.
const char* Verdict(double ratio, double target)
{
    return ratio <= target ? "ok" : "MISSED";
}

// Linux reports ru_maxrss in KiB. It is a high-water mark for the whole process, so a later call
// never returns less than an earlier one.
double PeakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Each node goes RUNNING, then SUCCESS or FAILURE, then IDLE again; a quarter of the
// transitions share the previous one's timestamp.
std::shared_ptr<sapla::LogInfo> GenerateLog(std::size_t count)
{
    auto info = std::make_shared<sapla::LogInfo>();
    info->node_uids = std::make_shared<std::vector<std::uint16_t>>();
    for (std::uint16_t k = 0; k < kNodes; ++k)
        info->node_uids->push_back(static_cast<std::uint16_t>(kFirstUid + k));
    // The fixed seed makes every run build the same log. The draws do not depend on count, so the
    // shorter log is also the exact beginning of the longer one.
    std::mt19937 rng(1234);
    // The current status of each node, from which its next one follows; all start IDLE, so a
    // node's first transition is to RUNNING.
    std::vector<BT::NodeStatus> held(kNodes, BT::IDLE);
    long long now = 0;
    info->transitions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Time never goes back, so the transitions come out sorted. The average step is about 75
        // us, which makes 1,000,000 transitions span roughly 75 seconds.
        now += rng() % 4 == 0 ? 0 : rng() % 200;
        const std::uint16_t k = static_cast<std::uint16_t>(rng() % kNodes);
        BT::NodeStatus next = BT::RUNNING;
        if (held[k] == BT::RUNNING)
            next = rng() % 4 == 0 ? BT::FAILURE : BT::SUCCESS;
        else if (held[k] != BT::IDLE)
            next = BT::IDLE;
        held[k] = next;
        info->transitions.push_back(
            { Microseconds { now }, static_cast<std::uint16_t>(kFirstUid + k), next });
    }
    // Snapshots are derived from the finished transitions and the node list, so this has to come
    // last.
    info->snapshots = sapla::CreateLogSnapshots(info->node_uids, info->transitions, kSpacing);
    return info;
}

// Median and 99th percentile of the seek times of one round, in microseconds.
struct SeekFigures
{
    double p50 = 0;
    double p99 = 0;
};

// Every call starts with a new player and the same seed, so repeated rounds on one log seek the
// same targets in the same order.
SeekFigures MeasureSeeks(const std::shared_ptr<sapla::LogInfo>& info)
{
    LogPlayer player;
    player.setLogInfo(info);
    std::mt19937_64 rng(99);
    const long long first = info->firstTime().count();
    // The added 1 makes the last timestamp a possible target and keeps the modulo below from
    // dividing by zero when all transitions share one time.
    const long long span = info->totalDuration().count() + 1;
    std::vector<double> micros;
    micros.reserve(kSeekTargets);
    for (int i = 0; i < kSeekTargets + 1000; ++i) {
        const Microseconds target { first + static_cast<long long>(rng() % span) };
        const auto start = std::chrono::steady_clock::now();
        player.seek(target);
        const auto stop = std::chrono::steady_clock::now();
        if (i >= 1000) // the first thousand warm the caches up
            micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    }
    std::sort(micros.begin(), micros.end());
    // With 10,000 sorted samples these are the entries at index 5000 and 9900.
    return { micros[micros.size() / 2], micros[micros.size() * 99 / 100] };
}

// One pass over the whole log, picking one node's transitions as a query does.
sapla::QueryResults OnePass(const std::vector<sapla::LogTransition>& ts, std::uint16_t uid)
{
    sapla::QueryResults out;
    // An index rather than a pointer, because push_back may move the entries.
    std::ptrdiff_t running = -1; // the node's last RUNNING entry, waiting for its end
    for (const sapla::LogTransition& t : ts) {
        if (t.node_uid != uid)
            continue;
        // Whatever the node does next ends its RUNNING entry. RUNNING at 100 and SUCCESS at 250
        // give the first entry a duration of 150 and the second 0; a following IDLE adds no entry.
        if (running >= 0) {
            const Microseconds d = t.timestamp - out.transitions[running].transition.timestamp;
            out.transitions[running].duration = d;
            out.running_duration += d;
            running = -1;
        }
        if (t.status == BT::RUNNING) {
            running = static_cast<std::ptrdiff_t>(out.transitions.size());
            out.transitions.push_back({ t, Microseconds { 0 } });
        } else if (t.status == BT::SUCCESS || t.status == BT::FAILURE) {
            out.transitions.push_back({ t, Microseconds { 0 } });
            ++(t.status == BT::SUCCESS ? out.success_count : out.failure_count);
        }
    }
    // A node still RUNNING at the end of the log keeps a duration of 0 and adds nothing to
    // running_duration.
    return out;
}

// Spreads the picks over the uid range: 1000, 2919, 2838 and so on. 7919 shares no factor with
// 2000, so no uid repeats for counts up to kNodes. The first pick is always kFirstUid, the node
// that the one_pass benchmark looks for.
std::vector<std::uint16_t> SomeNodes(int count)
{
    std::vector<std::uint16_t> uids;
    for (int k = 0; k < count; ++k)
        uids.push_back(static_cast<std::uint16_t>(kFirstUid + (k * 7919) % kNodes));
    return uids;
}

// The lambdas run only later, from RunSpecifiedBenchmarks, so they capture by value; the copied
// shared_ptr keeps the log alive for them. main looks the times up by the names built here, so
// both must change together.
void RegisterFor(const std::string& tag, const std::shared_ptr<sapla::LogInfo>& info)
{
    for (int speed : { 1, 100 }) {
        benchmark::RegisterBenchmark((tag + "/tick/" + std::to_string(speed) + "x").c_str(),
            [info, speed](benchmark::State& state) {
                LogPlayer player;
                player.setLogInfo(info);
                // 12,000 us of log time at 1x and 1,200,000 us at 100x.
                const Microseconds step { kTickUsec * speed };
                for (auto _ : state)
                    player.moveForward(player.currentTimestamp() + step);
            })
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark((tag + "/one_pass").c_str(), [info](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(OnePass(info->transitions, kFirstUid).success_count);
    })->Unit(benchmark::kMillisecond);
    for (int nodes : { 1, 50, 500 }) {
        const auto uids = SomeNodes(nodes);
        // What results() costs for each node of a query.
        auto query = [uids](const LogPlayer& player) {
            for (std::uint16_t uid : uids)
                benchmark::DoNotOptimize(player.results(uid).transitions.data());
        };
        // The same, gathered into one result as the replay does with a query's nodes.
        auto gathered = [uids](const LogPlayer& player) {
            // Starts empty in each iteration, so the timing includes growing the gathered result
            // from nothing.
            sapla::QueryResults total;
            for (std::uint16_t uid : uids)
                total.append(player.results(uid));
            benchmark::DoNotOptimize(total.transitions.data());
        };
        benchmark::RegisterBenchmark((tag + "/query_gathered/" + std::to_string(nodes)).c_str(),
            [info, gathered](benchmark::State& state) {
                LogPlayer player;
                player.setLogInfo(info);
                player.results(kFirstUid);
                for (auto _ : state)
                    gathered(player);
            })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((tag + "/results/" + std::to_string(nodes)).c_str(),
            [info, query](benchmark::State& state) {
                LogPlayer player;
                player.setLogInfo(info);
                player.results(kFirstUid); // the node index is built by the first query
                for (auto _ : state)
                    query(player);
            })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            (tag + "/results_first_query/" + std::to_string(nodes)).c_str(),
            [info, query](benchmark::State& state) {
                // A new player for each iteration puts the building of the node index inside the
                // timed part, while loading the log stays outside it.
                for (auto _ : state) {
                    state.PauseTiming();
                    LogPlayer player;
                    player.setLogInfo(info);
                    state.ResumeTiming();
                    query(player);
                }
            })
            ->Unit(benchmark::kMillisecond);
    }
}

// Prints as the console reporter does and also keeps each benchmark's real time by name for the
// summary in main. Aggregates are skipped, and with several repetitions the last one stays.
class KeepingReporter : public benchmark::ConsoleReporter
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
    // In the unit each benchmark was registered with: microseconds for ticks, milliseconds for the
    // rest. Only times of the same unit may be divided by each other.
    std::map<std::string, double> times;
};

void RunFor(
    const std::string& tag, const std::shared_ptr<sapla::LogInfo>& info, KeepingReporter& reporter)
{
    // Without this the second log's run would repeat the first log's benchmarks. The reporter is
    // shared, and the tag in each name keeps the two sets of times apart.
    benchmark::ClearRegisteredBenchmarks();
    RegisterFor(tag, info);
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    KeepingReporter reporter;
    std::map<std::string, SeekFigures> seeks;
    std::printf("floors: the seek p99 of the 1M log for the 10M one's; one pass over the whole "
                "log picking one node's transitions for results()\n");
    // Both logs exist before anything is measured and live until the end. The map sorts "10M"
    // before "1M", so the loops that need the smaller log first list the tags themselves.
    const std::map<std::string, std::shared_ptr<sapla::LogInfo>> logs
        = { { "1M", GenerateLog(1'000'000) }, { "10M", GenerateLog(10'000'000) } };
    for (const auto& [tag, info] : logs) {
        std::printf("%s: %zu transitions, %zu snapshots\n", tag.c_str(), info->transitions.size(),
            info->snapshots.size());
    }
    std::printf("peak memory with both logs %.0f MB\n", PeakMegabytes());
    // Seeks in turns, 1M then 10M, five rounds; the median round of each.
    std::map<std::string, std::vector<SeekFigures>> rounds;
    for (int round = 0; round < 5; ++round) {
        for (const char* tag : { "1M", "10M" })
            rounds[tag].push_back(MeasureSeeks(logs.at(tag)));
    }
    for (auto& [tag, figures] : rounds) {
        // Sorting whole rounds by p99 keeps each pair together: the p50 reported is that of the
        // chosen round, index 2 of 5, not the median of the p50s.
        std::sort(figures.begin(), figures.end(),
            [](const SeekFigures& a, const SeekFigures& b) { return a.p99 < b.p99; });
        seeks[tag] = figures[figures.size() / 2];
        std::printf("%s: seek p50 %.1f us, p99 %.1f us (median of 5 rounds by p99)\n", tag.c_str(),
            seeks[tag].p50, seeks[tag].p99);
    }
    RunFor("1M", logs.at("1M"), reporter);
    RunFor("10M", logs.at("10M"), reporter);

    // Seeking should hardly depend on the log's length, so a log ten times as long may raise the
    // p99 by at most half.
    const double seekGrowth = seeks["10M"].p99 / seeks["1M"].p99;
    std::printf(
        "\nseek p99: 10M / 1M = %.2f  (target <= 1.5) %s\n", seekGrowth, Verdict(seekGrowth, 1.5));
    for (const char* tag : { "1M", "10M" }) {
        const std::string t = tag;
        // operator[] yields 0 for a name that never ran, so these strings must match those in
        // RegisterFor exactly.
        const double pass = reporter.times[t + "/one_pass"];
        std::printf("%s: one pass %.2f ms; tick 1x %.2f us, tick 100x %.2f us\n", tag, pass,
            reporter.times[t + "/tick/1x"], reporter.times[t + "/tick/100x"]);
        for (int nodes : { 1, 50, 500 }) {
            const std::string n = std::to_string(nodes);
            const double ratio = reporter.times[t + "/results/" + n] / pass;
            // Only the 500-node query is held to a target; the smaller ones are printed for
            // comparison.
            const std::string target
                = nodes == 500 ? std::string(" (target <= 2) ") + Verdict(ratio, 2.0) : "";
            std::printf("%s: results for %3d nodes / one pass = %.2f%s; first query after "
                        "loading %.2f; gathered into one query %.2f\n",
                tag, nodes, ratio, target.c_str(),
                reporter.times[t + "/results_first_query/" + n] / pass,
                reporter.times[t + "/query_gathered/" + n] / pass);
        }
    }
    std::printf("peak memory: %.0f MB\n", PeakMegabytes());
    benchmark::Shutdown();
    return 0;
}
