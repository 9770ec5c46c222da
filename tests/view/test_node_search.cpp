/*
 * Checks which UIDs a node search finds, which hit is current, how stepping moves it and which
 * nodes get marked. Each test builds its own SearchWorld, so tabs, results and recorded warnings
 * do not carry over. searchNodes yields the sorted hits and a currentIndex, nextResults moves that
 * index and opens the tree of the hit, and Marked reads the effect from the canvas's graph model.
 * The query "go" recurs: it hits 5002 in the MainTree of a.tree.xml, 5103 in its Patrol and 5202
 * in the MainTree of b.xml, at indexes 0, 1 and 2.
 */
#include "test_classes.h"
#include "view_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

using Uids = std::vector<std::uint32_t>;

SearchData Search(const std::string& text, SearchData::Type type = SearchData::InstanceName)
{
    SearchData data;
    data.text = text;
    data.type = type;
    return data;
}

// A UID that the canvas's graph does not hold gives false, just as an unmarked node does. A
// negative check therefore says most about a node known to be in that tree.
bool Marked(GraphicsWidget* canvas, sapla::UID uid)
{
    auto* model = canvas->graphModel();
    const auto id = model->nodeIdWithUID(uid);
    return id && model->nodeFlags(*id).testFlag(QtNodes::NodeFlag::SearchMatched);
}

/// Both fixture files loaded; nothing shown yet.
struct SearchWorld : ViewWorld
{
    SearchWorld()
    {
        QVERIFY(load("a.tree.xml"));
        QVERIFY(load("b.xml"));
    }
    // Member initializers run before the constructor body, so these ids are made before either
    // file is loaded. They can rely only on the base class, which is complete by then.
    const TreeID aMain = id("a.tree.xml", "MainTree");
    const TreeID patrol = id("a.tree.xml", "Patrol");
    const TreeID bMain = id("b.xml", "MainTree");
};

} // namespace

void TestNodeSearch::hitsAreSortedUidsOfEveryLoadedTree_data()
{
    QTest::addColumn<QString>("text");
    // The enum travels as a plain int and is cast back where the row is fetched.
    QTest::addColumn<int>("type");
    QTest::addColumn<Uids>("hits");
    QTest::newRow("instance name")
        << "go" << int(SearchData::InstanceName) << Uids { 5002, 5103, 5202 };
    QTest::newRow("any letter case")
        << "GO_HOME" << int(SearchData::InstanceName) << Uids { 5002, 5202 };
    QTest::newRow("model name") << "movebase" << int(SearchData::NodeType)
                                << Uids { 5002, 5103, 5202 };
    QTest::newRow("port name") << "goa" << int(SearchData::PortName) << Uids { 5002, 5103, 5202 };
    // The part before the slash narrows the hits by tree: of the three for "go" only the one in
    // Patrol is left.
    QTest::newRow("tree/node") << "patrol/go" << int(SearchData::InstanceName) << Uids { 5103 };
    QTest::newRow("nothing") << "zebra" << int(SearchData::InstanceName) << Uids {};
    // An empty text finds nothing instead of everything, which nothingToStepThrough uses to drop
    // the marks.
    QTest::newRow("empty text") << "" << int(SearchData::InstanceName) << Uids {};
}

void TestNodeSearch::hitsAreSortedUidsOfEveryLoadedTree()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(Uids, hits);
    SearchWorld world;
    const auto results
        = world.view->searchNodes(Search(text.toStdString(), static_cast<SearchData::Type>(type)));
    QVERIFY(results);
    // Comparing vectors also compares order, so this proves the ascending sort as well as the set
    // of hits.
    QCOMPARE(results->nodes, hits);
    QCOMPARE(results->data.text, text.toStdString());
    QCOMPARE(results->currentIndex, std::int64_t(-1)); // no canvas is current
    QCOMPARE(world.view->searchResults(), results);
}

void TestNodeSearch::currentHitStartsInTheCurrentCanvasTree()
{
    SearchWorld world;
    world.view->onTreeShowRequested(world.patrol);
    const auto results = world.view->searchNodes(Search("go"));
    QCOMPARE(results->currentIndex, std::int64_t(1)); // 5103, the hit in Patrol
    QVERIFY(Marked(world.current(), 5103));
    QVERIFY(!Marked(world.current(), 5102));
}

void TestNodeSearch::repeatedSearchKeepsTheCurrentHit()
{
    SearchWorld world;
    world.view->onTreeShowRequested(world.patrol);
    world.view->searchNodes(Search("go"));
    // Steps from index 1, the hit in Patrol, to index 2. This also opens a second tab, so tab 0 is
    // still the Patrol canvas.
    QCOMPARE(world.view->nextResults(false), std::int64_t(2)); // 5202, opens b.xml's tree
    QCOMPARE(world.current()->loadedTree(), world.bMain);
    // Searching again in another tab keeps the hit.
    world.mainPane()->setCurrentIndex(0);
    // A fresh choice by the current canvas would give 1 here, so 2 shows that the kept hit comes
    // before the canvas.
    QCOMPARE(world.view->searchNodes(Search("go"))->currentIndex, std::int64_t(2));
}

// Each search starts from the hit that the one before left current, so the order of the four
// searches matters.
void TestNodeSearch::lostHitMovesToTheNextLargerUid()
{
    SearchWorld world;
    world.view->onTreeShowRequested(world.patrol);
    QCOMPARE(world.view->searchNodes(Search("go"))->currentIndex, std::int64_t(1)); // 5103
    // 5103 no longer matches: the next larger hit, 5202.
    const auto narrowed = world.view->searchNodes(Search("home"));
    QCOMPARE(narrowed->nodes, (Uids { 5002, 5202 }));
    // The index is 1 as before but now stands for 5202, because the list got shorter. The hit is
    // followed by UID, not by position.
    QCOMPARE(narrowed->currentIndex, std::int64_t(1));
    // Nothing at or above 5202: the first hit in the current canvas's tree (Patrol).
    const auto inCanvas = world.view->searchNodes(Search("go_dock"));
    QCOMPARE(inCanvas->nodes, Uids { 5103 });
    QCOMPARE(inCanvas->currentIndex, std::int64_t(0));
    // Nothing above 5103 and no hit in Patrol: no current hit.
    const auto none = world.view->searchNodes(Search("main_seq"));
    QCOMPARE(none->nodes, Uids { 5001 });
    QCOMPARE(none->currentIndex, std::int64_t(-1));
    QCOMPARE(world.current()->loadedTree(), world.patrol); // the search moved no view
}

void TestNodeSearch::steppingWrapsAndOpensTheHitsTree()
{
    SearchWorld world;
    world.view->searchNodes(Search("go"));
    // With no canvas open the search left the index at -1, so the first step forward lands on 0.
    QCOMPARE(world.view->nextResults(false), std::int64_t(0));
    QCOMPARE(world.current()->loadedTree(), world.aMain);
    QVERIFY(Marked(world.current(), 5002)); // a canvas opened later is marked from the start
    QCOMPARE(world.view->nextResults(false), std::int64_t(1));
    QCOMPARE(world.current()->loadedTree(), world.patrol);
    QCOMPARE(world.view->nextResults(false), std::int64_t(2));
    QCOMPARE(world.current()->loadedTree(), world.bMain);
    // Past the last hit, index 2, stepping forward wraps to 0; the step back below wraps from 0 to
    // 2.
    QCOMPARE(world.view->nextResults(false), std::int64_t(0));
    QCOMPARE(world.current()->loadedTree(), world.aMain);
    QCOMPARE(world.view->nextResults(true), std::int64_t(2));
    // Five steps leave three tabs, since a tree that is already open is focused again instead of
    // opened twice.
    QCOMPARE(world.mainPane()->count(), 3);
}

void TestNodeSearch::steppingBackFirstGoesToTheLargestUid()
{
    SearchWorld world;
    world.view->searchNodes(Search("go"));
    // From -1 a step back goes to the last of the three hits, index 2, and not to an index below
    // the range.
    QCOMPARE(world.view->nextResults(true), std::int64_t(2));
    QCOMPARE(world.current()->loadedTree(), world.bMain);
}

void TestNodeSearch::oneHitStaysInBothDirections()
{
    SearchWorld world;
    world.view->searchNodes(Search("battery"));
    // The first step goes from -1 to 0. After that the single hit wraps onto itself either way.
    QCOMPARE(world.view->nextResults(false), std::int64_t(0));
    QCOMPARE(world.view->nextResults(true), std::int64_t(0));
    QCOMPARE(world.view->nextResults(false), std::int64_t(0));
    QCOMPARE(world.current()->loadedTree(), world.patrol);
    QCOMPARE(world.mainPane()->count(), 1);
}

void TestNodeSearch::nothingToStepThrough()
{
    SearchWorld world;
    QCOMPARE(world.view->nextResults(false), std::int64_t(-1)); // no search yet
    world.view->onTreeShowRequested(world.patrol);
    world.view->searchNodes(Search("go"));
    QVERIFY(Marked(world.current(), 5103));
    // A search without hits still replaces the earlier result, so the mark on 5103 must go and
    // stepping has nothing left.
    world.view->searchNodes(Search(""));
    QVERIFY(!Marked(world.current(), 5103));
    QCOMPARE(world.view->nextResults(false), std::int64_t(-1));
    QCOMPARE(world.view->nextResults(true), std::int64_t(-1));
}

void TestNodeSearch::hiddenCanvasMarksWhenItBecomesCurrent()
{
    SearchWorld world;
    world.view->onTreeShowRequested(world.patrol);
    GraphicsWidget* patrolCanvas = world.current();
    world.view->onTreeShowRequested(world.aMain);
    // Makes sure that the other tab really hides this canvas, as the next check depends on it.
    QVERIFY(!patrolCanvas->isVisible());
    world.view->searchNodes(Search("dock"));
    // The search leaves a hidden canvas unmarked; showing its tree again below brings the mark
    // without a new search.
    QVERIFY(!Marked(patrolCanvas, 5103));
    world.view->onTreeShowRequested(world.patrol);
    QVERIFY(Marked(patrolCanvas, 5103));
}

void TestNodeSearch::clearedTabsKeepTheResultForLaterCanvases()
{
    SearchWorld world;
    world.view->onTreeShowRequested(world.patrol);
    world.view->searchNodes(Search("dock"));
    world.view->clear();
    QCOMPARE(world.mainPane()->count(), 0);
    world.view->onTreeShowRequested(world.patrol);
    QVERIFY(Marked(world.current(), 5103));
    // The text matches inside a name too, here at its end.
    QVERIFY(Marked(world.current(), 5101)); // patrol_or_dock
}

void TestNodeSearch::focusOpensTheTreeOfTheNode()
{
    SearchWorld world;
    // The spy must exist before the first request, or the signal for the first opened tree would
    // be missed.
    QSignalSpy shown(world.view, &ViewController::treeIsShown);
    world.view->onFocusOnNodeRequested(5202);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(world.current()->loadedTree(), world.bMain);
    world.view->onFocusOnNodeRequested(5103);
    QCOMPARE(world.current()->loadedTree(), world.patrol);
    world.view->onFocusOnNodeRequested(5203);
    QCOMPARE(world.current()->loadedTree(), world.bMain);
    // Three requests give two signals: the last one returns to the tab of b.xml that is already
    // open.
    QCOMPARE(shown.count(), 2);
    QVERIFY(world.prompts.warnings.empty());
}

void TestNodeSearch::unknownUidWarns()
{
    SearchWorld world;
    world.view->onFocusOnNodeRequested(424242);
    // A failed comparison leaves the test here, so front() below is not reached with an empty
    // list.
    QCOMPARE(world.prompts.warnings.size(), std::size_t(1));
    const auto& warning = world.prompts.warnings.front();
    QCOMPARE(warning.title, QStringLiteral("Unexpected behavior"));
    QCOMPARE(warning.text,
        QStringLiteral(
            "A breakpoint with uid: 424242 reached!\nNo node with this specific uid found."));
    QCOMPARE(warning.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(warning.hasParent);
    QCOMPARE(world.mainPane()->count(), 0);
}
