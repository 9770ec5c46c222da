// Mouse interaction through a real view: drawing, detaching and dropping connections,
// dragging nodes, locked nodes and the root node.
#include "scene_test_support.h"
#include "scene_tests.h"

#include <QtNodes/internal/connection_id_utils.h>
#include <QtNodes/internal/node_connection_interaction.h>
#include <QtNodes/internal/style_collection.h>

#include <QContextMenuEvent>
#include <QSignalSpy>

using namespace QtNodes;

namespace {

// Refuses to let go of any connection, which makes a press on a connected in-port fall through to
// the node.
class NoDetachModel : public TestGraphModel
{
public:
    bool detachPossible(ConnectionId) const override { return false; }
};

struct Graph
{
    NodeId a; // 0 in, 2 out, at (0, 0)
    NodeId b; // 1 in, 0 out, at (300, 0)
    NodeId c; // 1 in, 1 out, at (300, 200)
};

// A braced list is evaluated from left to right, so the nodes are created in the order of the
// fields: a, then b, then c.
Graph makeGraph(TestGraphModel& model)
{
    return { model.addTestNode("A", 0, 2, { 0, 0 }), model.addTestNode("B", 1, 0, { 300, 0 }),
        model.addTestNode("C", 1, 1, { 300, 200 }) };
}

// Sends the menu request to the viewport pixel at that scene point. The scene then works out for
// itself which item lies there, as it would for a real click.
void sendContextMenu(SceneFixture& f, const QPointF& scenePos)
{
    const QPoint local = f.view->mapFromScene(scenePos);
    QContextMenuEvent event(
        QContextMenuEvent::Mouse, local, f.view->viewport()->mapToGlobal(local));
    QApplication::sendEvent(f.view->viewport(), &event);
}

} // namespace

// The slots make their own SceneFixture, so no model, scene or undo history passes from one test
// to the next. Spies and listeners are attached to the scene in use when they are made, so they
// come after any exchange of f.scene.
class InteractionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dragFromOutPortToInPortConnects();
    void failedDropRequestsInsert_data();
    void failedDropRequestsInsert();
    void draftReactsOverNode();
    void interactionFindsPortsOfItsNode();
    void droppedDraftLeavesNoPortHighlight_data();
    void droppedDraftLeavesNoPortHighlight();
    void detachingConnectedInPort();
    void detachRefusedActsAsBodyPress();
    void outPortWithPolicyOneDropsItsConnections();
    void outPortWithPolicyManyKeepsConnections();
    void rootOutPortStartsDraftOnly();
    void draggingNodePushesMergedMoves();
    void clickWithoutMoveIsNotAMove();
    void lockedNodeIgnoresMouse();
    void contextMenus();
    void listenerDeletesNodeDuringMouseHandling_data();
    void listenerDeletesNodeDuringMouseHandling();
    void hoverRaisesNode();
    void resizeHandleResizesWidget_data();
    void resizeHandleResizesWidget();
    void modelResetWhileDrawingConnection();
};

void InteractionTest::dragFromOutPortToInPortConnects()
{
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    QVERIFY(f.showView());
    QSignalSpy added(f.scene.get(), &BasicGraphicsScene::connectionAdded);
    QSignalSpy insert(f.scene.get(), &BasicGraphicsScene::nodeInsertRequested);

    // Starts at the second out-port of a, so a mix-up with port 0 would show in the connection's
    // id.
    f.drag(f.portScenePos(g.a, PortType::Out, 1), f.portScenePos(g.b, PortType::In, 0));
    const ConnectionId id { g.a, 1, g.b, 0 };
    QVERIFY(f.model.connectionExists(id));
    QCOMPARE(f.model.allConnections().size(), size_t(1));
    QVERIFY(f.scene->connectionGraphicsObject(id));
    QCOMPARE(added.count(), 1);
    QCOMPARE(insert.count(), 0);
    // The drawn connection is one undo step, and the undo below takes it out of the model again.
    QCOMPARE(f.scene->undoStack().count(), 1);
    QVERIFY(!f.scene->draftConnection());
    // A draft that kept the mouse grab would go on receiving the events meant for other items.
    QVERIFY(!f.scene->mouseGrabberItem());

    f.scene->undoStack().undo();
    QVERIFY(!f.model.connectionExists(id));
}

// The numbers select the drop point in the test: 0 is free canvas, 1 the centre of a, 2 a point on
// b's body, 3 the out-port of c. An out-port cannot take the end of a draft that began at an
// out-port.
void InteractionTest::failedDropRequestsInsert_data()
{
    QTest::addColumn<int>("target");
    QTest::newRow("empty canvas") << 0;
    QTest::newRow("own node") << 1;
    QTest::newRow("node body away from ports") << 2;
    QTest::newRow("out-port of another node") << 3;
}

void InteractionTest::failedDropRequestsInsert()
{
    QFETCH(int, target);
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    QVERIFY(f.showView());
    QSignalSpy insert(f.scene.get(), &BasicGraphicsScene::nodeInsertRequested);

    const QPointF drop = target == 0 ? QPointF(150, 400)
        : target == 1                ? f.centre(g.a)
        : target == 2                ? f.centre(g.b) + QPointF(10, 0)
                                     : f.portScenePos(g.c, PortType::Out, 0);
    f.drag(f.portScenePos(g.a, PortType::Out, 0), drop);
    QVERIFY(f.model.allConnections().empty());
    QCOMPARE(insert.count(), 1);
    // The signal carries the drop point in scene coordinates and the node the draft came from,
    // which is what a listener needs to place and connect a new node.
    QCOMPARE(insert.at(0).at(0).toPointF(), drop);
    QCOMPARE(insert.at(0).at(1).value<NodeId>(), g.a);
    QVERIFY(!f.scene->draftConnection());
    // Neither the abandoned draft nor the request for a node leaves an undo step.
    QCOMPARE(f.scene->undoStack().count(), 0);
}

// Asks the interaction object directly, without a view or mouse events, so the draft is made by
// hand and the port positions are passed in.
void InteractionTest::interactionFindsPortsOfItsNode()
{
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    // The invalid node and port mark the loose side. The out side is fixed at a, so the port still
    // required is an in-port.
    const auto& draft
        = f.scene->makeDraftConnection(ConnectionId { g.a, 0, InvalidNodeId, InvalidPortIndex });
    const NodeConnectionInteraction interaction(*f.item(g.c), *draft, *f.scene);
    QCOMPARE(interaction.connectionRequiredPort(), PortType::In);
    const QPointF port = f.portScenePos(g.c, PortType::In, 0);
    QCOMPARE(interaction.nodePortScenePosition(PortType::In, 0), port);
    // An offset of (5, 5) is about 7 units from the port and still finds it, while 40 units away
    // finds nothing. The same spot searched for out-ports finds nothing either.
    QCOMPARE(interaction.nodePortIndexUnderScenePoint(PortType::In, port + QPointF(5, 5)), 0u);
    QCOMPARE(interaction.nodePortIndexUnderScenePoint(PortType::Out, port), InvalidPortIndex);
    QCOMPARE(interaction.nodePortIndexUnderScenePoint(PortType::In, port + QPointF(0, 40)),
        InvalidPortIndex);

    // The loose end on that port: the model accepts; on the draft's own node it never does.
    draft->setEndPoint(PortType::In, draft->mapFromScene(port));
    // Starts as invalid so that the 0 checked below must have been written by canConnect.
    PortIndex index = InvalidPortIndex;
    QVERIFY(interaction.canConnect(&index));
    QCOMPARE(index, 0u);
    QVERIFY(!NodeConnectionInteraction(*f.item(g.a), *draft, *f.scene).canConnect(&index));
    // No mouse release ends this draft, so the test removes it from the scene itself.
    f.scene->resetDraftConnection(true);
}

namespace {

// Renders the viewport and reads the pixel at a scene point. The tests compare colours on screen
// because a stale cached picture cannot be seen in the state of the node.
QColor viewportColour(SceneFixture& f, const QPointF& scenePos)
{
    return f.view->viewport()->grab().toImage().pixelColor(f.view->mapFromScene(scenePos));
}

} // namespace

// Both rows light up the in-port of c first; they differ in whether the pointer then stays on c or
// goes on to d before the release.
void InteractionTest::droppedDraftLeavesNoPortHighlight_data()
{
    QTest::addColumn<bool>("viaOtherNode");
    QTest::newRow("dropped on the node") << false;
    QTest::newRow("moved on to another node") << true;
}

// Nodes are cached as pictures: a port highlight of a draft that was dropped beside the
// port, or that moved straight on to another node, used to stay on screen.
void InteractionTest::droppedDraftLeavesNoPortHighlight()
{
    QFETCH(bool, viaOtherNode);
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    // A node that touches c, so that the pointer goes from one to the other directly.
    const NodeId d = f.model.addTestNode("D", 1, 0, { 300, 200 });
    // Puts d's left edge on c's right edge. The position is written straight into the model's
    // node, so the item is moved by hand on the next line to match.
    f.model.node(d)->position = f.item(g.c)->pos() + QPointF(f.model.node(g.c)->size.width(), 0);
    f.item(d)->setPos(f.model.node(d)->position);
    QVERIFY(f.showView());
    QSignalSpy insert(f.scene.get(), &BasicGraphicsScene::nodeInsertRequested);
    const QColor pointColour = StyleCollection::nodeStyle().ConnectionPointColor;

    // 17 from the in-port: too far to connect, close enough to grow its circle to 7.6.
    const QPointF port = f.portScenePos(g.c, PortType::In, 0);
    const QPointF beside = port + QPointF(17, 0);
    // The probe is about 6.3 from the port, the root of 3 * 3 + 5.5 * 5.5. That lies between the
    // two radii, so it has the port's colour only while the circle is enlarged.
    const QPointF probe = port + QPointF(3, -5.5); // outside the idle circle of 4.8
    // Without this check a probe that had the port's colour from the start would make the later
    // comparison meaningless.
    QVERIFY(viewportColour(f, probe) != pointColour);
    f.press(f.portScenePos(g.a, PortType::Out, 0));
    f.moveTo(beside);
    QCOMPARE(viewportColour(f, probe), pointColour);
    if (viaOtherNode) {
        const QPointF onD = f.centre(d);
        // Makes sure that the pointer really lands on d; on free canvas the direct step from node
        // to node would not be tested.
        QCOMPARE(locateNodeAt(onD, *f.scene, QTransform()), f.item(d));
        f.moveTo(onD);
        // The highlight has to go as soon as the pointer is on d, before the button is released.
        QVERIFY(viewportColour(f, probe) != pointColour);
        f.release(onD);
    } else {
        f.moveTo(beside + QPointF(1, 0)); // a highlight not painted yet at the release
        f.release(beside + QPointF(1, 0));
    }
    // Both ways end in a failed drop, since neither point is close enough to an in-port, so a node
    // is requested once and nothing is connected.
    QCOMPARE(insert.count(), 1);
    QVERIFY(f.model.allConnections().empty());
    QVERIFY(viewportColour(f, probe) != pointColour);
}

void InteractionTest::draftReactsOverNode()
{
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    QVERIFY(f.showView());
    f.press(f.portScenePos(g.a, PortType::Out, 0));
    ConnectionGraphicsObject* draft = f.scene->draftConnection();
    QVERIFY(draft);
    QCOMPARE(draft->connectionState().requiredPort(), PortType::In);
    // Three units beside the port is near enough for b to react, yet the loose end stays at the
    // pointer and does not jump to the port, as the comparison below shows.
    const QPointF nearPort = f.portScenePos(g.b, PortType::In, 0) + QPointF(3, 0);
    f.moveTo(nearPort);
    // The link is kept on both sides: the node knows the draft it reacts to, and the draft knows
    // the node it is over.
    QCOMPARE(f.item(g.b)->nodeState().connectionForReaction(), draft);
    QCOMPARE(draft->connectionState().lastHoveredNode(), g.b);
    QCOMPARE(draft->mapToScene(draft->endPoint(PortType::In)), nearPort);
    f.moveTo(QPointF(150, 400));
    // Free canvas resets the hovered node to the invalid id, so a drop there cannot be taken for
    // one on b.
    QCOMPARE(draft->connectionState().lastHoveredNode(), InvalidNodeId);
    f.release(QPointF(150, 400));
}

void InteractionTest::detachingConnectedInPort()
{
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    // Connecting through the model bypasses the undo stack, which is still empty when the mouse is
    // pressed.
    f.model.connect(g.a, 0, g.b, 0);
    QVERIFY(f.showView());
    QSignalSpy removed(f.scene.get(), &BasicGraphicsScene::connectionRemoved);
    QSignalSpy insert(f.scene.get(), &BasicGraphicsScene::nodeInsertRequested);

    const QPointF port = f.portScenePos(g.b, PortType::In, 0);
    // The press alone takes the connection out of the model and turns it into a draft; no move is
    // needed.
    f.press(port);
    QVERIFY(f.model.allConnections().empty());
    QCOMPARE(removed.count(), 1);
    ConnectionGraphicsObject* draft = f.scene->draftConnection();
    QVERIFY(draft);
    // The out end stays on a, port 0, and the in end becomes loose, starting at the port where it
    // was attached.
    QCOMPARE(draft->connectionId(), (ConnectionId { g.a, 0, InvalidNodeId, InvalidPortIndex }));
    QCOMPARE(draft->mapToScene(draft->endPoint(PortType::In)), port);

    f.moveTo(QPointF(150, 400));
    f.release(QPointF(150, 400));
    QVERIFY(f.model.allConnections().empty());
    QCOMPARE(insert.count(), 1);
    // The one step is the detaching. The drop on free canvas adds none.
    QCOMPARE(f.scene->undoStack().count(), 1);

    // Detach and drop on the other node's in-port: the connection moves there.
    f.model.connect(g.a, 0, g.b, 0);
    // b has not moved, so the port position worked out at the start still holds for this second
    // detach.
    f.drag(port, f.portScenePos(g.c, PortType::In, 0));
    QCOMPARE(f.model.allConnections().size(), size_t(1));
    QVERIFY(f.model.connectionExists(ConnectionId { g.a, 0, g.c, 0 }));
}

void InteractionTest::detachRefusedActsAsBodyPress()
{
    NoDetachModel model;
    const Graph g = makeGraph(model);
    model.connect(g.a, 0, g.b, 0);
    SceneFixture f;
    // Replaces the fixture's scene by one on the refusing model, before the view is shown. From
    // here on the connections have to be read from model, not from f.model.
    f.scene = std::make_unique<BasicGraphicsScene>(model);
    QVERIFY(f.showView());
    f.press(f.portScenePos(g.b, PortType::In, 0));
    QVERIFY(!f.scene->draftConnection());
    QCOMPARE(model.allConnections().size(), size_t(1));
    // With detaching refused, the press counts as one on the node's body and selects b.
    QVERIFY(f.item(g.b)->isSelected());
    f.release(f.portScenePos(g.b, PortType::In, 0));
    // Destroys the scene while the model it refers to is still alive.
    f.scene.reset();
}

void InteractionTest::outPortWithPolicyOneDropsItsConnections()
{
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    f.model.connect(g.a, 0, g.b, 0);
    f.model.connect(g.a, 0, g.c, 0);
    // Set after both connections exist, so the port holds two although its policy now allows one.
    f.model.port(g.a, PortType::Out, 0)->policy = ConnectionPolicy::One;
    QVERIFY(f.showView());
    QSignalSpy removed(f.scene.get(), &BasicGraphicsScene::connectionRemoved);

    f.press(f.portScenePos(g.a, PortType::Out, 0));
    QVERIFY(f.model.allConnections().empty());
    // The press removes both connections, not just one, and leaves a single new draft from the
    // port.
    QCOMPARE(removed.count(), 2);
    QVERIFY(f.scene->draftConnection());
    // Drops the draft on free canvas so that the test does not end in the middle of a drag.
    f.release(QPointF(150, 400));
}

// The port keeps the policy the test model gives it. The old connection to b stays and the one
// drawn to c is added, which makes two.
void InteractionTest::outPortWithPolicyManyKeepsConnections()
{
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    f.model.connect(g.a, 0, g.b, 0);
    QVERIFY(f.showView());
    f.drag(f.portScenePos(g.a, PortType::Out, 0), f.portScenePos(g.c, PortType::In, 0));
    QCOMPARE(f.model.allConnections().size(), size_t(2));
}

void InteractionTest::rootOutPortStartsDraftOnly()
{
    SceneFixture f;
    const NodeId root = f.model.addTestNode("Root", 0, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 1, 0, { 300, 0 });
    QVERIFY(f.showView());
    QSignalSpy selected(f.scene.get(), &BasicGraphicsScene::nodeSelected);

    f.press(f.portScenePos(root, PortType::Out, 0));
    QVERIFY(f.scene->draftConnection());
    // A press on the out-port starts a draft and leaves the root unselected, with no nodeSelected
    // signal.
    QVERIFY(!f.item(root)->isSelected());
    QCOMPARE(selected.count(), 0);
    f.moveTo(f.portScenePos(b, PortType::In, 0));
    f.release(f.portScenePos(b, PortType::In, 0));
    QVERIFY(f.model.connectionExists(ConnectionId { root, 0, b, 0 }));

    // The root's body cannot be dragged.
    f.drag(f.centre(root), f.centre(root) + QPointF(50, 50));
    QCOMPARE(f.model.node(root)->position, QPointF(0, 0));
}

void InteractionTest::draggingNodePushesMergedMoves()
{
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    f.model.connect(g.a, 0, g.b, 0);
    QVERIFY(f.showView());
    QSignalSpy moved(f.scene.get(), &BasicGraphicsScene::nodeMoved);
    QSignalSpy clicked(f.scene.get(), &BasicGraphicsScene::nodeClicked);

    const QPointF start = f.centre(g.b);
    // The drag takes b from (300, 0) to (330, 10). However many moves arrive on the way, they end
    // up as one undo step and one nodeMoved signal that carries the final position.
    f.drag(start, start + QPointF(30, 10), 10);
    QCOMPARE(f.model.node(g.b)->position, QPointF(330, 10));
    QCOMPARE(f.item(g.b)->pos(), QPointF(330, 10));
    QCOMPARE(f.scene->undoStack().count(), 1);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).value<NodeId>(), g.b);
    QCOMPARE(moved.at(0).at(1).toPointF(), QPointF(330, 10));
    // A drag reports a click as well, so a listener cannot take nodeClicked to mean that the node
    // stayed in place.
    QCOMPARE(clicked.count(), 1);
    // The attached connection followed.
    auto* connection = f.scene->connectionGraphicsObject(ConnectionId { g.a, 0, g.b, 0 });
    // Both sides are scene coordinates, so this holds only if the connection's end was updated
    // along with the node.
    QCOMPARE(connection->mapToScene(connection->endPoint(PortType::In)),
        f.portScenePos(g.b, PortType::In, 0));

    // Moving another node starts a second step. The next drag of c is merged into that step
    // although the button was released in between, so the count stays at 2.
    f.drag(f.centre(g.c), f.centre(g.c) + QPointF(0, 20));
    QCOMPARE(f.scene->undoStack().count(), 2);
    f.drag(f.centre(g.c), f.centre(g.c) + QPointF(0, 20));
    QCOMPARE(f.scene->undoStack().count(), 2);
    // One undo takes back both drags of 20 units and returns c from (300, 240) to (300, 200).
    f.scene->undoStack().undo();
    QCOMPARE(f.model.node(g.c)->position, QPointF(300, 200));
}

void InteractionTest::clickWithoutMoveIsNotAMove()
{
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    QVERIFY(f.showView());
    QSignalSpy moved(f.scene.get(), &BasicGraphicsScene::nodeMoved);
    QSignalSpy clicked(f.scene.get(), &BasicGraphicsScene::nodeClicked);
    QSignalSpy selected(f.scene.get(), &BasicGraphicsScene::nodeSelected);
    // Press and release fall on the same point, so there is no move to report, but the click and
    // the selection still are.
    f.press(f.centre(g.b));
    f.release(f.centre(g.b));
    QCOMPARE(moved.count(), 0);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(selected.count(), 2); // after the press and at the release
    QVERIFY(f.item(g.b)->isSelected());
}

void InteractionTest::lockedNodeIgnoresMouse()
{
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    f.model.setLocked(g.c, true);
    QVERIFY(f.showView());
    QSignalSpy moved(f.scene.get(), &BasicGraphicsScene::nodeMoved);
    QSignalSpy clicked(f.scene.get(), &BasicGraphicsScene::nodeClicked);
    QSignalSpy selected(f.scene.get(), &BasicGraphicsScene::nodeSelected);
    QSignalSpy doubleClicked(f.scene.get(), &BasicGraphicsScene::nodeDoubleClicked);

    // On a locked node the drag neither moves nor selects it, and the press on its out-port below
    // starts no draft.
    f.drag(f.centre(g.c), f.centre(g.c) + QPointF(40, 40));
    QCOMPARE(f.model.node(g.c)->position, QPointF(300, 200));
    QVERIFY(!f.item(g.c)->isSelected());
    f.press(f.portScenePos(g.c, PortType::Out, 0));
    QVERIFY(!f.scene->draftConnection());
    f.release(f.portScenePos(g.c, PortType::Out, 0));
    // Counts cannot be negative, so a sum of 0 means that none of the three signals was sent.
    QCOMPARE(moved.count() + clicked.count() + selected.count(), 0);
    QCOMPARE(f.scene->undoStack().count(), 0);

    // The lock does not hold back a double click: it is still reported.
    f.mouse(QEvent::MouseButtonDblClick, f.centre(g.c), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(doubleClicked.count(), 1);
    f.release(f.centre(g.c));

    // Unlocked again, it moves.
    f.model.setLocked(g.c, false);
    f.drag(f.centre(g.c), f.centre(g.c) + QPointF(40, 40));
    // The same drag as before now counts: 300 + 40 and 200 + 40. This also shows that the ignored
    // presses left nothing behind that blocks the node.
    QCOMPARE(f.model.node(g.c)->position, QPointF(340, 240));
}

void InteractionTest::contextMenus()
{
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    const NodeId root = f.model.addTestNode("Root", 0, 1, { 0, 300 });
    f.model.connect(g.a, 0, g.b, 0);
    // c is locked and b is not, so the two connections that meet at b differ in the node they
    // leave from.
    f.model.connect(g.c, 0, g.b, 0);
    f.model.setLocked(g.c, true);
    QVERIFY(f.showView());
    QSignalSpy nodeMenu(f.scene.get(), &BasicGraphicsScene::nodeContextMenu);
    QSignalSpy connectionMenu(f.scene.get(), &BasicGraphicsScene::connectionContextMenu);

    sendContextMenu(f, f.centre(g.b));
    QCOMPARE(nodeMenu.count(), 1);
    QCOMPARE(nodeMenu.at(0).at(0).value<NodeId>(), g.b);
    QCOMPARE(nodeMenu.at(0).at(1).toPointF(), f.centre(g.b));
    sendContextMenu(f, f.centre(g.c));
    sendContextMenu(f, f.centre(root));
    // The count is still the 1 from b: neither the locked node nor the root offers a menu.
    QCOMPARE(nodeMenu.count(), 1);

    // Takes the point halfway between the two ends as a place on the connection, converting both
    // ends to scene coordinates first.
    auto midpoint = [&f](const ConnectionId& id) {
        auto* item = f.scene->connectionGraphicsObject(id);
        const QPointF out = item->mapToScene(item->endPoint(PortType::Out));
        const QPointF in = item->mapToScene(item->endPoint(PortType::In));
        return (out + in) / 2;
    };
    sendContextMenu(f, midpoint(ConnectionId { g.a, 0, g.b, 0 }));
    QCOMPARE(connectionMenu.count(), 1);
    // Leaving a locked node, the connection offers no menu.
    sendContextMenu(f, midpoint(ConnectionId { g.c, 0, g.b, 0 }));
    QCOMPARE(connectionMenu.count(), 1);
}

// The three signals fall at different moments: the selection is first reported after the press,
// the move and the click once the drag has taken place.
void InteractionTest::listenerDeletesNodeDuringMouseHandling_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("nodeSelected") << 0;
    QTest::newRow("nodeMoved") << 1;
    QTest::newRow("nodeClicked") << 2;
}

// A host may drop the node in reaction to the item's own signals; the item then must not
// touch itself afterwards.
void InteractionTest::listenerDeletesNodeDuringMouseHandling()
{
    QFETCH(int, signal);
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    f.model.connect(g.a, 0, g.b, 0);
    QVERIFY(f.showView());
    // Reacts to b alone, because the same listener also hears the signals of c in the second drag,
    // and c has to survive that.
    auto drop = [&f, &g](NodeId nodeId) {
        if (nodeId == g.b) {
            f.model.deleteNode(nodeId);
        }
    };
    BasicGraphicsScene* scene = f.scene.get();
    if (signal == 0) {
        // Sender and receiver are the same object in one thread, so the listener runs at once and
        // b is deleted while its own mouse handler is still on the call stack.
        connect(scene, &BasicGraphicsScene::nodeSelected, scene, drop);
    } else if (signal == 1) {
        connect(scene, &BasicGraphicsScene::nodeMoved, scene, drop);
    } else {
        connect(scene, &BasicGraphicsScene::nodeClicked, scene, drop);
    }
    f.drag(f.centre(g.b), f.centre(g.b) + QPointF(20, 20));
    QVERIFY(!f.model.nodeExists(g.b));
    // The scene has dropped the item along with the model's node.
    QVERIFY(!f.item(g.b));
    // Dragging c afterwards shows that no mouse grab or pressed state of the deleted item remains:
    // 300 + 20 and 200 + 20.
    f.drag(f.centre(g.c), f.centre(g.c) + QPointF(20, 20));
    QCOMPARE(f.model.node(g.c)->position, QPointF(320, 220));
}

// The three nodes overlap, and the point (3, 3) lies inside a alone, since b starts at x = 10 and
// c at y = 10.
void InteractionTest::hoverRaisesNode()
{
    SceneFixture f;
    const NodeId a = f.model.addTestNode("A", 1, 1, { 0, 0 });
    const NodeId b = f.model.addTestNode("B", 1, 1, { 10, 5 });
    const NodeId c = f.model.addTestNode("C", 1, 1, { 5, 10 });
    QVERIFY(f.showView());
    f.item(b)->setZValue(5);
    f.item(c)->setZValue(25);
    QSignalSpy hovered(f.scene.get(), &BasicGraphicsScene::nodeHovered);
    QSignalSpy left(f.scene.get(), &BasicGraphicsScene::nodeHoverLeft);

    // A move with no button held is a hover, not a drag.
    f.mouse(QEvent::MouseMove, QPointF(3, 3), Qt::NoButton, Qt::NoButton);
    QCOMPARE(hovered.count(), 1);
    QCOMPARE(hovered.at(0).at(0).value<NodeId>(), a);
    QVERIFY(f.item(a)->nodeState().hovered());
    QCOMPARE(f.item(a)->zValue(), 1.0);
    // Hovering raises a to 1 and lowers b from 5 to 0, so that a is in front of it. c keeps its 25
    // and stays above both.
    QCOMPARE(f.item(b)->zValue(), 0.0);
    QCOMPARE(f.item(c)->zValue(), 25.0);

    f.mouse(QEvent::MouseMove, QPointF(-300, 300), Qt::NoButton, Qt::NoButton);
    QCOMPARE(left.count(), 1);
    QVERIFY(!f.item(a)->nodeState().hovered());
    // Once the pointer has left, a goes back to 0 and is no longer raised over its neighbours.
    QCOMPARE(f.item(a)->zValue(), 0.0);
}

void InteractionTest::resizeHandleResizesWidget_data()
{
    QTest::addColumn<bool>("resizable");
    QTest::newRow("resizable") << true;
    QTest::newRow("not resizable") << false;
}

// The same drag from the same spot is run with and without the flag: with it the widget grows,
// without it the node is moved.
void InteractionTest::resizeHandleResizesWidget()
{
    QFETCH(bool, resizable);
    SceneFixture f;
    auto* widget = new QWidget;
    // The size is fixed before the scene is built, so the drag starts from a known 100 by 50.
    widget->resize(100, 50);
    const NodeId a = f.model.addTestNode("A", 0, 0, { 0, 0 });
    f.model.setWidget(a, widget);
    f.scene = std::make_unique<BasicGraphicsScene>(f.model); // the widget is embedded now
    if (resizable) {
        f.model.setNodeFlags(a, NodeFlag::Resizable);
    }
    QVERIFY(f.showView());
    QSignalSpy moved(f.scene.get(), &BasicGraphicsScene::nodeMoved);
    const QSize before = f.model.node(a)->size;
    // The handle reaches past the node's bottom edge: press on its part inside the node.
    const QPointF handle = f.item(a)->mapToScene(
        QPointF(f.scene->nodeGeometry().resizeHandleRect(a).topLeft()) + QPointF(2, 2));

    // The drag adds its distance to the size: 100 + 20 by 50 + 10 is 120 by 60, and the node grows
    // by the same amount.
    f.drag(handle, handle + QPointF(20, 10));
    if (resizable) {
        QCOMPARE(widget->size(), QSize(120, 60));
        QCOMPARE(f.model.node(a)->size, before + QSize(20, 10));
        QCOMPARE(f.model.node(a)->position, QPointF(0, 0));
        // Resizing leaves no undo step and sends no nodeMoved, and the node's position stays put.
        QCOMPARE(f.scene->undoStack().count(), 0);
        QCOMPARE(moved.count(), 0);
    } else {
        QCOMPARE(widget->size(), QSize(100, 50));
        // Without the flag the spot is ordinary node body, so the drag moves the node by (20, 10)
        // and the widget keeps its size.
        QCOMPARE(f.model.node(a)->position, QPointF(20, 10));
        QCOMPARE(moved.count(), 1);
    }
}

// A reset while a connection is drawn used to leave the scene holding a deleted draft.
void InteractionTest::modelResetWhileDrawingConnection()
{
    SceneFixture f;
    const Graph g = makeGraph(f.model);
    QVERIFY(f.showView());
    QSignalSpy insert(f.scene.get(), &BasicGraphicsScene::nodeInsertRequested);
    f.press(f.portScenePos(g.a, PortType::Out, 0));
    QVERIFY(f.scene->draftConnection());
    // The signal arrives while the button is still down, so the move and the release below reach a
    // scene whose draft is already gone.
    Q_EMIT f.model.modelReset();
    QVERIFY(!f.scene->draftConnection());
    f.moveTo(f.portScenePos(g.b, PortType::In, 0));
    f.release(f.portScenePos(g.b, PortType::In, 0));
    // Objects given to deleteLater are destroyed when the event loop gets to them. Forcing that
    // here lets them really go before the scene is used again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(f.model.allConnections().empty());
    // The release after the reset belongs to no draft, so it must neither connect anything nor ask
    // for a new node.
    QCOMPARE(insert.count(), 0);
    // Drawing works again afterwards.
    f.drag(f.portScenePos(g.a, PortType::Out, 0), f.portScenePos(g.b, PortType::In, 0));
    QVERIFY(f.model.connectionExists(ConnectionId { g.a, 0, g.b, 0 }));
}

// Gives the caller the result of qExec, which is 0 if no test failed.
int runInteractionTests(int argc, char* argv[])
{
    InteractionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "scene_interaction.moc"
