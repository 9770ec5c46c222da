/*
 * Drives the view hub through a real window and checks what comes out as tabs, canvas state and
 * relayed signals. A test builds its own ViewWorld, usually loads fixture files into the data hub,
 * then calls the hub's slots, clicks the tab area's buttons or emits a canvas or model signal by
 * hand. Trees are keyed by file path plus name, so a file must be loaded before its trees can be
 * shown. Nodes are known by uid in the fixtures and have to be translated to a NodeId for the
 * canvas in question. The application settings outlive a ViewWorld, so they are cleared before
 * each test.
 */
#include "drop_helpers.h"
#include "test_classes.h"
#include "view_fixture.h"

#include <QtNodes/internal/graphics_view.h>
#include <QtNodes/internal/node_style.h>

#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Unlike the fixture's default flags, this set does not name UndoRedo, which the undo button test
// relies on.
const ModeFlags kMonitorFlags
    = ModeFlags(AllLocked | AllNormalStyle | AllConfigable | ReorderOnStyle);

// Lets queued work finish before a test looks at the widgets. One pass may not be enough, since
// handling an event or deleting an object can post new events, so three passes are made.
void Settle()
{
    for (int i = 0; i < 3; ++i) {
        // processEvents() does not by itself guarantee that objects given to deleteLater() are
        // destroyed, so the deferred deletions are sent explicitly after it.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

/// A styling hook that records what it was asked.
struct RecordingHook : TreeModelBusiness
{
    // Changes the style as well as recording the call, so that a test can tell that the caller's
    // own style object was passed through and not a copy of it.
    void updateNodeStyle(QtNodes::NodeId nodeId, sapla::UID uid, QtNodes::NodeStyle& style) override
    {
        calls.append({ nodeId, uid });
        style.Opacity = 0.25f;
    }
    QList<std::pair<QtNodes::NodeId, sapla::UID>> calls;
};

/** Whether the tab carries the invalid-tree mark (an icon was set, whether or not its picture
    could be loaded). */
bool HasMark(SplitTabWidget* pane, int index)
{
    // The key is compared with that of a default icon instead of asking whether the icon can be
    // drawn, so a mark whose image file is missing still counts.
    return pane->tabIcon(index).cacheKey() != QIcon().cacheKey();
}

// Translates a fixture uid to the id this canvas uses. A uid the canvas does not hold gives
// InvalidNodeId instead of dereferencing an empty optional.
QtNodes::NodeId NodeOf(GraphicsWidget* canvas, sapla::UID uid)
{
    const auto id = canvas->graphModel()->nodeIdWithUID(uid);
    return id ? *id : QtNodes::InvalidNodeId;
}

} // namespace

void TestViewController::init()
{
    // Qt Test calls init() before every test function and again for every data row, so a port
    // layout stored by one row cannot leak into the next.
    QSettings().clear();
}

// The first request for a tree opens a tab and emits treeIsShown; a later request for the same
// tree only brings its tab forward.
void TestViewController::showingATreeOpensOneCanvasAndThenFocusesIt()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    QSignalSpy shown(world.view, &ViewController::treeIsShown);
    const TreeID main = ViewWorld::id("a.tree.xml", "MainTree");
    const TreeID patrol = ViewWorld::id("a.tree.xml", "Patrol");

    world.view->onTreeShowRequested(main);
    QCOMPARE(world.titles(world.mainPane()), QStringList { "MainTree" });
    QCOMPARE(world.mainPane()->tabToolTip(0), main.filePath);
    QCOMPARE(world.current()->loadedTree(), main);
    QVERIFY(world.current()->graphModel()->nodeIdWithUID(5002).has_value());

    world.view->onTreeShowRequested(patrol);
    // The parentheses keep the comma of the two-element list from being read as a macro argument
    // separator; the one-element lists need none.
    QCOMPARE(world.titles(world.mainPane()), (QStringList { "MainTree", "Patrol" }));
    QCOMPARE(world.current()->loadedTree(), patrol);

    world.view->onTreeShowRequested(main);
    QCOMPARE(world.mainPane()->count(), 2);
    QCOMPARE(world.mainPane()->currentIndex(), 0);
    // Three requests were made but only two canvases were built: the third found MainTree at index
    // 0, so the last recorded signal is still the one for Patrol.
    QCOMPARE(shown.count(), 2);
    QCOMPARE(shown.at(1).at(0).value<TreeID>(), patrol);
}

void TestViewController::unknownTreeBuildsNoCanvas()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    QSignalSpy shown(world.view, &ViewController::treeIsShown);
    // Has to be registered before the call that logs. It also works as a check, because Qt Test
    // fails the test if the expected warning never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No tree to show under.*Ghost"));
    world.view->onTreeShowRequested({ "/somewhere/else.xml", "Ghost" });
    QCOMPARE(world.mainPane()->count(), 0);
    QCOMPARE(shown.count(), 0);
}

// A dropped tree id is treated like a show request: the stored trees decide whether a tab opens,
// not the file system.
void TestViewController::droppedTreeOpensOnlyWhenStored()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    // Another instance of the program names a file of its own: nothing is read or opened.
    auto foreign = TreeMime({ "/etc/passwd", "MainTree" });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No tree to show under.*passwd"));
    Drop(world.mainPane(), QPoint(50, 100), foreign.get());
    QCOMPARE(world.mainPane()->count(), 0);

    // Same pane, same position and same kind of payload as the refused drop; only the id differs,
    // so the difference in outcome comes from the lookup in the store.
    auto stored = TreeMime(ViewWorld::id("a.tree.xml", "Patrol"));
    Drop(world.mainPane(), QPoint(50, 100), stored.get());
    QCOMPARE(world.titles(world.mainPane()), QStringList { "Patrol" });
}

// A tab title is the bare tree name while that is unambiguous, and gains the file name when two
// open trees share it. Titles therefore have to be worked out again on both opening and closing.
void TestViewController::sameTreeNamesAreTitledWithTheirFile()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    QVERIFY(world.load("b.xml"));
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "MainTree"));
    world.view->onTreeShowRequested(ViewWorld::id("b.xml", "MainTree"));
    // Only the last suffix of the file name is dropped: a.tree.xml gives "a.tree" and b.xml gives
    // "b". The first tab, titled plainly when it was opened alone, is retitled too.
    QCOMPARE(world.titles(world.mainPane()), (QStringList { "a.tree/MainTree", "b/MainTree" }));

    QSignalSpy closed(world.view, &ViewController::treeClosed);
    // Stands in for a click on the tab's close button. No answer is queued for a question here,
    // unlike in the test that closes an invalid tree.
    emit world.mainPane()->tabCloseRequested(0);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).value<TreeID>(), ViewWorld::id("a.tree.xml", "MainTree"));
    // With a.tree.xml's MainTree gone the name is unique again, so the remaining tab loses its
    // "b/" prefix.
    QCOMPARE(world.titles(world.mainPane()), QStringList { "MainTree" });
}

// The search for an open tab covers both panes, so a tree is not opened a second time just because
// the other pane is the current one.
void TestViewController::treeInTheOtherPaneIsFocusedThere()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "MainTree"));
    // Kept before the split, because mainPane() afterwards returns the newly created pane.
    SplitTabWidget* left = world.mainPane();
    world.area()->splitButton()->click();
    Settle();
    QVERIFY(world.mainPane() != left);
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "Patrol"));
    QCOMPARE(world.titles(world.mainPane()), QStringList { "Patrol" });

    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "MainTree"));
    // The pane holding the tab becomes the main one, and the pane count of 2 shows that the pane
    // with Patrol stays open.
    QCOMPARE(world.mainPane(), left);
    QCOMPARE(world.area()->tabWidgets().size(), 2);
    QCOMPARE(world.current()->loadedTree(), ViewWorld::id("a.tree.xml", "MainTree"));
}

void TestViewController::canvasFocusMakesItsPaneCurrent()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "MainTree"));
    // The canvas is remembered now, since current() follows the current pane and will return
    // another canvas once Patrol is shown in the new one.
    GraphicsWidget* mainCanvas = world.current();
    SplitTabWidget* left = world.mainPane();
    world.area()->splitButton()->click();
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "Patrol"));
    Settle();
    QVERIFY(world.mainPane() != left);
    // Stands in for the user clicking into the left canvas. Only this signal, with no show
    // request, has to move the current pane back.
    emit mainCanvas->focusRequested();
    QCOMPARE(world.mainPane(), left);
    QCOMPARE(world.current(), mainCanvas);
}

// Undo belongs to a canvas, and a canvas takes its mode flags when it is built. Changing the hub's
// flags affects canvases opened afterwards, and the buttons follow whichever canvas is current.
void TestViewController::modeFlagsDecideTheUndoButtons()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "MainTree"));
    Settle();
    QVERIFY(world.current()->undoAction());
    // The button borrows the canvas's own action, so it has to be rebound whenever another canvas
    // becomes current.
    QCOMPARE(world.area()->undoButton()->defaultAction(), world.current()->undoAction());
    // isVisibleTo() asks whether the button would show if the window did, which keeps the result
    // independent of the state of the window itself.
    QVERIFY(world.area()->undoButton()->isVisibleTo(world.window.get()));
    QVERIFY(world.area()->redoButton()->isVisibleTo(world.window.get()));
    QVERIFY(world.area()->toolsWidget()->isVisibleTo(world.window.get()));

    // A canvas built under the monitor's switches has no undo.
    world.view->setModeFlags(kMonitorFlags);
    QCOMPARE(world.view->modeFlags(), kMonitorFlags);
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "Patrol"));
    Settle();
    QVERIFY(world.current()->undoAction() == nullptr);
    QVERIFY(!world.area()->undoButton()->isVisibleTo(world.window.get()));
    QVERIFY(!world.area()->redoButton()->isVisibleTo(world.window.get()));
    // The overlay with the view tools stays, so only the undo and redo buttons are withdrawn for
    // the canvas without undo.
    QVERIFY(world.area()->viewOverlayWidget()->isVisibleTo(world.window.get()));

    // Back to the editor's canvas: the buttons return.
    world.mainPane()->setCurrentIndex(0);
    // The hub still has the monitor's flags at this point. The buttons return because the MainTree
    // canvas was built with undo, not because the flags changed back.
    QVERIFY(world.area()->undoButton()->isVisibleTo(world.window.get()));
}

// A canvas reports its nodes while it loads, so the relay has to be connected before the load
// starts; otherwise listeners would miss the nodes the tree begins with.
void TestViewController::nodeCreationsOfTheLoadAreRelayed()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    // The spies are attached before the tree is shown, because the signals under test are emitted
    // inside onTreeShowRequested().
    QSignalSpy added(world.view, &ViewController::nodeAdded);
    QSignalSpy validity(world.view, &ViewController::validityChanged);
    QSignalSpy updated(world.view, &ViewController::treeUpdated);
    const TreeID patrol = ViewWorld::id("a.tree.xml", "Patrol");
    world.view->onTreeShowRequested(patrol);

    QList<sapla::UID> uids;
    for (const auto& args : added) {
        QCOMPARE(args.at(0).value<TreeID>(), patrol);
        // A created node may come without an instance, so null pointers are skipped before the uid
        // is read.
        if (const auto instance = args.at(2).value<sapla::NodeInstance::Ptr>())
            uids.append(instance->uid);
    }
    // Membership is tested instead of the whole list, which leaves the order of creation and
    // additional nodes open.
    QVERIFY(uids.contains(5101));
    QVERIFY(uids.contains(5102));
    QVERIFY(uids.contains(5103));
    // What the initial load says of validity and write-back is not relayed.
    QCOMPARE(validity.count(), 0);
    QCOMPARE(updated.count(), 0);
}

// A model or canvas signal is relayed with the id of the tree it came from. Two canvases are open
// so that a relay using the wrong one would be noticed.
void TestViewController::canvasSignalsComeOutWithTheirTree()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    const TreeID main = ViewWorld::id("a.tree.xml", "MainTree");
    const TreeID patrol = ViewWorld::id("a.tree.xml", "Patrol");
    world.view->onTreeShowRequested(main);
    world.view->onTreeShowRequested(patrol);
    GraphicsWidget* patrolCanvas = world.canvasOf(patrol);
    auto* model = patrolCanvas->graphModel();

    QSignalSpy validity(world.view, &ViewController::validityChanged);
    QSignalSpy updated(world.view, &ViewController::treeUpdated);
    QSignalSpy deleted(world.view, &ViewController::nodeDeletedInTree);
    QSignalSpy moved(world.view, &ViewController::nodePositionUpdatedInTree);
    QSignalSpy config(world.view, &ViewController::nodeConfigRequested);
    QSignalSpy popup(world.view, &ViewController::insertNodePopupRequested);

    // Emitted by hand on the Patrol model, so the tree itself stays intact. The hub must trust the
    // signal's value, mark tab 1 and leave tab 0 unmarked.
    emit model->treeValidityChanged(false);
    QCOMPARE(validity.count(), 1);
    QCOMPARE(validity.at(0).at(0).value<TreeID>(), patrol);
    QCOMPARE(validity.at(0).at(1).toBool(), false);
    QVERIFY(HasMark(world.mainPane(), 1));
    QVERIFY(!HasMark(world.mainPane(), 0));
    emit model->treeValidityChanged(true);
    QCOMPARE(validity.count(), 2);
    QVERIFY(!HasMark(world.mainPane(), 1));

    emit model->treeUpdated(patrol);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).value<TreeID>(), patrol);

    // Only the signal is sent; the node is not removed from the graph. The model's signal carries
    // just the uid, and the hub adds the tree.
    emit model->nodeDeletedWithUID(5102);
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0).at(0).value<TreeID>(), patrol);
    QCOMPARE(deleted.at(0).at(1).value<sapla::UID>(), 5102u);

    const QtNodes::NodeId dock = NodeOf(patrolCanvas, 5103);
    model->setNodeData(dock, QtNodes::NodeRole::Position, QPointF(333, 444));
    // One move may be reported more than once, so the count is only a lower bound and the last
    // report is the one examined.
    QVERIFY(moved.count() >= 1);
    QCOMPARE(moved.last().at(0).value<TreeID>(), patrol);
    QCOMPARE(moved.last().at(1).value<QtNodes::NodeId>(), dock);
    // The model's change concerns a NodeId, while the hub's signal also carries the instance, so
    // listeners need not look it up in a canvas.
    QCOMPARE(moved.last().at(2).value<sapla::NodeInstance::Ptr>()->uid, 5103u);

    emit model->nodeConfigRequested(patrol, dock, nullptr, QtNodes::ClickedArea::kDescription, 2);
    QCOMPARE(config.count(), 1);
    // The argument at position 4 is the trailing 2 of the emit, which shows that it survives the
    // relay.
    QCOMPARE(config.at(0).at(4).toInt(), 2);

    emit patrolCanvas->insertNodePopupRequested(patrol, QPoint(7, 8), dock);
    QCOMPARE(popup.count(), 1);
    QCOMPARE(popup.at(0).at(2).value<QtNodes::NodeId>(), dock);
}

// These hub signals are broadcast to the open canvases, whichever tab is current, and the
// receiving canvas sorts out what concerns it.
void TestViewController::hubSignalsReachEveryCanvas()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    const TreeID main = ViewWorld::id("a.tree.xml", "MainTree");
    const TreeID patrol = ViewWorld::id("a.tree.xml", "Patrol");
    world.view->onTreeShowRequested(main);
    world.view->onTreeShowRequested(patrol);
    GraphicsWidget* mainCanvas = world.canvasOf(main);
    GraphicsWidget* patrolCanvas = world.canvasOf(patrol);

    // Statuses reach every canvas, matched by uid.
    BT::NodeStatusMap statuses { { 5002 & 0xFFFF, BT::NodeStatus::RUNNING },
        { 5103 & 0xFFFF, BT::NodeStatus::FAILURE } };
    // The keys are the low 16 bits of the uids. Both 5002 and 5103 are below 65536, so the mask
    // leaves them unchanged; a larger uid would be shortened.
    emit world.view->statusReady(statuses);
    const auto* home = mainCanvas->graphModel()->getNodeInfo(NodeOf(mainCanvas, 5002));
    const auto* dock = patrolCanvas->graphModel()->getNodeInfo(NodeOf(patrolCanvas, 5103));
    QVERIFY(home && dock);
    // MainTree is not the current tab here, so this also shows that a hidden canvas takes over
    // statuses.
    QCOMPARE(home->instance->state, BT::NodeStatus::RUNNING);
    QCOMPARE(dock->instance->state, BT::NodeStatus::FAILURE);

    // The insert request reaches every canvas; each decides by the tree named.
    QSignalSpy toMain(mainCanvas, &GraphicsWidget::insertNodeRequested);
    QSignalSpy toPatrol(patrolCanvas, &GraphicsWidget::insertNodeRequested);
    emit world.view->insertNodeRequested(patrol, QStringLiteral("Sleep"), QPoint(1, 2));
    QCOMPARE(toMain.count(), 1);
    QCOMPARE(toPatrol.count(), 1);
    QCOMPARE(toPatrol.at(0).at(0).value<TreeID>(), patrol);
    // The emit names no node, and the canvas sees InvalidNodeId as the fourth argument.
    QCOMPARE(toPatrol.at(0).at(3).value<QtNodes::NodeId>(), QtNodes::InvalidNodeId);
}

// Closes three tabs by three routes: removal of one tree, loading of a project and clearing of the
// view. Each must report the closed tree, and the counts are cumulative.
void TestViewController::closingAndClearingRelayTreeClosed()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    QVERIFY(world.load("b.xml"));
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "MainTree"));
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "Patrol"));
    world.view->onTreeShowRequested(ViewWorld::id("b.xml", "MainTree"));
    QSignalSpy closed(world.view, &ViewController::treeClosed);

    world.view->onTreeRemoved(ViewWorld::id("a.tree.xml", "Patrol"));
    QCOMPARE(closed.count(), 1);
    // The project lists only b.xml. The tab from a.tree.xml is closed, while b.xml's MainTree
    // keeps its tab although it has the same tree name.
    world.view->onProjectLoaded({ ViewFixture("b.xml") });
    QCOMPARE(closed.count(), 2);
    QCOMPARE(closed.at(1).at(0).value<TreeID>(), ViewWorld::id("a.tree.xml", "MainTree"));
    QCOMPARE(world.titles(world.mainPane()), QStringList { "MainTree" });
    world.view->clear();
    QCOMPARE(closed.count(), 3);
    QCOMPARE(world.mainPane()->count(), 0);
}

// The list passed with a reloaded file names the trees it now contains. An open tab of that file
// whose tree is not in the list is closed; the others keep their canvas.
void TestViewController::fileReloadKeepsItsTreesAndClosesTheOthers()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "MainTree"));
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "Patrol"));
    GraphicsWidget* mainCanvas = world.canvasOf(ViewWorld::id("a.tree.xml", "MainTree"));
    QSignalSpy closed(world.view, &ViewController::treeClosed);
    world.view->onFileLoaded(ViewFixture("a.tree.xml"), { "MainTree" });
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).value<TreeID>().treeName, QStringLiteral("Patrol"));
    // Comparing pointers shows that the canvas object is kept, so anything holding a pointer to it
    // stays valid across a reload.
    QCOMPARE(world.canvasOf(ViewWorld::id("a.tree.xml", "MainTree")), mainCanvas);
    QVERIFY(mainCanvas->graphModel()->nodeIdWithUID(5004).has_value());
}

void TestViewController::invalidTreeAsksBeforeClosing_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("tabsLeft");
    QTest::newRow("No keeps the tab") << int(QMessageBox::No) << 2;
    // Patrol and MainTree are both open, so keeping the tab leaves 2 and closing it leaves 1.
    QTest::newRow("Yes closes it") << int(QMessageBox::Yes) << 1;
}

void TestViewController::invalidTreeAsksBeforeClosing()
{
    QFETCH(int, answer);
    QFETCH(int, tabsLeft);
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    const TreeID main = ViewWorld::id("a.tree.xml", "MainTree");
    world.view->onTreeShowRequested(main);
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "Patrol"));
    GraphicsWidget* mainCanvas = world.canvasOf(main);
    // Cut the tree off the synthetic root: the canvas's tree is no longer valid.
    auto* model = mainCanvas->graphModel();
    const QtNodes::NodeId rootChild = NodeOf(mainCanvas, 5001);
    // The connection is given as output node and port, then input node and port: port 0 of the
    // root leads to port 0 of node 5001.
    model->deleteConnection({ model->getRootNodeId(), 0, rootChild, 0 });
    // Validity is evaluated explicitly here, so that the model's state and the mark on the tab are
    // up to date before they are checked.
    model->checkIfStateIsValid();
    QVERIFY(!model->isTreeStateValid());
    QVERIFY(HasMark(world.mainPane(), 0));

    // The answer must be queued before the close request, because the question is asked and
    // answered inside the emit.
    world.prompts.warningAnswers.push_back(QMessageBox::StandardButton(answer));
    emit world.mainPane()->tabCloseRequested(0);
    QCOMPARE(world.prompts.warnings.size(), std::size_t(1));
    QCOMPARE(world.prompts.warnings.at(0).title, QStringLiteral("Closing invalid tree?"));
    // No is the default button, so confirming the dialog without choosing keeps the tab.
    QCOMPARE(world.prompts.warnings.at(0).defaultButton, QMessageBox::No);
    QCOMPARE(world.mainPane()->count(), tabsLeft);
    // The tab that was current before the question is current again.
    QCOMPARE(world.current()->loadedTree().treeName, QStringLiteral("Patrol"));
}

void TestViewController::portLayoutFromTheSettings_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("layout");
    // An invalid QVariant means that the key is not written at all, which differs from a stored 0.
    QTest::newRow("missing") << QVariant() << 0;
    QTest::newRow("horizontal") << QVariant(0) << 0;
    QTest::newRow("vertical") << QVariant(1) << 1;
    // 7 matches neither layout, so it falls back to 0, and the stored value is corrected to 0 as
    // well.
    QTest::newRow("corrupt value") << QVariant(7) << 0;
}

void TestViewController::portLayoutFromTheSettings()
{
    QFETCH(QVariant, stored);
    QFETCH(int, layout);
    if (stored.isValid())
        QSettings().setValue("Sapla2::PortLayout", stored);
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    // The fixture does not call init() on the view. It has to run after the setting is written and
    // before the tree is shown, so that the canvas is built with the restored layout.
    world.view->init();
    QCOMPARE(static_cast<int>(world.view->layout()), layout);
    // For the corrupt row this reads back 0 where 7 was stored, so the fallback was written to the
    // settings.
    QCOMPARE(QSettings().value("Sapla2::PortLayout").toInt(), layout);
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "MainTree"));
    QCOMPARE(static_cast<int>(world.current()->graphModel()->portLayout()), layout);
}

// The settings are empty at the start, so init() gives the horizontal layout. One switch makes it
// vertical and a second restores it, each time for the hub and the open canvas alike.
void TestViewController::switchingTheLayoutTwiceReturns()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    world.view->init();
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "MainTree"));
    QSignalSpy changed(world.view, &ViewController::layoutChanged);
    world.view->switchLayout();
    QCOMPARE(world.view->layout(), QtNodes::PortLayout::Vertical);
    QCOMPARE(world.current()->graphModel()->portLayout(), QtNodes::PortLayout::Vertical);
    QCOMPARE(QSettings().value("Sapla2::PortLayout").toInt(), 1);
    world.view->switchLayout();
    QCOMPARE(world.view->layout(), QtNodes::PortLayout::Horizontal);
    QCOMPARE(world.current()->graphModel()->portLayout(), QtNodes::PortLayout::Horizontal);
    QCOMPARE(changed.count(), 2);
}

// The hub is asked with a NodeId, which means something only within a canvas, and hands the hook
// the uid found through the tree's canvas. If that lookup fails, the hook is not called.
void TestViewController::stylingHookGetsTheNodeUid()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    const TreeID patrol = ViewWorld::id("a.tree.xml", "Patrol");
    world.view->onTreeShowRequested(patrol);
    GraphicsWidget* canvas = world.current();
    RecordingHook hook;

    QtNodes::NodeStyle style;
    const float opacity = style.Opacity;
    world.view->updateNodeStyle(patrol, NodeOf(canvas, 5102), style);
    // Without a hook for the tree the call leaves the style as it was.
    QCOMPARE(style.Opacity, opacity); // no hook yet

    world.view->setTreeBusinessLogics(patrol, &hook);
    world.view->updateNodeStyle(patrol, NodeOf(canvas, 5102), style);
    QCOMPARE(hook.calls.size(), 1);
    QCOMPARE(hook.calls.at(0).second, 5102u);
    // 0.25 is the value the hook writes, so its change reached the caller's style.
    QCOMPARE(style.Opacity, 0.25f);

    // A node the first canvas lacks is not handed to the hook.
    world.view->updateNodeStyle(patrol, 987654, style);
    QCOMPARE(hook.calls.size(), 1);
    // Nor is a tree without a canvas.
    world.view->setTreeBusinessLogics(ViewWorld::id("a.tree.xml", "MainTree"), &hook);
    // A hook is registered for MainTree, but no canvas is open to translate node 0 to a uid, so
    // the call count stays at 1.
    world.view->updateNodeStyle(ViewWorld::id("a.tree.xml", "MainTree"), 0, style);
    QCOMPARE(hook.calls.size(), 1);

    // Passing null detaches the hook: the next call for the same node no longer reaches it.
    world.view->setTreeBusinessLogics(patrol, nullptr);
    world.view->updateNodeStyle(patrol, NodeOf(canvas, 5102), style);
    QCOMPARE(hook.calls.size(), 1);
}

// Both queries need an open canvas for the tree. Before one exists, the widget call returns null
// and the geometry call returns an error instead of an empty rectangle.
void TestViewController::nodeGeometryAndEmbeddedWidgets()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    const TreeID patrol = ViewWorld::id("a.tree.xml", "Patrol");
    QVERIFY(world.view->addWidgetToScene(patrol, new QLabel("x")) == nullptr);
    const auto none = world.view->nodeGeometry(patrol, 5102);
    QVERIFY(!none);
    QCOMPARE(none.error(), std::string("not found."));

    world.view->onTreeShowRequested(patrol);
    GraphicsWidget* canvas = world.current();
    auto* model = canvas->graphModel();
    const QtNodes::NodeId node = NodeOf(canvas, 5102);
    const auto rect = world.view->nodeGeometry(patrol, 5102);
    QVERIFY(rect.has_value());
    // The rectangle is built from the node's position in the scene and its size, without any
    // margin around it.
    QCOMPARE(rect->topLeft(), model->nodeData(node, QtNodes::NodeRole::Position).toPointF());
    QCOMPARE(rect->size(), QSizeF(model->nodeData(node, QtNodes::NodeRole::Size).toSize()));
    QVERIFY(!world.view->nodeGeometry(patrol, 5002)); // a node of another tree

    auto* label = new QLabel("prompt");
    QGraphicsProxyWidget* proxy = world.view->addWidgetToScene(patrol, label);
    QVERIFY(proxy);
    QCOMPARE(proxy->widget(), label);
    QCOMPARE(proxy->zValue(), 50.0);
    // The proxy is created hidden, so whoever adds a widget must show it. Its z value of 50 sets
    // its stacking order among the scene's items.
    QVERIFY(!proxy->isVisible());
}

// The rows follow the order of the checks: the name must exist, then the models must differ, and
// only then does a non-empty warning lead to a question.
void TestViewController::overridingAModel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sameModel");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("error"); // empty: success
    QTest::addColumn<int>("asked");
    QTest::newRow("unknown model")
        << "NoSuchModel" << false << "" << true << "NoSuchModel not found." << 0;
    QTest::newRow("same model") << "MoveBase" << true << "used in MainTree" << true
                                << "models are the same." << 0;
    // The queued answer is a rejection, yet the override succeeds, which shows that the answer is
    // not consulted when there is no warning.
    QTest::newRow("no warning: no dialog") << "MoveBase" << false << "" << false << "" << 0;
    QTest::newRow("accepted") << "MoveBase" << false << "used in MainTree" << true << "" << 1;
    QTest::newRow("rejected") << "MoveBase" << false << "used in MainTree" << false
                              << "Rejected by the user." << 1;
}

void TestViewController::overridingAModel()
{
    QFETCH(QString, name);
    QFETCH(bool, sameModel);
    QFETCH(QString, warning);
    QFETCH(bool, accept);
    QFETCH(QString, error);
    QFETCH(int, asked);
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    // An answer is queued in every row, including those that should not ask, so the number of
    // recorded questions tells whether the dialog was reached.
    world.prompts.compareAnswers.push_back(
        accept ? DataPrompts::CompareAnswer::TakeNew : DataPrompts::CompareAnswer::Rejected);
    const auto library = world.data->findModel(QStringLiteral("MoveBase"));
    QVERIFY(library.has_value());
    // The first star opens the optional and the second the pointer, giving a copy. Adding a port
    // to it leaves the library's model untouched.
    sapla::NodeModel edited = **library;
    if (!sameModel)
        edited.ports.push_back(sapla::PortModel { "speed", BT::INPUT, "1.0", "double", "" });

    const auto result = world.view->overrideNodeModel(name, edited, warning);
    QCOMPARE(int(world.prompts.compares.size()), asked);
    if (error.isEmpty()) {
        QVERIFY(result.has_value());
    } else {
        QVERIFY(!result);
        QCOMPARE(QString::fromStdString(result.error()), error);
    }
    if (asked) {
        const PromptRecorder::Compare& question = world.prompts.compares.front();
        QCOMPARE(question.warning, warning);
        QCOMPARE(question.parent, world.window.get());
        QCOMPARE(question.choice, DataPrompts::CompareChoice::None); // accept or reject only
        QCOMPARE(question.current, std::string("MoveBase"));
        // The question must present the edited model as the incoming one; it has one port more
        // than the library's.
        QCOMPARE(question.incomingPorts, edited.ports.size());
    }
}

// The new subtree is opened first and its parent second, so both have tabs but the user stays on
// the parent tree.
void TestViewController::newSubtreeShowsBothTrees()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    QSignalSpy shown(world.view, &ViewController::treeIsShown);
    const TreeID main = ViewWorld::id("a.tree.xml", "MainTree");
    const TreeID patrol = ViewWorld::id("a.tree.xml", "Patrol");
    world.view->onSubtreeCreated(main, QtNodes::InvalidNodeId, patrol);
    QCOMPARE(world.titles(world.mainPane()), (QStringList { "Patrol", "MainTree" }));
    QCOMPARE(world.current()->loadedTree(), main);
    QCOMPARE(shown.count(), 2);
}

void TestViewController::zoomButtonFitsTheCurrentCanvas()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "MainTree"));
    // Pending events are handled before the transform is read, so that it is the settled one the
    // button is expected to restore.
    Settle();
    GraphicsWidget* canvas = world.current();
    QGraphicsView* view = canvas->view();
    const QTransform fitted = view->transform();
    // Halving the scale moves the view away from the fitted state; without this the final
    // comparison would pass even if the button did nothing.
    view->scale(0.5, 0.5);
    QVERIFY(view->transform() != fitted);
    world.area()->zoomButton()->click();
    QCOMPARE(view->transform(), fitted);
}

// A canvas survives a change of its tree's key. Its relays must use the current id, not one
// remembered when the canvas was opened.
void TestViewController::movedTreeRelaysItsNewId()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    const TreeID patrol = ViewWorld::id("a.tree.xml", "Patrol");
    const TreeID moved { QStringLiteral("/projects/new/c.xml"), QStringLiteral("Patrol") };
    world.view->onTreeShowRequested(patrol);
    GraphicsWidget* canvas = world.current();
    // The stored tree is moved first and the view told afterwards, so the new key already exists
    // in the data hub when the view switches to it.
    QVERIFY(world.data->moveInstance(patrol, moved));
    world.view->onTreeMoved(patrol, moved);

    QCOMPARE(canvas->loadedTree(), moved);
    QCOMPARE(world.mainPane()->tabToolTip(0), moved.filePath);
    QSignalSpy validity(world.view, &ViewController::validityChanged);
    QSignalSpy deleted(world.view, &ViewController::nodeDeletedInTree);
    emit canvas->graphModel()->treeValidityChanged(false);
    emit canvas->graphModel()->nodeDeletedWithUID(5102);
    // Both signals were emitted after the move, so a relay still carrying the old id would show up
    // here.
    QCOMPARE(validity.at(0).at(0).value<TreeID>(), moved);
    QCOMPARE(deleted.at(0).at(0).value<TreeID>(), moved);
    QVERIFY(HasMark(world.mainPane(), 0));
    // Showing the new key finds the tab.
    QSignalSpy shown(world.view, &ViewController::treeIsShown);
    world.view->onTreeShowRequested(moved);
    // treeIsShown is emitted for a newly built canvas only, so a count of 0 means that the
    // existing tab was found under its new key.
    QCOMPARE(shown.count(), 0);
    QCOMPARE(world.mainPane()->count(), 1);
}

void TestViewController::updatedModelReachesEveryCanvas()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    QVERIFY(world.load("b.xml"));
    world.view->onTreeShowRequested(ViewWorld::id("a.tree.xml", "Patrol"));
    world.view->onTreeShowRequested(ViewWorld::id("b.xml", "MainTree"));
    GraphicsWidget* patrol = world.canvasOf(ViewWorld::id("a.tree.xml", "Patrol"));
    GraphicsWidget* other = world.canvasOf(ViewWorld::id("b.xml", "MainTree"));

    const auto current = world.data->findModel(QStringLiteral("MoveBase"));
    QVERIFY(current.has_value());
    // The edit is made on a fresh copy that then replaces the library entry. Nodes holding the old
    // model therefore change only if the canvases react to the signal.
    auto edited = std::make_shared<sapla::NodeModel>(**current);
    edited->ports.push_back(sapla::PortModel { "speed", BT::INPUT, "1.0", "double", "" });
    (*world.data->modelLibrary())["MoveBase"] = edited;
    // The entry was replaced directly in the library, so the notification is sent by hand.
    emit world.data->modelUpdated(QStringLiteral("MoveBase"), QStringLiteral("Action"));

    // Node 5103 in Patrol and node 5202 in b.xml both use MoveBase, which covers two files and
    // both a visible and a hidden canvas.
    for (auto [canvas, uid] : { std::pair { patrol, 5103u }, std::pair { other, 5202u } }) {
        const auto* info = canvas->graphModel()->getNodeInfo(NodeOf(canvas, uid));
        QVERIFY(info);
        QCOMPARE(info->instance->model->ports.size(), edited->ports.size());
    }
}

void TestViewController::browsingAskesForAFileWithItsFilter_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("filter");
    const QString filters = QStringLiteral("Trace logs (*.btlog);;SQLite logs (*.sqll *.db3)");
    QTest::newRow("first filter") << "/logs/run.btlog"
                                  << "Trace logs (*.btlog)";
    // The extension .db3 is the second pattern inside the second filter, so the patterns within a
    // filter must be searched too, not just the first.
    QTest::newRow("second pattern") << "/logs/run.db3"
                                    << "SQLite logs (*.sqll *.db3)";
    // An empty answer stands for a cancelled dialog, and the caller's filter keeps its earlier
    // value.
    QTest::newRow("cancelled") << ""
                               << "unchanged";
}

void TestViewController::browsingAskesForAFileWithItsFilter()
{
    QFETCH(QString, answer);
    QFETCH(QString, filter);
    ViewWorld world;
    world.prompts.openFileAnswers.push_back(answer);
    // Starts with a value that is no real filter, so an untouched variable can be told from one
    // that was assigned.
    QString selected = QStringLiteral("unchanged");
    const QString filters = QStringLiteral("Trace logs (*.btlog);;SQLite logs (*.sqll *.db3)");
    const QString path = world.view->browseFile(
        QStringLiteral("Load log"), "Replay::lastLogFolder", filters, &selected);
    QCOMPARE(path, answer);
    QCOMPARE(selected, filter);
    QCOMPARE(world.prompts.openFiles.size(), std::size_t(1));
    QCOMPARE(world.prompts.openFiles.at(0).caption, QStringLiteral("Load log"));
    QCOMPARE(world.prompts.openFiles.at(0).settingsKey, QStringLiteral("Replay::lastLogFolder"));
    // The whole filter list must reach the dialog as given; only the output variable is narrowed
    // to a single entry.
    QCOMPARE(world.prompts.openFiles.at(0).filter, filters);
}

namespace {

// Searches by instance name through all nodes of the canvas, which includes those shown inside an
// expanded SubTree. Nodes without info are skipped.
bool HasNodeNamed(GraphicsWidget* canvas, const std::string& name)
{
    auto* model = canvas->graphModel();
    for (QtNodes::NodeId id : model->allNodeIds())
        if (const auto* info = model->getNodeInfo(id);
            info && info->instance->instance_name == name)
            return true;
    return false;
}

} // namespace

void TestViewController::editedTreeRefreshesItsExpandedCopies_data()
{
    QTest::addColumn<bool>("visible");
    QTest::newRow("visible canvas: at once") << true;
    QTest::newRow("hidden canvas: when its tab becomes current") << false;
}

// An expanded SubTree shows a copy of another tree's nodes, which goes stale when that tree is
// edited. A visible canvas is refreshed at once; a hidden one waits until its tab is shown.
void TestViewController::editedTreeRefreshesItsExpandedCopies()
{
    QFETCH(bool, visible);
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    const TreeID main = ViewWorld::id("a.tree.xml", "MainTree");
    const TreeID patrol = ViewWorld::id("a.tree.xml", "Patrol");
    world.view->onTreeShowRequested(main);
    GraphicsWidget* mainCanvas = world.current();
    // Node 5003 is the SubTree node that refers to Patrol; expanding it brings Patrol's go_dock
    // into the MainTree canvas.
    mainCanvas->graphModel()->onNodeExpanded(NodeOf(mainCanvas, 5003), true);
    QVERIFY(mainCanvas->graphModel()->hasSubTreeExpanded(patrol));
    QVERIFY(HasNodeNamed(mainCanvas, "go_dock"));
    if (!visible) {
        // Patrol opens in the same pane and becomes the current tab, which hides the MainTree
        // canvas.
        world.view->onTreeShowRequested(patrol);
        QVERIFY(!mainCanvas->isVisible());
    }

    // The Patrol tree is edited in its own tab and written back.
    for (const auto& node : world.data->findTree(patrol, true)->nodes)
        if (node->uid == 5103)
            node->instance_name = "go_dock_edited";
    // The stored node was renamed directly, so this call is what tells the view that expanded
    // copies may be out of date.
    world.view->onTreeUpdated(patrol);
    // The expected result equals the row's flag: true finds the new name immediately, false must
    // still find the old state.
    QCOMPARE(HasNodeNamed(mainCanvas, "go_dock_edited"), visible);
    if (!visible) {
        world.view->onTreeShowRequested(main);
        QVERIFY(HasNodeNamed(mainCanvas, "go_dock_edited"));
    }
}

// In contrast to the broadcasts, a node edit carries a tree id and must touch that tree's canvas
// alone; a step on another undo stack would let the user undo an edit that never happened there.
void TestViewController::treeAddressedSignalsReachOnlyTheirTree()
{
    ViewWorld world;
    QVERIFY(world.load("a.tree.xml"));
    const TreeID main = ViewWorld::id("a.tree.xml", "MainTree");
    const TreeID patrol = ViewWorld::id("a.tree.xml", "Patrol");
    world.view->onTreeShowRequested(main);
    world.view->onTreeShowRequested(patrol);
    GraphicsWidget* mainCanvas = world.canvasOf(main);
    GraphicsWidget* patrolCanvas = world.canvasOf(patrol);

    // A node edit names its tree: only that canvas records the step.
    const int mainSteps = mainCanvas->graphModel()->undoStack().count();
    // The counts are taken beforehand and compared as differences, so the test does not depend on
    // the undo stacks being empty after loading.
    const int patrolSteps = patrolCanvas->graphModel()->undoStack().count();
    emit world.view->nodeInstanceUpdated(patrol, NodeOf(patrolCanvas, 5102));
    QCOMPARE(patrolCanvas->graphModel()->undoStack().count(), patrolSteps + 1);
    QCOMPARE(mainCanvas->graphModel()->undoStack().count(), mainSteps);

    // A subtree request comes out with the canvas's tree.
    QSignalSpy subtree(world.view, &ViewController::createSubtreeRequested);
    // The canvas names only the node; the hub puts the tree in front, so the node moves from
    // position 0 to position 1.
    emit patrolCanvas->createSubtreeRequested(NodeOf(patrolCanvas, 5101), {});
    QCOMPARE(subtree.count(), 1);
    QCOMPARE(subtree.at(0).at(0).value<TreeID>(), patrol);
    QCOMPARE(subtree.at(0).at(1).value<QtNodes::NodeId>(), NodeOf(patrolCanvas, 5101));

    // A SubTree node asking for its tree opens (here: focuses) that tree's tab.
    emit mainCanvas->openSubtreeRequested(patrol);
    QCOMPARE(world.current(), patrolCanvas);
    // Patrol already has a tab, so the request adds none and the count stays at 2.
    QCOMPARE(world.mainPane()->count(), 2);
}
