/*
 * Drives copy and paste on a tree canvas through the application's clipboard and checks what lands
 * in the model. Copy tests read the clipboard entries back. Paste tests copy from a canvas or put
 * JSON text there by hand, then compare node ids before and after to find the new nodes. The
 * clipboard is shared by the whole process, so a test that pastes fills it first. The mouse
 * position also steers onPaste, so tests that expect a fixed offset move the cursor far away
 * beforehand.
 */
#include "canvas/clipboard_fragment.h"
#include "canvas_fixture.h"
#include "files_fixture.h"
#include "tools_test_classes.h"

#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/connection_graphics_object.h>
#include <QtNodes/internal/graphics_view.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

const QString kGen4 = QStringLiteral("canvas/gen4_trees.xml");

// A missing entry and text that does not parse both come back as an empty object, so a failed copy
// shows up as absent keys.
QJsonObject ClipboardFragment()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? QJsonDocument::fromJson(data->data("nodedata")).object() : QJsonObject();
}

// An empty `uid` leaves that entry out, which gives clipboard content without a copy id. The
// clipboard takes ownership of the QMimeData, so nothing deletes it here.
void PutOnClipboard(const QByteArray& nodedata, const QByteArray& uid = {})
{
    auto* data = new QMimeData();
    data->setData("nodedata", nodedata);
    if (!uid.isEmpty())
        data->setData("uid", uid);
    QGuiApplication::clipboard()->setMimeData(data);
}

/** Two nodes written by hand, "flip" over "yes", linked from port `outPort` to `inPort`. */
void PutHandMadeFragment(int outPort, int inPort)
{
    // Node 7 sits at the base position (10, 20), so where it is pasted shows the offset directly.
    PutOnClipboard(QStringLiteral(R"({"nodes": [
        {"id": 7, "node-model": "Inverter", "internal-data": {"_name": "flip"},
         "position": {"x": 10, "y": 20}},
        {"id": 8, "node-model": "AlwaysSuccess", "internal-data": {"_name": "yes"},
         "position": {"x": 10, "y": 120}}],
        "connections": [{"outNodeId": 7, "outPortIndex": %1, "intNodeId": 8, "inPortIndex": %2}],
        "layout": 0, "base-position": {"x": 10, "y": 20}})")
                       .arg(outPort)
                       .arg(inPort)
                       .toUtf8(),
        "{00000000-0000-0000-0000-000000000001}");
}

/** The ids added to the canvas since `before`, ascending. */
std::vector<NodeId> Added(const BehaviorTreeInstanceGraphModel& model, std::vector<NodeId> before)
{
    // std::set_difference needs both lists ascending and keeps that order, so added[0] is the
    // lowest new id. With before {1, 2, 3} and now {1, 2, 3, 7, 8} the result is {7, 8}; a removed
    // id does not show up.
    std::vector<NodeId> now = model.thisTreeNodeIds();
    std::vector<NodeId> added;
    std::set_difference(
        now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
    return added;
}

QPointF PositionOf(const BehaviorTreeInstanceGraphModel& model, NodeId id)
{
    return model.nodeData(id, NodeRole::Position).toPointF();
}

// A cursor over the canvas makes onPaste put the nodes under it, so tests of the offset rule park
// it here first.
void CursorOutside()
{
    QCursor::setPos(QPoint(20000, 20000));
}

} // namespace

void TestCanvasClipboard::initTestCase()
{
    ApplyTheme("dark");
}

void TestCanvasClipboard::copyNothingLeavesClipboard()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    // The marker text must survive both ways of copying nothing: onCopy without a selection and
    // copyItems with empty lists.
    QGuiApplication::clipboard()->setText("keep me");
    canvas->onCopy();
    canvas->copyItems({}, {});
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("keep me"));
}

void TestCanvasClipboard::copyPutsFourEntries_data()
{
    // `text` is the expected plain-text entry: the instance name with the model in brackets, or
    // one name when both are equal.
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<QString>("text");
    QTest::newRow("instance name differs") << true << "hello [SayHello]";
    QTest::newRow("instance name is the model") << false << "SayHello";
}

void TestCanvasClipboard::copyPutsFourEntries()
{
    QFETCH(bool, renamed);
    QFETCH(QString, text);
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = canvas->graphModel();
    NodeId id = fixture.node("hello");
    if (!renamed) {
        model->dropNode("SayHello", QPointF(400, 400), QtNodes::InvalidNodeId);
        id = model->thisTreeNodeIds().back(); // ids only grow
    }
    canvas->scene()->selectNode(id, false);
    canvas->onCopy();

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->text(), text);
    QVERIFY(
        QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
            .match(QString::fromUtf8(data->data("uid")))
            .hasMatch());
    QCOMPARE(QString::fromUtf8(data->data("source")),
        QFileInfo(TreesFile(BT::KSTRN_4)).absoluteFilePath() + "/Seq");
    const QJsonObject fragment = ClipboardFragment();
    QCOMPARE(fragment["nodes"].toArray().size(), 1);
    QVERIFY(!fragment.contains("root-position"));
    QVERIFY(!data->hasFormat("application/qt-nodes-graph"));
    // A second copy is another clipboard content.
    const QByteArray firstUid = data->data("uid");
    // The selection has not changed in between, so the id belongs to the act of copying and not to
    // the content. A new id is also what restarts the offset steps in pasteByOffsetSteps.
    canvas->onCopy();
    QVERIFY(QGuiApplication::clipboard()->mimeData()->data("uid") != firstUid);
}

// A line is copied when it is selected itself and both of its end nodes are copied too.
void TestCanvasClipboard::onlySelectedConnectionsAreCopied()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    const NodeId main = fixture.node("main");
    const NodeId notNode = fixture.node("not");
    const NodeId door = fixture.node("door");
    canvas->scene()->selectNode(notNode, false);
    canvas->scene()->selectNode(door, true);
    canvas->onCopy();
    QCOMPARE(ClipboardFragment()["connections"].toArray().size(), 0);

    // setSelected leaves other items selected, so both nodes still are. The line main -> not is
    // selected as well, but main is not, and a fragment with that line would refer to a node it
    // lacks.
    canvas->scene()->connectionGraphicsObject({ notNode, 0, door, 0 })->setSelected(true);
    canvas->scene()->connectionGraphicsObject({ main, 0, notNode, 0 })->setSelected(true);
    canvas->onCopy();
    const QJsonArray connections = ClipboardFragment()["connections"].toArray();
    QCOMPARE(connections.size(), 1);
    QCOMPARE(connections[0]["outNodeId"].toInteger(), qint64(notNode));
    QCOMPARE(connections[0]["intNodeId"].toInteger(), qint64(door));
}

// Repeated pastes of one copy move away from the original in steps of (50, 50), so the third lands
// at origin + (150, 150). Copying the same node again starts over at one step.
void TestCanvasClipboard::pasteByOffsetSteps()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = canvas->graphModel();
    const NodeId hello = fixture.node("hello");
    const QPointF origin = PositionOf(*model, hello);
    canvas->copyItems({ hello }, {});
    CursorOutside();
    for (int step = 1; step <= 3; ++step) {
        const auto before = model->thisTreeNodeIds();
        canvas->onPaste();
        const auto added = Added(*model, before);
        QCOMPARE(added.size(), size_t(1));
        QCOMPARE(PositionOf(*model, added[0]), origin + QPointF(50, 50) * step);
        // The pasted node has its own NodeId but keeps the uid of its source, so a uid alone does
        // not tell the two apart.
        QCOMPARE(model->getNodeInfo(added[0])->uid(), model->getNodeInfo(hello)->uid());
    }
    canvas->copyItems({ hello }, {});
    auto before = model->thisTreeNodeIds();
    canvas->onPaste();
    QCOMPARE(PositionOf(*model, Added(*model, before).at(0)), origin + QPointF(50, 50));

    // Data without a copy id, on a canvas that never pasted by offset: the first-use entry.
    CanvasFixture other;
    GraphicsWidget* fresh = other.open("Seq");
    PutOnClipboard(QJsonDocument(ClipboardFragment()).toJson());
    before = fresh->graphModel()->thisTreeNodeIds();
    fresh->onPaste();
    // `origin` was measured on the first canvas and still applies, as the fragment carries the
    // position with it. The shift is 49 here, against 50 for a copy with an id.
    QCOMPARE(PositionOf(*fresh->graphModel(), Added(*fresh->graphModel(), before).at(0)),
        origin + QPointF(49, 49));
}

// With the cursor over the view, the anchor node lands at the scene point under it. The window is
// exposed first because the test converts between view, global and scene coordinates.
void TestCanvasClipboard::pasteUnderMouse()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Deep", kEditorFlags, PortLayout::Vertical);
    fixture.window().resize(900, 600);
    fixture.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window()));
    auto* model = canvas->graphModel();
    const NodeId right = fixture.node("right");
    canvas->scene()->selectNode(right, false);
    canvas->scene()->selectNode(fixture.node("r1"), true);
    canvas->onCopy();

    const QPoint inView(300, 200);
    QCursor::setPos(canvas->view()->mapToGlobal(inView));
    const auto before = model->thisTreeNodeIds();
    canvas->onPaste();
    const auto added = Added(*model, before);
    QCOMPARE(added.size(), size_t(2));
    // The anchor is the topmost node in the vertical layout: "right" above "r1".
    const QPointF target = canvas->view()->mapToScene(inView);
    // The anchor is found by instance name, so the test does not depend on the order in which the
    // two nodes are pasted.
    const NodeId anchor
        = model->getNodeInfo(added[0])->instance->instance_name == "right" ? added[0] : added[1];
    QCOMPARE(model->getNodeInfo(anchor)->instance->instance_name, std::string("right"));
    QCOMPARE(PositionOf(*model, anchor), target);

    // The same through the keyboard shortcuts of the focused view.
    QApplication::setActiveWindow(&fixture.window());
    // The key clicks need the view to have focus. Clearing the clipboard next makes sure that the
    // text found afterwards came from Ctrl+C and not from the earlier copy.
    canvas->view()->setFocus();
    QGuiApplication::clipboard()->clear();
    canvas->scene()->selectNode(fixture.node("middle"), false);
    QTest::keyClick(canvas->view(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("middle [SayHello]"));
    CursorOutside();
    const auto beforeKey = model->thisTreeNodeIds();
    QTest::keyClick(canvas->view(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Added(*model, beforeKey).size(), size_t(1));
}

// Copies from a vertical canvas into a horizontal one. Offsets between nodes are transposed on the
// way: a child at (0, 120) from its parent would end up at (120, 0).
void TestCanvasClipboard::pasteBetweenCanvasesAndLayouts()
{
    FilesFixture fixture({ kGen4 });
    GraphicsWidget* source = fixture.open(kGen4, "Seq");
    source->setPortsLayout(PortLayout::Vertical);
    auto* from = source->graphModel();
    const NodeId notNode = NodeNamed(*from, "not");
    const NodeId door = NodeNamed(*from, "door");

    source->copyItems({ notNode, door }, { { notNode, 0, door, 0 } });
    const QPointF delta = PositionOf(*from, door) - PositionOf(*from, notNode);

    GraphicsWidget* target = fixture.open(kGen4, "Deep");
    auto* to = target->graphModel();
    QCOMPARE(to->portLayout(), PortLayout::Horizontal);
    QJsonObject fragment = ClipboardFragment();
    const auto before = to->thisTreeNodeIds();
    // Calling pasteNodes directly fixes the target point, leaving cursor and offset steps out of
    // it. The first node takes that point and the second follows relative to it.
    to->pasteNodes(fragment, QPointF(1000, 2000));
    const auto added = Added(*to, before);
    QCOMPARE(added.size(), size_t(2));
    QCOMPARE(PositionOf(*to, added[0]), QPointF(1000, 2000));
    QCOMPARE(PositionOf(*to, added[1]) - PositionOf(*to, added[0]), QPointF(delta.y(), delta.x()));
    QCOMPARE(BranchText(*to, added[0]), QString("not(door)"));
}

// Pastes a node whose model the receiving side does not know. The request travels by the
// nodeModelNeeded signal, which the test connects to the second data controller itself.
void TestCanvasClipboard::pasteRecreatesMissingModel()
{
    FilesFixture first({ kGen4 });
    GraphicsWidget* source = first.open(kGen4, "Seq");
    source->copyItems({ NodeNamed(*source->graphModel(), "hello") }, {});

    FilesFixture second({ "canvas/subtrees/a.xml" });
    // If the library already held SayHello, the checks at the end would prove nothing.
    QVERIFY(!second.data().modelLibrary()->contains("SayHello"));
    GraphicsWidget* target = second.open("canvas/subtrees/a.xml", "Shared");
    QObject::connect(target->graphModel(), &BehaviorTreeInstanceGraphModel::nodeModelNeeded,
        &second.data(), &DataController::onNodeModelNeeded);
    CursorOutside();
    target->onPaste();
    QVERIFY(NodeNamed(*target->graphModel(), "hello") != QtNodes::InvalidNodeId);
    QVERIFY(second.data().modelLibrary()->contains("SayHello"));
    QCOMPARE(second.data().modelLibrary()->at("SayHello")->ports.size(), size_t(1));
}

// Two nodes and the line between them must form a single entry on the undo stack, so that one undo
// removes the whole paste.
void TestCanvasClipboard::pasteIsOneUndoStep()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = canvas->graphModel();
    const NodeId notNode = fixture.node("not");
    const NodeId door = fixture.node("door");
    canvas->copyItems({ notNode, door }, { { notNode, 0, door, 0 } });
    const auto before = model->thisTreeNodeIds();
    const int steps = model->undoStack().count();
    CursorOutside();
    canvas->onPaste();
    QCOMPARE(Added(*model, before).size(), size_t(2));
    QCOMPARE(model->undoStack().count(), steps + 1);
    QCOMPARE(model->undoStack().undoText(), QString("Add node"));
    model->undoStack().undo();
    QCOMPARE(model->thisTreeNodeIds(), before);
}

// Text that onCopy did not write is accepted when it uses the same keys. "flip" at (10, 20) plus
// the first step of (50, 50) gives (60, 70).
void TestCanvasClipboard::handMadeFragmentPastes()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = canvas->graphModel();
    PutHandMadeFragment(0, 0);
    CursorOutside();
    const auto before = model->thisTreeNodeIds();
    canvas->onPaste();
    const auto added = Added(*model, before);
    QCOMPARE(added.size(), size_t(2));
    QCOMPARE(BranchText(*model, added[0]), QString("flip(yes)"));
    QCOMPARE(PositionOf(*model, added[0]), QPointF(60, 70));
    QVERIFY(fixture.prompts().warnings.empty());
}

// The fragment asks for ports 5 and 3, yet the line is expected between ports 0 and 0. After the
// undo, no drawn line may remain without a connection in the model.
void TestCanvasClipboard::pastedLinesLeaveWithTheirNodes()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = canvas->graphModel();
    // Port numbers from the text mean nothing to a tree: the line must still be the model's own.
    PutHandMadeFragment(5, 3);
    CursorOutside();
    const auto before = model->thisTreeNodeIds();
    canvas->onPaste();
    const auto added = Added(*model, before);
    QCOMPARE(added.size(), size_t(2));
    QVERIFY(canvas->scene()->connectionGraphicsObject({ added[0], 0, added[1], 0 }));
    model->undoStack().undo();
    QCOMPARE(model->thisTreeNodeIds(), before);
    // Items that are not connections fail the dynamic_cast and pass at once, so the static_cast is
    // reached just for real connection items.
    for (QGraphicsItem* item : canvas->scene()->items())
        QVERIFY(!dynamic_cast<QtNodes::ConnectionGraphicsObject*>(item)
            || model->connectionExists(
                static_cast<QtNodes::ConnectionGraphicsObject*>(item)->connectionId()));
}

// `reason` is a piece of the expected warning text, so an input that is refused for some other
// cause fails the test.
void TestCanvasClipboard::malformedTextIsRefused_data()
{
    QTest::addColumn<QByteArray>("nodedata");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not JSON") << QByteArray("{nodes: ") << "not valid JSON";
    QTest::newRow("array") << QByteArray("[1, 2]") << "not a set of nodes";
    QTest::newRow("nodes not a list") << QByteArray(R"({"nodes": 5})") << "no list of nodes";
    QTest::newRow("node without model")
        << QByteArray(R"({"nodes": [{"id": 1, "internal-data": {}}]})") << "names no model";
    QTest::newRow("negative id") << QByteArray(
        R"({"nodes": [{"id": -4, "node-model": "Sequence", "internal-data": {}}]})")
                                 << "not a node id";
    QTest::newRow("fractional id")
        << QByteArray(R"({"nodes": [{"id": 1.5, "node-model": "Sequence", "internal-data": {}}]})")
        << "not a node id";
    QTest::newRow("id twice") << QByteArray(
        R"({"nodes": [{"id": 1, "node-model": "Sequence", "internal-data": {}},
                                     {"id": 1, "node-model": "Sequence", "internal-data": {}}]})")
                              << "used twice";
    QTest::newRow("position text") << QByteArray(R"({"nodes": [{"id": 1, "node-model":
        "Sequence", "internal-data": {}, "position": "here"}]})")
                                   << "not a point";
    QTest::newRow("connections not a list")
        << QByteArray(R"({"nodes": [], "connections": {}})") << "no list of connections";
    QTest::newRow("connection without ends")
        << QByteArray(R"({"nodes": [], "connections": [{"outNodeId": "a"}]})") << "names no node";
    QTest::newRow("unknown layout") << QByteArray(R"({"nodes": [], "layout": 7})") << "layout";
    // The loop includes kMaxPastedNodes itself, which makes one node more than the limit. The ids
    // are distinct and the entries complete, so the count is what gets refused.
    QByteArray huge = R"({"nodes": [)";
    for (int i = 0; i <= QtNodes::kMaxPastedNodes; ++i)
        huge += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i)
            + R"(,"node-model":"Sequence","internal-data":{}})";
    QTest::newRow("too many nodes") << (huge + "]}") << "at most";
}

// A refused paste leaves the node ids and the undo count as they were and gives exactly one
// warning.
void TestCanvasClipboard::malformedTextIsRefused()
{
    QFETCH(QByteArray, nodedata);
    QFETCH(QString, reason);
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    const auto before = canvas->graphModel()->thisTreeNodeIds();
    const int steps = canvas->graphModel()->undoStack().count();
    PutOnClipboard(nodedata);
    CursorOutside();
    canvas->onPaste();
    QCOMPARE(canvas->graphModel()->thisTreeNodeIds(), before);
    QCOMPARE(canvas->graphModel()->undoStack().count(), steps);
    QCOMPARE(fixture.prompts().warnings.size(), size_t(1));
    QCOMPARE(fixture.prompts().warnings[0].title, QString("Paste"));
    QVERIFY2(fixture.prompts().warnings[0].text.startsWith("Nothing was pasted."),
        qPrintable(fixture.prompts().warnings[0].text));
    QVERIFY2(fixture.prompts().warnings[0].text.contains(reason),
        qPrintable(fixture.prompts().warnings[0].text));
}

void TestCanvasClipboard::foreignConnectionsAreDropped()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = canvas->graphModel();
    const NodeId root = model->getRootNodeId();
    const QString structure = fixture.canvasStructure();
    const QByteArray link
        = R"({"outNodeId": %1, "outPortIndex": 0, "intNodeId": %2, "inPortIndex": 0})";
    // QByteArray has no arg(), hence replace(). The digits put in for %1 contain no percent sign,
    // so the second replace cannot hit them.
    auto connection = [&](qint64 out, qint64 in) {
        return QByteArray(link)
            .replace("%1", QByteArray::number(out))
            .replace("%2", QByteArray::number(in));
    };
    // Links to the canvas's root and to a node of the canvas, a loop, a second parent and
    // a second child of a decorator: only the first link between pasted nodes stays.
    PutOnClipboard(R"({"nodes": [
        {"id": 1, "node-model": "Inverter", "internal-data": {"_name": "p1"}},
        {"id": 2, "node-model": "Sequence", "internal-data": {"_name": "p2"}},
        {"id": 3, "node-model": "AlwaysSuccess", "internal-data": {"_name": "p3"}}],
        "connections": [)"
        + connection(1, 2) + "," + connection(root, 1) + "," + connection(2, 1) + ","
        + connection(3, 2) + "," + connection(1, 3) + "," + connection(fixture.node("main"), 3)
        + "," + connection(2, 2) + "]}");
    CursorOutside();
    const auto before = model->thisTreeNodeIds();
    canvas->onPaste();
    const auto added = Added(*model, before);
    QCOMPARE(added.size(), size_t(3));
    // The link 1 -> 2 stands; 3 -> 2 would give p2 a second parent and 1 -> 3 would give the
    // Inverter p1 a second child, so p3 ends up alone. New ids follow the order of the node list,
    // which makes added[0] p1 and added[2] p3.
    QCOMPARE(BranchText(*model, added[0]), QString("p1(p2)"));
    QCOMPARE(BranchText(*model, added[2]), QString("p3"));
    QCOMPARE(fixture.canvasStructure(), structure);
    QCOMPARE(model->connections(root, QtNodes::PortType::Out, 0).size(), size_t(1));
}

// Nodes with unusable models are left out and listed in one warning, while the usable one still
// arrives. Malformed text differs: there the whole paste is refused.
void TestCanvasClipboard::invalidModelsAreLeftOut()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    auto* model = canvas->graphModel();
    const std::size_t libraryBefore = model->modelLibrary()->size();
    // Root is refused although its backup is complete, Ghost has a backup cut off in mid-tag, and
    // the backup of Alias declares the ID "Other". NewAction's backup matches its name, so it is
    // kept, but its status of 77 is not: the node starts idle.
    PutOnClipboard(R"({"nodes": [
        {"id": 1, "node-model": "Root", "node-model-backup": "<Action ID=\"Root\"/>",
         "internal-data": {"_name": "fake root"}},
        {"id": 2, "node-model": "Ghost", "node-model-backup": "<Action ID=",
         "internal-data": {"_name": "ghost"}},
        {"id": 3, "node-model": "Alias", "node-model-backup": "<Action ID=\"Other\"/>",
         "internal-data": {"_name": "alias"}},
        {"id": 4, "node-model": "NewAction", "node-model-backup": "<Action ID=\"NewAction\"/>",
         "internal-data": {"_name": "fresh"}, "status": 77}]})");
    CursorOutside();
    const auto before = model->thisTreeNodeIds();
    canvas->onPaste();
    const auto added = Added(*model, before);
    QCOMPARE(added.size(), size_t(1));
    QCOMPARE(model->getNodeInfo(added[0])->instance->instance_name, std::string("fresh"));
    QCOMPARE(model->getNodeInfo(added[0])->instance->state, BT::IDLE);
    QVERIFY(!model->modelLibrary()->contains("Root"));
    QCOMPARE(model->modelLibrary()->size(), libraryBefore);
    QCOMPARE(fixture.prompts().warnings.size(), size_t(1));
    QVERIFY(fixture.prompts().warnings[0].text.endsWith("Root, Ghost, Alias"));
}
