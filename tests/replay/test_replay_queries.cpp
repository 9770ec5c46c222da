/*
 * Checks the replay's query panel: a filter picks nodes by model or by instance name, and the
 * query sums up what they did in the opened log. AskQuery works the panel as a user would; the
 * tests then read the queries back from the panel and, through Lanes, from the footer's timeline,
 * which must hold the same ones. Refusals are seen by the warnings that w.prompts records. A log
 * has to be opened first, since filters are matched against its trees. Further tests cover filling
 * the filter by double-click, the export, and the uid-based names of format 3.
 */
#include "replay_mode_fixture.h"
#include "replay_mode_tests.h"

#include "replay/widgets/queries_model.h"
#include "replay/widgets/query_builder_widget.h"
#include "replay/widgets/replay_controls_widget.h"
#include "replay/widgets/timeline_widget.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace replaytest;

namespace {

// The unnamed namespace keeps this helper apart from those of the same name in other test files.
// Null means that no descendant has both the name and the type.
template <typename T> T* Child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

/** Asks for a query through the panel, as a user types and adds it. */
void AskQuery(const ReplayWorld& w, sapla::QueryInfo::Type type, const QString& filter)
{
    // The radio button decides how the text is read, so it is clicked first; clicking one that is
    // already checked leaves it checked.
    QueryBuilderWidget* panel = w.mode->queryBuilder();
    Child<QRadioButton>(panel, type == sapla::QueryInfo::NodeType ? "rbType" : "rbName")->click();
    Child<QLineEdit>(panel, "lineEditFilter")->setText(filter);
    Child<QPushButton>(panel, "buttonAddFilter")->click();
}

std::vector<sapla::LogQuery::Ptr> Lanes(const ReplayWorld& w)
{
    return w.mode->controls()->timeline()->visibleQueriesOrdered();
}

/** The node of the fixture tree `tree` with that uid. */
sapla::NodeInstance::Ptr Node(const ReplayWorld& w, const TreeID& tree, sapla::UID uid)
{
    const auto trees = w.data->trees(); // a copy: the search must not outlive it
    const auto found = trees.find(tree);
    if (found == trees.end())
        return nullptr;
    // The shared pointer returned keeps the node alive after the local map copy is gone. No match
    // gives null, for an unknown tree as for an unknown uid.
    for (const auto& node : found->second->nodes) {
        if (node->uid == uid)
            return node;
    }
    return nullptr;
}

} // namespace

void TestReplayQueries::nodeTypeQuerySumsAllItsNodes()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    // MoveBase: go_home in MainTree (0-100 ms) and go_dock in Patrol (200-400 ms).
    AskQuery(w, sapla::QueryInfo::NodeType, "MoveBase");
    QVERIFY(w.prompts.warnings.empty());
    const auto queries = w.mode->queryBuilder()->queries();
    QCOMPARE(queries.size(), size_t(1));
    const sapla::QueryResults& r = queries.front()->results;
    // Two transitions per node, RUNNING and the result; the later return to IDLE is not counted.
    // The durations add up to 100,000 + 200,000 microseconds.
    QCOMPARE(r.transitions.size(), size_t(4));
    QCOMPARE(r.running_duration, Microseconds(300'000));
    QCOMPARE(r.success_count, 2);
    QCOMPARE(r.failure_count, 0);
    QVERIFY(!queries.front()->color.empty());
    // Its lane on the footer's timeline.
    const auto lanes = Lanes(w);
    QCOMPARE(lanes.size(), size_t(1));
    // Compares pointers: the lane has to be the panel's own query object, not an equal copy.
    QCOMPARE(lanes.front(), queries.front());
}

// The filter is tree ID, slash, instance name. battery_check runs for 100 ms and fails at 200 ms,
// hence one failure and no success.
void TestReplayQueries::instanceNameQueryFindsOneNode()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    AskQuery(w, sapla::QueryInfo::InstanceName, "Patrol/battery_check");
    const auto queries = w.mode->queryBuilder()->queries();
    QCOMPARE(queries.size(), size_t(1));
    QCOMPARE(queries.front()->results.failure_count, 1);
    QCOMPARE(queries.front()->results.success_count, 0);
    QCOMPARE(queries.front()->results.running_duration, Microseconds(100'000));
    // A second query gets a lane of its own.
    AskQuery(w, sapla::QueryInfo::InstanceName, "*/main_seq");
    // The star stands in the place of the tree's ID, so the name is looked for in any tree.
    QCOMPARE(Lanes(w).size(), size_t(2));
    QCOMPARE(w.mode->queryBuilder()->queries().back()->results.success_count, 1);
}

void TestReplayQueries::queryMatchingNothingIsRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Two refusals are told apart: no node fits the filter, or nodes fit but have no transitions
    // in the log.
    const QString nothing = "Could not find any node matching the specified filter.";
    const QString empty = "Selected nodes were not executed, and the query would be empty.";
    QTest::newRow("unknown model") << int(sapla::QueryInfo::NodeType) << "NoSuchModel"
                                   << "Nothing Found" << nothing;
    // The model is MoveBase; the match depends on upper and lower case.
    QTest::newRow("model of another case") << int(sapla::QueryInfo::NodeType) << "movebase"
                                           << "Nothing Found" << nothing;
    QTest::newRow("unknown instance") << int(sapla::QueryInfo::InstanceName) << "MainTree/nobody"
                                      << "Nothing Found" << nothing;
    QTest::newRow("node that never ran") << int(sapla::QueryInfo::NodeType) << "AlwaysFailure"
                                         << "Empty Query" << empty;
}

void TestReplayQueries::queryMatchingNothingIsRefused()
{
    QFETCH(int, type);
    QFETCH(QString, filter);
    QFETCH(QString, title);
    QFETCH(QString, text);
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    AskQuery(w, static_cast<sapla::QueryInfo::Type>(type), filter);
    // Comparing the whole list also proves that there was just one warning.
    QCOMPARE(w.prompts.warningTitles(), QStringList { title });
    QCOMPARE(w.prompts.warnings.front().text, text);
    QVERIFY(w.prompts.warnings.front().hasParent);
    QVERIFY(w.mode->queryBuilder()->queries().empty());
    QVERIFY(Lanes(w).empty());
}

void TestReplayQueries::removingAQueryRemovesItsLane()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    AskQuery(w, sapla::QueryInfo::NodeType, "MoveBase");
    AskQuery(w, sapla::QueryInfo::NodeType, "IsBatteryOk");
    QCOMPARE(Lanes(w).size(), size_t(2));
    auto* table = Child<QTableView>(w.mode->queryBuilder(), "tableView");
    // Removal acts on the selected row; row 0 is the query added first, so IsBatteryOk must be the
    // one left.
    table->selectRow(0);
    Child<QPushButton>(w.mode->queryBuilder(), "buttonRemoveFilter")->click();
    const auto lanes = Lanes(w);
    QCOMPARE(lanes.size(), size_t(1));
    QCOMPARE(lanes.front()->info.filter, std::string("IsBatteryOk"));

    // Closing the log empties the panel and the timeline.
    Child<QPushButton>(w.mode->leftPanel(), "buttonClose")->click();
    QVERIFY(w.mode->queryBuilder()->queries().empty());
    QVERIFY(Lanes(w).empty());
}

void TestReplayQueries::nodeDoubleClickFillsTheFilter()
{
    ReplayWorld w;
    const QString path = w.openRun();
    QVERIFY(!path.isEmpty());
    const TreeID main { path + "/MainTree", "MainTree" };
    const auto goHome = Node(w, main, 5002);
    QVERIFY(goHome);
    auto* filter = Child<QLineEdit>(w.mode->queryBuilder(), "lineEditFilter");

    // The radio button chosen beforehand decides what a double-click writes: tree and instance
    // name under rbName, the model under rbType.
    Child<QRadioButton>(w.mode->queryBuilder(), "rbName")->click();
    emit w.view->nodeConfigRequested(main, 0, goHome, QtNodes::ClickedArea::kNone, 0);
    QCOMPARE(filter->text(), QString("MainTree/go_home"));
    Child<QRadioButton>(w.mode->queryBuilder(), "rbType")->click();
    emit w.view->nodeConfigRequested(main, 0, goHome, QtNodes::ClickedArea::kDescription, 2);
    QCOMPARE(filter->text(), QString("MoveBase"));

    // A node the data hub does not know changes nothing.
    auto stranger = std::make_shared<sapla::NodeInstance>(*goHome);
    // The copy keeps go_home's name and model, so just the uid makes it unknown. The field is
    // cleared next, as old text would hide an unwanted refill.
    stranger->uid = 4242;
    filter->clear();
    emit w.view->nodeConfigRequested(main, 0, stranger, QtNodes::ClickedArea::kNone, 0);
    QVERIFY(filter->text().isEmpty());

    // The filled text is a query that works.
    Child<QRadioButton>(w.mode->queryBuilder(), "rbName")->click();
    emit w.view->nodeConfigRequested(main, 0, goHome, QtNodes::ClickedArea::kNone, 0);
    Child<QPushButton>(w.mode->queryBuilder(), "buttonAddFilter")->click();
    QCOMPARE(w.mode->queryBuilder()->queries().size(), size_t(1));
    QCOMPARE(w.mode->queryBuilder()->queries().front()->results.success_count, 1);
}

void TestReplayQueries::doubleClicksOfOtherModesDoNotReachTheReplay()
{
    ReplayWorld w;
    const QString path = w.openRun();
    QVERIFY(!path.isEmpty());
    const TreeID main { path + "/MainTree", "MainTree" };
    auto* filter = Child<QLineEdit>(w.mode->queryBuilder(), "lineEditFilter");
    // The view also serves other modes, so a hidden replay must ignore its signal; after
    // prepareToShow() the same signal has to fill the filter again.
    w.mode->prepareToHide();
    emit w.view->nodeConfigRequested(main, 0, Node(w, main, 5002), QtNodes::ClickedArea::kNone, 0);
    QVERIFY(filter->text().isEmpty());
    w.mode->prepareToShow();
    emit w.view->nodeConfigRequested(main, 0, Node(w, main, 5002), QtNodes::ClickedArea::kNone, 0);
    QVERIFY(!filter->text().isEmpty());
}

void TestReplayQueries::statisticsExportWritesTheTimelinePicture()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    AskQuery(w, sapla::QueryInfo::NodeType, "MoveBase");
    const QString path = w.dir.filePath("stats.btstats");
    // The answer must be in place before the click, which asks for the file name. The picture's
    // name is the chosen path plus .svg, here stats.btstats.svg.
    w.prompts.saveFileAnswers = { path };
    Child<QPushButton>(w.mode->queryBuilder(), "buttonExportStatistics")->click();
    QVERIFY(QFile::exists(path));
    QFile picture(path + ".svg");
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QVERIFY(picture.readAll().contains("<svg"));
    QVERIFY(w.prompts.warnings.empty());

    // A picture that cannot be written is said.
    const QString blocked = w.dir.filePath("blocked.btstats");
    QVERIFY(QDir().mkpath(blocked + ".svg")); // a folder where the picture should go
    w.prompts.saveFileAnswers = { blocked };
    Child<QPushButton>(w.mode->queryBuilder(), "buttonExportStatistics")->click();
    // No warning was there before this export, so the single title belongs to the blocked picture.
    QCOMPARE(w.prompts.warningTitles(), QStringList { "Export Statistics" });
}

void TestReplayQueries::generation3NamesNodesByUid_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("successes"); // -1: refused with "Nothing Found"
    QTest::newRow("name and uid") << "A::7" << 1;
    QTest::newRow("plain name") << "A" << 1;
    // Uid 8 exists but belongs to B: name and uid must fit the same node.
    QTest::newRow("name of another node") << "A::8" << -1;
    QTest::newRow("uid no tree holds") << "A::99" << -1;
    QTest::newRow("uid that is no number") << "A::x" << -1;
    QTest::newRow("two separators") << "A::7::7" << -1;
}

void TestReplayQueries::generation3NamesNodesByUid()
{
    QFETCH(QString, filter);
    QFETCH(int, successes);
    ReplayWorld w;
    // Set before the file is opened, to agree with KSTRN_format 3 in the XML; the check after
    // opening then expects no question about the format.
    w.data->setFormat(BT::KSTRN_3);
    const QByteArray xml = R"(<root KSTRN_format="3"><BehaviorTree ID="T">)"
                           R"(<Sequence name="A" _uid="7"><AlwaysSuccess name="B" _uid="8"/>)"
                           R"(</Sequence></BehaviorTree></root>)";
    // Offsets in microseconds: node 7 is RUNNING from 0 to 2000, which gives the running_duration
    // of 2000 expected at the end.
    const std::vector<Step> run
        = { { 0, 7, BT::RUNNING }, { 1000, 8, BT::SUCCESS }, { 2000, 7, BT::SUCCESS } };
    const QString path = w.write("v3.btlog", TraceLog(xml, 0, run));
    QVERIFY(w.mode->openFile(path));
    QVERIFY(w.prompts.formats.empty());

    // A double-click names the node by its uid.
    const TreeID tree { path + "/T", "T" };
    Child<QRadioButton>(w.mode->queryBuilder(), "rbName")->click();
    emit w.view->nodeConfigRequested(tree, 0, Node(w, tree, 7), QtNodes::ClickedArea::kNone, 0);
    QCOMPARE(Child<QLineEdit>(w.mode->queryBuilder(), "lineEditFilter")->text(), QString("A::7"));

    // The row's filter replaces the text left by the double-click.
    AskQuery(w, sapla::QueryInfo::InstanceName, filter);
    if (successes < 0) {
        QCOMPARE(w.prompts.warningTitles(), QStringList { "Nothing Found" });
        QVERIFY(w.mode->queryBuilder()->queries().empty());
    } else {
        QVERIFY(w.prompts.warnings.empty());
        QCOMPARE(w.mode->queryBuilder()->queries().size(), size_t(1));
        QCOMPARE(w.mode->queryBuilder()->queries().front()->results.success_count, successes);
        QCOMPARE(w.mode->queryBuilder()->queries().front()->results.running_duration,
            Microseconds(2000));
    }
    w.data->setFormat(BT::KSTRN_4);
}
