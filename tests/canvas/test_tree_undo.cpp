/*
 * Checks the undo history of a tree canvas together with the tree written back to the store. A
 * table of named edit scripts feeds two tests: one compares canvas and store before the edit,
 * after undo and after redo, the other compares each write-back with a fresh walk over the whole
 * canvas. Further tests cover merging and dropping of steps, layout switches, changes made outside
 * the history, and the time one undo takes. Model calls such as setNodeData() record no step by
 * themselves; a step comes from saveUndoState(), a scene signal, a widget edit or reorder(true).
 * Stored trees are read after Settle(), when the write-back is done.
 */
#include "canvas/node_widget.h"
#include "canvas/port_edit.h"
#include "typing.h"
#include "undo_helpers.h"
#include "undo_test_classes.h"

#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/graphics_view.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

using QtNodes::UndoType;

namespace {

using Script = std::function<void(CanvasFixture&)>;

// Types into the first PortEdit found below the node's widget and leaves the field with Return. A
// failed QVERIFY returns from this helper alone, so the table-driven tests ask currentTestFailed()
// after a script has run.
void CommitPort(CanvasFixture& f, const std::string& node, const QString& value)
{
    auto* edit = f.model()->getNodeInfo(f.node(node))->widget->findChild<PortEdit*>();
    QVERIFY(edit);
    typing::CommitField(edit, value, typing::Leave::Return);
}

/** The edits a user makes, each through the road the canvas takes for it. A script may make
    several steps; the table lists their texts. */
const std::map<QString, Script>& Scripts()
{
    static const std::map<QString, Script> scripts {
        { "drop below a node",
            [](CanvasFixture& f) {
                // fail is the last child of main, so a spot 200 below it makes the new node the
                // last child.
                const QPointF at = Pos(f.model(), f.node("fail")) + QPointF(0, 200);
                f.model()->dropNode("SayHello", at, f.node("main"));
            } },
        { "drop loose",
            [](CanvasFixture& f) {
                // No parent is given, so the node stands apart from the tree.
                f.model()->dropNode("IsDoorOpen", QPointF(900, 900), QtNodes::InvalidNodeId);
            } },
        { "insert into connection",
            [](CanvasFixture& f) {
                f.model()->insertNodeInConnection(
                    { f.node("main"), 0, f.node("hello"), 0 }, "Inverter");
                // reorder(false) arranges the nodes without a step of its own. The saveUndoState()
                // after it then records insertion and new positions together, as the single step
                // "Add node". With the order reversed, the snapshot would miss the arrangement.
                f.canvas()->reorder(false);
                f.model()->saveUndoState(QtNodes::ADD_NODE, QVariant());
            } },
        { "delete selection",
            [](CanvasFixture& f) {
                f.canvas()->scene()->selectNode(f.node("left"), false);
                // The second argument is true here to add to the selection, so that left and
                // middle are deleted in one step.
                f.canvas()->scene()->selectNode(f.node("middle"), true);
                f.canvas()->view()->deleteSelectionAction()->trigger();
            } },
        { "remove and connect",
            [](CanvasFixture& f) {
                // The node goes but its children stay, taken over by its parent. Neither this call
                // nor reorder(false) records anything, so the step is saved by hand.
                QVERIFY(f.model()->deleteNodeKeepConnection(f.node("left")));
                f.canvas()->reorder(false);
                f.model()->saveUndoState(QtNodes::REMOVE_SELECTION, QVariant());
            } },
        { "morph",
            [](CanvasFixture& f) {
                QVERIFY(f.model()->replaceNodeModel(f.node("fail"), "AlwaysSuccess"));
                f.canvas()->reorder(false);
                f.model()->saveUndoState(QtNodes::EDIT_NODE, QVariant());
            } },
        { "paste a branch",
            [](CanvasFixture& f) {
                const NodeId left = f.node("left");
                // The branch's top node comes first and its descendants follow; together they make
                // up the fragment that is pasted 600 further down.
                std::vector<NodeId> nodes { left };
                for (const auto& [child, pos] : f.model()->getOrderedChildrenNodes(left, true))
                    nodes.push_back(child);
                QJsonObject fragment = f.model()->saveNodesAndConnections(
                    nodes, f.model()->ConnectionIdsOrdered(), false);
                f.model()->pasteNodes(fragment, QSizeF(0, 600));
            } },
        { "port value", [](CanvasFixture& f) { CommitPort(f, "hello", "{answer}"); } },
        { "two port values",
            [](CanvasFixture& f) {
                // Edits of two different nodes must not merge, so the table expects two steps for
                // this script.
                CommitPort(f, "l1", "first");
                CommitPort(f, "l3", "third");
            } },
        { "conditions from the dialog",
            [](CanvasFixture& f) {
                const NodeId id = f.node("door");
                // The instance is changed in place, and nothing is recorded until
                // onNodeInstanceUpdated(). The three changes therefore make one step.
                auto& instance = *f.model()->getNodeInfo(id)->instance;
                instance.instance_name = "door_checked";
                instance.attributes[sapla::pre_skipIf] = "skip == true";
                instance.attributes[sapla::comment] = "checks the door";
                f.model()->onNodeInstanceUpdated(id);
            } },
        { "subtree autoremap",
            [](CanvasFixture& f) {
                auto* box = f.model()
                                ->getNodeInfo(f.node("call_single"))
                                ->widget->findChild<QCheckBox*>("embeddedAutoremapCheckbox");
                QVERIFY(box);
                // Flips whatever state the box has. QCheckBox signals only a real change, so
                // setting a fixed value could pass without any edit.
                box->setChecked(!box->isChecked());
            } },
        { "move past a sibling",
            [](CanvasFixture& f) {
                const NodeId fail = f.node("fail");
                // The new position alone records nothing; the scene's nodeMoved signal is what
                // turns it into a step. A y of -300 lifts fail above its siblings and so changes
                // their order too.
                f.model()->setNodeData(fail, NodeRole::Position, QPointF(400, -300));
                emit f.canvas()->scene()->nodeMoved(fail, QPointF(400, -300));
            } },
        { "disconnect and reconnect",
            [](CanvasFixture& f) {
                const NodeId middle = f.node("middle");
                QVERIFY(f.model()->deleteConnection({ f.node("top"), 0, middle, 0 }));
                emit f.canvas()->scene()->connectionRemoved();
                // This move has no signal of its own and becomes part of the step recorded at
                // connectionAdded. Standing 50 below l3, middle ends up as the last child of left.
                f.model()->setNodeData(
                    middle, NodeRole::Position, Pos(f.model(), f.node("l3")) + QPointF(0, 50));
                f.model()->addConnection({ f.node("left"), 0, middle, 0 });
                emit f.canvas()->scene()->connectionAdded();
            } },
        { "unrecorded move, then reorder",
            [](CanvasFixture& f) {
                // No signal follows this move, so the step comes from reorder(true), which records
                // under the name "Reorder".
                f.model()->setNodeData(f.node("fail"), NodeRole::Position, QPointF(300, -400));
                f.canvas()->reorder(true);
            } },
    };
    return scripts;
}

/** Stores a tree "Wide" of `groups` sequences of nine SayHello leaves below one sequence. */
void AddWideTree(CanvasFixture& f, int groups)
{
    // The tree is built by hand in depth-first order: the root, then each group followed by its
    // nine leaves. That makes 1 + 10 * groups nodes, for example 21 for two groups.
    auto tree = std::make_shared<sapla::TreeInstance>();
    tree->tree_name = "Wide";
    // Borrows the model library of the loaded tree Seq, so Sequence and SayHello are found by the
    // at() below, which would throw for an unknown name.
    tree->models_library = f.store().findTree(f.treeId("Seq"), true)->models_library;
    const auto& library = *tree->models_library;
    auto add = [&](const std::string& model, const std::string& name,
                   const sapla::NodeInstance::Ptr& parent) {
        auto node = std::make_shared<sapla::NodeInstance>(library.at(model));
        node->instance_name = name;
        if (parent) {
            // Parent and child are linked in both directions, each link holding uid and pointer.
            // The links can be weak because the node list of the tree keeps the nodes alive.
            node->parent = { parent->uid, parent };
            parent->children.push_back({ node->uid, node });
        }
        tree->nodes.push_back(node);
        return node;
    };
    const auto root = add("Sequence", "root", nullptr);
    for (int group = 0; group < groups; ++group) {
        const auto sequence = add("Sequence", "group_" + std::to_string(group), root);
        for (int leaf = 0; leaf < 9; ++leaf)
            add("SayHello", "say_" + std::to_string(group) + "_" + std::to_string(leaf), sequence);
    }
    // The hash is computed after the last node is in and before the store gets the tree.
    tree->updateHash();
    f.store().insertTree(f.treeId("Wide"), tree);
}

// One point in time as two texts, the canvas and the stored tree, so that states can be compared
// as strings and a failure shows what differs.
struct Moment
{
    QString canvas;
    QString stored;
};

Moment Take(CanvasFixture& f, const QString& tree)
{
    Settle();
    return { CanvasState(f.model()), StoredDump(f.stored(tree)) };
}

/** The stored tree equals what a walk of the whole canvas writes, node by node and link by link,
    and its hash equals the hash computed over all of it. */
void ExpectWholeWalk(CanvasFixture& f, const QString& treeName, const char* when)
{
    Settle();
    const sapla::TreeInstance::Ptr stored = f.stored(treeName);
    QVERIFY2(stored, when);
    auto* model = f.model();
    if (!model->isTreeStateValid())
        return; // an invalid graph is not written back at all
    // The canvas root is no node of the tree. Its single output leads to the tree's top node,
    // where the walk begins.
    const auto rootLinks = model->connections(model->getRootNodeId(), QtNodes::PortType::Out, 0);
    QVERIFY2(!rootLinks.empty(), when);
    // Copies the tree for its name and library. The node pointers are shared with the stored tree
    // at first; clearing the copied list leaves the stored one alone.
    auto walked = std::make_shared<sapla::TreeInstance>(*stored);
    walked->nodes.clear();
    QVERIFY2(model->getNodeChildren(rootLinks.begin()->inNodeId, walked->nodes), when);
    walked->updateHash();
    QCOMPARE(StoredDump(stored), StoredDump(walked));
    // Every link of the stored nodes leads to the stored node of that uid.
    for (const sapla::NodeInstance::Ptr& node : stored->nodes) {
        for (const auto& child : node->children) {
            // The link holds no ownership: lock() gives null once the node it meant is gone, which
            // is the case for a link left over from an earlier write-back.
            const auto target = child.ptr.lock();
            QVERIFY2(target && target->uid == child.uid, when);
            QVERIFY2(target->parent.ptr.lock() == node, when);
            // Compares pointers, not uids. An outdated object with the right uid that is still
            // alive somewhere would pass the check above and fail here.
            QVERIFY2(std::find(stored->nodes.begin(), stored->nodes.end(), target)
                    != stored->nodes.end(),
                when);
        }
    }
    // The hash has to be read before updateHash() overwrites the field, otherwise the comparison
    // would be between a value and itself.
    const std::size_t written = stored->hash;
    QCOMPARE(stored->updateHash(), written);
}

} // namespace

void TestTreeUndo::initTestCase()
{
    ApplyTheme("dark");
}

// Each row names the tree to open, the script to run and the step texts expected in the undo
// stack, oldest first. The script name doubles as the row name and must be a key of Scripts().
void TestTreeUndo::editScripts_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("steps");

    const auto row = [](const char* tree, const char* script, QStringList steps) {
        QTest::newRow(script) << QString(tree) << QString(script) << steps;
    };
    row("Seq", "drop below a node", { "Add node" });
    row("Seq", "drop loose", { "Add node" });
    row("Seq", "insert into connection", { "Add node" });
    row("Deep", "delete selection", { "Delete selection" });
    row("Deep", "remove and connect", { "Delete selection" });
    row("Seq", "morph", { "Edit node" });
    row("Deep", "paste a branch", { "Add node" });
    row("Seq", "port value", { "Edit node" });
    row("Deep", "two port values", { "Edit node", "Edit node" });
    row("Seq", "conditions from the dialog", { "Edit node" });
    row("WithSub", "subtree autoremap", { "Edit node" });
    row("Seq", "move past a sibling", { "Move node" });
    // The two scene signals in this script give two steps, which are undone one at a time.
    row("Deep", "disconnect and reconnect", { "Disconnecting nodes", "Connecting nodes" });
    row("Seq", "unrecorded move, then reorder", { "Reorder" });
}

// Takes the state before the edit, runs the script, undoes its steps and redoes them. Undo has to
// bring back the first state and redo the second, on the canvas and in the store.
void TestTreeUndo::editScripts()
{
    QFETCH(QString, tree);
    QFETCH(QString, script);
    QFETCH(QStringList, steps);

    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open(tree);
    auto* model = fixture.model();
    const Moment before = Take(fixture, tree);

    Scripts().at(script)(fixture);
    // A QVERIFY that fails inside a script leaves just the script, not this function. Without this
    // check the test would go on with a half-done edit.
    if (QTest::currentTestFailed())
        return;
    const Moment after = Take(fixture, tree);
    QCOMPARE(StepTexts(model), steps);
    // Guards the test itself: a script that changed nothing would pass the undo and redo
    // comparisons below for free.
    QVERIFY(after.canvas != before.canvas);
    // The undo action names the latest step. Once everything is undone, the redo action names the
    // earliest, since that one is redone first.
    QCOMPARE(canvas->undoAction()->text(), "Undo " + steps.last());
    QVERIFY(!canvas->redoAction()->isEnabled());

    // Undo step by step back to the loaded tree, then redo to the edited one.
    for (int i = 0; i < steps.size(); ++i)
        model->undoStack().undo();
    const Moment undone = Take(fixture, tree);
    QCOMPARE(undone.canvas, before.canvas);
    QCOMPARE(undone.stored, before.stored);
    // Nothing is left to undo at the loaded state, so opening the tree added no step.
    QVERIFY(!canvas->undoAction()->isEnabled());
    QCOMPARE(canvas->redoAction()->text(), "Redo " + steps.first());

    for (int i = 0; i < steps.size(); ++i)
        model->undoStack().redo();
    const Moment redone = Take(fixture, tree);
    QCOMPARE(redone.canvas, after.canvas);
    QCOMPARE(redone.stored, after.stored);
    // Neither undo nor redo records a step of its own.
    QCOMPARE(model->undoStack().count(), steps.size());
}

// Runs over the same rows, so a script added to the table is covered by both tests.
void TestTreeUndo::writeBackEqualsWholeWalk_data()
{
    editScripts_data();
}

// Compares the stored tree with a full walk after the edit and after every undo and redo, so an
// error in one write-back is noticed there and not covered up by the next.
void TestTreeUndo::writeBackEqualsWholeWalk()
{
    QFETCH(QString, tree);
    QFETCH(QString, script);
    QFETCH(QStringList, steps);

    CanvasFixture fixture;
    fixture.open(tree);
    auto* model = fixture.model();
    Scripts().at(script)(fixture);
    if (QTest::currentTestFailed())
        return;
    ExpectWholeWalk(fixture, tree, "after the edit");
    // Back and forth twice: each undo and redo starts from what the one before wrote.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < steps.size(); ++i) {
            model->undoStack().undo();
            ExpectWholeWalk(fixture, tree, "after an undo");
        }
        for (int i = 0; i < steps.size(); ++i) {
            model->undoStack().redo();
            ExpectWholeWalk(fixture, tree, "after a redo");
        }
    }
    QCOMPARE(model->undoStack().count(), steps.size());
}

void TestTreeUndo::writeBackAfterOutsideChanges()
{
    // Others change the stored tree too: the next write-back must not build on what it wrote.
    CanvasFixture fixture;
    fixture.open("Deep");
    auto* model = fixture.model();
    CommitPort(fixture, "l2", "first");
    ExpectWholeWalk(fixture, "Deep", "after the first edit");
    // The pointer stays good for the whole test because later write-backs change this object and
    // do not replace it.
    const sapla::TreeInstance::Ptr stored = fixture.stored("Deep");

    // A stored node edited in place and the tree hashed again, as a model rename does.
    stored->nodes.back()->instance_name = "renamed_elsewhere";
    stored->updateHash();
    CommitPort(fixture, "l2", "second");
    ExpectWholeWalk(fixture, "Deep", "after an outside edit and rehash");

    // The node list replaced by fresh copies, hash unchanged.
    for (auto& node : stored->nodes)
        node = std::make_shared<sapla::NodeInstance>(*node);
    CommitPort(fixture, "l2", "third");
    ExpectWholeWalk(fixture, "Deep", "after the list was replaced");

    // A model edited in place: its nodes hash differently although no node changed.
    const sapla::NodeModel::Ptr edited = model->getNodeInfo(fixture.node("l2"))->model();
    QVERIFY(!edited->ports.empty());
    const std::string description = edited->ports.front().description;
    edited->ports.front().description += " (edited)";
    CommitPort(fixture, "l2", "fourth");
    ExpectWholeWalk(fixture, "Deep", "after a model edit");
    // Undoes the change made in place, because the model object is shared and not a copy owned by
    // this test.
    edited->ports.front().description = description;
}

void TestTreeUndo::writeBackCopiesOnlyChangedNodes()
{
    // An edit, its undo and its redo give the store a new object for the edited node only; the
    // others stay the objects the store holds, so that nobody needs to look at them again.
    CanvasFixture fixture;
    fixture.open("Deep");
    auto* model = fixture.model();
    const sapla::TreeInstance::Ptr stored = fixture.stored("Deep");
    CommitPort(fixture, "l1", "warm"); // the first write-back after loading copies everything
    // Copying the list keeps the old objects alive. A new node can then not land at the address of
    // a freed one, which makes the pointer comparison below reliable.
    const auto objects = stored->nodes;
    // Compares place by place and returns the names of nodes whose object is a different one. This
    // needs the node order to be unchanged, which holds here because port edits do not move nodes.
    const auto changedPlaces = [&] {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < stored->nodes.size(); ++i) {
            if (stored->nodes[i] != objects[i])
                names.push_back(stored->nodes[i]->instance_name);
        }
        return names;
    };
    CommitPort(fixture, "l2", "edited");
    QCOMPARE(changedPlaces(), std::vector<std::string> { "l2" });
    model->undoStack().undo();
    Settle();
    // The undone node has its old content again but not its old object: undo writes a new one as
    // well, so l2 is still reported and the others are not.
    QCOMPARE(changedPlaces(), std::vector<std::string> { "l2" });
    QCOMPARE(stored->nodes.size(), objects.size());
    ExpectWholeWalk(fixture, "Deep", "after the undo");
    model->undoStack().redo();
    Settle();
    QCOMPARE(changedPlaces(), std::vector<std::string> { "l2" });
    ExpectWholeWalk(fixture, "Deep", "after the redo");
}

void TestTreeUndo::dragsOfOneNodeMerge()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    // The drags need a window that is really on screen, hence the wait for exposure before the
    // first one.
    fixture.window().resize(1000, 700);
    fixture.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window()));
    canvas->zoomHome();
    auto* model = fixture.model();
    const NodeId fail = fixture.node("fail");
    const NodeId hello = fixture.node("hello");
    const QPointF failStart = Pos(model, fail);
    const QPointF helloStart = Pos(model, hello);

    // Three drags of the same node in a row must end up as one step.
    for (int i = 0; i < 3; ++i)
        DragNode(canvas, fail, QPointF(0, 30));
    QVERIFY(Pos(model, fail) != failStart);
    QCOMPARE(StepTexts(model), QStringList { "Move node" });
    // A different node starts a new step, although the kind of edit is the same.
    DragNode(canvas, hello, QPointF(40, 0));
    QCOMPARE(StepTexts(model), QStringList({ "Move node", "Move node" }));
    const QPointF failMoved = Pos(model, fail);

    // Takes back the drag of hello alone. The second undo then returns fail over all three drags
    // at once, to the place it had before the first.
    model->undoStack().undo();
    QCOMPARE(Pos(model, hello), helloStart);
    QCOMPARE(Pos(model, fail), failMoved);
    model->undoStack().undo();
    QCOMPARE(Pos(model, fail), failStart);
}

void TestTreeUndo::reorderWithoutChangeRecordsNothing()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Deep");
    auto* model = fixture.model();
    // Puts a step on the stack first. The reorder after it finds the nodes already arranged, and
    // must neither add a step nor rename the one on top.
    CommitPort(fixture, "l2", "changed");
    QCOMPARE(StepTexts(model), QStringList { "Edit node" });
    canvas->reorder(true);
    QCOMPARE(StepTexts(model), QStringList { "Edit node" });
    QCOMPARE(canvas->undoAction()->text(), QString("Undo Edit node"));
}

// Follows one "Reorder" step through merging, undo, redo and finally its removal. Each
// setNodeData() gives a rough position, and reorder(true) arranges the nodes by it and records the
// result.
void TestTreeUndo::reordersMergeAndCancel()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = fixture.model();
    const NodeId fail = fixture.node("fail");
    const QPointF start = Pos(model, fail);
    const QString loaded = CanvasState(model);

    // Two rearrangements in a row make one step.
    model->setNodeData(fail, NodeRole::Position, QPointF(300, -400));
    canvas->reorder(true);
    // At y = -400 fail has moved to the front, and at 900 hello goes to the end. The loaded order
    // hello, not, fail becomes fail, not, hello.
    model->setNodeData(fixture.node("hello"), NodeRole::Position, QPointF(300, 900));
    canvas->reorder(true);
    QCOMPARE(StepTexts(model), QStringList { "Reorder" });
    QCOMPARE(fixture.storedStructure("Seq"), QString("main(fail,not(door),hello)"));
    model->undoStack().undo();
    QCOMPARE(CanvasState(model), loaded);
    model->undoStack().redo();
    QCOMPARE(fixture.storedStructure("Seq"), QString("main(fail,not(door),hello)"));

    // Back where the step began: the step disappears.
    model->setNodeData(fail, NodeRole::Position, QPointF(300, 2000));
    // With hello at -900 and fail at 2000 the loaded order is back. The merged step would lead
    // from a state to the same state, so the count drops to 0 and no empty undo is left over.
    model->setNodeData(fixture.node("hello"), NodeRole::Position, QPointF(300, -900));
    canvas->reorder(true);
    QCOMPARE(model->undoStack().count(), 0);
    QCOMPARE(Pos(model, fail), start);
    QCOMPARE(CanvasState(model), loaded);
}

void TestTreeUndo::newStepDropsRedo()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = fixture.model();
    model->dropNode("SayHello", QPointF(900, 0), QtNodes::InvalidNodeId);
    // Leaves one step waiting to be redone, which the port edit below must discard.
    model->undoStack().undo();
    QVERIFY(canvas->redoAction()->isEnabled());
    CommitPort(fixture, "hello", "other");
    QCOMPARE(StepTexts(model), QStringList { "Edit node" });
    QVERIFY(!canvas->redoAction()->isEnabled());
}

void TestTreeUndo::loadingLeavesEmptyHistory()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = fixture.model();
    QCOMPARE(model->undoStack().count(), 0);
    CommitPort(fixture, "hello", "other");
    QCOMPARE(model->undoStack().count(), 1);
    // Loads another tree into the same canvas. The old step refers to nodes of Seq and has to go
    // with them.
    canvas->loadFromTree(fixture.treeId("Deep"));
    QCOMPARE(model->undoStack().count(), 0);
    QVERIFY(!canvas->undoAction()->isEnabled());
    // Loading records nothing even though it moves every node.
    QVERIFY(model->undoStackEnabled());
}

void TestTreeUndo::undoOfMorphRestoresModel()
{
    // The morphed node's widget state equals the old one (same name, no ports): the model
    // alone tells them apart.
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    const NodeId fail = fixture.node("fail");
    // Gives the node the name the morph would give it, before the morph happens. The later step
    // then differs from the one before in the model and nothing else.
    model->getNodeInfo(fail)->instance->instance_name = "AlwaysSuccess";
    // Records the renaming as a step of its own, so the undo below takes back the morph and not
    // the name.
    model->onNodeInstanceUpdated(fail);
    QVERIFY(model->replaceNodeModel(fail, "AlwaysSuccess"));
    model->saveUndoState(QtNodes::EDIT_NODE, QVariant());
    QCOMPARE(model->getNodeInfo(fail)->model()->name, std::string("AlwaysSuccess"));

    model->undoStack().undo();
    QCOMPARE(model->getNodeInfo(fail)->model()->name, std::string("AlwaysFailure"));
    Settle();
    const auto stored = fixture.stored("Seq");
    // fail is the last node of Seq in the stored order, so back() is the morphed node.
    QCOMPARE(stored->nodes.back()->model->name, std::string("AlwaysFailure"));
}

void TestTreeUndo::layoutSwitchKeepsRenamedSubtree()
{
    // A subtree renamed in the project: its SubTree nodes follow without an undo step, and a
    // later layout switch must not bring the old name (and its removed model) back.
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("WithSub");
    auto* model = fixture.model();
    auto library = model->modelLibrary();
    auto renamed = sapla::createSubTreeModel("Solo", SubtreeModel(model, "Single"));
    // The new model enters the library before the nodes are renamed, and the old entry is erased
    // after that, so the nodes have a valid model at each point.
    library->emplace("Solo", renamed);
    model->renameSubtreeNodes("Single", "Solo");
    library->erase("Single");
    // Watches for requests for a missing model. One would appear if the layout switch rebuilt a
    // node under the name Single.
    QSignalSpy needed(model, &BehaviorTreeInstanceGraphModel::nodeModelNeeded);

    canvas->setPortsLayout(PortLayout::Vertical);
    Settle();
    const NodeId call = fixture.node("call_single");
    QVERIFY(call != QtNodes::InvalidNodeId);
    QCOMPARE(model->getNodeInfo(call)->model()->name, std::string("Solo"));
    QCOMPARE(needed.count(), 0);
    QVERIFY(!library->contains("Single"));
    // Nodes are stored depth first, so index 0 is choose and index 1 is call_single.
    QCOMPARE(fixture.stored("WithSub")->nodes.at(1)->model->name, std::string("Solo"));
    QCOMPARE(fixture.storedStructure("WithSub"), QString("choose(call_single,nap)"));
}

void TestTreeUndo::layoutSwitchKeepsStatuses()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = fixture.model();
    const NodeId hello = fixture.node("hello");
    const auto uid = model->getNodeInfo(hello)->uid();
    // Statuses are keyed by the lower 16 bits of the uid, so the wider value is masked before the
    // cast.
    model->setNodeStatus({ { static_cast<std::uint16_t>(uid & 0xFFFF), BT::RUNNING } });
    const QString before = fixture.canvasStructure();

    canvas->setPortsLayout(PortLayout::Vertical);
    // The status is no part of the stored structure and would be lost if the switch rebuilt the
    // nodes from the tree alone.
    QCOMPARE(model->getNodeInfo(hello)->instance->state, BT::RUNNING);
    QCOMPARE(fixture.canvasStructure(), before);
    // Children now stand left to right below their parent.
    QVERIFY(Pos(model, fixture.node("hello")).x() < Pos(model, fixture.node("fail")).x());
    QVERIFY(Pos(model, fixture.node("main")).y() < Pos(model, fixture.node("hello")).y());
    // Switching the layout is a matter of display and adds nothing to the history.
    QCOMPARE(model->undoStack().count(), 0);
}

void TestTreeUndo::modelEditIsNotUndoneByNextStep()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    // The editor changes the library's model, then hands it to the canvases.
    const auto edited = model->nodeModel("SayHello");
    // The new port has "11" as its default. The node on the canvas had one value and gets this one
    // as its second when the model is handed over.
    edited->ports.push_back({ "volume", BT::INPUT, "11", {}, {} });
    model->editNodesWithModel("SayHello", edited);
    const NodeId hello = fixture.node("hello");
    QCOMPARE(model->getNodeInfo(hello)->instance->port_values.size(), std::size_t(2));

    CommitPort(fixture, "hello", "changed");
    model->undoStack().undo();
    const auto& values = model->getNodeInfo(fixture.node("hello"))->instance->port_values;
    // Undo returns the text of the first port but keeps the second value. A snapshot from before
    // the model edit would bring back a node with one value for a model with two ports.
    QCOMPARE(values, (std::vector<std::string> { "{greeting}", "11" }));
}

// Makes three steps of different kinds on Deep and checks the stored structure after the edits,
// after undoing them and after a layout switch. Pictures are saved as well if SAPLA_SHOTS_DIR is
// set; without it the checks still run.
void TestTreeUndo::renderAfterEditsAndUndo()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Deep");
    fixture.window().resize(1100, 700);
    canvas->resize(1100, 700);
    fixture.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window()));
    auto* model = fixture.model();
    model->insertNodeInConnection(
        { fixture.node("top"), 0, fixture.node("middle"), 0 }, "Inverter");
    canvas->reorder(false);
    model->saveUndoState(QtNodes::ADD_NODE, QVariant());
    // Removing right hands its children r1 and r2 to top, which is why they stand directly below
    // it in the expected structure.
    QVERIFY(model->deleteNodeKeepConnection(fixture.node("right")));
    canvas->reorder(false);
    model->saveUndoState(QtNodes::REMOVE_SELECTION, QVariant());
    CommitPort(fixture, "l2", "{edited}");
    canvas->zoomHome();
    Settle();
    const QString dir = qEnvironmentVariable("SAPLA_SHOTS_DIR");
    if (!dir.isEmpty())
        QVERIFY(canvas->grab().save(dir + "/undo_edited.png"));
    QCOMPARE(
        fixture.storedStructure("Deep"), QString("top(left(l1,l2,l3),Inverter(middle),r1,r2(r3))"));

    for (int i = 0; i < 3; ++i)
        model->undoStack().undo();
    canvas->zoomHome();
    Settle();
    if (!dir.isEmpty())
        QVERIFY(canvas->grab().save(dir + "/undo_undone.png"));
    QCOMPARE(
        fixture.storedStructure("Deep"), QString("top(left(l1,l2,l3),middle,right(r1,r2(r3)))"));
    // Ten tree nodes and the canvas root make 11. Left-over nodes without a connection would not
    // show in the structure text, but they would show here.
    QCOMPARE(model->allNodeIds().size(), std::size_t(11));

    // Steps recorded in one layout come back arranged in the other.
    for (int i = 0; i < 3; ++i)
        model->undoStack().redo();
    canvas->setPortsLayout(PortLayout::Vertical);
    // Takes back the port edit, the last of the three steps. Port values are not part of the
    // structure text, so the same structure as after the edits is expected.
    model->undoStack().undo();
    canvas->zoomHome();
    Settle();
    if (!dir.isEmpty())
        QVERIFY(canvas->grab().save(dir + "/undo_vertical.png"));
    QCOMPARE(
        fixture.storedStructure("Deep"), QString("top(left(l1,l2,l3),Inverter(middle),r1,r2(r3))"));
    QSignalSpy moved(model, &QtNodes::AbstractGraphModel::nodePositionUpdated);
    // Arranging again must move nothing. This shows that the undone state was already laid out for
    // the vertical layout and did not keep positions from the horizontal one.
    model->autoArrangeNodes(model->getRootNodeId());
    QCOMPARE(moved.count(), 0);
    QVERIFY(Pos(model, fixture.node("top")).y() < Pos(model, fixture.node("left")).y());
}

void TestTreeUndo::unrecordedChangesAreUndone_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("status") << "status";
    QTest::newRow("position") << "position";
    QTest::newRow("connection") << "connection";
    QTest::newRow("port value") << "port value";
}

void TestTreeUndo::unrecordedChangesAreUndone()
{
    // A change made on the canvas without a step is still undone: undo brings the whole canvas
    // to the snapshot before the step, not only the nodes the step changed.
    QFETCH(QString, change);
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    const QString start = Take(fixture, "Seq").canvas;
    const NodeId fail = fixture.node("fail");
    const QPointF to = Pos(model, fail) + QPointF(0, 9);
    model->setNodeData(fail, NodeRole::Position, to);
    // This is the one recorded step. Moving by 9 changes the position but leaves the order of the
    // siblings alone.
    emit fixture.canvas()->scene()->nodeMoved(fail, to);
    const Moment moved = Take(fixture, "Seq");

    const NodeId hello = fixture.node("hello");
    const NodeId door = fixture.node("door");
    if (change == "status") {
        const auto uid = model->getNodeInfo(hello)->uid();
        model->setNodeStatus({ { static_cast<std::uint16_t>(uid & 0xFFFF), BT::SUCCESS } });
    } else if (change == "position") {
        // No nodeMoved follows, so the history does not learn of this move.
        model->setNodeData(door, NodeRole::Position, Pos(model, door) + QPointF(40, 40));
    } else if (change == "connection") {
        QVERIFY(model->deleteConnection({ fixture.node("not"), 0, door, 0 }));
    } else {
        // Writes the value into the instance and lets the widget show it, going round the commit
        // that would have recorded a step.
        model->getNodeInfo(hello)->instance->port_values[0] = "{unrecorded}";
        model->getNodeInfo(hello)->widget->onInstanceUpdated();
    }
    Settle();
    // Makes sure that the unrecorded change is visible in the canvas text, since the checks after
    // it would prove nothing otherwise.
    QVERIFY(Take(fixture, "Seq").canvas != moved.canvas);

    // One undo has to remove two things, the recorded move and the change made after it.
    model->undoStack().undo();
    QCOMPARE(Take(fixture, "Seq").canvas, start);
    model->undoStack().redo();
    const Moment redone = Take(fixture, "Seq");
    // Redo leads to the state right after the move. The unrecorded change belongs to no snapshot
    // and does not come back.
    QCOMPARE(redone.canvas, moved.canvas);
    QCOMPARE(redone.stored, moved.stored);
}

void TestTreeUndo::undoOfOneEditDoesNotGrowWithTheTree_data()
{
    QTest::addColumn<bool>("portEdit");
    QTest::newRow("move") << false;
    QTest::newRow("port edit") << true;
}

void TestTreeUndo::undoOfOneEditDoesNotGrowWithTheTree()
{
    QFETCH(bool, portEdit);
    // 2 and 64 groups of ten below a root: 21 and 641 nodes. The undo of one edit may cost a little
    // more on the big tree, never in proportion to it.
    CanvasFixture small, large;
    AddWideTree(small, 2);
    AddWideTree(large, 64);
    small.open("Wide");
    large.open("Wide");
    QCOMPARE(small.model()->thisTreeNodeIds().size(), std::size_t(21));
    QCOMPARE(large.model()->thisTreeNodeIds().size(), std::size_t(641));

    const auto edit = [&](CanvasFixture& f) {
        // Group 1 exists in both trees, so the same node name serves for the small and the large
        // one.
        const NodeId id = f.node("say_1_4");
        if (portEdit) {
            CommitPort(f, "say_1_4", "{edited}");
        } else {
            const QPointF to = Pos(f.model(), id) + QPointF(0, 9);
            f.model()->setNodeData(id, NodeRole::Position, to);
            emit f.canvas()->scene()->nodeMoved(id, to);
        }
        Settle();
        // The timings below undo and redo exactly one step, so the edit must not have left more or
        // fewer.
        QCOMPARE(f.model()->undoStack().count(), 1);
    };
    edit(small);
    edit(large);
    const QString smallEdited = StoredDump(small.stored("Wide"));
    const QString largeEdited = StoredDump(large.stored("Wide"));

    const auto stepMs = [](CanvasFixture& f, bool undo) {
        QElapsedTimer timer;
        timer.start();
        if (undo)
            f.model()->undoStack().undo();
        else
            f.model()->undoStack().redo();
        // Events are handled inside the measured time, so work that a step puts off to the event
        // loop counts as well.
        QCoreApplication::processEvents();
        return timer.nsecsElapsed() / 1e6;
    };
    std::vector<double> smallTimes, largeTimes;
    for (int round = 0; round < 7; ++round) {
        // Undo and redo alternate, so a round ends in the edited state. That is what the dumps
        // after the loop are compared with.
        for (bool undo : { true, false }) {
            smallTimes.push_back(stepMs(small, undo));
            largeTimes.push_back(stepMs(large, undo));
        }
    }
    // Each redo gave the edited tree back to the store.
    QCOMPARE(StoredDump(small.stored("Wide")), smallEdited);
    QCOMPARE(StoredDump(large.stored("Wide")), largeEdited);

    std::sort(smallTimes.begin(), smallTimes.end());
    std::sort(largeTimes.begin(), largeTimes.end());
    // Seven rounds of two steps give 14 values, so this takes index 7 of the sorted list, the
    // upper of the two middle ones. A single slow run hardly shifts it, as it would an average.
    const double smallMs = smallTimes[smallTimes.size() / 2];
    const double largeMs = largeTimes[largeTimes.size() / 2];
    // An example for the limit below: 2 ms on the small tree allow 3 * 2 + 8 = 14 ms on the large
    // one, while a cost in proportion to the nodes would come to about 60 ms.
    qInfo("median undo or redo: %.2f ms at 21 nodes, %.2f ms at 641 nodes", smallMs, largeMs);
    // 30 times the nodes; a floor in milliseconds keeps a busy machine from failing it.
    QVERIFY2(largeMs <= 3 * smallMs + 8,
        qPrintable(QStringLiteral("%1 ms against %2 ms").arg(largeMs).arg(smallMs)));
}
