/*
 * Checks how trees are laid out and shown on the canvas. The algorithm rows feed hand-made shapes
 * straight into sapla::AutomaticNodeReorder and compare exact coordinates; the other tests open
 * trees in a CanvasFixture and look at the graph model, the scene and the view. Tests that depend
 * on the viewport's size or on mouse clicks show the window and wait for its exposure before they
 * map coordinates.
 */
#include "canvas/layout_algorithm.h"
#include "canvas_fixture.h"
#include "test_classes.h"

#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/graphics_view.h>

#include <QApplication>
#include <QRectF>
#include <QSignalSpy>
#include <QTest>

#include <map>

Q_DECLARE_METATYPE(BT::BTFormat)
Q_DECLARE_METATYPE(QtNodes::PortLayout)

namespace {

using Shapes = std::unordered_map<unsigned, sapla::ShapedNode>;
using Positions = std::map<unsigned, QPointF>;
using Expected = QMap<unsigned, QPointF>;

/// A tree given as parent -> children, every node of the same size unless listed.
Shapes MakeShapes(const std::map<unsigned, std::vector<unsigned>>& children, QSizeF size,
    const std::map<unsigned, QSizeF>& sizes = {})
{
    Shapes shapes;
    // A node that is both child and parent passes through here twice. The second pass writes the
    // same id, size and position again and leaves childrenId alone.
    auto add = [&](unsigned id) {
        auto& shape = shapes[id];
        shape.nodeId = id;
        shape.size = sizes.contains(id) ? sizes.at(id) : size;
        shape.pos = QPointF(7, 999); // stale input that the layout must overwrite
    };
    for (const auto& [parent, kids] : children) {
        add(parent);
        for (unsigned kid : kids)
            add(kid);
        shapes[parent].childrenId = kids;
    }
    return shapes;
}

// Takes the shapes by value, so the caller's map keeps its stale positions and a second run starts
// from the same input. Node 0 is the root.
Positions Run(Shapes shapes, PortLayout layout, bool keepRoot = false)
{
    sapla::AutomaticNodeReorder(shapes, 0, layout, keepRoot);
    Positions result;
    for (const auto& [id, shape] : shapes)
        result[id] = shape.pos;
    return result;
}

} // namespace

void TestCanvasLayout::initTestCase()
{
    ApplyTheme("dark");
}

void TestCanvasLayout::algorithm_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<PortLayout>("layout");
    QTest::addColumn<bool>("keepRoot");
    QTest::addColumn<Expected>("expected");

    // 0: a single node; 1: a parent with three children of height 40 (width 100);
    // 2: subtrees of different depth; 3: a large first subtree pushing its siblings;
    // 4: a chain of three nodes whose size is not known yet (-1 x -1).
    QTest::newRow("single node") << 0 << PortLayout::Horizontal << false
                                 << Expected { { 0, { 7, 0 } } };
    QTest::newRow("single node keeps its place")
        << 0 << PortLayout::Horizontal << true << Expected { { 0, { 7, 999 } } };
    // The next column starts at 7 + 100 + 60 = 167. Nodes are 40 high with a gap of 20, giving
    // steps of 60 centred on the parent at 0. The root keeps its x of 7, while its y of 999 is
    // replaced by 0.
    QTest::newRow("three children stack 60 apart")
        << 1 << PortLayout::Horizontal << false
        << Expected { { 0, { 7, 0 } }, { 1, { 167, -60 } }, { 2, { 167, 0 } }, { 3, { 167, 60 } } };
    // Here the root keeps its y and loses its x. Children sit at 999 + 40 + 60 = 1099, and
    // siblings are 100 + 20 = 120 apart.
    QTest::newRow("vertical is transposed") << 1 << PortLayout::Vertical << false
                                            << Expected { { 0, { 0, 999 } }, { 1, { -120, 1099 } },
                                                   { 2, { 0, 1099 } }, { 3, { 120, 1099 } } };
    // A column is as wide as its widest node, whichever branch that is in: node 3 is 120 wide, so
    // node 5 starts at 327 + 120 + 60 = 507.
    QTest::newRow("depth columns across subtrees")
        << 2 << PortLayout::Horizontal << false
        << Expected { { 0, { 7, 0 } }, { 1, { 167, -30 } }, { 2, { 167, 30 } }, { 3, { 327, -30 } },
               { 4, { 327, 30 } }, { 5, { 507, -30 } } };
    // The leaves under node 1 run from -150 to 30, so node 1 sits at their middle, -60. Leaf 21
    // follows at 90 with node 2 beside it, then node 3 at 150. The root is midway between its
    // first and last child: (-60 + 150) / 2 = 45.
    QTest::newRow("big first subtree pushes siblings")
        << 3 << PortLayout::Horizontal << false
        << Expected { { 0, { 7, 45 } }, { 1, { 167, -60 } }, { 2, { 167, 90 } },
               { 3, { 167, 150 } }, { 11, { 327, -150 } }, { 12, { 327, -90 } },
               { 13, { 327, -30 } }, { 14, { 327, 30 } }, { 21, { 327, 90 } } };
    // Each column is the last one's x + its widest node (-1) + 60.
    QTest::newRow("unknown sizes")
        << 4 << PortLayout::Horizontal << false
        << Expected { { 0, { 7, 0 } }, { 1, { 66, 0 } }, { 2, { 125, 0 } } };
    QTest::newRow("unknown sizes, vertical")
        << 4 << PortLayout::Vertical << false
        << Expected { { 0, { 0, 999 } }, { 1, { 0, 1058 } }, { 2, { 0, 1117 } } };
}

void TestCanvasLayout::algorithm()
{
    QFETCH(int, shape);
    QFETCH(PortLayout, layout);
    QFETCH(bool, keepRoot);
    QFETCH(Expected, expected);

    const QSizeF size(100, 40);
    Shapes shapes;
    switch (shape) {
    case 0:
        shapes = MakeShapes({ { 0, {} } }, size);
        break;
    case 1:
        shapes = MakeShapes({ { 0, { 1, 2, 3 } } }, size);
        break;
    case 2: // 0 -> (1 -> 3 -> 5), (2 -> 4); node 3 is the widest of depth 2
        shapes = MakeShapes({ { 0, { 1, 2 } }, { 1, { 3 } }, { 2, { 4 } }, { 3, { 5 } } }, size,
            { { 3, QSizeF(120, 40) } });
        break;
    case 4:
        shapes = MakeShapes({ { 0, { 1 } }, { 1, { 2 } } }, QSizeF(-1, -1));
        break;
    default: // 0 -> 1 (four children), 2 (one child), 3 (leaf)
        shapes = MakeShapes({ { 0, { 1, 2, 3 } }, { 1, { 11, 12, 13, 14 } }, { 2, { 21 } } }, size);
        break;
    }
    const Positions result = Run(shapes, layout, keepRoot);
    // at() throws for a node that the layout lost, so a missing entry cannot pass as a default
    // point.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(result.at(it.key()), it.value());
    // The same input lays out the same way again.
    QCOMPARE(Run(shapes, layout, keepRoot), result);
}

void TestCanvasLayout::loadedTreesAreTidy_data()
{
    QTest::addColumn<BT::BTFormat>("format");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<PortLayout>("layout");
    for (BT::BTFormat format : { BT::KSTRN_3, BT::KSTRN_4 }) {
        // Two formats, three trees and two layouts give twelve rows. QTest turns the const char*
        // values into QString for the "tree" column.
        for (const char* tree : { "Seq", "Deep", "WithSub" }) {
            QTest::addRow("gen%d %s horizontal", int(format), tree)
                << format << tree << PortLayout::Horizontal;
            QTest::addRow("gen%d %s vertical", int(format), tree)
                << format << tree << PortLayout::Vertical;
        }
    }
}

void TestCanvasLayout::loadedTreesAreTidy()
{
    QFETCH(BT::BTFormat, format);
    QFETCH(QString, tree);
    QFETCH(PortLayout, layout);

    CanvasFixture fixture(format);
    GraphicsWidget* canvas = fixture.open(tree, kEditorFlags, layout);
    auto* model = fixture.model();
    const auto rect = [&](NodeId id) {
        return QRectF(model->nodeData(id, NodeRole::Position).toPointF(),
            model->nodeData(id, NodeRole::Size).toSize().toSizeF());
    };
    const auto ids = model->allNodeIds();
    for (NodeId a : ids) {
        // isValid needs a width and height above zero, so a node of unknown size fails here
        // instead of slipping through the overlap test. That test lets nodes share an edge, as
        // QRectF::intersects is false for them.
        QVERIFY(rect(a).isValid());
        for (NodeId b : ids)
            QVERIFY2(a == b || !rect(a).intersects(rect(b)), "nodes overlap");
    }
    const bool vertical = layout == PortLayout::Vertical;
    for (const ConnectionId& c : model->ConnectionIdsOrdered()) {
        const QRectF parent = rect(c.outNodeId);
        const QRectF child = rect(c.inNodeId);
        QVERIFY(vertical ? parent.bottom() < child.top() : parent.right() < child.left());
    }
    // Arranging an arranged tree moves nothing; the reorder action neither.
    QSignalSpy moved(model, &QtNodes::AbstractGraphModel::nodePositionUpdated);
    // The spy was created after the tree was opened, so it misses the first arrangement and counts
    // just the moves made from here on.
    model->autoArrangeNodes(model->getRootNodeId());
    canvas->reorder(true);
    QCOMPARE(moved.count(), 0);
}

void TestCanvasLayout::fitsWholeTree()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Single");
    fixture.window().resize(1000, 700);
    fixture.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window()));
    canvas->zoomHome();
    const QRectF items = canvas->scene()->itemsBoundingRect();
    const QRectF fitted = canvas->view()->sceneRect();
    QCOMPARE(fitted.top(), items.top());
    QCOMPARE(fitted.width(), items.width());
    // The fitted height is 1.2 times that of the items but not less than 300: items 200 high give
    // 300, items 500 high give 600.
    QCOMPARE(fitted.height(), std::max(300.0, 1.2 * items.height()));
    // The whole rectangle is visible.
    const QRectF shown
        = canvas->view()->mapToScene(canvas->view()->viewport()->rect()).boundingRect();
    QVERIFY(shown.contains(items));
}

// Moves a node out of place and expects a style update to bring it back in a mode that carries
// ReorderOnStyle. Without the flag the node has to stay where it was put.
void TestCanvasLayout::styleChangeReordersInRunModes()
{
    for (const ModeFlags flags : { kMonitorFlags, kEditorFlags }) {
        CanvasFixture fixture;
        GraphicsWidget* canvas = fixture.open("Seq", flags);
        auto* model = fixture.model();
        const NodeId fail = fixture.node("fail");
        const QPointF arranged = model->nodeData(fail, NodeRole::Position).toPointF();
        model->setNodeData(fail, NodeRole::Position, arranged + QPointF(0, 400));
        canvas->onStyleUpdated();
        QTest::qWait(20); // the re-arrangement is queued
        const QPointF now = model->nodeData(fail, NodeRole::Position).toPointF();
        QCOMPARE(now == arranged, flags.testFlag(ReorderOnStyle));
    }
}

// Counts requests for a reorder, not moved nodes. A new decoration asks once; repeating it, or
// naming a uid that no node has, adds no request.
void TestCanvasLayout::decorationReorders()
{
    CanvasFixture fixture;
    fixture.open("Seq", kMonitorFlags);
    auto* model = fixture.model();
    QSignalSpy reorder(model, &BehaviorTreeInstanceGraphModel::reorderNeeded);
    const sapla::UID uid = model->getNodeInfo(fixture.node("hello"))->uid();
    model->setNodeDecorationUID(uid, ":/resources/icons_svg/undo.svg", "paused here");
    QCOMPARE(reorder.count(), 1);
    model->setNodeDecorationUID(uid, ":/resources/icons_svg/undo.svg", "paused here");
    QCOMPARE(reorder.count(), 1); // the same icon changes nothing
    model->setNodeDecorationUID(0x7FFFFFF, ":/resources/icons_svg/undo.svg", "nobody");
    QCOMPARE(reorder.count(), 1);
}

void TestCanvasLayout::doubleClickAsksForInsertPopup()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    fixture.window().resize(1000, 700);
    fixture.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window()));
    canvas->zoomHome();
    QSignalSpy popup(canvas, &GraphicsWidget::insertNodePopupRequested);
    auto* viewport = canvas->view()->viewport();

    // This point lies three units inside the node's top-left corner, so the double click hits the
    // node and must not ask for the popup.
    const QPointF onNode
        = fixture.model()->nodeData(fixture.node("fail"), NodeRole::Position).toPointF()
        + QPointF(3, 3);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, canvas->view()->mapFromScene(onNode));
    QCOMPARE(popup.count(), 0);

    // After zoomHome the lower left corner of the viewport is expected to be free of nodes. The
    // request then carries the tree, the global click position and an invalid node id.
    const QPoint empty(5, viewport->height() - 5);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, empty);
    QCOMPARE(popup.count(), 1);
    QCOMPARE(popup.first().at(0).value<TreeID>(), fixture.treeId("Seq"));
    QCOMPARE(popup.first().at(1).toPoint(), viewport->mapToGlobal(empty));
    QCOMPARE(popup.first().at(2).value<NodeId>(), QtNodes::InvalidNodeId);
}

void TestCanvasLayout::focusOnNode()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Deep");
    fixture.window().resize(1000, 700);
    fixture.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window()));
    auto* model = fixture.model();
    const NodeId r3 = fixture.node("r3");
    const QRectF node(model->nodeData(r3, NodeRole::Position).toPointF(),
        model->nodeData(r3, NodeRole::Size).toSize().toSizeF());
    canvas->focusOnUID(model->getNodeInfo(r3)->uid());
    auto* view = canvas->view();
    const QPointF centre = view->mapToScene(view->viewport()->rect().center());
    // The tolerance is needed because the viewport's centre is a whole pixel and need not map onto
    // the exact centre of the node.
    QVERIFY((centre - node.center()).manhattanLength() < 3);
    QVERIFY(view->mapToScene(view->viewport()->rect()).boundingRect().contains(node));
    const QTransform before = view->transform();
    canvas->focusOnUID(0x7FFFFF0); // no such node: nothing moves
    QCOMPARE(view->transform(), before);
}

// A zoom and scene rectangle set by hand must survive hiding and showing the canvas. Events are
// processed before the check so that work queued by showing has had its turn.
void TestCanvasLayout::viewportKeptWhileHidden()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Deep");
    fixture.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window()));
    auto* view = canvas->view();
    view->setTransform(QTransform::fromScale(1.7, 1.7));
    view->setSceneRect(QRectF(-50, -50, 400, 300));
    canvas->hide();
    canvas->show();
    QApplication::processEvents();
    QCOMPARE(view->transform(), QTransform::fromScale(1.7, 1.7));
    QCOMPARE(view->sceneRect(), QRectF(-50, -50, 400, 300));
}

// The lower zoom limit drops when the content spreads out and must not rise again when it shrinks
// back.
void TestCanvasLayout::zoomRangeOnlyWidens()
{
    CanvasFixture fixture;
    GraphicsWidget* canvas = fixture.open("Seq");
    fixture.window().resize(1000, 700);
    fixture.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window()));
    auto* model = fixture.model();
    auto* view = canvas->view();
    double minimum = 0;
    double maximum = 0;
    view->getScaleRange(minimum, maximum);
    QCOMPARE(minimum, 0.3);

    const NodeId fail = fixture.node("fail");
    const QPointF home = model->nodeData(fail, NodeRole::Position).toPointF();
    model->setNodeData(fail, NodeRole::Position, home + QPointF(20000, 20000));
    // No mouse drag takes place, so the test emits the scene's signal itself.
    emit canvas->scene()->nodeMoved(fail, home + QPointF(20000, 20000));
    // The range may be updated later, so the check is retried. The lambda writes to the outer
    // variables, which leaves the last values read for the lines below.
    QTRY_VERIFY([&] {
        view->getScaleRange(minimum, maximum);
        return minimum < 0.05;
    }());
    const double widened = minimum;
    QCOMPARE(maximum, 2.0);
    model->setNodeData(fail, NodeRole::Position, home);
    emit canvas->scene()->nodeMoved(fail, home);
    // Gives a deferred update time to run; comparing at once could pass before the range was
    // recalculated.
    QTest::qWait(20);
    view->getScaleRange(minimum, maximum);
    QCOMPARE(minimum, widened);
}
