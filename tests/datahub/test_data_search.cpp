/*
 * Checks the searches DataController offers over its stored trees, and the order
 * buildTreeHierarchy gives to a set of trees. The search tests only read one shared controller,
 * filled in initTestCase and released in cleanupTestCase; data functions run in between, so their
 * rows can be built from that store. The hierarchy tests call a static function on trees of their
 * own. All but the long chain flatten the result with Rows, so that one comparison covers main
 * tree, row order, keys and parents.
 */
#include "datahub_fixture.h"
#include "test_classes.h"

#include <QRegularExpression>
#include <QTest>

namespace {

using Trees = QMap<QString, sapla::TreeInstance::Ptr>;

// One store for every search: the generation-4 fixture and a small hand-made file after it.
std::unique_ptr<PromptRecorder> gRecorder;
std::unique_ptr<DataController> gController;

// Lets rows use the uid a node has at run time instead of a fixed number. The first match in tree
// order wins, and an unknown name gives InvalidUID.
sapla::UID UidOf(const std::string& name)
{
    for (const auto& [id, tree] : gController->trees()) {
        for (const auto& node : tree->nodes) {
            if (node->instance_name == name)
                return node->uid;
        }
    }
    return sapla::InvalidUID;
}

// A row reads displayName|treeKey|parentKey and a root has an empty parent, as in "main=Only;
// Only|Only|". An empty result still yields "main=; ".
QString Rows(const TreeHierarchyResult& result)
{
    QStringList rows;
    for (const auto& row : result.trees)
        rows.append(QStringLiteral("%1|%2|%3").arg(row.displayName, row.treeKey, row.parentKey));
    return "main=" + result.mainTreeKey + "; " + rows.join("; ");
}

sapla::NodeInstance::Ptr SubtreeNode(const std::string& fullpath)
{
    auto node = std::make_shared<sapla::NodeInstance>(sapla::createSubTreeModel(fullpath, nullptr));
    node->attributes[sapla::sub_fullpath] = fullpath;
    return node;
}

sapla::TreeInstance::Ptr TreeWithSubtrees(
    const std::string& name, const std::vector<std::string>& subtreePaths)
{
    auto tree = MakeTree(name, { { name + "_root", MakeModel("Sequence", BT::CONTROL) } });
    for (const auto& path : subtreePaths)
        tree->nodes.push_back(SubtreeNode(path));
    return tree;
}

} // namespace

void TestDataSearch::initTestCase()
{
    gRecorder = std::make_unique<PromptRecorder>();
    gController = MakeController(*gRecorder);
    QVERIFY(LoadIntoStore(*gController, Fixture("gen4_project.xml")));
    const auto switch2 = *gController->findModel("Switch2");
    // Adds two special nodes: a switch with several case_ ports, and a node with an empty name for
    // the empty pattern to find. Full result lists end with them.
    gController->insertTree({ "zz_extra.xml", "Switchy" },
        MakeTree(
            "Switchy", { { "switcher", switch2 }, { "", MakeModel("Nameless", BT::ACTION) } }));
}

void TestDataSearch::cleanupTestCase()
{
    // The controller was made from the recorder, so it goes first.
    gController.reset();
    gRecorder.reset();
}

void TestDataSearch::byName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // Lists are compared in order, so these nine names follow the order in which the search
    // returns them.
    const QStringList all { "main_seq", "go_home", "Patrol", "nap", "patrol_or_dock",
        "battery/check", "go_dock", "switcher", "" };
    QTest::newRow("star finds every node, slashes too") << "*" << all;
    QTest::newRow("word and star") << "go_*" << QStringList { "go_home", "go_dock" };
    QTest::newRow("any case, one character") << "GO_?OME" << QStringList { "go_home" };
    QTest::newRow("question mark needs a character") << "nap?" << QStringList {};
    // A lone star takes every name, but a star within a longer pattern stops at a slash, so
    // battery* misses battery/check.
    QTest::newRow("star does not cross a slash") << "battery*" << QStringList {};
    // A slash splits the text into a tree pattern and a node pattern. The part after it is a lone
    // star here, so battery/check is found as well.
    QTest::newRow("tree and star")
        << "Patrol/*" << QStringList { "patrol_or_dock", "battery/check", "go_dock" };
    QTest::newRow("tree pattern any case") << "patrol/go*" << QStringList { "go_dock" };
    // An empty tree pattern puts no limit on the tree, while an empty node pattern, as in the
    // Switchy/ row, matches only a node without a name.
    QTest::newRow("slash at the start") << "/go_home" << QStringList { "go_home" };
    QTest::newRow("star, slash, star") << "*/*" << all;
    QTest::newRow("empty node pattern") << "Switchy/" << QStringList { "" };
    QTest::newRow("unknown tree") << "Nope/*" << QStringList {};
    QTest::newRow("unclosed bracket matches nothing") << "go_[h*" << QStringList {};
    QTest::newRow("unclosed bracket in the tree pattern") << "[Patrol/*" << QStringList {};
}

void TestDataSearch::byName()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // A pattern that is no valid expression must not log a warning for every name it meets.
    QTest::failOnWarning(QRegularExpression(".*"));
    QCOMPARE(InstanceNames(gController->findInstanceByName(text)), expected);
    QVERIFY(gRecorder->warnings.empty());
}

void TestDataSearch::byModel_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("exact") << "MoveBase" << QStringList { "go_home", "go_dock" };
    QTest::newRow("any case and star") << "move*" << QStringList { "go_home", "go_dock" };
    QTest::newRow("subtree model") << "Patrol" << QStringList { "Patrol" };
    // The filter has to cover the whole model name: Move does not find MoveBase, but move* does.
    QTest::newRow("no match") << "Move" << QStringList {};
    QTest::newRow("star") << "*"
                          << QStringList { "main_seq", "go_home", "Patrol", "nap", "patrol_or_dock",
                                 "battery/check", "go_dock", "switcher", "" };
}

void TestDataSearch::byModel()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(InstanceNames(gController->findInstanceByModel(filter)), expected);
}

void TestDataSearch::byPortName_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("exact") << "goal" << QStringList { "go_home", "go_dock" };
    QTest::newRow("several ports of one node: listed once")
        << "case_*" << QStringList { "switcher" };
    QTest::newRow("any case") << "MSEC" << QStringList { "nap" };
    // Even a star needs a port to match, so five of the nine nodes stay out.
    QTest::newRow("star skips nodes without ports")
        << "*" << QStringList { "go_home", "nap", "go_dock", "switcher" };
}

void TestDataSearch::byPortName()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(InstanceNames(gController->findInstanceByPortName(filter)), expected);
}

void TestDataSearch::byUID_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("error");

    const QString home = QString::number(UidOf("go_home"));
    QTest::newRow("name and uid") << "go_home::" + home << QStringList { "go_home" } << QString();
    // Text without :: is handled as a name pattern and may give several nodes. With it, exactly
    // one name and one number are expected.
    QTest::newRow("plain name search")
        << "go_*" << QStringList { "go_home", "go_dock" } << QString();
    // The uid exists, so only the name can be at fault. The next row shows that case counts here,
    // unlike in the name search.
    QTest::newRow("other name") << "nap::" + home << QStringList {} << "Name mismatch";
    QTest::newRow("name compared exactly")
        << "GO_HOME::" + home << QStringList {} << "Name mismatch";
    QTest::newRow("not a number") << "go_home::abc" << QStringList {} << "wrong format!";
    // 4294967296 is 2 to the power of 32, one above the largest unsigned 32-bit value, and must be
    // refused rather than wrap round to 0.
    QTest::newRow("out of range") << "go_home::4294967296" << QStringList {} << "wrong format!";
    QTest::newRow("two separators") << "a::1::2" << QStringList {} << "wrong format!";
    QTest::newRow("unknown uid") << "go_home::7" << QStringList {}
                                 << "No tree contains a node with the uid.";
}

void TestDataSearch::byUID()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);
    const auto found = gController->findInstanceByUID(text);
    if (error.isEmpty()) {
        QVERIFY(found.has_value());
        QCOMPARE(InstanceNames(*found), expected);
    } else {
        QVERIFY(!found.has_value());
        QCOMPARE(QString::fromStdString(found.error()), error);
    }
}

void TestDataSearch::hierarchyEmptyAndSingle()
{
    QCOMPARE(Rows(DataController::buildTreeHierarchy({})), QStringLiteral("main=; "));
    // The tree names itself as a subtree, yet it gets a single row and no parent.
    const Trees one { { "Only", TreeWithSubtrees("Only", { "Only" }) } };
    QCOMPARE(
        Rows(DataController::buildTreeHierarchy(one)), QStringLiteral("main=Only; Only|Only|"));
}

void TestDataSearch::hierarchyOfExecutorTrees()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    Trees trees;
    QVERIFY(LoadTreeFile(*controller, Fixture("executor_trees.xml"), trees));
    // Parents come before their subtrees.
    QCOMPARE(Rows(DataController::buildTreeHierarchy(trees)),
        QStringLiteral("main=MainTree; MainTree|MainTree|; Charge|Charge::21|MainTree; "
                       "Patrol|Patrol::2|MainTree; Charge|Charge::20|MainTree"));
}

void TestDataSearch::hierarchyUnknownSubtreePath()
{
    // Ghost is not a key of the map, so it gets no row, while Leaf goes under Main. Other has no
    // caller and becomes a second root, after Main and its subtree.
    const Trees trees { { "Main", TreeWithSubtrees("Main", { "Ghost", "Leaf" }) },
        { "Other", TreeWithSubtrees("Other", {}) }, { "Leaf", TreeWithSubtrees("Leaf", {}) } };
    QCOMPARE(Rows(DataController::buildTreeHierarchy(trees)),
        QStringLiteral("main=Main; Main|Main|; Leaf|Leaf|Main; Other|Other|"));
}

void TestDataSearch::hierarchySubtreeCycleEnds()
{
    // Every tree here has a caller, so none is a natural root. B is taken as main and A goes under
    // it; A's call back to B adds no row, as B is already listed. C calls only itself and stays a
    // root.
    const Trees trees { { "A", TreeWithSubtrees("A", { "B" }) },
        { "B", TreeWithSubtrees("B", { "A" }) }, { "C", TreeWithSubtrees("C", { "C" }) } };
    QCOMPARE(Rows(DataController::buildTreeHierarchy(trees)),
        QStringLiteral("main=B; B|B|; A|A|B; C|C|"));
}

// A walk that called itself once per level would nest 200000 calls here and could exhaust the
// stack, so the call depth of buildTreeHierarchy must not grow with the chain.
void TestDataSearch::hierarchyLongSubtreeChainNoStackOverflow()
{
    // Tree i calls tree i+1 as a subtree: a chain as deep as a log file cares to make it.
    constexpr int kDepth = 200000;
    Trees trees;
    for (int i = 0; i < kDepth; ++i) {
        const std::string name = "T" + std::to_string(i);
        auto tree = MakeTree(name, {}, name);
        if (i + 1 < kDepth)
            tree->nodes.push_back(SubtreeNode("T" + std::to_string(i + 1)));
        trees.insert(QString::fromStdString(name), tree);
    }
    const TreeHierarchyResult result = DataController::buildTreeHierarchy(trees);
    QCOMPARE(result.mainTreeKey, QStringLiteral("T0"));
    QCOMPARE(int(result.trees.size()), kDepth);
    // Rows must follow the chain and not the keys: as text T99999 sorts last, but the last row has
    // to be T199999 with T199998 as its parent.
    QCOMPARE(result.trees.front().treeKey, QStringLiteral("T0"));
    QVERIFY(result.trees.front().parentKey.isEmpty());
    QCOMPARE(result.trees.back().treeKey, QStringLiteral("T%1").arg(kDepth - 1));
    QCOMPARE(result.trees.back().parentKey, QStringLiteral("T%1").arg(kDepth - 2));
}
