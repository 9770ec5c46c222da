/*
 * Checks that opening a canvas and applying statuses cost roughly in proportion to the size of the
 * tree. Each test measures a small host and one eight times as large, then hands both figures to
 * CheckLinear. Times are the least of several rounds, which keeps a single disturbed round from
 * deciding the result.
 */
#include "canvas_bench_kit.h"
#include "canvas_fixture.h"
#include "test_classes.h"

#include "canvas/behavior_tree_instance_graph_model.h"

#include <QTest>

#include <ctime>

namespace {

// Eight times the input may cost at most twelve times as much; below the floor a cost is
// noise, so the smaller size counts as at least the floor.
void CheckLinear(
    const char* what, double small, double large, double floorMs, const char* unit = "ms")
{
    // Linear growth would give a factor of 8, so 12 leaves half as much again. With a floor of 60,
    // a small cost of 20 allows 720 and one of 100 allows 1200.
    const double allowed = 12.0 * std::max(small, floorMs);
    qInfo("%s: %.1f %s, at 8x the input %.1f %s", what, small, unit, large, unit);
    QVERIFY2(large <= allowed,
        qPrintable(QString("%1: %2 %5 at 8x the input against %3 %5 (allowed %4 %5)")
                       .arg(what)
                       .arg(large, 0, 'f', 1)
                       .arg(small, 0, 'f', 1)
                       .arg(allowed, 0, 'f', 1)
                       .arg(unit)));
}

// CPU time of the calling thread alone, so waiting and the work of other threads do not count. 1 s
// and 500000000 ns give 1500 ms.
double ThreadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1.0e6;
}

// The least GUI-thread time of applying `rounds` maps that change every node of the canvas.
double StatusApplyMs(GraphicsWidget* canvas, int rounds)
{
    std::vector<std::uint16_t> keys;
    for (NodeId id : canvas->graphModel()->thisTreeNodeIds())
        keys.push_back(static_cast<std::uint16_t>(canvas->graphModel()->getNodeInfo(id)->uid()));
    // Neighbouring rounds carry different statuses, so each map after the first changes every node
    // again.
    const BT::NodeStatus cycle[] = { BT::RUNNING, BT::SUCCESS, BT::FAILURE, BT::IDLE };
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        BT::NodeStatusMap map;
        for (std::uint16_t key : keys)
            map[key] = cycle[r % 4];
        // The clock starts after the map is built, so only applying it and the events that follow
        // are measured.
        const double start = ThreadCpuMs();
        canvas->onStatusChange(map);
        QCoreApplication::processEvents();
        // A second pass, for events posted while the first was running.
        QCoreApplication::processEvents();
        best = std::min(best, ThreadCpuMs() - start);
    }
    return best;
}

} // namespace

void TestCanvasScale::initTestCase()
{
    ApplyTheme("dark");
}

void TestCanvasScale::openGrowsLinearly()
{
    canvasbench::CanvasHost small(60, kEditorFlags);
    canvasbench::CanvasHost large(480, kEditorFlags);
    double smallMs = 1e9, largeMs = 1e9;
    for (int round = 0; round < 3; ++round) {
        smallMs = std::min(smallMs, canvasbench::TimeMs([&] { small.open(); }));
        // Closed outside the timed call, so tearing down is not part of the cost.
        small.close();
        largeMs = std::min(largeMs, canvasbench::TimeMs([&] { large.open(); }));
        // Makes sure the time was spent on a complete tree, not on a load that stopped early.
        QCOMPARE(
            large.canvas()->graphModel()->thisTreeNodeIds().size(), std::size_t(large.nodeCount()));
        QVERIFY(large.canvas()->graphModel()->isTreeStateValid());
        large.close();
    }
    CheckLinear("canvas open", smallMs, largeMs, 60.0);
}

void TestCanvasScale::openHeapGrowsLinearly()
{
    canvasbench::CanvasHost small(60, kEditorFlags);
    canvasbench::CanvasHost large(480, kEditorFlags);
    // The first opens pay for what every later one shares (fonts, sheets, pictures).
    for (canvasbench::CanvasHost* host : { &small, &large }) {
        host->open();
        host->close();
    }
    const auto heapKb = [](canvasbench::CanvasHost& host) -> double {
        const std::size_t before = canvasbench::HeapInUse();
        host.open();
        // Read while the canvas is still open, so the difference is what an open canvas holds.
        const std::size_t after = canvasbench::HeapInUse();
        const bool valid = host.canvas()->graphModel()->isTreeStateValid();
        host.close();
        if (!valid)
            return 1e9;
        // The sizes are unsigned. Should the heap shrink from 5000 to 4000 bytes, the minimum
        // makes the result 0 instead of a huge wrapped number.
        return double(after - std::min(before, after)) / 1024.0;
    };
    const double smallKb = heapKb(small);
    const double largeKb = heapKb(large);
    CheckLinear("canvas open heap", smallKb, largeKb, 1024.0, "kB");
}

void TestCanvasScale::statusApplyGrowsLinearly()
{
    canvasbench::CanvasHost small(100, kMonitorFlags);
    canvasbench::CanvasHost large(800, kMonitorFlags);
    GraphicsWidget* smallCanvas = small.open();
    GraphicsWidget* largeCanvas = large.open();
    const double smallMs = StatusApplyMs(smallCanvas, 8);
    // Eight rounds run the cycle of four twice. The last round has r = 7, and 7 % 4 = 3 picks
    // IDLE, which the check below relies on.
    const double largeMs = StatusApplyMs(largeCanvas, 8);
    // Every node took the last status of the cycle.
    for (NodeId id : largeCanvas->graphModel()->thisTreeNodeIds())
        QCOMPARE(largeCanvas->graphModel()->getNodeInfo(id)->instance->state, BT::IDLE);
    CheckLinear("status apply", smallMs, largeMs, 4.0);
}
