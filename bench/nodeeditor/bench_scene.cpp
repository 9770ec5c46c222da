// Building the scene of a 2,000-node, 1,999-connection graph, and one full render of the
// view, each against the same number of plain rectangle and path items.
#include "bench_graph_model.h"

#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/graphics_view.h>

#include <QApplication>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace QtNodes;

namespace {

constexpr unsigned int kNodes = 2000;
constexpr unsigned int kFanOut = 4;
const QSize kImageSize(1600, 1000);

BenchGraphModel& sharedModel()
{
    static BenchGraphModel model(kNodes, kFanOut);
    static bool sized = false;
    if (!sized) {
        BasicGraphicsScene scene(model); // computes every node's size once
        sized = true;
    }
    return model;
}

// The same graph as plain items: one rectangle per node, one cubic path per connection.
std::unique_ptr<QGraphicsScene> makeFloorScene(const BenchGraphModel& model)
{
    auto scene = std::make_unique<QGraphicsScene>();
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    for (NodeId i = 0; i < kNodes; ++i) {
        auto* rect = new QGraphicsRectItem(QRectF(QPointF(), model.size(i)));
        rect->setPos(model.position(i));
        rect->setPen(QPen(Qt::white, 1.0));
        rect->setBrush(QColor(80, 80, 80));
        rect->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
        scene->addItem(rect);
    }
    for (const ConnectionId& id : model.allConnections()) {
        const QSize outSize = model.size(id.outNodeId);
        const QPointF out
            = model.position(id.outNodeId) + QPointF(outSize.width(), outSize.height() / 2.0);
        const QPointF in
            = model.position(id.inNodeId) + QPointF(0, model.size(id.inNodeId).height() / 2.0);
        QPainterPath path(out);
        path.cubicTo(out + QPointF(60, 0), in - QPointF(60, 0), in);
        auto* item = new QGraphicsPathItem(path);
        item->setPen(QPen(QColor(0, 139, 139), 3.0));
        item->setZValue(-1);
        item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
        scene->addItem(item);
    }
    return scene;
}

// Building and tearing down are both timed: a user who closes a tree waits for the teardown.
void BM_BuildScene(benchmark::State& state)
{
    BenchGraphModel& model = sharedModel();
    for (auto _ : state) {
        auto scene = std::make_unique<BasicGraphicsScene>(model);
        benchmark::DoNotOptimize(scene.get());
        scene.reset();
    }
}

void BM_BuildFloor(benchmark::State& state)
{
    const BenchGraphModel& model = sharedModel();
    for (auto _ : state) {
        auto scene = makeFloorScene(model);
        benchmark::DoNotOptimize(scene.get());
        scene.reset();
    }
}

// One paint of the whole graph through the view, with every item repainted from scratch.
void renderView(benchmark::State& state, QGraphicsView& view)
{
    QImage image(kImageSize, QImage::Format_ARGB32_Premultiplied);
    // Shown (off screen), the view lays out its viewport at its size as on a screen. Hidden, it
    // keeps a stale default viewport on which fitting and centring fail, and each view would
    // render a different, offset part of the graph.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(kImageSize);
    view.show();
    QCoreApplication::processEvents();
    view.setSceneRect(view.scene()->itemsBoundingRect());
    view.fitInView(view.sceneRect(), Qt::KeepAspectRatio);
    for (auto _ : state) {
        state.PauseTiming();
        for (QGraphicsItem* item : view.scene()->items()) {
            item->update(); // drop item caches: every iteration is a first paint
        }
        image.fill(Qt::black);
        state.ResumeTiming();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        view.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    view.hide();
}

// A plain view set up as ours: no scroll bars (ours has none), so both viewports are the same
// size and show the graph at the same scale.
void setUpPlainView(QGraphicsView& view)
{
    view.setRenderHint(QPainter::Antialiasing);
    view.setBackgroundBrush(QColor(53, 53, 53));
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void BM_RenderScene(benchmark::State& state)
{
    BasicGraphicsScene scene(sharedModel());
    GraphicsView view(&scene);
    renderView(state, view);
}

// The same scene through a plain view: the items alone, without the canvas grid.
void BM_RenderSceneItems(benchmark::State& state)
{
    BasicGraphicsScene scene(sharedModel());
    QGraphicsView view(&scene);
    setUpPlainView(view);
    renderView(state, view);
}

void BM_RenderFloor(benchmark::State& state)
{
    auto scene = makeFloorScene(sharedModel());
    QGraphicsView view(scene.get());
    setUpPlainView(view);
    renderView(state, view);
}

BENCHMARK(BM_BuildScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSceneItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFloor)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each measurement against its floor.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                // CPU time: the machine may be shared, and all of this runs on one thread.
                _times[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }

    void printRatios() const
    {
        printRatio("scene building and teardown", "BM_BuildScene", "BM_BuildFloor");
        printRatio("rendering, view with its grid", "BM_RenderScene", "BM_RenderFloor");
        printRatio("rendering, items only", "BM_RenderSceneItems", "BM_RenderFloor");
    }

private:
    void printRatio(const char* what, const std::string& measured, const std::string& floor) const
    {
        auto m = _times.find(measured);
        auto f = _times.find(floor);
        if (m == _times.end() || f == _times.end() || f->second <= 0) {
            return;
        }
        const double ratio = m->second / f->second;
        std::printf("%s: %.2f ms CPU against %.2f ms for plain items, ratio %.2f (target <= 4)%s\n",
            what, m->second, f->second, ratio, ratio > 4 ? "  MISSED" : "");
    }

    std::map<std::string, double> _times;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
