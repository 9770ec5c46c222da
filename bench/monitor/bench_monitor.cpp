// One polling cycle of the monitor client (STATUS of 5000 nodes, BLACKBOARD of 200 entries)
// against a fake executor on loopback, next to the bare exchange of the same bytes on the same
// socket, and the STATUS decoding alone.
#include "fake_executor.h"
#include "monitor/zmq_communication_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

struct MonitorClientProbe
{
    static sapla::Valid pollCycle(ZMQCommunicationManager& client)
    {
        if (auto status = client.fetchStatusUpdate(); !status)
            return status;
        return client.fetchBlackboard();
    }

    /// The same two exchanges with no header check, decoding or signal.
    static bool bareCycle(ZMQCommunicationManager& client, const std::string& paths)
    {
        using namespace sapla::Monitor;
        QMutexLocker lock(&client._request_mutex);
        zmq::socket_t& socket = *client._zmq_socket;
        for (RequestType type : { STATUS, BLACKBOARD }) {
            std::vector<zmq::message_t> request;
            request.emplace_back(SerializeHeader(RequestHeader(type)));
            if (type == BLACKBOARD)
                request.emplace_back(paths.data(), paths.size());
            if (!zmq::send_multipart(socket, request))
                return false;
            std::vector<zmq::message_t> reply;
            while (!zmq::recv_multipart(socket, std::back_inserter(reply))) { }
        }
        return true;
    }
};

namespace {

constexpr int kNodes = 5000;
constexpr int kEntries = 200;

std::unique_ptr<sapla::testing::FakeExecutor> g_fake;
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

void BM_PollCycle(benchmark::State& state)
{
    auto* client = ZMQCommunicationManager::Instance();
    for (auto _ : state) {
        if (!MonitorClientProbe::pollCycle(*client))
            state.SkipWithError("poll cycle failed");
    }
}

void BM_BareExchangeFloor(benchmark::State& state)
{
    auto* client = ZMQCommunicationManager::Instance();
    for (auto _ : state) {
        if (!MonitorClientProbe::bareCycle(*client, "MainTree"))
            state.SkipWithError("exchange failed");
    }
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

BENCHMARK(BM_PollCycle)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BareExchangeFloor)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_DecodeStatus5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeStatus5000Again)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeBlackboard200)->Unit(benchmark::kMicrosecond);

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

/// The machine is shared and its latency drifts; alternating the two cycles exposes both to
/// the same conditions, so their medians give the ratio.
void PrintPairedRatio(bool vary, bool receiver)
{
    g_vary_blackboard = vary;
    auto* client = ZMQCommunicationManager::Instance();
    // In the program the monitor mode receives both signals queued, and Qt copies each
    // argument when it is sent.
    QObject sink;
    if (receiver) {
        QObject::connect(
            client, &ZMQCommunicationManager::statusReady, &sink,
            [](const BT::NodeStatusMap& map) { benchmark::DoNotOptimize(map.size()); },
            Qt::QueuedConnection);
        QObject::connect(
            client, &ZMQCommunicationManager::blackboardReady, &sink,
            [](const sapla::Monitor::Blackboard& b) { benchmark::DoNotOptimize(b.size()); },
            Qt::QueuedConnection);
    }
    std::vector<double> bare, poll;
    QElapsedTimer clock;
    for (int i = 0; i < 3000; ++i) {
        clock.start();
        MonitorClientProbe::bareCycle(*client, "MainTree");
        bare.push_back(clock.nsecsElapsed() / 1000.0);
        clock.start();
        (void)MonitorClientProbe::pollCycle(*client);
        poll.push_back(clock.nsecsElapsed() / 1000.0);
        QCoreApplication::processEvents();
    }
    const double floor = Median(bare), cycle = Median(poll);
    std::printf("paired medians, blackboard %s%s: poll cycle %.1f us, bare exchange %.1f us, "
                "ratio %.2f (target <= 1.50)\n",
        vary ? "changing every poll" : "unchanged", receiver ? ", queued receivers" : "", cycle,
        floor, cycle / floor);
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
    PrintPairedRatio(true, false);
    PrintPairedRatio(false, false);
    PrintPairedRatio(true, true);
    ZMQCommunicationManager::Instance()->disconnect();
    benchmark::Shutdown();
    return 0;
}
