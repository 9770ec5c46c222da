// The framework's undo commands and the clipboard fragment.
#include "scene_test_support.h"
#include "scene_tests.h"

#include <QtNodes/internal/connection_id_utils.h>
#include <QtNodes/internal/undo_commands.h>

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QSignalSpy>

using namespace QtNodes;

namespace {

// Counts the connections the framework adds, and refuses one node type.
class CountingModel : public TestGraphModel
{
public:
    // Also counts the calls made through connect(), so a test sets it back to 0 just before the
    // step it measures.
    int addCalls = 0;

    void addConnection(ConnectionId connectionId) override
    {
        // Counted before the base class runs, since the base class silently ignores a connection
        // it already has. Without this order a repeated add would go unseen.
        ++addCalls;
        TestGraphModel::addConnection(connectionId);
    }

    NodeId addNode(QString nodeType) override
    {
        // An invalid id is how a model reports that it could not create the node.
        return nodeType == "Unknown" ? InvalidNodeId : TestGraphModel::addNode(nodeType);
    }
};

void setClipboardText(const QByteArray& text)
{
    // Only plain text is set, not the framework's own clipboard format, so pasting has to fall
    // back to the text. The clipboard takes ownership of the object.
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(text));
    QApplication::clipboard()->setMimeData(data);
}

} // namespace

// Test slots for the commands, pushed on the scene's own undo stack. QUndoStack::push() runs a
// command's redo() at once, so pushing is also what carries the command out.
class UndoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void moveCommandsMergeForOneSelection();
    void connectAndDisconnectUndo();
    void deleteSelectionAndUndo();
    void duplicateConnectionsOnUndoOfDelete();
    void deleteWithEmptySelectionIsObsolete();
    void copyWritesSelectedFragment();
    void copyWithoutNodesKeepsClipboard();
    void pasteAroundPosition();
    void pastePlainTextFragment();
    void pasteWithoutFragmentIsObsolete_data();
    void pasteWithoutFragmentIsObsolete();
    void pasteDropsConnectionsToForeignNodes();
    void nodeIdsBeyond31BitsInClipboard();
    void createCommandUndoRedo();
    void offsetNodeGroupRewritesPositions();
};

void UndoTest::moveCommandsMergeForOneSelection()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 1, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 1, 1, { 300, 0 });
    QUndoStack& stack = f.scene->undoStack();

    f.scene->selectNode(a, false);
    for (int i = 0; i < 10; ++i) {
        stack.push(new MoveNodeCommand(f.scene.get(), QPointF(1, 2)));
    }
    // Ten moves of (1, 2) by the same selection merge into one entry worth (10, 20), so one undo
    // takes back the whole drag.
    QCOMPARE(stack.count(), 1);
    QCOMPARE(f.item(a)->pos(), QPointF(10, 20));

    f.scene->selectNode(b, false);
    stack.push(new MoveNodeCommand(f.scene.get(), QPointF(5, 0)));
    // The selection is now b, so the first move of b must not merge into a's entry. The second
    // move of b does merge, which leaves two entries: a by (10, 20) and b by (10, 0).
    QCOMPARE(stack.count(), 2);
    stack.push(new MoveNodeCommand(f.scene.get(), QPointF(5, 0)));
    QCOMPARE(stack.count(), 2);

    // One undo takes b from (310, 0) back to (300, 0) in both model and item. The next one
    // restores a, and redo applies a's merged move in full.
    stack.undo();
    QCOMPARE(f.model.node(b)->position, QPointF(300, 0));
    QCOMPARE(f.item(b)->pos(), QPointF(300, 0));
    stack.undo();
    QCOMPARE(f.model.node(a)->position, QPointF(0, 0));
    stack.redo();
    QCOMPARE(f.item(a)->pos(), QPointF(10, 20));
}

void UndoTest::connectAndDisconnectUndo()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 1, 0, { 300, 0 });
    const ConnectionId id { a, 0, b, 0 };
    QSignalSpy added(f.scene.get(), &BasicGraphicsScene::connectionAdded);
    QSignalSpy removed(f.scene.get(), &BasicGraphicsScene::connectionRemoved);
    QUndoStack& stack = f.scene->undoStack();

    stack.push(new ConnectCommand(f.scene.get(), id));
    QVERIFY(f.model.connectionExists(id));
    QVERIFY(f.scene->connectionGraphicsObject(id));
    QCOMPARE(added.count(), 1);
    stack.undo();
    QVERIFY(!f.model.connectionExists(id));
    QVERIFY(!f.scene->connectionGraphicsObject(id));

    // Brings the connection back so that the disconnect command has something to remove.
    stack.redo();
    stack.push(new DisconnectCommand(f.scene.get(), id));
    QVERIFY(!f.model.connectionExists(id));
    // The connection has now gone twice, through undo and through the new command, yet just one
    // connectionRemoved signal is expected. The signals do not mirror every change in the model.
    QCOMPARE(removed.count(), 1);
    stack.undo();
    QVERIFY(f.model.connectionExists(id));
    QCOMPARE(removed.count(), 1);
    // Likewise the connection was made three times, by push, redo and this undo, but
    // connectionAdded is expected twice.
    QCOMPARE(added.count(), 2);
}

void UndoTest::deleteSelectionAndUndo()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 10, 20 });
    const NodeId b = f.model.addTestNode("B", 1, 1, { 300, 40 });
    const NodeId c = f.model.addTestNode("C", 1, 0, { 600, 0 });
    f.model.connect(a, 0, b, 0);
    f.model.connect(b, 0, c, 0);
    QSignalSpy removed(f.scene.get(), &BasicGraphicsScene::selectionRemoved);

    // Only b is selected, but it sits between a and c. Deleting it must take both connections
    // along, although neither is selected.
    f.scene->selectNode(b, false);
    f.scene->undoStack().push(new DeleteCommand(f.scene.get()));
    QVERIFY(!f.model.nodeExists(b));
    QVERIFY(f.model.allConnections().empty());
    QCOMPARE(removed.count(), 1);

    f.scene->undoStack().undo();
    QVERIFY(f.model.nodeExists(b));
    // The node has to return under its old id, because the recorded connections refer to it by
    // that id. Its position comes back too.
    QCOMPARE(f.item(b)->pos(), QPointF(300, 40));
    // Restored nodes are raised to z 1, above nodes at the default 0, and are selected along with
    // their connections, so the user sees what came back.
    QCOMPARE(f.item(b)->zValue(), 1.0);
    QVERIFY(f.item(b)->isSelected());
    QVERIFY(f.model.connectionExists(ConnectionId { a, 0, b, 0 }));
    QVERIFY(f.model.connectionExists(ConnectionId { b, 0, c, 0 }));
    QVERIFY(f.scene->connectionGraphicsObject(ConnectionId { b, 0, c, 0 })->isSelected());

    f.scene->undoStack().redo();
    QVERIFY(!f.model.nodeExists(b));
}

// The deletion record names a connection once per selected end and once for itself;
// undo used to add it that many times.
void UndoTest::duplicateConnectionsOnUndoOfDelete()
{
    // SceneFixture fixes the model type, so this test builds its own pair. The model is declared
    // first and therefore outlives the scene.
    CountingModel model;
    BasicGraphicsScene scene(model);
    const NodeId a = model.addTestNode("A", 0, 1, { 0, 0 });
    const NodeId b = model.addTestNode("B", 1, 0, { 300, 0 });
    model.connect(a, 0, b, 0);
    const ConnectionId id { a, 0, b, 0 };
    scene.selectNode(a, false);
    scene.selectNode(b, true);
    // With both ends and the connection selected, the connection is reached in three ways: through
    // a, through b and by itself.
    scene.connectionGraphicsObject(id)->setSelected(true);

    scene.undoStack().push(new DeleteCommand(&scene));
    QVERIFY(model.allNodeIds().empty());
    // The connect() call in the set-up was counted too, so the counter starts afresh before undo.
    model.addCalls = 0;
    scene.undoStack().undo();
    // The number of calls is the real check. The model ignores a duplicate, so the connection
    // count in the next line would be 1 even if undo added it three times.
    QCOMPARE(model.addCalls, 1);
    QCOMPARE(model.allConnections().size(), size_t(1));
    QVERIFY(scene.connectionGraphicsObject(id)->isSelected());
}

void UndoTest::deleteWithEmptySelectionIsObsolete()
{
    SceneFixture f;
    f.model.addTestNode("A", 0, 1, { 0, 0 });
    f.scene->undoStack().push(new DeleteCommand(f.scene.get()));
    // A command with nothing to delete marks itself obsolete, and QUndoStack discards such a
    // command after running it. The user gets no undo step without effect.
    QCOMPARE(f.scene->undoStack().count(), 0);
    QCOMPARE(f.model.allNodeIds().size(), size_t(1));
}

void UndoTest::copyWritesSelectedFragment()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 1, 1, { 300, 0 });
    const NodeId c = f.model.addTestNode("C", 1, 0, { 600, 0 });
    f.model.connect(a, 0, b, 0);
    f.model.connect(b, 0, c, 0);
    f.scene->selectNode(a, false);
    f.scene->selectNode(b, true);
    f.scene->connectionGraphicsObject(ConnectionId { a, 0, b, 0 })->setSelected(true);
    // This connection is selected, but its end c is not. It must be left out of the fragment,
    // which could otherwise refer to a node it does not contain.
    f.scene->connectionGraphicsObject(ConnectionId { b, 0, c, 0 })->setSelected(true);

    f.scene->undoStack().push(new CopyCommand(f.scene.get()));
    // Copying changes nothing in the graph, so the command must not stay on the stack.
    QCOMPARE(f.scene->undoStack().count(), 0);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(data->hasFormat("application/qt-nodes-graph"));
    const QByteArray raw = data->data("application/qt-nodes-graph");
    // The same bytes are offered as text and in the framework's format, so the fragment can also
    // travel through programs that handle only text.
    QCOMPARE(data->text().toUtf8(), raw);
    const QJsonObject fragment = QJsonDocument::fromJson(raw).object();
    // Parsing and writing the fragment again must give identical bytes, which pins the indented
    // layout.
    QCOMPARE(raw, QJsonDocument(fragment).toJson(QJsonDocument::Indented));
    QCOMPARE(fragment["nodes"].toArray().size(), 2);
    const QJsonArray connections = fragment["connections"].toArray();
    QCOMPARE(connections.size(), 1);
    // The in-node is stored under the key intNodeId. That spelling is part of the clipboard
    // format, so changing it would break reading of existing fragments.
    QCOMPARE(connections[0].toObject()["intNodeId"].toInteger(), qint64(b));
    QCOMPARE(fromJson(connections[0].toObject()), (ConnectionId { a, 0, b, 0 }));
}

void UndoTest::copyWithoutNodesKeepsClipboard()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 1, 0, { 300, 0 });
    f.model.connect(a, 0, b, 0);
    setClipboardText("kept");
    // A selected connection without a selected node is not enough for a fragment. The copy must do
    // nothing and not replace the clipboard with an empty one.
    f.scene->connectionGraphicsObject(ConnectionId { a, 0, b, 0 })->setSelected(true);
    f.scene->undoStack().push(new CopyCommand(f.scene.get()));
    QCOMPARE(QApplication::clipboard()->text(), QString("kept"));
}

void UndoTest::pasteAroundPosition()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 100, 100 });
    const NodeId b = f.model.addTestNode("B", 1, 0, { 200, 300 });
    f.model.connect(a, 0, b, 0);
    f.scene->selectNode(a, false);
    f.scene->selectNode(b, true);
    f.scene->connectionGraphicsObject(ConnectionId { a, 0, b, 0 })->setSelected(true);
    f.scene->undoStack().push(new CopyCommand(f.scene.get()));

    // The fragment is moved so that its middle lands on the given position. The nodes at (100,
    // 100) and (200, 300) have their middle at (150, 200), so the shift is (350, 300) and the
    // copies land at (450, 400) and (550, 600).
    f.scene->undoStack().push(new PasteCommand(f.scene.get(), QPointF(500, 500)));
    QCOMPARE(f.model.allNodeIds().size(), size_t(4));
    QCOMPARE(f.model.allConnections().size(), size_t(2));
    // Pasting moves the selection to the copies, which is how the test learns their ids.
    const std::vector<NodeId> pasted = f.scene->selectedNodes();
    QCOMPARE(pasted.size(), size_t(2));
    std::vector<QPointF> positions;
    for (NodeId id : pasted) {
        // The fragment carries the ids of a and b, which are still in use, so the copies must get
        // new ones.
        QVERIFY(id != a && id != b);
        QCOMPARE(f.item(id)->zValue(), 1.0);
        positions.push_back(f.item(id)->pos());
    }
    QVERIFY(positions.size() == 2);
    // Looked up by value because the order of the selected nodes is not fixed.
    QVERIFY(std::find(positions.begin(), positions.end(), QPointF(450, 400)) != positions.end());
    QVERIFY(std::find(positions.begin(), positions.end(), QPointF(550, 600)) != positions.end());
    QCOMPARE(f.scene->selectedConnections().size(), size_t(1));

    // Undo removes the two copies and their connection and leaves the originals.
    f.scene->undoStack().undo();
    QCOMPARE(f.model.allNodeIds().size(), size_t(2));
    QCOMPARE(f.model.allConnections().size(), size_t(1));
    f.scene->undoStack().redo();
    QCOMPARE(f.model.allNodeIds().size(), size_t(4));
    // Redo re-creates the same ids.
    for (NodeId id : pasted) {
        // Later commands on the stack may refer to the pasted nodes by id, so fresh ids on redo
        // would break them.
        QVERIFY(f.model.nodeExists(id));
    }
}

void UndoTest::pastePlainTextFragment()
{
    SceneFixture f;
    setClipboardText(R"({"nodes": [{"id": 40, "position": {"x": 10, "y": 10}, "type": "T",
                        "caption": "Pasted", "inPorts": 1, "outPorts": 1}],
                        "connections": []})");
    // A single node is its own middle, so it moves from (10, 10) exactly to the paste position (0,
    // 0).
    f.scene->undoStack().push(new PasteCommand(f.scene.get(), QPointF(0, 0)));
    QCOMPARE(f.model.allNodeIds().size(), size_t(1));
    const NodeId id = *f.model.allNodeIds().begin();
    QCOMPARE(f.model.node(id)->caption, QString("Pasted"));
    QCOMPARE(f.model.node(id)->position, QPointF(0, 0));
}

void UndoTest::pasteWithoutFragmentIsObsolete_data()
{
    QTest::addColumn<QByteArray>("text");
    // The rows fail at successive stages: not JSON at all, JSON but not an object, an object
    // without nodes, and an empty node list. An empty list counts as nothing to paste, not as a
    // successful paste.
    QTest::newRow("not json") << QByteArray("hello");
    QTest::newRow("array") << QByteArray("[1, 2]");
    QTest::newRow("no nodes") << QByteArray(R"({"connections": []})");
    QTest::newRow("empty nodes") << QByteArray(R"({"nodes": []})");
}

void UndoTest::pasteWithoutFragmentIsObsolete()
{
    QFETCH(QByteArray, text);
    SceneFixture f;
    setClipboardText(text);
    f.scene->undoStack().push(new PasteCommand(f.scene.get(), QPointF(0, 0)));
    QCOMPARE(f.scene->undoStack().count(), 0);
    QVERIFY(f.model.allNodeIds().empty());
}

void UndoTest::pasteDropsConnectionsToForeignNodes()
{
    SceneFixture f;
    // This node has a free in-port, so the model itself would accept the connection. The paste has
    // to drop it because the id is not among the fragment's nodes.
    const NodeId existing = f.model.addTestNode("Existing", 1, 1, { 0, 0 });
    setClipboardText(QString(R"({"nodes": [{"id": 5, "position": {"x": 0, "y": 0}, "type": "T",
        "caption": "P", "inPorts": 1, "outPorts": 1}],
        "connections": [{"outNodeId": 5, "outPortIndex": 0, "intNodeId": %1, "inPortIndex": 0}]})")
                         .arg(existing)
                         .toUtf8());
    f.scene->undoStack().push(new PasteCommand(f.scene.get(), QPointF(0, 0)));
    // Only the connection is dropped; the node from the fragment is still pasted.
    QCOMPARE(f.model.allNodeIds().size(), size_t(2));
    QVERIFY(f.model.allConnections().empty());
}

// Ids at or above 2^31 used to read back as invalid or 0, losing the pasted connections.
void UndoTest::nodeIdsBeyond31BitsInClipboard()
{
    SceneFixture f;
    setClipboardText(R"({"nodes": [
        {"id": 3000000000, "position": {"x": 0, "y": 0}, "type": "T", "caption": "P",
         "inPorts": 1, "outPorts": 1},
        {"id": 4294967294, "position": {"x": 100, "y": 0}, "type": "T", "caption": "Q",
         "inPorts": 1, "outPorts": 1}],
        "connections": [{"outNodeId": 3000000000, "outPortIndex": 0,
                         "intNodeId": 4294967294, "inPortIndex": 0}]})");
    // Both ids exceed 2147483647, the largest signed 32-bit value, and the second is one below the
    // 32-bit maximum 4294967295. They are still distinct valid ids and must be read without loss.
    f.scene->undoStack().push(new PasteCommand(f.scene.get(), QPointF(0, 0)));
    QCOMPARE(f.model.allNodeIds().size(), size_t(2));
    QCOMPARE(f.model.allConnections().size(), size_t(1));
    const ConnectionId id = *f.model.allConnections().begin();
    // The captions show that each end was mapped to the right copy; the count alone would not
    // reveal swapped ends.
    QCOMPARE(f.model.node(id.outNodeId)->caption, QString("P"));
    QCOMPARE(f.model.node(id.inNodeId)->caption, QString("Q"));

    // A deletion record of such a node comes back complete too.
    f.model.loadNode(QJsonObject { { "id", qint64(3000000001) },
        { "position", QJsonObject { { "x", 7 }, { "y", 8 } } }, { "type", "T" },
        { "caption", "Big" }, { "inPorts", 0 }, { "outPorts", 0 } });
    // loadNode() keeps the id from the JSON and emits nodeCreated, so the item exists under the
    // large id.
    QVERIFY(f.item(3000000001u));
    f.scene->clearSelection();
    f.scene->selectNode(3000000001u, false);
    f.scene->undoStack().push(new DeleteCommand(f.scene.get()));
    QVERIFY(!f.model.nodeExists(3000000001u));
    f.scene->undoStack().undo();
    QVERIFY(f.model.nodeExists(3000000001u));
    QVERIFY(f.item(3000000001u)->isSelected());
}

void UndoTest::createCommandUndoRedo()
{
    CountingModel model;
    BasicGraphicsScene scene(model);
    scene.undoStack().push(new CreateCommand(&scene, "Unknown", QPointF(1, 2)));
    // The model refused the type, so the command becomes obsolete and leaves no entry.
    QCOMPARE(scene.undoStack().count(), 0);

    scene.undoStack().push(new CreateCommand(&scene, "Made", QPointF(40, 50)));
    QCOMPARE(scene.undoStack().count(), 1);
    QCOMPARE(model.allNodeIds().size(), size_t(1));
    const NodeId id = *model.allNodeIds().begin();
    QCOMPARE(scene.nodeGraphicsObject(id)->pos(), QPointF(40, 50));
    scene.undoStack().undo();
    QVERIFY(model.allNodeIds().empty());
    scene.undoStack().redo();
    // Redo must bring the node back under its first id and at its position, not create another
    // one.
    QVERIFY(model.nodeExists(id));
    QCOMPARE(scene.nodeGraphicsObject(id)->pos(), QPointF(40, 50));
}

void UndoTest::offsetNodeGroupRewritesPositions()
{
    // The first node has an additional z, the second has no position at all.
    QJsonObject fragment { { "nodes",
        QJsonArray { QJsonObject { { "id", 1 },
                         { "position", QJsonObject { { "x", 1 }, { "y", 2 }, { "z", 3 } } } },
            QJsonObject { { "id", 2 } } } } };
    offsetNodeGroup(fragment, QPointF(10, 20));
    const QJsonArray nodes = fragment["nodes"].toArray();
    // 1 + 10 and 2 + 20 give (11, 22). The position object is written anew with x and y, so z is
    // gone.
    QCOMPARE(
        nodes[0].toObject()["position"].toObject(), (QJsonObject { { "x", 11 }, { "y", 22 } }));
    // A missing position counts as (0, 0), so the node ends up at the offset itself. Its other
    // keys, such as the id, are kept.
    QCOMPARE(
        nodes[1].toObject()["position"].toObject(), (QJsonObject { { "x", 10 }, { "y", 20 } }));
    QCOMPARE(nodes[1].toObject()["id"].toInt(), 2);
}

int runUndoTests(int argc, char* argv[])
{
    UndoTest test;
    // Returns the number of failed tests, so the caller can combine it with the other groups.
    return QTest::qExec(&test, argc, argv);
}

#include "scene_undo.moc"
