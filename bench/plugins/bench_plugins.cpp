#include "log_files.h"
#include "log_parser_plugin.h"
#include "plugin_host/plugins_registry.h"
#include "plugin_host/register_plugins.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

QTemporaryDir* Folder = nullptr;

QString file(const char* name)
{
    return Folder->filePath(QString::fromLatin1(name));
}

LogParser* parser(const char* name)
{
    return PluginRegistry<LogParser>::instance().get(QString::fromLatin1(name)).get();
}

// A log is opened once, so its bytes are not in the processor caches when it is read. Read in a
// loop, the floor's file and buffer (18 MiB) would stay in the last-level cache from one
// iteration to the next, which the parse's 16 MiB of transitions on top never can. So, outside
// the timing, every line of 64 MiB of other memory (twice that cache) is read and written before
// each iteration of both; not by memset, whose large fills may bypass the caches.
void evictCaches(benchmark::State& state)
{
    static std::vector<unsigned char> other(std::size_t { 64 } << 20);
    state.PauseTiming();
    for (std::size_t i = 0; i < other.size(); i += 64)
        ++other[i];
    benchmark::ClobberMemory();
    state.ResumeTiming();
}

void parse(benchmark::State& state, const char* name, const char* log, bool cold = false)
{
    LogParser* p = parser(name);
    for (auto _ : state) {
        if (cold)
            evictCaches(state);
        const auto result = p->parse(file(log));
        if (!result || p->getLogInfo()->transitions.size() != bench::TransitionCount) {
            state.SkipWithError(result ? "wrong transition count" : result.error().c_str());
            break;
        }
    }
}

std::int64_t readIntoMemory(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().size();
}

// The floor of the SQLite parse: the same statement stepped over the same rows, bare, on a
// connection opened as the Qt driver opens the parser's (read-only, private cache, no mutex),
// so that neither side pays for locking the other does not.
std::int64_t selectRows(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db,
        SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT * FROM Transitions WHERE session_id = :session_id", -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, 1);
    std::int64_t rows = 0;
    std::int64_t sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        sum += sqlite3_column_int64(st, 0) + sqlite3_column_int64(st, 2)
            + sqlite3_column_int64(st, 3);
        ++rows;
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

void BM_TraceFloor(benchmark::State& state)
{
    for (auto _ : state) {
        evictCaches(state);
        benchmark::DoNotOptimize(readIntoMemory(file("log.btlog")));
    }
}

void BM_TraceParse(benchmark::State& state)
{
    parse(state, "TraceLogParser", "log.btlog", true);
}

void BM_FlatFloor(benchmark::State& state)
{
    for (auto _ : state) {
        evictCaches(state);
        benchmark::DoNotOptimize(readIntoMemory(file("log.fbl")));
    }
}

void BM_FlatParse(benchmark::State& state)
{
    parse(state, "FlatLogParser", "log.fbl", true);
}

void BM_SqlFloor(benchmark::State& state)
{
    for (auto _ : state) {
        if (selectRows(file("log.db3")) != bench::TransitionCount) {
            state.SkipWithError("wrong row count");
            break;
        }
    }
}

void BM_SqlParse(benchmark::State& state)
{
    parse(state, "SqlLogParser", "log.db3");
}

BENCHMARK(BM_TraceFloor)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_TraceParse)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FlatFloor)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_FlatParse)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SqlFloor)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_SqlParse)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Keeps the best time per iteration of the repetitions of every benchmark for the ratios: the
// machine may be busy, and the floor and the parse are judged alike.
class Collector : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> ms;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            const double time = run.GetAdjustedRealTime();
            if (!ms.contains(name) || time < ms[name])
                ms[name] = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Peak resident memory, in MiB, of a child process that does `work` once.
double peakMiB(const std::function<void()>& work)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Milliseconds that `work` takes once in a child process: the first open of a log in a
// program, with no heap or code warmed by an earlier parse.
double firstRunMs(const std::function<void()>& work)
{
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fd[0]);
        const auto start = std::chrono::steady_clock::now();
        work();
        const double ms
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
        (void)!write(pipe_fd[1], &ms, sizeof ms);
        _exit(0);
    }
    close(pipe_fd[1]);
    double ms = -1;
    if (read(pipe_fd[0], &ms, sizeof ms) != sizeof ms)
        ms = -1;
    close(pipe_fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// The FlatBuffers parse and its floor taken in turns, each right after the other on the same
// file in the same (warm) cache state, so that a busy machine meets both alike.
double pairedFlatRatio(int pairs, double& parse_ms, double& floor_ms)
{
    std::vector<double> parses, floors;
    for (int i = 0; i < pairs; ++i) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readIntoMemory(file("log.fbl")));
        floors.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        start = std::chrono::steady_clock::now();
        parser("FlatLogParser")->parse(file("log.fbl"));
        parses.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    parse_ms = median(parses);
    floor_ms = median(floors);
    return floor_ms > 0 ? parse_ms / floor_ms : -1;
}

struct Peak
{
    double idle = 0;
    std::map<std::string, double> parse;
};

// Measured before the benchmarks, while the heap of the process is still small.
Peak measurePeaks()
{
    Peak peak;
    peak.idle = peakMiB([] {});
    for (const auto& [name, log] : { std::pair { "TraceLogParser", "log.btlog" },
             std::pair { "FlatLogParser", "log.fbl" }, std::pair { "SqlLogParser", "log.db3" } })
        peak.parse[name] = peakMiB([name = name, log = log] { parser(name)->parse(file(log)); });
    return peak;
}

void printSummary(const Collector& c, const Peak& peaks)
{
    const auto ratio = [&](const char* parse, const char* floor) {
        const auto p = c.ms.find(parse);
        const auto f = c.ms.find(floor);
        return p == c.ms.end() || f == c.ms.end() || f->second <= 0 ? -1.0 : p->second / f->second;
    };
    const double idle = peaks.idle;
    std::printf("\nParsing %d transitions (best of the repetitions, ratio to the floor, target; "
                "peak RSS of a process that parses once, above an idle one of %.1f MiB):\n",
        bench::TransitionCount, idle);
    const struct
    {
        const char* label;
        const char* parse;
        const char* floor;
        const char* parser;
        const char* log;
        double target;
    } rows[] = {
        { "trace log ", "BM_TraceParse", "BM_TraceFloor", "TraceLogParser", "log.btlog", 3.0 },
        { "FlatBuffers", "BM_FlatParse", "BM_FlatFloor", "FlatLogParser", "log.fbl", 2.5 },
        { "SQLite    ", "BM_SqlParse", "BM_SqlFloor", "SqlLogParser", "log.db3", 1.5 },
    };
    for (const auto& row : rows) {
        const double r = ratio(row.parse, row.floor);
        const double peak = peaks.parse.at(row.parser);
        std::printf("  %s  %.2f ms against %.2f ms: %.2fx (target <= %.1fx) %s   peak +%.1f MiB\n",
            row.label, c.ms.count(row.parse) ? c.ms.at(row.parse) : -1.0,
            c.ms.count(row.floor) ? c.ms.at(row.floor) : -1.0, r, row.target,
            r >= 0 && r <= row.target ? "ok" : "MISSED", peak - idle);
    }
    double parse_ms = 0, floor_ms = 0;
    const double paired = pairedFlatRatio(30, parse_ms, floor_ms);
    std::printf("  FlatBuffers, interleaved medians of 30 pairs: %.2f ms against %.2f ms: %.2fx "
                "(target <= 2.5x) %s\n",
        parse_ms, floor_ms, paired, paired >= 0 && paired <= 2.5 ? "ok" : "MISSED");
    std::printf("\nFirst open in a fresh process (no target; the floor reads the file once):\n");
    for (const auto& row : rows) {
        const char* log = row.log;
        const char* name = row.parser;
        const double parse = firstRunMs([name, log] { parser(name)->parse(file(log)); });
        const double floor = std::string(log) == "log.db3"
            ? firstRunMs([log] { benchmark::DoNotOptimize(selectRows(file(log))); })
            : firstRunMs([log] { benchmark::DoNotOptimize(readIntoMemory(file(log))); });
        std::printf("  %s  %.2f ms against %.2f ms: %.2fx\n", row.label, parse, floor,
            floor > 0 ? parse / floor : -1.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    Folder = &folder;
    if (!bench::WriteTraceLog(file("log.btlog")) || !bench::WriteFlatLog(file("log.fbl"))
        || !bench::WriteSqlLog(file("log.db3"))) {
        std::fprintf(stderr, "could not write the logs\n");
        return 1;
    }
    RegisterPlugins(QDir(QStringLiteral(SAPLA_BIN_DIR)));
    malloc_trim(0);
    const Peak peaks = measurePeaks();
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printSummary(collector, peaks);
    benchmark::Shutdown();
    return 0;
}
