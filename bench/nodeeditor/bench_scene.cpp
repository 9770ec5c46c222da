// Building the scene of a 2,000-node, 1,999-connection graph, and one full render of the
// view, each against the same number of plain rectangle and path items (the floor). The table
// comes from Google Benchmark; the ratios from rounds in which every side takes its turn, since
// this machine's speed shifts for seconds at a time and one side timed alone can meet another.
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

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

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

// Shown (off screen), a view lays out its viewport at its size as on a screen. Hidden, it keeps a
// stale default viewport on which fitting and centring fail, and each view would render a
// different, offset part of the graph.
void showFitted(QGraphicsView& view)
{
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(kImageSize);
    view.show();
    QCoreApplication::processEvents();
    view.setSceneRect(view.scene()->itemsBoundingRect());
    view.fitInView(view.sceneRect(), Qt::KeepAspectRatio);
}

// Every item repainted from scratch and a cleared image: each render is a first paint.
void prepareRender(QGraphicsView& view, QImage& image)
{
    for (QGraphicsItem* item : view.scene()->items()) {
        item->update();
    }
    image.fill(Qt::black);
}

// One paint of the whole graph through the view.
void renderOnce(QGraphicsView& view, QImage& image)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
}

void renderView(benchmark::State& state, QGraphicsView& view)
{
    QImage image(kImageSize, QImage::Format_ARGB32_Premultiplied);
    showFitted(view);
    for (auto _ : state) {
        state.PauseTiming();
        prepareRender(view, image);
        state.ResumeTiming();
        renderOnce(view, image);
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

// CPU time of this thread: everything measured runs on it, and the machine may be shared.
double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// The ratio is the median of the rounds' own ratios: the two sides of a round ran one after the
// other, so a stretch in which the machine runs slower falls on both.
void printRatio(
    const char* what, const std::vector<double>& measured, const std::vector<double>& floor)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < measured.size() && i < floor.size(); ++i) {
        if (floor[i] > 0) {
            ratios.push_back(measured[i] / floor[i]);
        }
    }
    const double ratio = median(ratios);
    std::printf("%s: %.2f ms CPU against %.2f ms for plain items (the floor), median of %zu "
                "interleaved rounds' ratios %.2f (target <= 4)  %s\n",
        what, median(measured) * 1e3, median(floor) * 1e3, ratios.size(), ratio,
        !ratios.empty() && ratio <= 4 ? "ok" : "MISSED");
}

// The ratios: each side measured in turns (ours, the floor, ours, the floor, ...), so that a busy
// moment of a shared machine falls on both.
void printInterleavedRatios(int rounds)
{
    BenchGraphModel& model = sharedModel();
    std::vector<double> build, buildFloor;
    for (int round = 0; round < rounds; ++round) {
        double start = threadSeconds();
        {
            BasicGraphicsScene scene(model);
            benchmark::DoNotOptimize(&scene);
        }
        build.push_back(threadSeconds() - start);
        start = threadSeconds();
        {
            auto scene = makeFloorScene(model);
            benchmark::DoNotOptimize(scene.get());
        }
        buildFloor.push_back(threadSeconds() - start);
    }

    BasicGraphicsScene scene(model);
    BasicGraphicsScene itemsScene(model);
    const auto floorScene = makeFloorScene(model);
    GraphicsView view(&scene);
    QGraphicsView itemsView(&itemsScene);
    QGraphicsView floorView(floorScene.get());
    setUpPlainView(itemsView);
    setUpPlainView(floorView);
    for (QGraphicsView* v : { static_cast<QGraphicsView*>(&view), &itemsView, &floorView }) {
        showFitted(*v);
    }
    // The grid by itself: our view over an empty scene, showing the same part at the same scale.
    BenchGraphModel emptyModel(0, kFanOut);
    BasicGraphicsScene emptyScene(emptyModel);
    GraphicsView gridView(&emptyScene);
    gridView.setAttribute(Qt::WA_DontShowOnScreen);
    gridView.resize(kImageSize);
    gridView.show();
    QCoreApplication::processEvents();
    gridView.setSceneRect(view.sceneRect());
    gridView.setTransform(view.transform());
    gridView.centerOn(view.mapToScene(view.viewport()->rect().center()));

    // The floor between the two measured views, next to each in time.
    QGraphicsView* views[] = { &view, &floorView, &itemsView, &gridView };
    QImage image(kImageSize, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times[4];
    for (int round = -1; round < rounds; ++round) { // round -1 warms every view up
        for (int i = 0; i < 4; ++i) {
            prepareRender(*views[i], image);
            const double start = threadSeconds();
            renderOnce(*views[i], image);
            if (round >= 0) {
                times[i].push_back(threadSeconds() - start);
            }
        }
    }
    for (QGraphicsView* v : views) {
        v->hide();
    }

    std::printf("\n");
    printRatio("scene building and teardown", build, buildFloor);
    printRatio("rendering, view with its grid", times[0], times[1]);
    printRatio("rendering, items only", times[2], times[1]);
    std::printf("for reference, the grid alone (our view over an empty scene): %.2f ms CPU, %.2f "
                "of the floor (no target)\n",
        median(times[3]) * 1e3, median(times[3]) / median(times[1]));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
        qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printInterleavedRatios(31);
    return 0;
}
