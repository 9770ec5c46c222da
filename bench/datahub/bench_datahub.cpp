// Opening a 10,000-node generation-4 file through the data controller (open, verify, parse,
// store, hash) against the core's own read of the same file (parse, verify, read every tree).
#include "data_controller.h"

#include <sapla2/xml_parsing.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTrees = 10;
constexpr int kNodesPerTree = 1000;

QString gPath;

// One tree of `nodes` nodes: a root sequence of blocks, each a fallback over a decorated
// action, a condition and a script, plus subtree calls.
std::string TreeXml(int index, int nodes)
{
    std::string xml = "  <BehaviorTree ID=\"Tree" + std::to_string(index)
        + "\">\n"
          "    <Sequence name=\"root_"
        + std::to_string(index) + "\">\n";
    int count = 1;
    for (int block = 0; count + 6 <= nodes; ++block) {
        const std::string id = std::to_string(index) + "_" + std::to_string(block);
        xml += "      <Fallback name=\"fb_" + id
            + "\">\n"
              "        <RetryUntilSuccessful num_attempts=\"3\">\n"
              "          <MoveBase name=\"move_"
            + id + "\" goal=\"1;2;" + id
            + "\" speed=\"0.5\"/>\n"
              "        </RetryUntilSuccessful>\n"
              "        <IsBatteryOk name=\"battery_"
            + id
            + "\" _skipIf=\"low == 1\"/>\n"
              "        <Script code=\"counter += 1\"/>\n"
              "        <SubTree ID=\"Leaf\" target=\"{goal}\"/>\n"
              "      </Fallback>\n";
        count += 6;
    }
    for (; count < nodes; ++count)
        xml += "      <AlwaysSuccess name=\"pad_" + std::to_string(count) + "\"/>\n";
    return xml + "    </Sequence>\n  </BehaviorTree>\n";
}

std::string DocumentXml()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root KSTRN_format=\"4\">\n";
    for (int i = 0; i < kTrees; ++i)
        xml += TreeXml(i, kNodesPerTree);
    xml += "  <BehaviorTree ID=\"Leaf\">\n    <AlwaysSuccess/>\n  </BehaviorTree>\n"
           "  <TreeNodesModel>\n"
           "    <Action ID=\"MoveBase\">\n"
           "      <input_port name=\"goal\" type=\"Pose2D\">Where to go</input_port>\n"
           "      <input_port name=\"speed\" type=\"double\" default=\"1.0\"/>\n"
           "    </Action>\n"
           "    <Condition ID=\"IsBatteryOk\"/>\n"
           "    <SubTree ID=\"Leaf\"/>\n"
           "  </TreeNodesModel>\n</root>\n";
    return xml;
}

// The core alone, with a library that already holds the file's models: open, verify and read
// every tree. Returns the number of nodes read, 0 on a failure.
class CoreRead
{
public:
    CoreRead()
        : _path(gPath.toStdString())
    {
        DataController models(nullptr);
        models.init();
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        models.loadModelFromXML(
            models.openXMLFile(gPath, doc)->FirstChildElement("TreeNodesModel"), false, false);
        _library = models.modelLibrary();
    }

    std::size_t operator()() const
    {
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        doc.LoadFile(_path.c_str());
        const tinyxml2::XMLElement* root = doc.FirstChildElement("root");
        if (!root || !sapla::VerifyXML(root, _library))
            return 0;
        std::vector<sapla::TreeInstance> trees;
        for (auto* e = root->FirstChildElement("BehaviorTree"); e;
             e = e->NextSiblingElement("BehaviorTree")) {
            auto tree = sapla::ParseBehaviorTree(_library, e);
            if (!tree)
                return 0;
            trees.push_back(std::move(*tree));
        }
        std::size_t nodes = 0;
        for (const auto& tree : trees)
            nodes += tree.nodes.size();
        benchmark::DoNotOptimize(trees);
        return nodes;
    }

private:
    std::string _path;
    std::shared_ptr<sapla::NodeModelLibrary> _library;
};

// The editor's road: open, model block, verify and read, store with hashes. Returns the number
// of nodes stored, 0 on a failure.
class HubLoad
{
public:
    HubLoad() { _controller.init(); }

    std::size_t operator()()
    {
        const auto document = _controller.loadTreeFile(gPath, ModelMerge::Ask);
        if (!document || !document->treesRead)
            return 0;
        const auto& trees = document->trees;
        std::size_t nodes = 0;
        for (auto it = trees.cbegin(); it != trees.cend(); ++it) {
            it.value()->updateHash();
            _controller.insertTree(TreeID { gPath, it.key() }, it.value());
            nodes += it.value()->nodes.size();
        }
        return nodes;
    }

private:
    DataController _controller { nullptr };
};

void BM_CoreRead(benchmark::State& state)
{
    const CoreRead read;
    std::size_t nodes = 0;
    for (auto _ : state) {
        nodes = read();
        if (nodes == 0) {
            state.SkipWithError("reading failed");
            break;
        }
    }
    state.counters["nodes"] = double(nodes);
}

void BM_DataControllerLoad(benchmark::State& state)
{
    HubLoad load;
    std::size_t nodes = 0;
    for (auto _ : state) {
        nodes = load();
        if (nodes == 0) {
            state.SkipWithError("load failed");
            break;
        }
    }
    state.counters["nodes"] = double(nodes);
}

BENCHMARK(BM_CoreRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataControllerLoad)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// The two roads take turns (core, controller, core, controller, ...), so that a busy moment of
// a shared machine falls on both; the ratio is that of the medians. Each side runs once
// untimed first. Returns false when either road failed.
bool PrintInterleavedRatio(int rounds)
{
    using Clock = std::chrono::steady_clock;
    const CoreRead read;
    HubLoad load;
    if (read() == 0 || load() == 0)
        return false;
    std::vector<double> core, hub;
    std::size_t nodes = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        nodes = read();
        core.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        const std::size_t stored = load();
        hub.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (nodes == 0 || stored != nodes)
            return false;
    }
    const double floor = Median(core);
    const double ratio = Median(hub) / floor;
    std::printf("data controller load of %zu nodes: %.2f ms against the core's own read (the "
                "floor: parse, verify, read every tree) %.2f ms, medians of %d interleaved rounds, "
                "ratio %.2fx (target <= 1.2x)  %s\n",
        nodes, Median(hub) * 1e3, floor * 1e3, rounds, ratio, ratio <= 1.2 ? "ok" : "MISSED");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    gPath = folder.filePath("large_tree.xml");
    QFile file(gPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(DocumentXml().c_str()) < 0)
        return 1;
    file.close();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!PrintInterleavedRatio(41)) {
        std::printf("data controller / core read: a road failed to read the file  MISSED\n");
        return 1;
    }
    return 0;
}
