// Opening and closing a tree canvas, applying status maps to it and monitoring it, each against
// a floor measured in the same process, in interleaved rounds (median printed).
//   bench_canvas [open|status|monitor]... [--sizes 500,2000,...] [--rounds N]
#include "bench_graph_model.h"
#include "canvas_bench_kit.h"

#include "canvas/behavior_tree_instance_graph_model.h"

#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/graphics_view.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace canvasbench;

namespace {

// Takes its samples by value, so the sort leaves the caller's order alone. An even count averages
// the two middle values: 1, 2, 4 and 9 give (2 + 4) / 2 = 3. No samples give 0.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Missed targets over the whole run. Verdict() raises it, and main() reads it only to choose the
// closing line; the exit code is 0 either way.
int missed = 0;

// Only the first character of `op` is looked at: '<' makes the target an upper bound, anything
// else a lower one. A value that is not a number fails both comparisons and counts as missed.
void Verdict(const char* what, double value, const char* op, double target)
{
    const bool ok = op[0] == '<' ? value <= target : value >= target;
    missed += ok ? 0 : 1;
    std::printf("  %-58s %9.3f (target %s %g) %s\n", what, value, op, target, ok ? "ok" : "MISSED");
}

// CPU time used so far by the calling thread. Only the difference of two readings means anything,
// and both must come from the same thread.
double ThreadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1.0e6;
}

// The first three fields of /proc/loadavg: the machine's load while measuring.
std::string LoadAverage()
{
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (!file)
        return "unknown";
    double one = 0, five = 0, fifteen = 0;
    const int read = std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen);
    std::fclose(file);
    if (read != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

// The framework's own painted scene of a graph of the same size, built, fitted, painted once.
double FrameworkScene(int nodes)
{
    // The model is built before the clock starts, so its cost stays out. The view and the scene
    // live inside the timed work, so tearing them down is part of the figure; the view is declared
    // last and therefore goes before the scene it shows.
    BenchGraphModel model(static_cast<unsigned>(nodes), 4);
    return TimeMs([&] {
        QtNodes::BasicGraphicsScene scene(model);
        QtNodes::GraphicsView view(&scene);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(1600, 1000);
        view.show();
        // The view must have its final size before the fit, because the scale is worked out from
        // the viewport.
        QCoreApplication::processEvents();
        view.fitInView(scene.itemsBoundingRect(), Qt::KeepAspectRatio);
        PaintNow(view.viewport());
    });
}

// Medians over the rounds: times in milliseconds, the heap in bytes (BenchOpen divides by 1024 to
// print it). MeasureOpen fills the fields by position, so a changed order here must be changed
// there too.
struct OpenFigures
{
    double open = 0, close = 0, floorOpen = 0, floorClose = 0, framework = 0, heapPerNode = 0;
};

// Host and floor are set up once, outside the timing. Each round then measures canvas, floor and
// framework scene one after another, so a busy spell of the machine tends to touch all three. The
// floor and the framework scene take the node count the host really read, not the size asked for.
OpenFigures MeasureOpen(int size, int rounds)
{
    CanvasHost host(size, CopyPaste | UndoRedo | DropNode | ContextMenuNode | ModifyTreeId);
    ProxyFloor floor(host.nodeCount());
    std::vector<double> open, close, floorOpen, floorClose, framework, heap;
    for (int r = 0; r < rounds; ++r) {
        const std::size_t before = HeapInUse();
        open.push_back(TimeMs([&] { host.open(); }));
        // Read while the canvas is still open. The sizes are unsigned, so the inner minimum turns
        // a shrunken heap into 0 instead of a huge number. A rise of 50,000,000 bytes over 2,000
        // nodes gives 25,000 bytes per node.
        heap.push_back(double(HeapInUse() - std::min(before, HeapInUse())) / host.nodeCount());
        close.push_back(TimeMs([&] { host.close(); }));
        floorOpen.push_back(TimeMs([&] { floor.open(); }));
        floorClose.push_back(TimeMs([&] { floor.close(); }));
        framework.push_back(FrameworkScene(host.nodeCount()));
    }
    return { Median(open), Median(close), Median(floorOpen), Median(floorClose), Median(framework),
        Median(heap) };
}

void BenchOpen(const std::vector<int>& sizes, int rounds)
{
    std::printf("Canvas open until the fitted view has painted once, and close.\n"
                "Floor: as many QGraphicsProxyWidgets holding plain widgets with a node widget's"
                " child widgets, fitted and painted once; and the framework's painted scene of "
                "the same graph (nodes without widgets).\n");
    std::map<int, OpenFigures> figures;
    for (int size : sizes) {
        // Large canvases get half the rounds but at least one: with the default of 3, sizes 8,000
        // and 20,000 run once and the smaller ones three times.
        const int r = size > 2000 ? std::max(1, rounds / 2) : rounds;
        const OpenFigures f = MeasureOpen(size, r);
        figures[size] = f;
        std::printf("%6d nodes (%d rounds): open %.1f ms, close %.1f ms; floor open %.1f ms, "
                    "close %.1f ms; framework scene %.1f ms; heap %.1f kB per node\n",
            size, r, f.open, f.close, f.floorOpen, f.floorClose, f.framework,
            f.heapPerNode / 1024.0);
        char line[128];
        std::snprintf(line, sizeof line, "open / proxy floor at %d", size);
        // The proxy floor is a target at 2,000 nodes only; at other sizes the ratio is printed and
        // leaves `missed` alone.
        if (size == 2000)
            Verdict(line, f.open / f.floorOpen, "<=", 1.0);
        else
            std::printf("  %-58s %9.3f (reference)\n", line, f.open / f.floorOpen);
        std::snprintf(line, sizeof line, "open / framework scene at %d", size);
        Verdict(line, f.open / f.framework, "<=", 10.0);
        std::snprintf(line, sizeof line, "close / floor teardown at %d", size);
        Verdict(line, f.close / f.floorClose, "<=", 1.0);
        std::snprintf(line, sizeof line, "heap per node at %d (kB)", size);
        Verdict(line, f.heapPerNode / 1024.0, "<=", 50.0);
        std::fflush(stdout);
    }
    // Growth needs both sizes from the same run, so a --sizes list without either one skips this
    // verdict.
    if (figures.contains(2000) && figures.contains(20000)) {
        const double growth = figures[20000].open / figures[2000].open;
        Verdict("open growth 2,000 -> 20,000 (10x the nodes)", growth, "<=", 10.0);
    }
}

// Status maps: every node of the canvas keyed by the low 16 bits of its uid.
std::vector<std::uint16_t> StatusKeys(GraphicsWidget* canvas)
{
    std::vector<std::uint16_t> keys;
    for (QtNodes::NodeId id : canvas->graphModel()->thisTreeNodeIds())
        keys.push_back(static_cast<std::uint16_t>(canvas->graphModel()->getNodeInfo(id)->uid()));
    return keys;
}

// GUI-thread CPU time of `work`: on a busy machine the wall time of a few milliseconds is
// mostly the time the thread waited for a core.
double CpuMs(const std::function<void()>& work)
{
    const double start = ThreadCpuMs();
    work();
    return ThreadCpuMs() - start;
}

// Lets the scene hand its changes to the view and the view paint them.
void Settle(QWidget* viewport)
{
    // The first pass may end with a repaint that the scene's queued update has just posted; the
    // second pass carries it out, so that the painting falls inside the measured time.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    Q_UNUSED(viewport);
}

// Sets up and paints both the canvas and the floor before anything is timed, then takes four
// samples per round asked for. Each sample runs a small map, a full map and the floor in turn. The
// maps are built outside the timed work, so only applying and painting them counts.
void BenchStatus(int rounds)
{
    std::printf(
        "\nStatus apply on a 2,000-node canvas (monitor mode), until the view has "
        "painted it, in GUI-thread CPU time.\nFloor: one pen colour set on each of 2,000 plain"
        " rectangle items, and the repaint.\n");
    // The canvas belongs to the host and is opened once for all samples, so `canvas`, `viewport`
    // and the keys stay valid until the host goes.
    CanvasHost host(2000, AllLocked | AllNormalStyle | AllConfigable);
    GraphicsWidget* canvas = host.open();
    const std::vector<std::uint16_t> keys = StatusKeys(canvas);
    QWidget* viewport = canvas->view()->viewport();
    std::printf("  fitted view at scale %.4f; load average %s\n", canvas->view()->getScale(),
        LoadAverage().c_str());

    QGraphicsScene floorScene;
    floorScene.setItemIndexMethod(QGraphicsScene::NoIndex);
    std::vector<QGraphicsRectItem*> rects;
    // 45 columns make a nearly square grid, as 45 * 45 = 2,025. Item 100 lands in column 10, row
    // 2, at (2600, 360).
    const int columns = 45;
    for (int i = 0; i < 2000; ++i) {
        auto* rect = floorScene.addRect(0, 0, 200, 120, QPen(Qt::white, 1.0), QColor(80, 80, 80));
        rect->setPos(260.0 * (i % columns), 180.0 * (i / columns));
        rects.push_back(rect);
    }
    QGraphicsView floorView(&floorScene);
    floorView.setAttribute(Qt::WA_DontShowOnScreen);
    floorView.setRenderHint(QPainter::Antialiasing);
    floorView.resize(1600, 1000);
    floorView.show();
    QCoreApplication::processEvents();
    floorView.fitInView(floorScene.itemsBoundingRect(), Qt::KeepAspectRatio);
    // The first paint happens here so that the first floor sample does not pay for it.
    PaintNow(floorView.viewport());

    // A fixed seed picks the same nodes in the same order on every run with the same standard
    // library.
    std::mt19937 random(7);
    const BT::NodeStatus cycle[] = { BT::RUNNING, BT::SUCCESS, BT::FAILURE, BT::IDLE };
    std::vector<double> some, all, floor;
    // Every node holds cycle[current]; the few take the next status and all of them the one
    // after, so that each map changes 5 % or all of the nodes (a map that names statuses the
    // nodes already hold changes nothing and would measure nothing).
    int current = 3;
    // `current` starts at 3 (IDLE). The first pass gives the few index 0 (RUNNING) and then all
    // nodes index 1 (SUCCESS); the second gives the few index 2 (FAILURE) and all index 3 (IDLE)
    // again. The few therefore change in both maps.
    for (int r = 0; r < rounds * 4; ++r) {
        BT::NodeStatusMap changedFew;
        std::vector<std::uint16_t> shuffled = keys;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        // Taking the front of a shuffled copy picks 100 different entries out of 2,000 without
        // drawing one twice.
        for (std::size_t i = 0; i < keys.size() / 20; ++i)
            changedFew[shuffled[i]] = cycle[(current + 1) % 4];
        some.push_back(CpuMs([&] {
            canvas->onStatusChange(changedFew);
            Settle(viewport);
        }));
        current = (current + 2) % 4;
        BT::NodeStatusMap changedAll;
        for (std::uint16_t key : keys)
            changedAll[key] = cycle[current];
        all.push_back(CpuMs([&] {
            canvas->onStatusChange(changedAll);
            Settle(viewport);
        }));
        // The colour alternates so that each pass really changes the pens; setting an equal pen
        // would leave little to repaint.
        const QColor colour = (r % 2) ? QColor("orange") : QColor("limegreen");
        floor.push_back(CpuMs([&] {
            for (QGraphicsRectItem* rect : rects)
                rect->setPen(QPen(colour, 3.0));
            Settle(floorView.viewport());
        }));
    }
    const double s = Median(some), a = Median(all), f = Median(floor);
    std::printf("  5 %% changed %.2f ms, all changed %.2f ms, floor %.2f ms\n", s, a, f);
    // The few are 5 % of the nodes but may cost up to 15 % of the full map, which leaves room for
    // work that does not shrink with the map. 2 ms against 16 ms is 0.125 and passes. The floor is
    // printed for comparison and has no verdict.
    Verdict("5 % changed / all changed", s / a, "<=", 0.15);
    Verdict("all changed (ms)", a, "<=", 20.0);
}

// Measures a share of time rather than single calls: a timer feeds maps to the canvas through the
// signal while the real event loop runs, and the thread's CPU time is set against the wall time.
void BenchMonitor(double seconds)
{
    std::printf("\nMonitoring a 2,000-node tree: status maps through ViewController::statusReady"
                " at 10 Hz, 5 %% of the nodes changing per map, event loop running for %.0f s.\n",
        seconds);
    CanvasHost host(2000, AllLocked | AllNormalStyle | AllConfigable | ReorderOnStyle);
    GraphicsWidget* canvas = host.open();
    // Sender and receiver live in this thread, so the slot runs inside the emit and its cost lands
    // in the CPU time read below.
    QObject::connect(
        &host.views(), &ViewController::statusReady, canvas, &GraphicsWidget::onStatusChange);
    const std::vector<std::uint16_t> keys = StatusKeys(canvas);
    std::mt19937 random(11);
    const BT::NodeStatus cycle[] = { BT::RUNNING, BT::SUCCESS, BT::FAILURE, BT::IDLE };
    int poll = 0;
    QTimer timer;
    // The default coarse timer may be off by about 5 % of its interval; the precise one keeps the
    // rate near ten maps a second.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        BT::NodeStatusMap map;
        std::vector<std::uint16_t> shuffled = keys;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        for (std::size_t i = 0; i < keys.size() / 20; ++i)
            map[shuffled[i]] = cycle[(poll + i) % 4];
        ++poll;
        emit host.views().statusReady(map);
    });
    QElapsedTimer wall;
    const double cpuStart = ThreadCpuMs();
    wall.start();
    timer.start(100);
    // Ends the exec() below. The lambdas hold references to locals of this function, which is fine
    // because exec() returns before they go.
    QTimer::singleShot(static_cast<int>(seconds * 1000), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    // Shuffling and filling the maps happens on this thread too, so it is part of the share. 200
    // ms of CPU time in 4,000 ms is 5 %.
    const double cpu = ThreadCpuMs() - cpuStart;
    const double elapsed = static_cast<double>(wall.elapsed());
    std::printf("  %d maps in %.0f ms, GUI thread CPU %.1f ms; load average %s\n", poll, elapsed,
        cpu, LoadAverage().c_str());
    Verdict("GUI thread busy share (%)", 100.0 * cpu / elapsed, "<=", 10.0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZirorUravevir");
    QCoreApplication::setApplicationName("Sapla2Bench");
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Must come before the first QSettings object is made, since existing objects keep their path.
    // The theme written by ApplyDarkTheme() then goes to a directory that is removed when main()
    // returns.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    ApplyDarkTheme();

    std::vector<int> sizes { 500, 2000, 8000, 20000 };
    int rounds = 3;
    std::vector<std::string> parts;
    // An option takes the argument after it as its value. Any other word is kept as the name of a
    // part, and the default of all three parts applies only when no such word was given.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sizes" && i + 1 < argc) {
            sizes.clear();
            for (const QString& s : QString(argv[++i]).split(','))
                sizes.push_back(s.toInt());
        } else if (arg == "--rounds" && i + 1 < argc) {
            // Text that is no number reads as 0 and is raised to one round.
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            parts.push_back(arg);
        }
    }
    if (parts.empty())
        parts = { "open", "status", "monitor" };
    for (const std::string& part : parts) {
        if (part == "open")
            BenchOpen(sizes, rounds);
        else if (part == "status")
            BenchStatus(rounds);
        else if (part == "monitor")
            BenchMonitor(4.0);
    }
    std::printf("\n%s\n", missed == 0 ? "all targets met" : "some targets MISSED");
    return 0;
}
