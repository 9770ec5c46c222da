// Opening a 10,000-node generation-4 file through the data controller (open, verify, parse,
// store, hash) against the core's own read of the same file (parse, verify, read every tree).
#include "data_controller.h"

#include <sapla2/xml_parsing.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <cstdio>
#include <map>
#include <string>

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

// The core alone, with a library that already holds the file's models.
void BM_CoreRead(benchmark::State& state)
{
    DataController models(nullptr);
    models.init();
    {
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        models.loadModelFromXML(
            models.openXMLFile(gPath, doc)->FirstChildElement("TreeNodesModel"), false, false);
    }
    const auto library = models.modelLibrary();
    const std::string path = gPath.toStdString();
    std::size_t nodes = 0;
    for (auto _ : state) {
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        doc.LoadFile(path.c_str());
        const tinyxml2::XMLElement* root = doc.FirstChildElement("root");
        if (!sapla::VerifyXML(root, library))
            state.SkipWithError("verification failed");
        std::vector<sapla::TreeInstance> trees;
        for (auto* e = root->FirstChildElement("BehaviorTree"); e;
             e = e->NextSiblingElement("BehaviorTree")) {
            auto tree = sapla::ParseBehaviorTree(library, e);
            if (!tree) {
                state.SkipWithError(tree.error().c_str());
                break;
            }
            trees.push_back(std::move(*tree));
        }
        nodes = 0;
        for (const auto& tree : trees)
            nodes += tree.nodes.size();
        benchmark::DoNotOptimize(trees);
    }
    state.counters["nodes"] = double(nodes);
}

// The editor's road: open, model block, verify and read, store with hashes.
void BM_DataControllerLoad(benchmark::State& state)
{
    DataController controller(nullptr);
    controller.init();
    std::size_t nodes = 0;
    for (auto _ : state) {
        const auto document = controller.loadTreeFile(gPath, ModelMerge::Ask);
        if (!document || !document->treesRead) {
            state.SkipWithError("load failed");
            break;
        }
        const auto& trees = document->trees;
        nodes = 0;
        for (auto it = trees.cbegin(); it != trees.cend(); ++it) {
            it.value()->updateHash();
            controller.insertTree(TreeID { gPath, it.key() }, it.value());
            nodes += it.value()->nodes.size();
        }
    }
    state.counters["nodes"] = double(nodes);
}

BENCHMARK(BM_CoreRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataControllerLoad)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of each benchmark for the ratio line; with repetitions the
// median is taken.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[name] = run.GetAdjustedRealTime();
        }
        for (const auto& [name, time] : medians)
            times[name] = time;
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, double> medians;
};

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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double core = reporter.times["BM_CoreRead"];
    const double hub = reporter.times["BM_DataControllerLoad"];
    if (core > 0 && hub > 0) {
        const double ratio = hub / core;
        std::printf("data controller / core read: %.2fx (target <= 1.2x)%s\n", ratio,
            ratio > 1.2 ? "  MISSED" : "");
    }
    benchmark::Shutdown();
    return 0;
}
