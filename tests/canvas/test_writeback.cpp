/*
 * Checks that changes made on the canvas reach the stored tree, and that changes which must not be
 * stored leave it as it was. Tests open a tree through a CanvasFixture of their own, act on it
 * through the model, the scene, the widgets or mouse events, and then compare the stored
 * structure, the signals or the validity. Spies on treeUpdated count the write-backs. A changed
 * position is written only after a delay, so tests wait before counting, while deletions and new
 * connections are counted at once. A tree that is cut apart is not written until it is whole
 * again.
 */
#include "canvas/node_widget.h"
#include "canvas/port_edit.h"
#include "canvas_fixture.h"
#include "test_classes.h"
#include "typing.h"

#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/graphics_view.h>
#include <QtNodes/internal/node_graphics_object.h>

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>

// Lets the enum travel in a QVariant, as the layout column of the data table needs; the macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(QtNodes::PortLayout)

namespace {

// The model hands the position out as a QVariant. A variant that holds no point would come back as
// (0, 0) instead of failing.
QPointF Pos(BehaviorTreeInstanceGraphModel* model, NodeId id)
{
    return model->nodeData(id, NodeRole::Position).toPointF();
}

} // namespace

void TestCanvasWriteBack::initTestCase()
{
    ApplyTheme("dark");
}

// Each row puts the moved node at the position of "beside" plus the offset. Sibling order is read
// across the direction of growth: by y in the horizontal layout, by x in the vertical one. Rows
// that leave this order alone expect 0 updates, not a write of the same structure.
void TestCanvasWriteBack::moveWritesCanvasOrder_data()
{
    QTest::addColumn<PortLayout>("layout");
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("beside"); // the sibling whose coordinates are used
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QString>("structure");
    QTest::addColumn<int>("updates");

    const QString unchanged = "main(hello,not(door),fail)";
    // 10 units above hello gives fail the smallest y of the three siblings, so it becomes the
    // first child.
    QTest::newRow("horizontal: above the first")
        << PortLayout::Horizontal << "fail"
        << "hello" << QPointF(0, -10) << "main(fail,hello,not(door))" << 1;
    // The 5 units down are too few to pass the next sibling and the 300 sideways do not matter, so
    // hello stays first.
    QTest::newRow("horizontal: sideways only") << PortLayout::Horizontal << "hello"
                                               << "hello" << QPointF(300, 5) << unchanged << 0;
    // Moved and beside are the same node here, so the offset counts from the node's own place and
    // y stays exactly as it was.
    QTest::newRow("horizontal: x does not count") << PortLayout::Horizontal << "fail"
                                                  << "fail" << QPointF(-900, 0) << unchanged << 0;
    QTest::newRow("vertical: left of the first")
        << PortLayout::Vertical << "fail"
        << "hello" << QPointF(-10, 0) << "main(fail,hello,not(door))" << 1;
    QTest::newRow("vertical: y does not count") << PortLayout::Vertical << "fail"
                                                << "fail" << QPointF(0, -900) << unchanged << 0;
    // hello lands 10 to the right of "not" but still left of fail, which makes it the middle
    // child. Its former place at the front goes to "not", and door moves along as the child of
    // "not".
    QTest::newRow("vertical: between the others")
        << PortLayout::Vertical << "hello"
        << "not" << QPointF(10, 0) << "main(not(door),hello,fail)" << 1;
}

void TestCanvasWriteBack::moveWritesCanvasOrder()
{
    QFETCH(PortLayout, layout);
    QFETCH(QString, moved);
    QFETCH(QString, beside);
    QFETCH(QPointF, offset);
    QFETCH(QString, structure);
    QFETCH(int, updates);

    CanvasFixture fixture;
    fixture.open("Seq", kEditorFlags, layout);
    auto* model = fixture.model();
    // Created after open, so that signals sent while loading are not counted.
    QSignalSpy updated(model, &BehaviorTreeInstanceGraphModel::treeUpdated);
    const NodeId id = fixture.node(moved.toStdString());
    // A drag: many small moves in a burst end at the target, as the scene reports them.
    const QPointF from = Pos(model, id);
    // Both ends are read before the loop. In the rows where the node is placed relative to itself,
    // reading the position later would push the target away with each step.
    const QPointF to = Pos(model, fixture.node(beside.toStdString())) + offset;
    // Step 10 lands on the target itself. With an offset of (-900, 0) from its own place the node
    // goes to -90, -180 and so on down to -900.
    for (int step = 1; step <= 10; ++step)
        model->setNodeData(id, NodeRole::Position, from + (to - from) * step / 10.0);
    QCOMPARE(updated.count(), 0); // nothing before the proxy's 100 ms
    // Well past the 100 ms, so the whole burst has been handled; ten position changes must come
    // out as one write-back at most.
    QTest::qWait(250);
    QCOMPARE(updated.count(), updates);
    // The spy is empty in the rows without an update, and first() must not be called on an empty
    // list.
    if (updates)
        QCOMPARE(updated.first().first().value<TreeID>(), fixture.treeId("Seq"));
    QCOMPARE(fixture.storedStructure("Seq"), structure);
}

// Same reordering as the first horizontal row above, but through real events on the viewport, so
// the view, the scene and the node's own drag handling take part as well.
void TestCanvasWriteBack::dragWithMouseReorders()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    fixture.window().resize(1000, 700);
    fixture.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window()));
    // Comes before mapFromScene, because press and release are pixel points that would no longer
    // fit if the view's transform changed after them.
    canvas->zoomHome();
    auto* model = fixture.model();
    QSignalSpy updated(model, &BehaviorTreeInstanceGraphModel::treeUpdated);

    const NodeId fail = fixture.node("fail");
    const NodeId hello = fixture.node("hello");
    auto* view = canvas->view();
    // Grab the node by its frame edge, clear of its embedded widget.
    const QPointF grab = Pos(model, fail) + QPointF(3, 3);
    // Grab and drop share the x offset of 3, but y goes from 3 below one node's origin to 40 above
    // the other's. The drag thus asks for a place 43 units above hello, which puts fail first.
    const QPointF drop = Pos(model, hello) + QPointF(3, -40);
    const QPoint press = view->mapFromScene(grab);
    const QPoint release = view->mapFromScene(drop);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, press);
    for (int step = 1; step <= 5; ++step) {
        // Built by hand so that the event reports the left button as held. A move has no changed
        // button of its own, hence NoButton, and without the held one it would be a hover, not a
        // drag. Step 5 reaches the release point.
        QMouseEvent move(QEvent::MouseMove, press + (release - press) * step / 5,
            view->viewport()->mapToGlobal(press + (release - press) * step / 5), Qt::NoButton,
            Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &move);
    }
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, release);
    // Polls, since the write-back follows the last move only after the proxy's delay.
    QTRY_COMPARE(updated.count(), 1);
    QCOMPARE(fixture.storedStructure("Seq"), QString("main(fail,hello,not(door))"));
}

// Runs the view's delete action on a selected node and follows the result through the model, its
// two signals and the store.
void TestCanvasWriteBack::deleteKeyRemovesNode()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    QSignalSpy updated(fixture.model(), &BehaviorTreeInstanceGraphModel::treeUpdated);
    QSignalSpy deletedUid(fixture.model(), &BehaviorTreeInstanceGraphModel::nodeDeletedWithUID);
    const NodeId fail = fixture.node("fail");
    // Read before the deletion, as the node's info is gone afterwards; the signal has to carry
    // this same uid.
    const sapla::UID uid = fixture.model()->getNodeInfo(fail)->uid();

    // The action works on the selection, so the node must be selected before it is triggered.
    canvas->scene()->selectNode(fail, false);
    canvas->view()->deleteSelectionAction()->trigger();

    QVERIFY(!fixture.model()->nodeExists(fail));
    QCOMPARE(updated.count(), 1); // at once, no proxy delay
    QCOMPARE(deletedUid.count(), 1);
    QCOMPARE(deletedUid.first().first().value<sapla::UID>(), uid);
    QCOMPARE(fixture.storedStructure("Seq"), QString("main(hello,not(door))"));
    // The tree starts with main, hello, not, door and fail; without fail four stay.
    QCOMPARE(fixture.stored("Seq")->nodes.size(), std::size_t(4));
}

// Cuts a node off and hangs it under another parent. While it has no parent the tree is invalid
// and the store keeps the old structure; the new connection makes the tree valid again and writes
// it in the same call.
void TestCanvasWriteBack::detachAndReconnect()
{
    CanvasFixture fixture;
    fixture.open("Deep");
    auto* model = fixture.model();
    QSignalSpy validity(model, &BehaviorTreeInstanceGraphModel::treeValidityChanged);
    QSignalSpy updated(model, &BehaviorTreeInstanceGraphModel::treeUpdated);
    const QString before = fixture.storedStructure("Deep");
    const NodeId top = fixture.node("top");
    const NodeId middle = fixture.node("middle");
    const NodeId left = fixture.node("left");

    // A connection is written as out-node, out-port, in-node, in-port, so the parent comes first
    // and the child third. This cut leaves middle without a parent.
    QVERIFY(model->deleteConnection({ top, 0, middle, 0 }));
    QCOMPARE(validity.count(), 1);
    QCOMPARE(validity.first().first().toBool(), false);
    // Longer than the proxy's 100 ms, so a delayed write-back would have shown up by now.
    QTest::qWait(150);
    QCOMPARE(updated.count(), 0);
    QCOMPARE(fixture.storedStructure("Deep"), before);
    QVERIFY(!model->deleteConnection({ top, 0, middle, 0 })); // gone already

    // Reconnected below the last child of "left", as a user drops it there.
    model->setNodeData(middle, NodeRole::Position, Pos(model, fixture.node("l3")) + QPointF(0, 50));
    // addConnection does not apply this rule itself, as cycleIsInvalidAndNeverWritten relies on,
    // so it is asked beforehand.
    QVERIFY(model->connectionPossible({ left, 0, middle, 0 }));
    model->addConnection({ left, 0, middle, 0 });
    // One signal for each change of state: false at the cut, true at the reconnection.
    QCOMPARE(validity.count(), 2);
    QCOMPARE(validity.last().first().toBool(), true);
    // Counted without a wait, so this write-back comes from the new connection and not from the
    // delayed move before it.
    QCOMPARE(updated.count(), 1);
    QCOMPARE(
        fixture.storedStructure("Deep"), QString("top(left(l1,l2,l3,middle),right(r1,r2(r3)))"));
    // Parent links of the stored copies follow the new structure.
    const auto tree = fixture.stored("Deep");
    // Looks each child reference up in the same tree and expects the node found to name the
    // referring node as parent. For middle this must now be left instead of top.
    for (const auto& node : tree->nodes) {
        for (const auto& ref : node->children)
            QCOMPARE(tree->find(ref)->parent.uid, node->uid);
    }
}

void TestCanvasWriteBack::portValueEditWritesBack_data()
{
    QTest::addColumn<bool>("byReturn"); // else a click on the empty canvas
    QTest::newRow("Return") << true;
    QTest::newRow("click on the canvas") << false;
}

// Types a value into hello's port editor, leaves the field in one of two ways, and expects one
// commit that updates the value, the hash and the undo stack together. Then undoes it and expects
// the old state back.
void TestCanvasWriteBack::portValueEditWritesBack()
{
    QFETCH(bool, byReturn);
    CanvasFixture fixture;
    fixture.open("Seq");
    fixture.window().show();
    QSignalSpy updated(fixture.model(), &BehaviorTreeInstanceGraphModel::treeUpdated);
    // Fetches the stored tree anew at each call, so the same lambda works before and after the
    // undo. It needs a node named hello with at least one port.
    const auto helloValue = [&fixture] {
        const auto tree = fixture.stored("Seq");
        const auto hello = std::find_if(tree->nodes.begin(), tree->nodes.end(),
            [](const auto& node) { return node->instance_name == "hello"; });
        return (*hello)->port_values.at(0);
    };
    // The hash and the number of undo steps are taken before any typing, as the baseline for the
    // checks below.
    const std::size_t oldHash = fixture.stored("Seq")->hash;
    const int steps = fixture.model()->undoStack().count();
    // This widget and the editor found in it may be used only up to the undo, which replaces both.
    auto* widget = fixture.model()->getNodeInfo(fixture.node("hello"))->widget.get();
    auto* edit = widget->findChild<PortEdit*>();
    QVERIFY(edit);

    // Key by key: the write-back queued by each key runs before the value is committed.
    QWidget* viewport = fixture.canvas()->view()->viewport();
    typing::CommitField(edit, "hi there",
        byReturn ? typing::Leave::Return : typing::Leave::FocusOut, viewport,
        typing::EmptySpot(fixture.canvas()->view()));
    QCOMPARE(edit->toPlainText(), QString("hi there"));
    // Return keeps the focus in the editor and a click on the canvas takes it away; the value is
    // committed either way.
    QCOMPARE(edit->hasFocus(), byReturn);
    // Committed and stored in one step, with its undo record.
    QCOMPARE(helloValue(), std::string("hi there"));
    QVERIFY(fixture.stored("Seq")->hash != oldHash);
    // Eight characters were typed, yet there is one write-back and one undo step for the whole
    // edit.
    QCOMPARE(updated.count(), 1);
    QCOMPARE(fixture.model()->undoStack().count(), steps + 1);

    fixture.model()->undoStack().undo();
    // Polled, as the stored value may follow the undo a little later. The hash must then equal the
    // one taken before the edit.
    QTRY_COMPARE(helloValue(), std::string("{greeting}"));
    QCOMPARE(fixture.stored("Seq")->hash, oldHash);
    // Undo rebuilds the node: its editor is a new one.
    auto* shown
        = fixture.model()->getNodeInfo(fixture.node("hello"))->widget->findChild<PortEdit*>();
    QVERIFY(shown);
    QCOMPARE(shown->toPlainText(), QString("{greeting}"));
}

// Makes the two kinds of edit that write back in the editor, a move and a deletion, under the
// monitor flags, and expects the store to stay the same.
void TestCanvasWriteBack::runModesNeverWriteBack()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq", kMonitorFlags);
    // Synchronisation is on, so the missing write-back below cannot be put down to it being
    // switched off.
    QVERIFY(fixture.model()->treeSyncEnabled());
    QSignalSpy updated(fixture.model(), &BehaviorTreeInstanceGraphModel::treeUpdated);
    const QString before = fixture.storedStructure("Seq");
    const NodeId fail = fixture.node("fail");
    // Far enough up to make fail the first child if the order were taken from the canvas.
    fixture.model()->setNodeData(fail, NodeRole::Position, QPointF(0, -5000));
    fixture.model()->deleteNode(fixture.node("hello"));
    QTest::qWait(150);
    QCOMPARE(updated.count(), 0);
    QCOMPARE(fixture.storedStructure("Seq"), before);
    QVERIFY(fixture.model()->nodeFlags(fail).testFlag(QtNodes::NodeFlag::Locked));
    // The run views offer none of the editing actions.
    QVERIFY(!canvas->undoAction());
    QVERIFY(!canvas->redoAction());
}

// Each row first cuts "detach" from its parent, then asks whether "out" may become the parent of
// "in". Cutting first frees the in-node, so a refusal in those rows comes from the out-node or
// from a loop.
void TestCanvasWriteBack::connectionRule_data()
{
    QTest::addColumn<QString>("detach"); // the node cut from its parent first, or empty
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("in");
    QTest::addColumn<bool>("possible");

    QTest::newRow("control takes another child") << "middle"
                                                 << "left"
                                                 << "middle" << true;
    // r2 already holds r3, and a decorator takes one child only.
    QTest::newRow("decorator has its child") << "middle"
                                             << "r2"
                                             << "middle" << false;
    QTest::newRow("root has its child") << "middle"
                                        << "Root"
                                        << "middle" << false;
    // Nothing is cut here: middle still hangs below top, and a node can have one parent only.
    QTest::newRow("in-node has a parent") << ""
                                          << "left"
                                          << "middle" << false;
    // top is free after the cut, but left is still its child, so the connection would close the
    // loop top, left, top.
    QTest::newRow("below its own child") << "top"
                                         << "left"
                                         << "top" << false;
    QTest::newRow("below a grandchild") << "top"
                                        << "right"
                                        << "top" << false;
    QTest::newRow("below itself") << "right"
                                  << "right"
                                  << "right" << false;
    // The cut that frees top also empties the root, so both ends are open again.
    QTest::newRow("free root takes the top") << "top"
                                             << "Root"
                                             << "top" << true;
}

void TestCanvasWriteBack::connectionRule()
{
    QFETCH(QString, detach);
    QFETCH(QString, out);
    QFETCH(QString, in);
    QFETCH(bool, possible);

    CanvasFixture fixture;
    fixture.open("Deep");
    auto* model = fixture.model();
    // The root is asked from the model, since the fixture's lookup by name is used for the tree's
    // own nodes.
    const auto id = [&](const QString& name) {
        return name == "Root" ? model->getRootNodeId() : fixture.node(name.toStdString());
    };
    if (!detach.isEmpty()) {
        // A failed comparison leaves the test at once, so begin() below is reached only when there
        // is exactly one parent connection.
        const auto parents = model->connections(id(detach), QtNodes::PortType::In, 0);
        QCOMPARE(parents.size(), std::size_t(1));
        QVERIFY(model->deleteConnection(*parents.begin()));
    }
    QCOMPARE(model->connectionPossible({ id(out), 0, id(in), 0 }), possible);
}

// Builds a loop that the connection rule would refuse and checks that the model reports it as
// invalid, that its walks up and down the tree come to an end, and that the store is untouched.
void TestCanvasWriteBack::cycleIsInvalidAndNeverWritten()
{
    CanvasFixture fixture;
    fixture.open("Deep");
    auto* model = fixture.model();
    const QString before = fixture.storedStructure("Deep");
    const NodeId right = fixture.node("right");
    const NodeId r2 = fixture.node("r2");
    // right has to leave top first, so that r2 becomes its only parent and the loop right, r2,
    // right has no way in from the root.
    QVERIFY(model->deleteConnection({ fixture.node("top"), 0, right, 0 }));
    // Forced past the drawing rule: every node has a parent, but right and r2 hang in a loop.
    model->addConnection({ r2, 0, right, 0 });
    QVERIFY(!model->isTreeStateValid());
    std::vector<sapla::NodeInstance::Ptr> nodes;
    QVERIFY(!model->getNodeChildren(right, nodes)); // ends instead of recursing forever
    model->autoArrangeTree(r2); // ends instead of climbing forever
    // Asks for the write-back directly, so what holds it back is the invalid state and not a lack
    // of signals.
    model->updateTree();
    QCOMPARE(fixture.storedStructure("Deep"), before);
}

void TestCanvasWriteBack::validity_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("cut"); // the node cut from its parent, or empty
    QTest::addColumn<bool>("valid");

    QTest::newRow("loaded tree") << "Deep"
                                 << "" << true;
    // left keeps l1 and l3, so it is the parentless l2 alone that makes the tree invalid.
    QTest::newRow("orphan leaf") << "Deep"
                                 << "l2" << false;
    // This cut breaks two rules at once: r2 has no child and r3 has no parent.
    QTest::newRow("decorator loses its child") << "Deep"
                                               << "r3" << false;
    QTest::newRow("root loses its child") << "Deep"
                                          << "top" << false;
    // Nothing is cut: a control node without children is invalid even when it comes that way from
    // the store.
    QTest::newRow("control without children as loaded") << "EmptyControl"
                                                        << "" << false;
    QTest::newRow("single action") << "Single"
                                   << "" << true;
    // A SubTree node needs no children, unlike a control node or a decorator.
    QTest::newRow("subtree node is a leaf") << "WithSub"
                                            << "" << true;
}

void TestCanvasWriteBack::validity()
{
    QFETCH(QString, tree);
    QFETCH(QString, cut);
    QFETCH(bool, valid);

    CanvasFixture fixture;
    fixture.open(tree);
    auto* model = fixture.model();
    if (!cut.isEmpty()) {
        const NodeId id = fixture.node(cut.toStdString());
        // Rows may name only a node that has a parent, as the first connection is taken without a
        // check. The returned set lives until the end of the statement, long enough for the call.
        model->deleteConnection(*model->connections(id, QtNodes::PortType::In, 0).begin());
    }
    // Both queries have to give the same answer, on a freshly loaded tree as well as after a cut.
    QCOMPARE(model->isTreeStateValid(), valid);
    QCOMPARE(model->checkIfStateIsValid(), valid);
}

// Switching the layout moves the nodes and changes which coordinate decides the order. The
// children must still read in the same order both ways, and nothing may be written back.
void TestCanvasWriteBack::layoutSwitchKeepsOrder()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Deep");
    const QString structure = fixture.canvasStructure();
    QSignalSpy updated(fixture.model(), &BehaviorTreeInstanceGraphModel::treeUpdated);
    canvas->setPortsLayout(PortLayout::Vertical);
    QCOMPARE(fixture.model()->portLayout(), PortLayout::Vertical);
    QCOMPARE(fixture.canvasStructure(), structure);
    const QPointF top = Pos(fixture.model(), fixture.node("top"));
    const QPointF left = Pos(fixture.model(), fixture.node("left"));
    QVERIFY(left.y() > top.y()); // children below now
    canvas->setPortsLayout(PortLayout::Horizontal);
    QCOMPARE(fixture.canvasStructure(), structure);
    // The switch changes positions, so an unwanted write-back could come with the delay; the wait
    // gives it time to show.
    QTest::qWait(150);
    QCOMPARE(updated.count(), 0);
}

void TestCanvasWriteBack::pendingMoveWrittenOnClose()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    // Puts fail 10 above hello and returns without waiting, so the new order is still pending when
    // the next tree is opened.
    model->setNodeData(fixture.node("fail"), NodeRole::Position,
        Pos(model, fixture.node("hello")) - QPointF(0, 10));
    fixture.open("Single"); // closes the Seq canvas within the proxy's delay
    QCOMPARE(fixture.storedStructure("Seq"), QString("main(fail,hello,not(door))"));
}

// Changes a node model and then renames a subtree, and checks that nodes already on the canvas
// follow both without the tree being loaded again.
void TestCanvasWriteBack::modelEditsReachNodes()
{
    CanvasFixture fixture;
    fixture.open("Deep");
    auto* model = fixture.model();
    // The library's model gains a port; every node of it takes the port with its default.
    auto edited = std::make_shared<sapla::NodeModel>(*model->nodeModel("SayHello"));
    // Only the copy gains the port; the nodes see it once editNodesWithModel is given the copy.
    // The default "11" is what they must then hold at index 1.
    edited->ports.push_back({ "volume", BT::INPUT, "11", "", "" });
    model->editNodesWithModel("SayHello", edited);
    for (const char* name : { "l1", "l2", "l3", "middle" }) {
        const auto& info = *model->getNodeInfo(fixture.node(name));
        QCOMPARE(info.instance->port_values.size(), std::size_t(2));
        QCOMPARE(info.instance->port_values.at(1), std::string("11"));
        QCOMPARE(info.widget->findChildren<PortEdit*>().size(), 2);
    }
    // The value that was there before keeps its place at index 0; the new port is added behind it.
    QCOMPARE(model->getNodeInfo(fixture.node("l2"))->instance->port_values.at(0),
        std::string("{greeting}"));
    // The rebuilt widgets announce themselves; the store follows once they did.
    QTRY_COMPARE(fixture.stored("Deep")->nodes.at(2)->port_values.size(), std::size_t(2));

    // A subtree rename rebinds the SubTree nodes to the new tree's model.
    fixture.open("WithSub");
    // Opening another tree brings another canvas, so the model pointer is fetched again.
    model = fixture.model();
    auto renamed = sapla::createSubTreeModel("Alone", nullptr);
    // The rename is given names only, so the model called Alone is put into the store first.
    QVERIFY(fixture.store().addModel(renamed));
    model->renameSubtreeNodes("Single", "Alone");
    const auto& sub = *model->getNodeInfo(fixture.node("call_single"));
    QCOMPARE(sub.model()->name, std::string("Alone"));
    QCOMPARE(sub.model()->type, BT::SUBTREE);
    QVERIFY(!model->hasSubTreeExpanded(fixture.treeId("Single")));
}

// Gives an open tree a new key and checks that later edits are stored under it. The store is
// re-keyed first and the canvas told second, so the canvas never points to a key the store does
// not have yet.
void TestCanvasWriteBack::reKeyedTreeWritesToNewKey()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    QVERIFY(fixture.store().moveInstance(fixture.treeId("Seq"), fixture.treeId("Renamed")));
    canvas->onTreeIdModified(fixture.treeId("Renamed"));
    QCOMPARE(canvas->loadedTree(), fixture.treeId("Renamed"));

    QSignalSpy updated(fixture.model(), &BehaviorTreeInstanceGraphModel::treeUpdated);
    // A deletion is written at once, which shows without a wait which key the canvas now uses.
    fixture.model()->deleteNode(fixture.node("fail"));
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.first().first().value<TreeID>(), fixture.treeId("Renamed"));
    QCOMPARE(fixture.storedStructure("Renamed"), QString("main(hello,not(door))"));
    QVERIFY(fixture.prompts().warnings.empty());

    // A move to another file gives the nodes their new source file.
    const TreeID moved { "/elsewhere/other.xml", "Renamed" };
    // Here only the canvas is told; the check is about the source path of its nodes, not about the
    // store.
    canvas->onTreeIdModified(moved);
    for (NodeId id : fixture.model()->thisTreeNodeIds())
        QCOMPARE(fixture.model()->getNodeInfo(id)->source_path, moved.filePath);
    QVERIFY_THROWS_EXCEPTION(std::logic_error, canvas->onTreeIdModified(TreeID()));
}

// The insert request names a tree, so a canvas must ignore requests for another one. It must also
// ignore an unknown model and take a valid request as one new child of the given parent.
void TestCanvasWriteBack::insertedNodeJoinsOnlyItsCanvas()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    fixture.window().resize(1000, 700);
    fixture.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window()));
    auto* model = fixture.model();
    QSignalSpy updated(model, &BehaviorTreeInstanceGraphModel::treeUpdated);
    const NodeId main = fixture.node("main");
    // Below the last child, so that it becomes the last one.
    const QPointF scenePos = Pos(model, fixture.node("fail")) + QPointF(0, 200);
    // The request carries a screen position, so the scene point goes through view pixels on its
    // way there.
    const QPoint global = canvas->view()->mapToGlobal(canvas->view()->mapFromScene(scenePos));

    emit canvas->insertNodeRequested(fixture.treeId("Deep"), "SayHello", global, main);
    QCOMPARE(model->thisTreeNodeIds().size(), std::size_t(5)); // another canvas's request
    emit canvas->insertNodeRequested(fixture.treeId("Seq"), "NoSuchModel", global, main);
    QCOMPARE(model->thisTreeNodeIds().size(), std::size_t(5));

    emit canvas->insertNodeRequested(fixture.treeId("Seq"), "SayHello", global, main);
    QCOMPARE(model->thisTreeNodeIds().size(), std::size_t(6));
    QCOMPARE(updated.count(), 1);
    QTRY_COMPARE(fixture.storedStructure("Seq"), QString("main(hello,not(door),fail,SayHello)"));
    // The newest node is expected last in the list of ids.
    const NodeId added = model->thisTreeNodeIds().back();
    // The point was rounded to whole pixels on the way to the screen and back, so a small
    // difference is allowed.
    QVERIFY((Pos(model, added) - scenePos).manhattanLength() < 2);
    // A node added unattached leaves the tree invalid and the store as it was.
    emit canvas->insertNodeRequested(
        fixture.treeId("Seq"), "IsDoorOpen", global, QtNodes::InvalidNodeId);
    QVERIFY(!model->isTreeStateValid());
    QTest::qWait(150);
    QCOMPARE(fixture.storedStructure("Seq"), QString("main(hello,not(door),fail,SayHello)"));
}
