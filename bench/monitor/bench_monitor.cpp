// One polling cycle of the monitor client (STATUS of 5000 nodes, BLACKBOARD of 200 entries)
// against a fake executor on loopback, as the program gets it: from the executor taking the
// STATUS request until the program's queued receivers have both results. Next to it, the bare
// exchange of the same bytes on a plain socket over the same span, interleaved with the cycles
// so that both meet the same machine; and the decoders alone.
#include "fake_executor.h"
#include "monitor/zmq_communication_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kNodes = 5000;
constexpr int kEntries = 200;

std::unique_ptr<sapla::testing::FakeExecutor> g_fake;
/// When the executor took the last STATUS request, on the steady clock.
std::atomic<std::int64_t> g_status_taken_ns { 0 };
std::string g_status_body;
/// Whether every BLACKBOARD reply differs from the one before (one value changes).
std::atomic<bool> g_vary_blackboard { true };

std::string MakeStatusBody()
{
    std::vector<std::pair<std::uint16_t, std::uint8_t>> records;
    for (int i = 0; i < kNodes; ++i)
        records.emplace_back(static_cast<std::uint16_t>(i + 1), static_cast<std::uint8_t>(i % 5));
    return sapla::testing::FakeExecutor::StatusBody(records);
}

std::string MakeBlackboardBody(int variant = 0)
{
    nlohmann::json entries = nlohmann::json::object();
    for (int i = 0; i < kEntries; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "entry_%03d", i);
        switch (i % 4) {
        case 0:
            entries[key] = i + (i == 0 ? variant : 0);
            break;
        case 1:
            entries[key] = i * 0.5;
            break;
        case 2:
            entries[key] = std::string("value of entry ") + key;
            break;
        default:
            entries[key] = { i, i + 1, i + 2 };
            break;
        }
    }
    const auto bytes = nlohmann::json::to_msgpack(nlohmann::json { { "MainTree", entries } });
    return std::string(bytes.begin(), bytes.end());
}

void BM_DecodeStatus5000(benchmark::State& state)
{
    for (auto _ : state) {
        auto map = sapla::Monitor::DecodeStatusBody(g_status_body);
        benchmark::DoNotOptimize(map);
    }
}

void BM_DecodeBlackboard200(benchmark::State& state)
{
    const std::string body = MakeBlackboardBody();
    for (auto _ : state) {
        auto board = sapla::Monitor::DecodeBlackboard(body);
        benchmark::DoNotOptimize(board);
    }
}

/// The client's way with a changing blackboard: each body decoded into the board of the body
/// before the last, which has the same keys.
void BM_DecodeBlackboard200Again(benchmark::State& state)
{
    const std::string bodies[2] = { MakeBlackboardBody(0), MakeBlackboardBody(1) };
    sapla::Monitor::Blackboard boards[2];
    int round = 0;
    for (auto _ : state) {
        const int k = round++ % 2;
        benchmark::DoNotOptimize(sapla::Monitor::DecodeBlackboardInto(bodies[k], boards[k]));
    }
}

/// The client's decoder once the tree is known: the next body lists the same nodes.
void BM_DecodeStatus5000Again(benchmark::State& state)
{
    sapla::Monitor::StatusDecoder decoder;
    std::string body = g_status_body;
    (void)decoder.decode(body);
    int round = 0;
    for (auto _ : state) {
        body[2 + 3 * (round++ % kNodes)] ^= 1;
        benchmark::DoNotOptimize(decoder.decode(body));
    }
}

BENCHMARK(BM_DecodeStatus5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeStatus5000Again)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeBlackboard200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeBlackboard200Again)->Unit(benchmark::kMicrosecond);

bool Connect()
{
    auto* client = ZMQCommunicationManager::Instance();
    client->connect("127.0.0.1", g_fake->port());
    QElapsedTimer clock;
    clock.start();
    while (!client->isConnected() && clock.elapsed() < 3000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    client->setMonitoredBlackboards({ "MainTree" });
    return client->isConnected();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// The same two exchanges on a plain request socket: no header check, decoding or signal.
/// Microseconds from the executor taking the STATUS request to the BLACKBOARD reply here.
double BareCycle(zmq::socket_t& socket)
{
    using namespace sapla::Monitor;
    for (RequestType type : { STATUS, BLACKBOARD }) {
        std::vector<zmq::message_t> request;
        request.emplace_back(SerializeHeader(RequestHeader(type)));
        if (type == BLACKBOARD)
            request.emplace_back(std::string_view("MainTree"));
        (void)zmq::send_multipart(socket, request);
        std::vector<zmq::message_t> reply;
        while (!zmq::recv_multipart(socket, std::back_inserter(reply))) { }
    }
    return static_cast<double>(NowNs() - g_status_taken_ns) / 1000.0;
}

/// Alternates the client's own polling cycles (every 100 ms) with bare cycles run right after
/// each one, while the client sleeps; the medians of the two give the ratio.
void PrintPairedRatio(bool vary, int pairs)
{
    g_vary_blackboard = vary;
    auto* client = ZMQCommunicationManager::Instance();
    zmq::context_t context;
    zmq::socket_t bare(context, zmq::socket_type::req);
    bare.set(zmq::sockopt::rcvtimeo, 1);
    bare.connect("tcp://127.0.0.1:" + std::to_string(g_fake->port()));

    std::vector<double> cycles, floors;
    QEventLoop loop;
    QObject receiver;
    // The program's receivers: objects of the GUI thread, connected as the monitor mode
    // connects its own (automatic connection), so the hand-over to the GUI thread is measured
    // as the program pays it.
    QObject::connect(client, &ZMQCommunicationManager::statusReady, &receiver,
        [](const BT::NodeStatusMap& map) { benchmark::DoNotOptimize(map.size()); });
    QObject::connect(client, &ZMQCommunicationManager::blackboardReady, &receiver,
        [&](const sapla::Monitor::Blackboard& board) {
            benchmark::DoNotOptimize(board.size());
            cycles.push_back(static_cast<double>(NowNs() - g_status_taken_ns) / 1000.0);
            floors.push_back(BareCycle(bare));
            if (static_cast<int>(cycles.size()) >= pairs)
                loop.quit();
        });
    QTimer::singleShot(pairs * 400, &loop, &QEventLoop::quit);
    loop.exec();

    const double floor = Median(floors), cycle = Median(cycles);
    const double ratio = floor > 0 ? cycle / floor : 0.0;
    std::printf("poll cycle to the queued receivers, blackboard %s: %.1f us, bare exchange "
                "%.1f us (medians of %zu interleaved pairs), ratio %.2f (target <= 1.50)  %s\n",
        vary ? "changing every poll" : "unchanged", cycle, floor, cycles.size(), ratio,
        ratio > 1.5 || cycles.empty() ? "MISSED" : "ok");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_status_body = MakeStatusBody();
    g_fake = std::make_unique<sapla::testing::FakeExecutor>();
    g_fake->setKeepRequests(false);
    g_fake->setStatusBody(g_status_body);
    // Statuses change between polls, as they do while a tree runs.
    g_fake->setHandler(sapla::Monitor::STATUS,
        [round = std::make_shared<int>(0)](
            const sapla::testing::ReceivedRequest&, sapla::testing::Reply good) {
            g_status_taken_ns = NowNs();
            std::string& body = good.frames[1];
            body[2 + 3 * ((*round)++ % kNodes)] ^= 1;
            return good;
        });
    g_fake->setBlackboardBody(MakeBlackboardBody());
    // Prepared in advance, so that changing blackboards cost the executor nothing.
    auto variants = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < 100; ++i)
        variants->push_back(MakeBlackboardBody(i));
    g_fake->setHandler(sapla::Monitor::BLACKBOARD,
        [round = std::make_shared<int>(0), variants](
            const sapla::testing::ReceivedRequest&, sapla::testing::Reply good) {
            if (g_vary_blackboard)
                good.frames[1] = (*variants)[(*round)++ % variants->size()];
            return good;
        });
    if (!Connect()) {
        std::fprintf(stderr, "could not connect to the fake executor\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    PrintPairedRatio(true, 100);
    PrintPairedRatio(false, 100);
    ZMQCommunicationManager::Instance()->disconnect();
    benchmark::Shutdown();
    return 0;
}
