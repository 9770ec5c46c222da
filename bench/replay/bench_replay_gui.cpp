// The replay mode in a shown window, offscreen, on a generated run of 1,000,000 transitions over a
// generation-4 tree of 2,000 nodes (both sizes can be given: bench_replay_gui [nodes] [rounds]):
//   - opening the trace log against its floor, the parser alone plus the canvas opened alone;
//   - filtering the table by one word against a plain substring scan of the same names;
//   - a slider seek against the player's own seek plus one status apply;
//   - the heap taken per table row beyond the log;
//   - a bulk append of 100,000 rows against a plain vector of the same rows.
// A third argument "table" runs the last three only. Each side is timed in turns (A, B, A, B, ...)
// and the median of the rounds is taken.
#include "canvas/split_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "data_prompts.h"
#include "log_parser_plugin.h"
#include "plugin_host/plugins_registry.h"
#include "plugin_host/register_plugins.h"
#include "project_data.h"
#include "replay/log_player.h"
#include "replay/log_replay_mode.h"
#include "replay/widgets/replay_controls_widget.h"
#include "replay/widgets/replay_slider.h"
#include "utils/transitions_model.h"
#include "widgets/transitions_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kTransitions = 1'000'000;
constexpr int kAppendRows = 100'000;

const char* Verdict(double ratio, double target)
{
    return ratio <= target ? "ok" : "MISSED";
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double Ms(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

std::size_t HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/// A generation-4 tree of `count` nodes: controls of four children (Sequence and Fallback in
/// turns) down to leaves that are AlwaysSuccess, Sleep with its port, or AlwaysFailure.
QByteArray TreeXml(int count)
{
    QByteArray xml = "<root KSTRN_format=\"4\" main_tree_to_execute=\"MainTree\">"
                     "<BehaviorTree ID=\"MainTree\">";
    std::function<void(int)> node = [&](int i) {
        const bool control = 4 * i + 1 < count;
        const QByteArray uid = QByteArray::number(i + 1);
        const QByteArray name = "node_" + QByteArray::number(i);
        if (control) {
            const QByteArray tag = i % 2 == 0 ? "Sequence" : "Fallback";
            xml += "<" + tag + " name=\"" + name + "\" _uid=\"" + uid + "\">";
            for (int c = 4 * i + 1; c <= 4 * i + 4 && c < count; ++c)
                node(c);
            xml += "</" + tag + ">";
        } else if (i % 3 == 0) {
            xml += "<AlwaysSuccess name=\"" + name + "\" _uid=\"" + uid + "\"/>";
        } else if (i % 3 == 1) {
            xml += "<Sleep name=\"" + name + "\" msec=\"100\" _uid=\"" + uid + "\"/>";
        } else {
            xml += "<AlwaysFailure name=\"" + name + "\" _uid=\"" + uid + "\"/>";
        }
    };
    node(0);
    xml += "</BehaviorTree></root>";
    return xml;
}

template <typename T> void Append(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

/// A trace log of the tree: each node goes RUNNING, then SUCCESS or FAILURE, then IDLE again;
/// a quarter of the records share the previous one's time.
QByteArray TraceLog(const QByteArray& xml, int nodes)
{
    QByteArray out("KSTRN4-FileLogger2");
    out.append('\x01');
    Append<std::uint32_t>(out, static_cast<std::uint32_t>(xml.size()));
    out.append(xml);
    Append<std::int64_t>(out, 1'700'000'000'000'000);
    out.reserve(out.size() + 9 * kTransitions);
    std::mt19937 rng(1234);
    std::vector<BT::NodeStatus> held(static_cast<std::size_t>(nodes), BT::IDLE);
    std::uint64_t now = 0;
    for (int i = 0; i < kTransitions; ++i) {
        now += rng() % 4 == 0 ? 0 : rng() % 200;
        const auto k = static_cast<std::size_t>(rng() % static_cast<unsigned>(nodes));
        BT::NodeStatus next = BT::RUNNING;
        if (held[k] == BT::RUNNING)
            next = rng() % 4 == 0 ? BT::FAILURE : BT::SUCCESS;
        else if (held[k] != BT::IDLE)
            next = BT::IDLE;
        held[k] = next;
        Append<std::uint32_t>(out, static_cast<std::uint32_t>(now & 0xFFFFFFFFu));
        Append<std::uint16_t>(out, static_cast<std::uint16_t>(now >> 32));
        Append<std::uint16_t>(out, static_cast<std::uint16_t>(k + 1));
        out.append(static_cast<char>(next));
    }
    return out;
}

/// The replay mode's panels placed as the main window places them, shown offscreen.
struct ReplayWorld
{
    ReplayWorld()
    {
        window = std::make_unique<QWidget>();
        data = new DataController(window.get());
        data->init();
        view = new ViewController(data, window.get());
        view->updateStyle(true);
        mode = new LogReplayMode(data, view, window.get());
        view->setModeFlags(mode->flags());
        auto* columns = new QHBoxLayout(window.get());
        columns->addWidget(mode->leftPanel(), 1);
        auto* centre = new QVBoxLayout();
        centre->addWidget(view->graphicViews(), 1);
        centre->addWidget(mode->footerWidget());
        columns->addLayout(centre, 3);
        columns->addWidget(mode->rightPanel(), 1);
        mode->init();
        mode->prepareToShow();
        window->resize(1600, 900);
        window->show();
        QCoreApplication::processEvents();
    }
    ~ReplayWorld()
    {
        mode->prepareToHide();
        view->clear();
        delete mode;
        window.reset();
    }
    /** Lets the window paint what changed, as the event loop would next. */
    void paint()
    {
        QCoreApplication::processEvents();
        window->repaint();
    }

    std::unique_ptr<QWidget> window;
    DataController* data = nullptr;
    ViewController* view = nullptr;
    LogReplayMode* mode = nullptr;
};

std::shared_ptr<LogParser> TraceParser()
{
    for (const auto& [name, parser] : PluginRegistry<LogParser>::instance().registered()) {
        if (parser && parser->acceptingFileSuffix().contains(QStringLiteral("btlog")))
            return parser;
    }
    return nullptr;
}

void BenchOpen(ReplayWorld& w, const QString& path, int rounds)
{
    const std::shared_ptr<LogParser> parser = TraceParser();
    std::vector<double> open;
    std::vector<double> floor;
    std::vector<double> parse;
    std::vector<double> canvas;
    for (int round = 0; round < rounds; ++round) {
        open.push_back(Ms([&] {
            if (!w.mode->openFile(path))
                std::printf("the replay refused the log\n");
            w.paint();
        }));
        w.mode->onClose();
        QCoreApplication::processEvents();

        double parsed = 0;
        double shown = 0;
        parsed = Ms([&] {
            if (!parser->parse(path))
                std::printf("the parser refused the log\n");
        });
        const QByteArray xml = parser->getTreeXML();
        shown = Ms([&] {
            const auto document = w.data->loadTreeDocument(xml, ModelMerge::Force);
            if (!document || document->trees.isEmpty())
                return;
            const QString key = document->trees.firstKey();
            const TreeID id { path + "/" + key, key };
            w.data->insertTree(id, document->trees.first());
            w.view->onTreeShowRequested(id);
            w.view->zoomHomeCurrentView();
            w.paint();
        });
        parse.push_back(parsed);
        canvas.push_back(shown);
        floor.push_back(parsed + shown);
        w.view->clear();
        w.data->clear(false);
        QCoreApplication::processEvents();
    }
    const double ratio = Median(open) / Median(floor);
    std::printf("open of the log: %.0f ms; floor (parser %.0f ms + canvas open alone %.0f ms) "
                "%.0f ms; ratio %.2f (target <= 1.5) %s\n",
        Median(open), Median(parse), Median(canvas), Median(floor), ratio, Verdict(ratio, 1.5));
}

void BenchSeek(ReplayWorld& w, const QString& path, int rounds)
{
    if (!w.mode->openFile(path))
        return;
    w.paint();
    LogPlayer* player = w.mode->player();
    ReplaySlider* slider
        = w.mode->controls()->findChild<ReplaySlider*>(QStringLiteral("sliderTime"));
    // The floor's player, over the same log.
    LogPlayer alone;
    alone.setLogInfo(w.mode->logInfo());
    std::mt19937 rng(7);
    const int maximum = slider->maximum();
    constexpr int kSeeksPerRound = 5;
    std::vector<double> seek;
    std::vector<double> floor;
    for (int round = 0; round < rounds * 2; ++round) {
        std::vector<int> targets;
        for (int i = 0; i < kSeeksPerRound; ++i)
            targets.push_back(static_cast<int>(rng() % static_cast<unsigned>(maximum + 1)));
        seek.push_back(Ms([&] {
            for (int target : targets) {
                // A drag to the point and a release, as the user moves the handle.
                slider->setSliderDown(true);
                slider->setSliderPosition(target);
                slider->setSliderDown(false);
                w.paint();
            }
        }) / kSeeksPerRound);
        floor.push_back(Ms([&] {
            for (int target : targets) {
                alone.seek(w.mode->controls()->toAbsolute(target));
                const BT::NodeStatusMap states = alone.currentStates();
                w.data->instance().onStatusChange(states);
                emit w.view->statusReady(states);
                w.paint();
            }
        }) / kSeeksPerRound);
    }
    const double ratio = Median(seek) / Median(floor);
    std::printf("slider seek: %.2f ms; floor (the player's seek + one status apply + paint) "
                "%.2f ms; ratio %.2f (target <= 1.3) %s\n",
        Median(seek), Median(floor), ratio, Verdict(ratio, 1.3));
    (void)player;
    w.mode->onClose();
    QCoreApplication::processEvents();
}

/// The rows of the log as the replay's table task makes them, with names for every uid.
struct Rows
{
    std::vector<TransitionsModel::TransitionRow> rows;
    std::vector<QString> names; // by uid
};

Rows MakeRows(const sapla::LogInfo& info, int nodes)
{
    Rows out;
    out.names.resize(0x10000);
    for (int uid = 1; uid <= nodes; ++uid)
        out.names[static_cast<std::size_t>(uid)] = QStringLiteral("MainTree/node_%1").arg(uid - 1);
    std::vector<BT::NodeStatus> previous(0x10000, BT::IDLE);
    out.rows.reserve(info.transitions.size());
    for (const sapla::LogTransition& t : info.transitions) {
        out.rows.push_back({ t.timestamp, t.node_uid, t.status, previous[t.node_uid] });
        previous[t.node_uid] = t.status;
    }
    return out;
}

/** A model that knows every uid's names, as the replay prepares it before its table task. */
TransitionsModel* NamedModel(const Rows& rows)
{
    auto* model = new TransitionsModel(nullptr, nullptr);
    for (std::size_t uid = 0; uid < rows.names.size(); ++uid) {
        if (!rows.names[uid].isEmpty())
            model->setNodeNames(static_cast<int>(uid), { rows.names[uid], rows.names[uid] });
    }
    return model;
}

/** The table task's work: reserve, then append the rows unannounced. */
void Fill(TransitionsModel* model, const Rows& rows, std::size_t count)
{
    model->reserveMemory(count);
    static const QString kUnknown = QStringLiteral("-");
    for (std::size_t i = 0; i < count; ++i) {
        const auto& r = rows.rows[i];
        model->addTransition(r.timestamp, r.uid, kUnknown, r.status, r.prevStatus, false);
    }
}

void BenchTable(const sapla::LogInfo& info, int nodes, int rounds)
{
    const Rows rows = MakeRows(info, nodes);

    // Bulk append against a plain vector of the same rows. Both sides take their rows from the
    // heap that the previous round gave back, so that neither pays the first touch of fresh
    // pages for the other.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    std::vector<double> append;
    std::vector<double> plain;
    for (int round = 0; round < rounds * 5; ++round) {
        TransitionsModel* model = NamedModel(rows);
        append.push_back(Ms([&] { Fill(model, rows, kAppendRows); }));
        delete model;
        std::vector<TransitionsModel::TransitionRow> copy;
        plain.push_back(Ms([&] {
            copy.reserve(kAppendRows);
            for (std::size_t i = 0; i < kAppendRows; ++i) {
                const auto& r = rows.rows[i];
                copy.push_back({ r.timestamp, r.uid, r.status, r.prevStatus });
            }
        }));
        if (copy.size() != kAppendRows)
            std::printf("lost rows\n");
    }
    const double appendRatio = Median(append) / Median(plain);
    std::printf("bulk append of %d rows to a model that has the names: %.2f ms; floor (a vector "
                "of the same rows, reserved as well) "
                "%.2f ms; ratio %.2f (target <= 2) %s\n",
        kAppendRows, Median(append), Median(plain), appendRatio, Verdict(appendRatio, 2.0));

    // The table shown: the heap it takes beyond the log, then filtering it.
    const std::size_t before = HeapBytes();
    TransitionsWidget widget;
    TransitionsModel* model = NamedModel(rows);
    Fill(model, rows, rows.rows.size());
    widget.setModel(model, info.firstTime(), info.totalDuration());
    widget.resize(400, 800);
    widget.show();
    QCoreApplication::processEvents();
    const double perRow
        = static_cast<double>(HeapBytes() - before) / static_cast<double>(rows.rows.size());
    std::printf("heap per table row beyond the log (model, filter proxy, view, shown): %.1f B "
                "(target <= 64) %s\n",
        perRow, Verdict(perRow, 64.0));

    const QStringList words = { QStringLiteral("node_12"), QStringLiteral("node_7") };
    std::vector<double> filter;
    std::vector<double> scan;
    int shown = 0;
    for (int round = 0; round < rounds * 3; ++round) {
        const QString& word = words[round % 2];
        filter.push_back(Ms([&] {
            widget.proxy()->setFilter(word);
            shown = widget.proxy()->rowCount();
        }));
        int matches = 0;
        scan.push_back(Ms([&] {
            for (const auto& r : rows.rows)
                matches += rows.names[r.uid].contains(word, Qt::CaseInsensitive) ? 1 : 0;
        }));
        if (matches != shown)
            std::printf("the filter shows %d rows, the scan finds %d\n", shown, matches);
    }
    widget.proxy()->setFilter(QString());
    const double filterRatio = Median(filter) / Median(scan);
    std::printf("table filter by one word over %zu rows: %.1f ms; floor (a plain substring scan "
                "of each row's name) %.1f ms; ratio %.2f (target <= 1.5) %s\n",
        rows.rows.size(), Median(filter), Median(scan), filterRatio, Verdict(filterRatio, 1.5));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("SaplaBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_replay_gui"));
    const int nodes = argc > 1 ? std::clamp(std::atoi(argv[1]), 10, 60'000) : 2000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    // No box may wait for a user here.
    DataPrompts prompts;
    prompts.warning = [](QWidget*, const QString& title, const QString& text,
                          QMessageBox::StandardButtons, QMessageBox::StandardButton fallback) {
        std::printf("warning: %s: %s\n", qPrintable(title), qPrintable(text));
        return fallback;
    };
    prompts.information = [](QWidget*, const QString& title, const QString& text) {
        std::printf("information: %s: %s\n", qPrintable(title), qPrintable(text));
    };
    const ScopedPrompts scoped(prompts);
    RegisterPlugins(QDir(QStringLiteral(SAPLA_BIN_DIR)));
    if (!TraceParser()) {
        std::printf("no trace-log parser in %s\n", SAPLA_BIN_DIR);
        return 1;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.btlog"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(TraceLog(TreeXml(nodes), nodes)) <= 0)
            return 1;
    }
    std::printf("a run of %d transitions over a tree of %d nodes; %d rounds, median taken; "
                "load average at start: ",
        kTransitions, nodes, rounds);
    if (QFile load(QStringLiteral("/proc/loadavg")); load.open(QIODevice::ReadOnly))
        std::printf("%s", load.readLine().constData());

    // A third argument "table" runs the table lines only.
    if (argc <= 3 || QByteArray(argv[3]) != "table") {
        ReplayWorld world;
        BenchOpen(world, path, rounds);
        BenchSeek(world, path, rounds);
    }
    const std::shared_ptr<LogParser> parser = TraceParser();
    if (!parser->parse(path))
        return 1;
    BenchTable(*parser->getLogInfo(), nodes, rounds);
    return 0;
}
