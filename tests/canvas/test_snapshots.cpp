/*
 * Tests how a canvas model is written to a JSON document and rebuilt from one. Most tests open a
 * named tree through a fixture, save the state or a fragment of it, change the model or the
 * document, and load it again. They then compare node ids, uids, positions, port values, signal
 * counts and the structure string. Two helpers work on the JSON itself: one finds a node's object,
 * the other builds an altered copy of a document, which lets a test load states the model would
 * not write itself.
 */
#include "canvas/node_widget.h"
#include "canvas/port_edit.h"
#include "undo_helpers.h"
#include "undo_test_classes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <map>

// Lets a port layout travel inside a QVariant, which the data table of the anchor test needs for
// its "layout" column.
Q_DECLARE_METATYPE(QtNodes::PortLayout)

namespace {

// Searches the "nodes" array in order and returns a copy of the first object with this id. An
// absent node gives an empty object, whose values all read as undefined, so a caller sees defaults
// such as 0 or an empty string and no error.
QJsonObject NodeObject(const QJsonDocument& doc, NodeId id)
{
    for (const QJsonValue& value : doc.object().value("nodes").toArray()) {
        if (value.toObject().value("id").toInteger() == qint64(id))
            return value.toObject();
    }
    return {};
}

/** The document with one node object replaced by `edit` applied to it. */
std::shared_ptr<QJsonDocument> Edited(
    const QJsonDocument& doc, NodeId id, const std::function<void(QJsonObject&)>& edit)
{
    // Qt's JSON values are implicitly shared and detach on write, so the changes below stay in
    // these copies and the caller's document keeps its content.
    QJsonObject root = doc.object();
    QJsonArray nodes = root.value("nodes").toArray();
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        QJsonObject node = nodes[i].toObject();
        // If no node has the id, `edit` is not called and the result equals the input.
        if (node.value("id").toInteger() == qint64(id)) {
            edit(node);
            // toObject() gave a copy, so the edited node has to be put back into the array, and
            // the array back into the root below. Without either step the edit would be lost.
            nodes[i] = node;
        }
    }
    root["nodes"] = nodes;
    return std::make_shared<QJsonDocument>(root);
}

} // namespace

void TestCanvasSnapshots::initTestCase()
{
    ApplyTheme("dark");
}

void TestCanvasSnapshots::documentFormat()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    const QJsonObject doc = model->saveCurrentState().object();
    // The default of -1 makes a missing key fail here, where a plain toInt() would give 0 and
    // pass.
    QCOMPARE(doc.value("layout").toInt(-1), 0);
    QCOMPARE(doc.value("root-position").toObject().value("x").toDouble(),
        Pos(model, model->getRootNodeId()).x());

    // The tree's own nodes, ascending, without the synthetic root.
    const QJsonArray nodes = doc.value("nodes").toArray();
    // The five are main, hello, not, door and fail.
    QCOMPARE(nodes.size(), 5);
    const auto ids = model->thisTreeNodeIds();
    for (qsizetype i = 0; i < nodes.size(); ++i)
        QCOMPARE(NodeId(nodes[i].toObject().value("id").toInteger()), ids[i]);
    // Node ids are given out by the model, so the object is looked up by the id behind the
    // instance name and not by its place in the array.
    const QJsonObject hello = NodeObject(QJsonDocument(doc), fixture.node("hello"));
    // QJsonObject::keys() returns the keys sorted, so a key added to the format must go into this
    // list in alphabetical order.
    QCOMPARE(hello.keys(),
        QStringList({ "fullName", "id", "internal-data", "node-model", "node-model-backup",
            "position", "status", "uid" }));
    QCOMPARE(hello.value("node-model").toString(), QString("SayHello"));
    QVERIFY(hello.value("node-model-backup").toString().contains("SayHello"));
    QCOMPARE(hello.value("internal-data").toObject().value("_name").toString(), QString("hello"));
    QCOMPARE(hello.value("internal-data").toObject().value("_ports").toObject().value("message"),
        QJsonValue("{greeting}"));
    QCOMPARE(qint64(hello.value("uid").toInteger()),
        qint64(model->getNodeInfo(fixture.node("hello"))->uid()));

    // Connections by out-node, then in-node; the root's link to the tree's root among them.
    const QJsonArray connections = doc.value("connections").toArray();
    // One link from the root to main, three from main to hello, not and fail, and one from not to
    // door.
    QCOMPARE(connections.size(), 5);
    QCOMPARE(
        NodeId(connections[0].toObject().value("outNodeId").toInteger()), model->getRootNodeId());
    QCOMPARE(
        NodeId(connections[0].toObject().value("intNodeId").toInteger()), fixture.node("main"));
    for (qsizetype i = 1; i < connections.size(); ++i) {
        const auto a = connections[i - 1].toObject();
        const auto b = connections[i].toObject();
        // Pairs compare by their first part and then by the second. The strict "less than" below
        // therefore checks the order and also that no pair of nodes is listed twice.
        const auto key = [](const QJsonObject& c) {
            return std::pair(c.value("outNodeId").toInteger(), c.value("intNodeId").toInteger());
        };
        QVERIFY(key(a) < key(b));
        // As with the layout, -1 tells a missing index from a real 0.
        QCOMPARE(b.value("outPortIndex").toInteger(-1), 0);
        QCOMPARE(b.value("inPortIndex").toInteger(-1), 0);
    }
    // An id the model does not hold gives an empty object.
    QVERIFY(model->saveNode(987654321).isEmpty());
}

// A uid of 0 is left out of the saved object. Loading an object without the key gives the node
// InvalidUID and not 0, and that value is written as -1, so a second save does have the key.
void TestCanvasSnapshots::nodeWithoutUid()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    const NodeId fail = fixture.node("fail");
    model->getNodeInfo(fail)->instance->uid = 0;
    const QJsonObject object = model->saveNode(fail);
    QVERIFY(!object.contains("uid"));
    model->loadNode(object);
    QCOMPARE(model->getNodeInfo(fail)->uid(), sapla::InvalidUID);
    // A missing key would read as 0 here, so -1 also proves that the key is present.
    QCOMPARE(model->saveNode(fail).value("uid").toInteger(), qint64(-1));
}

// A connection is kept in a fragment only if both its ends are among the saved nodes. Of the two
// passed in, left to l1 stays, while left to l2 is dropped because l2 is not in the node list.
void TestCanvasSnapshots::fragmentKeepsInnerConnections()
{
    CanvasFixture fixture;
    fixture.open("Deep");
    auto* model = fixture.model();
    const NodeId left = fixture.node("left");
    const std::set<ConnectionId> connections { { left, 0, fixture.node("l1"), 0 },
        { left, 0, fixture.node("l2"), 0 } };
    const QJsonObject fragment = model->saveNodesAndConnections(
        { left, fixture.node("l1"), fixture.node("middle") }, connections, false);
    QCOMPARE(fragment.value("nodes").toArray().size(), 3);
    QCOMPARE(fragment.value("connections").toArray().size(), 1);
    // Only a whole state has the root's position; a fragment has a base position, tested below.
    QVERIFY(!fragment.contains("root-position"));
    QCOMPARE(NodeId(fragment.value("connections")[0].toObject().value("intNodeId").toInteger()),
        fixture.node("l1"));
}

void TestCanvasSnapshots::fragmentAnchor_data()
{
    QTest::addColumn<PortLayout>("layout");
    QTest::addColumn<QString>("anchor");
    // l1 and l3 share the smallest y and l1 is saved first; l2 has the smallest x.
    QTest::newRow("vertical: smallest y, first of a tie") << PortLayout::Vertical << "l1";
    QTest::newRow("horizontal: smallest x") << PortLayout::Horizontal << "l2";
}

// The base position of a fragment is the position of one of its nodes, chosen by the layout.
// Vertical takes the smallest y: l1 and l3 both have 10, and l1 wins as the first, giving (50,
// 10). Horizontal takes the smallest x: l2 with 20, giving (20, 30).
void TestCanvasSnapshots::fragmentAnchor()
{
    QFETCH(PortLayout, layout);
    QFETCH(QString, anchor);
    CanvasFixture fixture;
    fixture.open("Deep", kEditorFlags, layout);
    auto* model = fixture.model();
    const std::map<std::string, QPointF> places { { "l1", { 50, 10 } }, { "l2", { 20, 30 } },
        { "l3", { 80, 10 } } };
    std::vector<NodeId> nodes;
    for (const auto& name : { "l1", "l2", "l3" }) {
        nodes.push_back(fixture.node(name));
        // Set by hand so that the expected anchor does not depend on where the canvas arranged the
        // nodes.
        model->setNodeData(nodes.back(), NodeRole::Position, places.at(name));
    }
    const QJsonObject fragment = model->saveNodesAndConnections(nodes, {}, false);
    const QJsonObject base = fragment.value("base-position").toObject();
    const QPointF expected = places.at(anchor.toStdString());
    QCOMPARE(QPointF(base.value("x").toDouble(), base.value("y").toDouble()), expected);
    // With no nodes there is no anchor, and the base falls back to the origin.
    QCOMPARE(model->saveNodesAndConnections({}, {}, false).value("base-position"),
        QJsonValue(QJsonObject { { "x", 0 }, { "y", 0 } }));
}

// Loads a document saved in one layout into a model set to the other. Each position has x and y
// swapped first, and the tree is then arranged for the new layout, so the test has to catch the
// positions between the two steps.
void TestCanvasSnapshots::otherLayoutIsTransposedAndArranged()
{
    CanvasFixture fixture;
    fixture.open("Seq", kEditorFlags, PortLayout::Vertical);
    auto* model = fixture.model();
    const QJsonDocument vertical = model->saveCurrentState();
    const QString structure = fixture.canvasStructure();
    // Must come after the save and before the load: the document then says vertical while the
    // model is horizontal, and that difference is what sets off the transposing.
    model->setPortLayout(PortLayout::Horizontal);

    // The first position each node takes is its saved one, transposed.
    std::map<NodeId, QPointF> first;
    // try_emplace keeps the first entry for an id, so the moves made by the later arranging do not
    // overwrite the transposed position.
    QObject::connect(model, &QtNodes::AbstractGraphModel::nodePositionUpdated, model,
        [&](NodeId id) { first.try_emplace(id, Pos(model, id)); });
    model->loadState(std::make_shared<QJsonDocument>(vertical));
    const QJsonObject root = vertical.object().value("root-position").toObject();
    for (NodeId id : model->thisTreeNodeIds()) {
        const QJsonObject saved = NodeObject(vertical, id).value("position").toObject();
        if (saved.value("x").toDouble() == saved.value("y").toDouble())
            continue; // the transposed point is the same; no signal needed
        QVERIFY(first.contains(id));
        QCOMPARE(first.at(id), QPointF(saved.value("y").toDouble(), saved.value("x").toDouble()));
    }
    Q_UNUSED(root);
    QCOMPARE(fixture.canvasStructure(), structure);
    // Then arranged: arranging again moves nothing, and children stand right of the parent.
    QSignalSpy moved(model, &QtNodes::AbstractGraphModel::nodePositionUpdated);
    model->autoArrangeNodes(model->getRootNodeId());
    QCOMPARE(moved.count(), 0);
    QVERIFY(Pos(model, fixture.node("hello")).x() > Pos(model, fixture.node("main")).x());
}

// Undoing a change of one port value must keep the canvas objects in place. The test marks each
// widget, changes a value, undoes it, and then checks both the signals and the marks.
void TestCanvasSnapshots::undoUpdatesOnlyTheEditedNodeInPlace()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    const NodeId hello = fixture.node("hello");
    // Marked, since a new widget may take the address of a deleted one.
    for (NodeId id : model->thisTreeNodeIds())
        model->getNodeInfo(id)->widget->setProperty("testMark", int(id));
    // The value is written straight into the instance, so the model learns of it only through the
    // call that follows.
    model->getNodeInfo(hello)->instance->port_values[0] = "{other}";
    model->onNodeInstanceUpdated(hello);
    Settle();

    // The spies start after the edit has settled, so they record the undo alone.
    QSignalSpy created(model, &QtNodes::AbstractGraphModel::nodeCreated);
    QSignalSpy deleted(model, &QtNodes::AbstractGraphModel::nodeDeleted);
    QSignalSpy linksGone(model, &QtNodes::AbstractGraphModel::connectionDeleted);
    QSignalSpy linksMade(model, &QtNodes::AbstractGraphModel::connectionCreated);
    QSignalSpy updated(model, &QtNodes::AbstractGraphModel::nodeUpdated);
    model->undoStack().undo();
    Settle();
    // A port value is written back into the node that holds it: no node or connection is
    // rebuilt, and every widget is the one it was.
    QCOMPARE(created.count(), 0);
    QCOMPARE(deleted.count(), 0);
    QCOMPARE(linksGone.count(), 0);
    QCOMPARE(linksMade.count(), 0);
    // At least one update must come, and each one must name the edited node. The number of updates
    // is left open.
    QVERIFY(!updated.isEmpty());
    for (const QList<QVariant>& args : updated)
        QCOMPARE(args.first().value<NodeId>(), hello);
    QCOMPARE(model->getNodeInfo(hello)->instance->port_values[0], std::string("{greeting}"));
    for (NodeId id : model->thisTreeNodeIds()) {
        // A rebuilt widget would have no such property, and its mark would read as 0.
        const QVariant mark = model->getNodeInfo(id)->widget->property("testMark");
        QCOMPARE(mark.toInt(), int(id));
    }
    // And its editor shows the value again.
    const QWidget* widget = model->getNodeInfo(hello)->widget.get();
    const QList<PortEdit*> edits = widget->findChildren<PortEdit*>();
    QVERIFY(!edits.isEmpty());
    QCOMPARE(edits.first()->toPlainText(), QStringLiteral("{greeting}"));
}

// Loading a snapshot both adds and removes: the node deleted since the save returns with its old
// id and uid, and the node dropped since then disappears.
void TestCanvasSnapshots::nodesFollowTheSnapshot()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    const auto snapshot = std::make_shared<QJsonDocument>(model->saveCurrentState());
    const NodeId fail = fixture.node("fail");
    const sapla::UID failUid = model->getNodeInfo(fail)->uid();
    model->deleteNode(fail);
    model->dropNode("SayHello", QPointF(500, 500), fixture.node("main"));
    const NodeId added = fixture.node("SayHello");
    QVERIFY(added != QtNodes::InvalidNodeId);

    model->loadState(snapshot);
    QVERIFY(!model->nodeExists(added));
    QVERIFY(model->nodeExists(fail));
    QCOMPARE(model->getNodeInfo(fail)->uid(), failUid);
    QCOMPARE(fixture.canvasStructure(), QString("Root(main(hello,not(door),fail))"));
    // Compares the whole state as text, so a difference in any saved position, uid, status or
    // array order fails as well.
    QCOMPARE(CanvasState(model), QString::fromUtf8(snapshot->toJson(QJsonDocument::Indented)));
    QVERIFY(model->isTreeStateValid());
}

// When the library lacks a node's model, the model is rebuilt from the XML in "node-model-backup"
// and announced through nodeModelNeeded.
void TestCanvasSnapshots::missingModelComesFromBackup()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    const auto snapshot = std::make_shared<QJsonDocument>(model->saveCurrentState());
    const NodeId hello = fixture.node("hello");
    // The node has to go as well as its model, so that the load must create it anew and look the
    // model up.
    model->deleteNode(hello);
    model->modelLibrary()->erase("SayHello");
    QSignalSpy needed(model, &BehaviorTreeInstanceGraphModel::nodeModelNeeded);

    model->loadState(snapshot);
    QVERIFY(model->nodeExists(hello));
    const auto& restored = *model->getNodeInfo(hello);
    QCOMPARE(restored.model()->name, std::string("SayHello"));
    QCOMPARE(restored.model()->ports.size(), std::size_t(1));
    QCOMPARE(restored.instance->port_values, std::vector<std::string> { "{greeting}" });
    // One missing model is announced once, with the rebuilt model as the argument.
    QCOMPARE(needed.count(), 1);
    QCOMPARE(needed.first().first().value<sapla::NodeModel>().name, std::string("SayHello"));
}

void TestCanvasSnapshots::backupNamedRootIsRefused()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    auto* model = fixture.model();
    const NodeId hello = fixture.node("hello");
    // "Unknown" is not in the library, which sends the load to the backup, and the backup names
    // its model "Root".
    const auto forged = Edited(model->saveCurrentState(), hello, [](QJsonObject& node) {
        node["node-model"] = "Unknown";
        node["node-model-backup"] = "<Action ID=\"Root\"/>";
    });
    model->deleteNode(hello);
    QSignalSpy needed(model, &BehaviorTreeInstanceGraphModel::nodeModelNeeded);
    // Has to be set before the load. It also makes the warning compulsory: Qt Test fails the test
    // if an ignored message does not arrive.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Node model not restored:"));

    model->loadState(forged);
    QVERIFY(!model->nodeExists(hello));
    QCOMPARE(needed.count(), 0);
    // Nothing hangs from a node that is not there; the rest of the document loaded.
    QCOMPARE(fixture.canvasStructure(), QString("Root(main(not(door),fail))"));
    QVERIFY(model->allConnectionIds(hello).empty());
}

// A value for a port that the subtree's model does not declare adds a REMAP port to that node's
// model. The library's model must stay as it was, since other calls of the same subtree use it.
void TestCanvasSnapshots::subtreeGetsRemapPortsOfItsValues()
{
    CanvasFixture fixture;
    fixture.open("WithSub");
    auto* model = fixture.model();
    const NodeId call = fixture.node("call_single");
    const auto library = model->modelLibrary();
    const std::size_t libraryPorts = SubtreeModel(model, "Single")->ports.size();
    const auto snapshot = Edited(model->saveCurrentState(), call, [](QJsonObject& node) {
        // Each level is a copy, so the change is written back from the inside out: ports, then
        // state, then node.
        QJsonObject state = node.value("internal-data").toObject();
        QJsonObject ports = state.value("_ports").toObject();
        ports["target"] = "{goal}";
        state["_ports"] = ports;
        node["internal-data"] = state;
    });

    model->loadState(snapshot);
    const auto& info = *model->getNodeInfo(call);
    const auto& ports = info.model()->ports;
    QCOMPARE(ports.size(), libraryPorts + 1);
    QCOMPARE(ports.back().name, std::string("target"));
    QCOMPARE(ports.back().direction, BT::REMAP);
    QCOMPARE(info.instance->port_values.back(), std::string("{goal}"));
    // The node points to a model of its own, which is why the library's port count below is
    // unchanged.
    QVERIFY(info.model() != library->at("Single"));
    QCOMPARE(library->at("Single")->ports.size(), libraryPorts);
}

void TestCanvasSnapshots::sameTreeWritesNothing()
{
    CanvasFixture fixture;
    fixture.open("Deep");
    auto* model = fixture.model();
    QSignalSpy updated(model, &BehaviorTreeInstanceGraphModel::treeUpdated);
    model->loadState(std::make_shared<QJsonDocument>(model->saveCurrentState()));
    // Lets pending work finish first, so that a late write would still be counted.
    Settle();
    QCOMPARE(updated.count(), 0);

    // A different tree in the snapshot is written back at once.
    const auto snapshot = std::make_shared<QJsonDocument>(model->saveCurrentState());
    model->deleteNode(fixture.node("middle"));
    QCOMPARE(updated.count(), 1);
    model->loadState(snapshot);
    // There is no Settle() before this check, so the write has to happen inside loadState().
    QCOMPARE(updated.count(), 2);
    QCOMPARE(
        fixture.storedStructure("Deep"), QString("top(left(l1,l2,l3),middle,right(r1,r2(r3)))"));
}
