// Paints scenes into images and checks the colours at chosen points.
#include "scene_test_support.h"
#include "scene_tests.h"

#include <QtNodes/internal/connection_style.h>
#include <QtNodes/internal/node_style.h>
#include <QtNodes/internal/style_collection.h>

#include <QImage>
#include <QPainter>

using namespace QtNodes;

namespace {

// Compared exactly to show that nothing was painted at a point, so no style colour under test may
// equal it.
const QColor kBackground(1, 2, 3);

// Renders the scene area [-50, 650] x [-50, 450] one to one, without antialiasing.
QImage render(BasicGraphicsScene& scene)
{
    // Source and target are the same size, so there is no scaling: scene point (x, y) lands on
    // pixel (x + 50, y + 50). A node placed beyond the area is cut off.
    QImage image(700, 500, QImage::Format_ARGB32);
    image.fill(kBackground);
    QPainter painter(&image);
    const QRectF source(-50, -50, 700, 500);
    scene.render(&painter, QRectF(0, 0, 700, 500), source);
    return image;
}

QColor at(const QImage& image, const QPointF& scenePos)
{
    // floor keeps negative coordinates in the right pixel: -0.5 becomes -1 and then 49, while a
    // bare cast would give 0 and then 50. Positions must lie within the rendered area, or
    // pixelColor returns an invalid colour.
    return image.pixelColor(int(std::floor(scenePos.x())) + 50, int(std::floor(scenePos.y())) + 50);
}

// A node whose ports show no label and whose body is tall enough to probe.
NodeId addPlainNode(TestGraphModel& model, QPointF pos, unsigned in, unsigned out)
{
    const NodeId id = model.addTestNode("WWWWWWWW", in, out, pos);
    for (PortType side : { PortType::In, PortType::Out }) {
        // The port pointer is the loop condition: counting ends at the first index for which the
        // model returns null, so a side without ports is skipped.
        for (PortIndex i = 0; auto* port = model.port(id, side, i); ++i) {
            port->dataType = NodeDataType { "data", "" };
        }
    }
    return id;
}

} // namespace

// Each test declares the model before the scene that refers to it, so the scene is destroyed
// first.
class RenderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainFillAndBoundary();
    void gradientRunsTopToBottom();
    void searchMarkInCorner();
    void portCirclesAndDots();
    void connectionLineHaloAndInNodeColour();
    void draftShowsConstructionEnds();
    void portGrowsUnderDraggedEnd();
};

void RenderTest::plainFillAndBoundary()
{
    TestGraphModel model;
    BasicGraphicsScene scene(model);
    const NodeId id = addPlainNode(model, { 100, 100 }, 3, 3);
    NodeStyle style = StyleCollection::nodeStyle();
    // Four equal stops make the fill one flat colour, which can be compared exactly at any height.
    style.GradientColor0 = style.GradientColor1 = style.GradientColor2 = style.GradientColor3
        = QColor(10, 200, 30);
    model.setNodeStyle(id, style);
    const QSize size = scene.nodeGeometry().size(id);
    QVERIFY(size.height() > 40);
    // Centred and 8 above the bottom edge, away from the caption and the boundary line.
    const QPointF body(100 + size.width() / 2.0, 100 + size.height() - 8);

    QImage image = render(scene);
    QCOMPARE(at(image, body), QColor(10, 200, 30));
    // The probe sits on the top edge itself, which the boundary pen straddles.
    QCOMPARE(at(image, QPointF(100 + size.width() / 2.0, 100)), style.NormalBoundaryColor);

    scene.nodeGraphicsObject(id)->setSelected(true);
    image = render(scene);
    QCOMPARE(at(image, QPointF(100 + size.width() / 2.0, 100)), style.SelectedBoundaryColor);
    QCOMPARE(at(image, QPointF(90, 90)), kBackground);
}

void RenderTest::gradientRunsTopToBottom()
{
    TestGraphModel model;
    BasicGraphicsScene scene(model);
    const NodeId id = addPlainNode(model, { 100, 100 }, 3, 3);
    const QSize size = scene.nodeGeometry().size(id);
    const QImage image = render(scene);
    const QColor top = at(image, QPointF(100 + 4, 100 + 3));
    const QColor bottom = at(image, QPointF(100 + 4, 100 + size.height() - 3));
    // Default stops: gray (128) at the top, [58, 58, 58] at the bottom.
    QVERIFY2(top.red() > 100, qPrintable(top.name()));
    // The limits are loose because the probes sit 3 inside the edges, where the colour has already
    // moved a little from the end stops.
    QVERIFY2(bottom.red() < 70 && bottom.red() > 50, qPrintable(bottom.name()));
}

void RenderTest::searchMarkInCorner()
{
    TestGraphModel model;
    BasicGraphicsScene scene(model);
    const NodeId id = addPlainNode(model, { 100, 100 }, 3, 3);
    // The mark is a triangle with legs of 18 along the top and left edges, so a point is inside
    // while x + y < 18. Here 4 + 5 = 9; the later probe at (16, 16) gives 32 and lies outside,
    // though still within 18 of both edges.
    const QPointF corner(100 + 4, 100 + 5);
    QVERIFY(at(render(scene), corner) != StyleCollection::nodeStyle().WarningColor);
    model.setSearchMatched(id, true);
    QCOMPARE(at(render(scene), corner), StyleCollection::nodeStyle().WarningColor);
    QVERIFY(at(render(scene), QPointF(100 + 16, 100 + 16))
        != StyleCollection::nodeStyle().WarningColor);
}

void RenderTest::portCirclesAndDots()
{
    TestGraphModel model;
    BasicGraphicsScene scene(model);
    const NodeId a = addPlainNode(model, { 0, 0 }, 0, 2);
    const NodeId b = addPlainNode(model, { 300, 0 }, 2, 0);
    model.connect(a, 0, b, 0);
    const auto port = [&scene](NodeId id, PortType side, PortIndex index) {
        // The geometry works in node coordinates; the item's transform takes the result into the
        // scene, where the probes are.
        return scene.nodeGeometry().portScenePosition(
            id, side, index, scene.nodeGraphicsObject(id)->sceneTransform());
    };
    const QImage image = render(scene);
    const NodeStyle& style = StyleCollection::nodeStyle();
    // At the centre of a connected port the dot covers the circle, so its colour is the one found.
    QCOMPARE(at(image, port(a, PortType::Out, 0)), style.FilledConnectionPointColor);
    QCOMPARE(at(image, port(b, PortType::In, 0)), style.FilledConnectionPointColor);
    QCOMPARE(at(image, port(a, PortType::Out, 1)), style.ConnectionPointColor);
    // The idle circle has radius 4.8: 4 units out is inside, 6 outside.
    QCOMPARE(at(image, port(a, PortType::Out, 1) + QPointF(0, 3)), style.ConnectionPointColor);
    QVERIFY(at(image, port(a, PortType::Out, 1) + QPointF(7, 0)) != style.ConnectionPointColor);
}

void RenderTest::connectionLineHaloAndInNodeColour()
{
    TestGraphModel model;
    BasicGraphicsScene scene(model);
    const NodeId a = addPlainNode(model, { 0, 0 }, 0, 1);
    const NodeId b = addPlainNode(model, { 400, 0 }, 1, 0);
    model.connect(a, 0, b, 0);
    auto* connection = scene.connectionGraphicsObject(ConnectionId { a, 0, b, 0 });
    const QPointF out = connection->mapToScene(connection->endPoint(PortType::Out));
    const QPointF in = connection->mapToScene(connection->endPoint(PortType::In));
    // The midpoint of the ends lies on the line only if the line is straight, which needs both
    // ports at the same height. Equal captions and one port on each node see to that.
    QCOMPARE(out.y(), in.y());
    const QPointF middle = (out + in) / 2;
    const ConnectionStyle& style = StyleCollection::connectionStyle();

    QImage image = render(scene);
    QCOMPARE(at(image, middle), style.normalColor());
    QCOMPARE(at(image, middle - QPointF(0, 5)), kBackground);

    connection->setSelected(true);
    image = render(scene);
    QCOMPARE(at(image, middle), style.selectedColor());
    QCOMPARE(at(image, middle - QPointF(0, 2.5)), style.selectedHaloColor());
    QCOMPARE(at(image, middle - QPointF(0, 5)), kBackground);
    // Otherwise the selected colour would hide the normal and port colours checked next.
    connection->setSelected(false);

    // The in-node's own port colour colours the line; the out-node's does not.
    NodeStyle outStyle = StyleCollection::nodeStyle();
    outStyle.ConnectionPointColor = QColor(250, 0, 0);
    model.setNodeStyle(a, outStyle);
    QCOMPARE(at(render(scene), middle), style.normalColor());
    NodeStyle inStyle = StyleCollection::nodeStyle();
    inStyle.ConnectionPointColor = QColor(0, 0, 250);
    model.setNodeStyle(b, inStyle);
    QCOMPARE(at(render(scene), middle), QColor(0, 0, 250));
}

void RenderTest::draftShowsConstructionEnds()
{
    TestGraphModel model;
    BasicGraphicsScene scene(model);
    const NodeId a = addPlainNode(model, { 0, 0 }, 0, 1);
    const auto& draft
        = scene.makeDraftConnection(ConnectionId { a, 0, InvalidNodeId, InvalidPortIndex });
    draft->setEndPoint(PortType::In, QPointF(200, 150));
    // End points are in the connection's own coordinates, so the probe is mapped to the scene
    // first.
    const QPointF loose = draft->mapToScene(QPointF(200, 150));
    const QImage image = render(scene);
    QCOMPARE(at(image, loose), StyleCollection::connectionStyle().constructionColor());
    // The end circle has radius 5: 3 below the centre is inside, 8 is outside. Probing downwards
    // avoids the curve, which arrives from the side.
    QCOMPARE(
        at(image, loose + QPointF(0, 3)), StyleCollection::connectionStyle().constructionColor());
    QCOMPARE(at(image, loose + QPointF(0, 8)), kBackground);
    scene.resetDraftConnection(true);
}

void RenderTest::portGrowsUnderDraggedEnd()
{
    TestGraphModel model;
    BasicGraphicsScene scene(model);
    const NodeId a = addPlainNode(model, { 0, 0 }, 0, 1);
    const NodeId b = addPlainNode(model, { 300, 100 }, 1, 0);
    NodeGraphicsObject* target = scene.nodeGraphicsObject(b);
    const QPointF port
        = scene.nodeGeometry().portScenePosition(b, PortType::In, 0, target->sceneTransform());
    const auto& draft
        = scene.makeDraftConnection(ConnectionId { a, 0, InvalidNodeId, InvalidPortIndex });
    // Puts the loose end right on the port, converted from scene to connection coordinates as
    // setEndPoint expects.
    draft->setEndPoint(PortType::In, draft->mapFromScene(port));
    const QColor pointColor = StyleCollection::nodeStyle().ConnectionPointColor;
    // Above the port, so that the draft coming in from the left doesn't cover the probe. Only a
    // circle grown to about twice its idle radius reaches 7.5.
    const QPointF outside = port + QPointF(0, -7.5); // beyond 4.8, within 9.6

    QVERIFY(at(render(scene), outside) != pointColor);
    target->reactToConnection(draft.get());
    // The render in this comparison is the paint that uses up the reaction. Another one placed
    // between reactToConnection and here would consume it first.
    QCOMPARE(at(render(scene), outside), pointColor);
    // One paint consumed the reaction.
    QVERIFY(!target->nodeState().connectionForReaction());
    target->update(); // what the draft does when it leaves the node
    QVERIFY(at(render(scene), outside) != pointColor);
    scene.resetDraftConnection(true);
}

// Needs a running QApplication, since the tests create graphics items and draw text.
int runRenderTests(int argc, char* argv[])
{
    RenderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "scene_render.moc"
