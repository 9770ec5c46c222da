// The scene mirrors the model: items, root node, layout, selection, draft connection.
#include "scene_test_support.h"
#include "scene_tests.h"

#include <QtNodes/internal/connection_id_utils.h>
#include <QtNodes/internal/default_vertical_node_geometry.h>

#include <QGraphicsRectItem>
#include <QSignalSpy>

using namespace QtNodes;

// Test slots that QTest::qExec calls by name through the meta-object. Each slot builds its own
// model and scene, so none depends on what another left behind. A slot whose name ends in _data
// supplies the rows for the slot of the same name without that ending.
class SceneTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildsItemsForExistingGraph();
    void followsModelSignals();
    void rootCaptionGivesRootItem_data();
    void rootCaptionGivesRootItem();
    void verticalLayoutSwitchesGeometryOnce();
    void selectNodeAloneOrKeeping();
    void selectedConnectionsCollapsePerNodePair();
    void clearSceneDeletesEveryNode();
    void deletingDraftIdRemovesDraft();
    void droppingDraftRequestsInsert();
    void connectedResetRequestsNothing();
    void modelResetWhileDrawingConnection();
    void lockedFlagsLockOutgoingConnections();
    void locateNodeAtFindsTopmostNode();
};

void SceneTest::buildsItemsForExistingGraph()
{
    // Does without SceneFixture because the order matters here: the graph is filled before the
    // scene exists. The items must therefore come from the scene's constructor reading the model,
    // not from creation signals.
    TestGraphModel model;
    const NodeId a = model.addTestNode("A", 0, 2, { 0, 0 });
    const NodeId b = model.addTestNode("B", 1, 0, { 300, 0 });
    const NodeId c = model.addTestNode("C", 1, 0, { 300, 200 });
    model.connect(a, 0, b, 0);
    model.connect(a, 1, c, 0);

    BasicGraphicsScene scene(model);
    QVERIFY(scene.nodeGraphicsObject(a));
    QVERIFY(scene.nodeGraphicsObject(b));
    QVERIFY(scene.nodeGraphicsObject(c));
    QCOMPARE(scene.nodeGraphicsObject(b)->pos(), QPointF(300, 0));
    QVERIFY(scene.connectionGraphicsObject(ConnectionId { a, 0, b, 0 }));
    QVERIFY(scene.connectionGraphicsObject(ConnectionId { a, 1, c, 0 }));
    // Port 1 of a leads to c, not b. The lookup has to match all four parts of the id, so sharing
    // both nodes with an existing connection is not enough.
    QVERIFY(!scene.connectionGraphicsObject(ConnectionId { a, 1, b, 0 }));
    // Connection ends sit on the ports, in scene coordinates.
    auto* connection = scene.connectionGraphicsObject(ConnectionId { a, 0, b, 0 });
    // The geometry works in node coordinates, so it needs the node's scene transform to give a
    // scene position. The connection's end point is local to the connection item, hence
    // mapToScene() before the two are compared.
    const QPointF inPort = scene.nodeGeometry().portScenePosition(
        b, PortType::In, 0, scene.nodeGraphicsObject(b)->sceneTransform());
    QCOMPARE(connection->mapToScene(connection->endPoint(PortType::In)), inPort);
    // Items have z 0 by default, so -1 keeps connections behind the nodes.
    QCOMPARE(connection->zValue(), -1.0);
    // QGraphicsItem::UserType is 65536, so the two item types are UserType + 1 and UserType + 2.
    // Casts with qgraphicsitem_cast depend on these values being distinct.
    QCOMPARE(scene.nodeGraphicsObject(a)->type(), 65537);
    QCOMPARE(connection->type(), 65538);
}

void SceneTest::followsModelSignals()
{
    // The fixture creates its scene on an empty model, so the items checked below can only come
    // from signals the model emits afterwards.
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 1, 0, { 300, 0 });
    QVERIFY(f.item(a) && f.item(b));
    QVERIFY(f.model.connect(a, 0, b, 0));
    const ConnectionId id { a, 0, b, 0 };
    QVERIFY(f.scene->connectionGraphicsObject(id));

    // The model emits nodePositionUpdated only when the position differs from the stored one;
    // (300, 0) to (400, 50) does. Both the item and the attached connection end must follow.
    f.model.setNodeData(b, NodeRole::Position, QPointF(400, 50));
    QCOMPARE(f.item(b)->pos(), QPointF(400, 50));
    auto* connection = f.scene->connectionGraphicsObject(id);
    QCOMPARE(connection->mapToScene(connection->endPoint(PortType::In)),
        f.portScenePos(b, PortType::In, 0));

    // The connection goes first, so deleting b afterwards has no connection left to remove and
    // tests the node signal alone.
    f.model.deleteConnection(id);
    QVERIFY(!f.scene->connectionGraphicsObject(id));
    f.model.deleteNode(b);
    QVERIFY(!f.item(b));
    QVERIFY(f.item(a));
}

void SceneTest::rootCaptionGivesRootItem_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("root");
    // The match is exact: a different case or a trailing space gives an ordinary node.
    QTest::newRow("Root") << "Root" << true;
    QTest::newRow("root") << "root" << false;
    QTest::newRow("Root ") << "Root " << false;
}

void SceneTest::rootCaptionGivesRootItem()
{
    QFETCH(QString, caption);
    QFETCH(bool, root);
    SceneFixture f;
    const NodeId id = f.model.addTestNode(caption, 0, 1, { 0, 0 });
    NodeGraphicsObject* item = f.item(id);
    // Being a root shows in three places that must agree: the item's class, its node state and its
    // interaction flags. A root can be neither selected nor moved, but it keeps keyboard focus
    // like other nodes.
    QCOMPARE(dynamic_cast<RootNodeObject*>(item) != nullptr, root);
    QCOMPARE(item->nodeState().isRoot(), root);
    QCOMPARE(bool(item->flags() & QGraphicsItem::ItemIsSelectable), !root);
    QCOMPARE(bool(item->flags() & QGraphicsItem::ItemIsMovable), !root);
    QVERIFY(item->flags() & QGraphicsItem::ItemIsFocusable);
    // Re-reading the flags keeps the root's own.
    f.model.setLocked(id, false);
    // The node was not locked before, so the call changes no flag. It still emits
    // nodeFlagsUpdated, which is what makes the item work out its flags again and could wrongly
    // turn a root into a selectable item.
    QCOMPARE(bool(item->flags() & QGraphicsItem::ItemIsSelectable), !root);
}

void SceneTest::verticalLayoutSwitchesGeometryOnce()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 1, 1, { 0, 0 });
    QCOMPARE(f.scene->orientation(), Qt::Horizontal);
    // Checked before the switch as well, so the cast further down proves that the geometry object
    // was replaced.
    QVERIFY(!dynamic_cast<DefaultVerticalNodeGeometry*>(&f.scene->nodeGeometry()));

    f.model.setPortLayout(PortLayout::Vertical);
    QCOMPARE(f.scene->orientation(), Qt::Vertical);
    auto* geometry = &f.scene->nodeGeometry();
    QVERIFY(dynamic_cast<DefaultVerticalNodeGeometry*>(geometry));
    // In-port on the top edge now, and the size was recomputed for the vertical rules.
    QCOMPARE(geometry->portPosition(a, PortType::In, 0).y(), 0.0);
    // The size stored in the model must be the one the new geometry calculates. A size left over
    // from the horizontal layout would put ports and outline out of step.
    QCOMPARE(f.model.node(a)->size, geometry->size(a));

    f.model.setPortLayout(PortLayout::Vertical);
    // Asking for the layout already in force must keep the same geometry object, which is why
    // addresses are compared and not just types.
    QCOMPARE(&f.scene->nodeGeometry(), geometry);
}

void SceneTest::selectNodeAloneOrKeeping()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 1, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 1, 1, { 300, 0 });

    f.scene->selectNode(a, false);
    QCOMPARE(f.scene->selectedNodes(), std::vector<NodeId> { a });
    // Selecting the node a second time must leave it selected; the call sets the selection and
    // does not toggle it.
    f.scene->selectNode(a, false);
    QCOMPARE(f.scene->selectedNodes(), std::vector<NodeId> { a });

    f.scene->selectNode(b, true);
    // Only the number is compared, so the test does not rely on the order in which selected nodes
    // are returned.
    QCOMPARE(f.scene->selectedNodes().size(), size_t(2));

    // With false, the node already selected stays and the other one is dropped: {a, b} becomes
    // {a}.
    f.scene->selectNode(a, false);
    QCOMPARE(f.scene->selectedNodes(), std::vector<NodeId> { a });
    QVERIFY(!f.item(b)->isSelected());
}

void SceneTest::selectedConnectionsCollapsePerNodePair()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 2, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 2, 0, { 300, 0 });
    f.model.connect(a, 0, b, 0);
    f.model.connect(a, 1, b, 1);
    f.scene->connectionGraphicsObject(ConnectionId { a, 0, b, 0 })->setSelected(true);
    f.scene->connectionGraphicsObject(ConnectionId { a, 1, b, 1 })->setSelected(true);
    // Two different connections are selected, from ports 0 and 1, but both run from a to b. The
    // result holds one entry for that pair, so its size is not the number of selected connection
    // items.
    QCOMPARE(f.scene->selectedConnections().size(), size_t(1));
    // Selecting a connection must not select the nodes at its ends.
    QVERIFY(f.scene->selectedNodes().empty());
}

void SceneTest::clearSceneDeletesEveryNode()
{
    SceneFixture f;
    // Clearing an empty scene has to work and leave it empty.
    f.scene->clearScene();
    QVERIFY(f.scene->items().isEmpty());

    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 1, 0, { 300, 0 });
    f.model.connect(a, 0, b, 0);
    f.scene->clearScene();
    // Clearing goes through to the model and does not just remove graphics items. The item check
    // that follows also covers the connection, which has to vanish with its nodes.
    QVERIFY(f.model.allNodeIds().empty());
    QVERIFY(f.scene->items().isEmpty());
}

void SceneTest::deletingDraftIdRemovesDraft()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    const ConnectionId draftId { a, 0, InvalidNodeId, InvalidPortIndex };
    f.scene->makeDraftConnection(draftId);
    QVERIFY(f.scene->draftConnection());
    // The id names only the out end, so the end still to be found is an in-port.
    QCOMPARE(f.scene->draftConnection()->connectionState().requiredPort(), PortType::In);

    // The signal is emitted by hand because the model holds no such connection. This id has the
    // same out end as the draft but a different in end, so the draft must survive; the exact id in
    // the next emission removes it.
    Q_EMIT f.model.connectionDeleted(ConnectionId { a, 0, 7, 0 });
    QVERIFY(f.scene->draftConnection());
    Q_EMIT f.model.connectionDeleted(draftId);
    QVERIFY(!f.scene->draftConnection());
}

void SceneTest::droppingDraftRequestsInsert()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    QSignalSpy insert(f.scene.get(), &BasicGraphicsScene::nodeInsertRequested);
    const auto& draft = f.scene->makeDraftConnection(ConnectionId { a, 0, InvalidNodeId, 0 });
    // The draft starts at the out-port; its loose end is moved 100 to the right.
    QCOMPARE(draft->pos(), f.portScenePos(a, PortType::Out, 0));
    // The end point is given in the draft's own coordinates, and the draft's position is the
    // out-port. The scene position expected below is therefore the port position plus (100, 20).
    draft->setEndPoint(PortType::In, QPointF(100, 20));
    // False means the drag ended without a connection, which is the case in which the scene asks
    // for a node to be inserted. The request carries the drop position in the scene and the node
    // the draft started from.
    f.scene->resetDraftConnection(false);
    QCOMPARE(insert.count(), 1);
    QCOMPARE(insert.at(0).at(0).toPointF(), f.portScenePos(a, PortType::Out, 0) + QPointF(100, 20));
    QCOMPARE(insert.at(0).at(1).value<NodeId>(), a);
    QVERIFY(!f.scene->draftConnection());
}

void SceneTest::connectedResetRequestsNothing()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    QSignalSpy insert(f.scene.get(), &BasicGraphicsScene::nodeInsertRequested);
    f.scene->makeDraftConnection(ConnectionId { a, 0, InvalidNodeId, InvalidPortIndex });
    // True means the draft ended in a real connection, so it is dropped without an insert request.
    f.scene->resetDraftConnection(true);
    QCOMPARE(insert.count(), 0);
    QVERIFY(!f.scene->draftConnection());
    // Without a draft nothing is requested either.
    f.scene->resetDraftConnection(false);
    QCOMPARE(insert.count(), 0);
}

// A reset used to clear the whole QGraphicsScene, which deleted the draft behind the
// scene's back (deleted again later) and every item a host had put into the scene.
void SceneTest::modelResetWhileDrawingConnection()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 0, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 1, 0, { 300, 0 });
    f.model.connect(a, 0, b, 0);
    // Stands for an item that does not belong to the node editor; the reset must leave it in
    // place.
    auto* hostItem = f.scene->addRect(0, 0, 10, 10);
    // A QPointer turns null when its object is destroyed, so it can watch the draft after the
    // scene has let go of it.
    QPointer<ConnectionGraphicsObject> draft
        = f.scene->makeDraftConnection(ConnectionId { a, 0, InvalidNodeId, InvalidPortIndex })
              .get();

    // The graph itself is unchanged, so after the reset the scene must show the same nodes and
    // connection again, without the draft.
    Q_EMIT f.model.modelReset();
    QVERIFY(!f.scene->draftConnection());
    QVERIFY(f.item(a) && f.item(b));
    QVERIFY(f.scene->connectionGraphicsObject(ConnectionId { a, 0, b, 0 }));
    QVERIFY(f.scene->items().contains(hostItem));
    // Objects passed to deleteLater() are destroyed only when their deferred-delete event is
    // handled. No event loop runs between these lines, so the events are delivered by hand before
    // the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(draft.isNull());
    // The scene is still usable: a new draft can be made and dropped.
    f.scene->makeDraftConnection(ConnectionId { a, 0, InvalidNodeId, InvalidPortIndex });
    f.scene->resetDraftConnection(false);
    // Destroying the scene inside the slot makes a second deletion of the draft show up in this
    // test and not in a later one.
    f.scene.reset();
}

void SceneTest::lockedFlagsLockOutgoingConnections()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 1, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 1, 1, { 300, 0 });
    const NodeId c = f.model.addTestNode("C", 1, 0, { 600, 0 });
    f.model.connect(a, 0, b, 0);
    f.model.connect(b, 0, c, 0);
    // For b, the first connection arrives and the second leaves. A lock affects only the
    // connections that leave the locked node.
    auto* incoming = f.scene->connectionGraphicsObject(ConnectionId { a, 0, b, 0 });
    auto* outgoing = f.scene->connectionGraphicsObject(ConnectionId { b, 0, c, 0 });

    f.model.setLocked(b, true);
    QVERIFY(f.item(b)->nodeState().locked());
    QVERIFY(!(f.item(b)->flags() & QGraphicsItem::ItemIsSelectable));
    QVERIFY(!(f.item(b)->flags() & QGraphicsItem::ItemIsMovable));
    QVERIFY(!(outgoing->flags() & QGraphicsItem::ItemIsSelectable));
    QVERIFY(incoming->flags() & QGraphicsItem::ItemIsSelectable);

    // Unlocking must restore the flags of both the node and its outgoing connection, so the lock
    // leaves no lasting trace.
    f.model.setLocked(b, false);
    QVERIFY(f.item(b)->flags() & QGraphicsItem::ItemIsMovable);
    QVERIFY(f.item(b)->flags() & QGraphicsItem::ItemIsFocusable);
    QVERIFY(outgoing->flags() & QGraphicsItem::ItemIsSelectable);
}

void SceneTest::locateNodeAtFindsTopmostNode()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 1, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 1, 1, { 10, 10 });
    // The two nodes overlap, and the higher z value decides that b wins at a's centre. Near a's
    // corner, at (2, 2), a is found, and far outside both the result is null.
    f.item(b)->setZValue(1);
    QCOMPARE(locateNodeAt(f.centre(a), *f.scene, QTransform()), f.item(b));
    QCOMPARE(locateNodeAt(QPointF(2, 2), *f.scene, QTransform()), f.item(a));
    QCOMPARE(locateNodeAt(QPointF(-500, -500), *f.scene, QTransform()), nullptr);
}

int runSceneTests(int argc, char* argv[])
{
    SceneTest test;
    // qExec() returns the number of failed tests, so 0 means success.
    return QTest::qExec(&test, argc, argv);
}

#include "scene_scene.moc"
