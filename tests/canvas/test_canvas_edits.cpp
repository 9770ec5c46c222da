/*
 * Checks the edits that change the structure of a tree on the canvas: dropping, inserting,
 * removing, morphing and replacing nodes. Each test opens a tree of a fresh fixture, calls the
 * graph model directly and compares the canvas, often also the stored tree and the undo stack.
 * Some model calls record their own undo step and others leave that to their caller, so the
 * expected stack size differs between tests. Refused edits are checked by comparing the
 * CanvasState text taken before and after.
 */
#include "canvas/node_widget.h"
#include "undo_helpers.h"
#include "undo_test_classes.h"

#include <QSignalSpy>
#include <QTest>

void TestCanvasEdits::initTestCase()
{
    ApplyTheme("dark");
}

void TestCanvasEdits::dropNode()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = fixture.model();
    // With InvalidNodeId as parent the node stays loose. It can be looked up by its model name
    // because a new node takes that as its instance name.
    model->dropNode("IsDoorOpen", QPointF(640, 480), QtNodes::InvalidNodeId);
    const NodeId loose = fixture.node("IsDoorOpen");
    QVERIFY(loose != QtNodes::InvalidNodeId);
    QCOMPARE(Pos(model, loose), QPointF(640, 480));
    QVERIFY(model->allConnectionIds(loose).empty());
    QCOMPARE(StepTexts(model), QStringList { "Add node" });
    // One node without a parent is enough to make the whole tree state invalid.
    QVERIFY(!model->isTreeStateValid());

    // Below a decorator that has its one child already: connected all the same.
    const NodeId inverter = fixture.node("not");
    model->dropNode("AlwaysSuccess", QPointF(700, 100), inverter);
    const NodeId second = fixture.node("AlwaysSuccess");
    // A connection id reads parent, out port, child, in port, so the same link is found from the
    // child's In side and from the parent's Out side.
    QVERIFY(
        model->connections(second, QtNodes::PortType::In, 0).contains({ inverter, 0, second, 0 }));
    QCOMPARE(model->connections(inverter, QtNodes::PortType::Out, 0).size(), std::size_t(2));
    QCOMPARE(StepTexts(model), QStringList({ "Add node", "Add node" }));

    // An unknown model adds nothing and records nothing.
    model->dropNode("NoSuchModel", QPointF(0, 0), inverter);
    QCOMPARE(model->undoStack().count(), 2);
    Q_UNUSED(canvas);
}

void TestCanvasEdits::insertIntoConnection()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    QSignalSpy updated(model, &BehaviorTreeInstanceGraphModel::treeUpdated);
    const NodeId main = fixture.node("main");
    const NodeId hello = fixture.node("hello");
    const QPointF helloPos = Pos(model, hello);
    // The new node takes the place of hello: main now leads to Inverter and Inverter to hello,
    // with the order among the siblings unchanged.
    model->insertNodeInConnection({ main, 0, hello, 0 }, "Inverter");

    const NodeId inserted = fixture.node("Inverter");
    QVERIFY(inserted != QtNodes::InvalidNodeId);
    // The inserted node lands 5 units left of and above the spot of the old child.
    QCOMPARE(Pos(model, inserted), helloPos - QPointF(5, 5));
    QCOMPARE(fixture.canvasStructure(), QString("Root(main(Inverter(hello),not(door),fail))"));
    // The signal has already come once when the call returns, and the store is up to date. The
    // second count, after Settle(), shows that no late signal follows.
    QCOMPARE(updated.count(), 1);
    QCOMPARE(fixture.storedStructure("Seq"), QString("main(Inverter(hello),not(door),fail)"));
    Settle();
    QCOMPARE(updated.count(), 1);
    QCOMPARE(model->undoStack().count(), 0); // the caller records the step
}

void TestCanvasEdits::insertUnknownModelKeepsConnection()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    const QString before = CanvasState(model);
    // An unknown model must not cost the existing connection, so the model has to be looked up
    // before anything is cut.
    model->insertNodeInConnection({ fixture.node("main"), 0, fixture.node("hello"), 0 }, "Nope");
    // A connection that is not there is not "inserted into" either.
    model->insertNodeInConnection({ fixture.node("main"), 0, fixture.node("door"), 0 }, "Inverter");
    QCOMPARE(CanvasState(model), before);
    QVERIFY(model->isTreeStateValid());
}

void TestCanvasEdits::removeAndConnect()
{
    CanvasFixture fixture;
    fixture.open("Deep");
    auto* model = fixture.model();
    const NodeId left = fixture.node("left");
    // The three children of left are handed to its parent top, so no branch is lost and the tree
    // stays valid.
    QVERIFY(model->deleteNodeKeepConnection(left));
    QVERIFY(!model->nodeExists(left));
    const NodeId top = fixture.node("top");
    for (const char* child : { "l1", "l2", "l3" }) {
        QVERIFY(model->connections(top, QtNodes::PortType::Out, 0)
                    .contains({ top, 0, fixture.node(child), 0 }));
    }
    QVERIFY(model->isTreeStateValid());
    // The children keep their places, and so sort in among their new siblings by position.
    QCOMPARE(fixture.storedStructure("Deep"), QString("top(l1,l2,middle,l3,right(r1,r2(r3)))"));
}

void TestCanvasEdits::removeAndConnectRefuses()
{
    CanvasFixture fixture;
    fixture.open("Deep");
    auto* model = fixture.model();
    const QString before = CanvasState(model);
    QVERIFY(!model->deleteNodeKeepConnection(fixture.node("l1"))); // no children
    // Cutting this connection leaves right without a parent, which sets up the next refusal. It is
    // also why the state at the end differs from the one taken at the start.
    QVERIFY(model->deleteConnection({ fixture.node("top"), 0, fixture.node("right"), 0 }));
    QVERIFY(!model->deleteNodeKeepConnection(fixture.node("right"))); // no parent
    QVERIFY(!model->deleteNodeKeepConnection(987654321));
    QVERIFY(model->nodeExists(fixture.node("right")));
    QVERIFY(CanvasState(model) != before);
}

void TestCanvasEdits::deleteExpandedSubtree()
{
    CanvasFixture fixture;
    fixture.open("WithSub");
    auto* model = fixture.model();
    const NodeId call = fixture.node("call_single");
    // Expanding adds the nodes of the called tree to the canvas as extra nodes, and allNodeIds()
    // counts them too.
    model->onNodeExpanded(call, true);
    const std::size_t withShown = model->allNodeIds().size();
    QCOMPARE(withShown, std::size_t(5)); // root, choose, call_single, nap, and "only" shown
    QVERIFY(model->getNodeInfo(call)->is_expanded_subtree);

    model->deleteNode(call);
    // Two of the five nodes go: call_single and the "only" shown below it. Root, choose and nap
    // remain.
    QCOMPARE(model->allNodeIds().size(), std::size_t(3));

    // A branch holding an expanded SubTree node goes whole, without collapsing it twice.
    CanvasFixture again;
    again.open("WithSub");
    auto* other = again.model();
    other->onNodeExpanded(again.node("call_single"), true);
    other->deleteNodeAndChildren(again.node("choose"));
    // Only the synthetic root is left.
    QCOMPARE(other->allNodeIds().size(), std::size_t(1));
}

void TestCanvasEdits::deleteNodeWithoutUid()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    const NodeId fail = fixture.node("fail");
    // The uid is taken away after loading, so the node is still on the canvas but has nothing to
    // report in nodeDeletedWithUID. The plain nodeDeleted signal must come all the same.
    model->getNodeInfo(fail)->instance->uid = sapla::InvalidUID;
    QSignalSpy deleted(model, &QtNodes::AbstractGraphModel::nodeDeleted);
    QSignalSpy deletedUid(model, &BehaviorTreeInstanceGraphModel::nodeDeletedWithUID);
    QVERIFY(model->deleteNode(fail));
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deletedUid.count(), 0);
    // The node is gone by now, so a second delete reports failure.
    QVERIFY(!model->deleteNode(fail));
}

void TestCanvasEdits::morph()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    const NodeId hello = fixture.node("hello");
    const QPointF pos = Pos(model, hello);
    const sapla::UID uid = model->getNodeInfo(hello)->uid();
    // A copy of SayHello keeps its type and ports, which makes it an allowed target. Only the name
    // and the first port's default differ, so the checks below can tell the two models apart.
    auto other = std::make_shared<sapla::NodeModel>(*model->nodeModel("SayHello"));
    other->name = "Shout";
    other->ports.at(0).default_value = "HEY";
    model->modelLibrary()->emplace("Shout", other);

    // The node keeps its id, position and parent connection, but gets a new uid, the new model's
    // name and its default port value. A caller that remembers nodes by uid must look the node up
    // again.
    QVERIFY(model->replaceNodeModel(hello, "Shout"));
    const auto& info = *model->getNodeInfo(hello);
    QCOMPARE(info.model()->name, std::string("Shout"));
    QCOMPARE(info.instance->instance_name, std::string("Shout"));
    QCOMPARE(info.instance->port_values, std::vector<std::string> { "HEY" });
    QVERIFY(info.uid() != uid);
    QCOMPARE(Pos(model, hello), pos);
    QVERIFY(model->connections(hello, QtNodes::PortType::In, 0)
                .contains({ fixture.node("main"), 0, hello, 0 }));
    QCOMPARE(fixture.storedStructure("Seq"), QString("main(Shout,not(door),fail)"));
}

void TestCanvasEdits::morphRefuses()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    const QString before = CanvasState(model);
    // Three separate grounds for refusal: a model of another type, a name not in the library and
    // an id not on the canvas. None may leave a trace.
    QVERIFY(!model->replaceNodeModel(fixture.node("hello"), "Sequence")); // another type
    QVERIFY(!model->replaceNodeModel(fixture.node("hello"), "NoSuchModel"));
    QVERIFY(!model->replaceNodeModel(987654321, "AlwaysSuccess"));
    QCOMPARE(CanvasState(model), before);
}

void TestCanvasEdits::morphSubtreeGetsOwnModel()
{
    CanvasFixture fixture;
    fixture.open("WithSub");
    auto* model = fixture.model();
    auto library = model->modelLibrary();
    library->emplace("Other", sapla::createSubTreeModel("Other", nullptr));
    const NodeId call = fixture.node("call_single");
    QVERIFY(model->replaceNodeModel(call, "Other"));
    const auto& info = *model->getNodeInfo(call);
    QCOMPARE(info.model()->name, std::string("Other"));
    // Its dialog edits its own ports; the library's model stays as it is.
    QVERIFY(info.model() != library->at("Other"));
    // Adds a port through the node's model. If the node shared its model with the library, the
    // port would turn up there and in later uses of it.
    info.model()->ports.push_back({ "remapped", BT::REMAP, {}, {}, {} });
    QVERIFY(library->at("Other")->ports.empty());
}

void TestCanvasEdits::replaceBranchWithSubtree()
{
    CanvasFixture fixture;
    fixture.open("Deep");
    auto* model = fixture.model();
    const NodeId left = fixture.node("left");
    const QPointF pos = Pos(model, left);
    // The model has to be in the library before the call, since a name that is not there leaves
    // the canvas as it was.
    model->modelLibrary()->emplace("LeftPart", sapla::createSubTreeModel("LeftPart", nullptr));
    // The whole branch goes, left with l1, l2 and l3, and one SubTree node takes its position and
    // its place among the children of top.
    model->replaceNodeWithSubtree(left, "LeftPart");
    QVERIFY(!model->nodeExists(left));
    for (const char* gone : { "l1", "l2", "l3" })
        QCOMPARE(fixture.node(gone), QtNodes::InvalidNodeId);
    const NodeId sub = fixture.node("LeftPart");
    QCOMPARE(Pos(model, sub), pos);
    QCOMPARE(fixture.canvasStructure(), QString("Root(top(LeftPart,middle,right(r1,r2(r3))))"));
    QCOMPARE(fixture.storedStructure("Deep"), QString("top(LeftPart,middle,right(r1,r2(r3)))"));
    // As with inserting into a connection, this call records no undo step.
    QCOMPARE(model->undoStack().count(), 0);

    const QString before = CanvasState(model);
    model->replaceNodeWithSubtree(fixture.node("middle"), "NoSuchTree");
    QCOMPARE(CanvasState(model), before);
}

void TestCanvasEdits::unusedModelEditChangesNothing()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    QSignalSpy updated(model, &QtNodes::AbstractGraphModel::nodeUpdated);
    QSignalSpy tree(model, &BehaviorTreeInstanceGraphModel::treeUpdated);
    const QString before = CanvasState(model);
    // No node of Seq uses Sleep, so neither a node update nor a tree update may be sent. The
    // counts are read after Settle() so that a delayed signal would be noticed.
    model->editNodesWithModel("Sleep", model->nodeModel("Sleep"));
    Settle();
    QCOMPARE(updated.count(), 0);
    QCOMPARE(tree.count(), 0);
    QCOMPARE(CanvasState(model), before);
}

void TestCanvasEdits::subtreeRename()
{
    CanvasFixture fixture;
    fixture.open("WithSub");
    auto* model = fixture.model();
    auto library = model->modelLibrary();
    // Solo is built from the model of Single and registered first, so the rename finds a model
    // under the new name.
    library->emplace("Solo", sapla::createSubTreeModel("Solo", SubtreeModel(model, "Single")));
    model->renameSubtreeNodes("Single", "Solo");
    // The instance name call_single survives the rename and still finds the node. Only the model
    // behind it changes.
    const auto& info = *model->getNodeInfo(fixture.node("call_single"));
    QCOMPARE(info.model()->name, std::string("Solo"));
    QCOMPARE(model->undoStack().count(), 0);
}
