/*
 * Sends hand-made wheel, mouse, key and context menu events to a GraphicsView and checks what
 * follows: zoom, drag mode, actions, menu requests, paste position and the painted grid. The
 * events go through QApplication::sendEvent, which returns after the receiver has handled them, so
 * a test can compare state on the next line. Views, scenes and models are locals of a test, but
 * the view style is shared by the whole process, so the two painting tests put a default style
 * back. runViewTests hands the class to Qt Test, which calls the private slots.
 */
#include "test_graph_model.h"

#include <QtNodes/internal/basic_graphics_scene.h>
#include <QtNodes/internal/graphics_view.h>
#include <QtNodes/internal/style_collection.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGraphicsRectItem>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <QWheelEvent>

#include <cmath>

using namespace QtNodes;

namespace {

// Exposes the protected helpers of the view.
class ProbeView : public GraphicsView
{
public:
    using GraphicsView::GraphicsView;
    using GraphicsView::nodeScene;
    using GraphicsView::scenePastePosition;
};

// Records what the view asks of the scene for the empty-canvas menu.
class MenuScene : public BasicGraphicsScene
{
public:
    using BasicGraphicsScene::BasicGraphicsScene;
    // Hands back no menu, so no popup can open and hold up the test. The view still passes the
    // null on to cleanupSceneMenu, which the context menu test checks.
    QMenu* createSceneMenu(QPointF scenePos) override
    {
        askedAt.append(scenePos);
        return nullptr;
    }
    void cleanupSceneMenu(QMenu* menu) override { cleaned.append(menu); }

    QList<QPointF> askedAt;
    QList<QMenu*> cleaned;
};

// Turns the wheel over the middle of the viewport. The event goes to the viewport because a scroll
// area receives its wheel and mouse events there and passes them on to the view's handlers.
void wheel(QWidget* viewport, QPoint angleDelta)
{
    const QPointF pos(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), angleDelta, Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

// button is the one that changed and buttons are those held afterwards: a left press passes Left
// and Left, a move during the drag None and Left, the release Left and None.
void mouse(QWidget* viewport, QEvent::Type type, QPoint pos, Qt::MouseButton button,
    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(
        type, QPointF(pos), viewport->mapToGlobal(QPointF(pos)), button, buttons, modifiers);
    QApplication::sendEvent(viewport, &event);
}

// Keys go to the view itself, not to the viewport. The event carries no modifier, so a Shift press
// can be told by its key code alone.
void key(QWidget* view, QEvent::Type type, Qt::Key k)
{
    QKeyEvent event(type, k, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

} // namespace

// A slot whose name ends in _data fills the rows for the slot without that ending, which then runs
// once per row.
class ViewTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constructionDefaults()
    {
        GraphicsView view;
        // The two values are filled in by reference; 0 differs from both expected limits, so a
        // call that wrote nothing would fail.
        double minimum = 0;
        double maximum = 0;
        view.getScaleRange(minimum, maximum);
        QCOMPARE(minimum, 0.3);
        QCOMPARE(maximum, 2.0);
        QCOMPARE(view.dragMode(), QGraphicsView::ScrollHandDrag);
        // The rectangle runs from -32767 to 32767 on both axes, with the origin in its middle.
        QCOMPARE(view.sceneRect(), QRectF(-32767, -32767, 65534, 65534));
        QCOMPARE(view.backgroundBrush().color(), StyleCollection::flowViewStyle().BackgroundColor);
        // The actions belong to a scene; a view built without one has none.
        QCOMPARE(view.clearSelectionAction(), nullptr);
        QCOMPARE(view.getScale(), 1.0);
    }

    // Limits given in the wrong order are swapped and negative ones are raised to 0: (2.0, 0.5) is
    // stored as (0.5, 2.0), and (-2.0, -1.0) as (0.0, 0.0).
    void setScaleRangeOrdersAndClamps_data()
    {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("storedMinimum");
        QTest::addColumn<double>("storedMaximum");
        QTest::newRow("swapped") << 2.0 << 0.5 << 0.5 << 2.0;
        QTest::newRow("negative") << -1.0 << 3.0 << 0.0 << 3.0;
        QTest::newRow("both negative") << -2.0 << -1.0 << 0.0 << 0.0;
    }

    void setScaleRangeOrdersAndClamps()
    {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        GraphicsView view;
        view.setScaleRange(minimum, maximum);
        // No row expects -5, so a limit that was not written shows up as a failure.
        double storedMinimum = -5;
        double storedMaximum = -5;
        view.getScaleRange(storedMinimum, storedMaximum);
        QTEST(storedMinimum, "storedMinimum");
        QTEST(storedMaximum, "storedMaximum");
    }

    void setScaleRangeBringsTheZoomIntoRange()
    {
        GraphicsView view;
        // 1.8 lies inside the default range of 0.3 to 2.0. It is set before the spy exists, so the
        // one signal counted below comes from the narrowed range pulling the zoom down to 1.5.
        view.setupScale(1.8);
        QSignalSpy spy(&view, &GraphicsView::scaleChanged);
        view.setScaleRange(GraphicsView::ScaleRange { 0.3, 1.5 });
        QCOMPARE(view.getScale(), 1.5);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toDouble(), 1.5);
    }

    // The first call asks for the scale the view already has and emits nothing. 5.0 is cut to 2.0
    // and 0.01 raised to 0.3, which makes the two signals.
    void setupScaleClampsAndSkipsNoChange()
    {
        GraphicsView view;
        QSignalSpy spy(&view, &GraphicsView::scaleChanged);
        view.setupScale(1.0);
        QCOMPARE(spy.count(), 0);
        view.setupScale(5.0);
        QCOMPARE(view.getScale(), 2.0);
        view.setupScale(0.01);
        QCOMPARE(view.getScale(), 0.3);
        QCOMPARE(spy.count(), 2);
        view.rotate(30); // any other part of the transform is dropped
        view.setupScale(1.0);
        // Compares the whole matrix: getScale alone might not show a rotation that was left
        // behind.
        QCOMPARE(view.transform(), QTransform::fromScale(1.0, 1.0));
    }

    // A step that would pass a limit stops on it: 1.8 * 1.2 is 2.16 and becomes 2.0, 0.35 / 1.2 is
    // about 0.29 and becomes 0.3. A further step at the limit changes nothing and emits nothing.
    void wheelStepsLandOnTheLimits()
    {
        GraphicsView view;
        view.resize(300, 200);
        QSignalSpy spy(&view, &GraphicsView::scaleChanged);
        view.setupScale(1.8);
        wheel(view.viewport(), QPoint(0, 120));
        QCOMPARE(view.getScale(), 2.0);
        QCOMPARE(spy.last().at(0).toDouble(), 2.0);
        const int emitted = spy.count();
        wheel(view.viewport(), QPoint(0, 960)); // one step whatever the delta
        QCOMPARE(view.getScale(), 2.0);
        QCOMPARE(spy.count(), emitted);

        view.setupScale(0.35);
        wheel(view.viewport(), QPoint(0, -120));
        QCOMPARE(view.getScale(), 0.3);
    }

    void wheelStepScalesByOnePointTwo()
    {
        GraphicsView view;
        QSignalSpy spy(&view, &GraphicsView::scaleChanged);
        // 480 is four notches of a common wheel, yet the zoom grows by 1.2 once, not by 1.2 to the
        // fourth power.
        wheel(view.viewport(), QPoint(0, 480));
        QCOMPARE(view.getScale(), 1.2);
        QCOMPARE(spy.count(), 1);
        wheel(view.viewport(), QPoint(0, -120));
        // 1.2 / 1.2 may be off by a rounding error, hence the fuzzy comparison; one more step down
        // gives 1 / 1.2, about 0.83.
        QVERIFY(qFuzzyCompare(view.getScale(), 1.0));
        view.scaleDown();
        QVERIFY(qFuzzyCompare(view.getScale(), 1.0 / 1.2));
    }

    // A purely horizontal turn has a vertical delta of 0, which must count neither as up nor as
    // down.
    void horizontalWheelIsIgnored()
    {
        GraphicsView view;
        QSignalSpy spy(&view, &GraphicsView::scaleChanged);
        wheel(view.viewport(), QPoint(120, 0));
        QCOMPARE(view.getScale(), 1.0);
        QCOMPARE(spy.count(), 0);
    }

    void unlimitedMaximumKeepsWheelZooming()
    {
        GraphicsView view;
        // A maximum of 0 stands for no upper limit, not for a zoom of 0, so two steps give 1.2 *
        // 1.2 = 1.44.
        view.setScaleRange(0.0, 0.0);
        view.scaleUp();
        view.scaleUp();
        QVERIFY(qFuzzyCompare(view.getScale(), 1.44));
    }

    void shiftSwitchesToRubberBand()
    {
        GraphicsView view;
        key(&view, QEvent::KeyPress, Qt::Key_Shift);
        QCOMPARE(view.dragMode(), QGraphicsView::RubberBandDrag);
        key(&view, QEvent::KeyRelease, Qt::Key_Shift);
        QCOMPARE(view.dragMode(), QGraphicsView::ScrollHandDrag);
    }

    // Panning keeps the scene point that was pressed under the pointer. The pointer goes from
    // (100, 100) to (160, 130), so that later pixel must now map to the scene point first found at
    // (100, 100).
    void dragOnEmptyCanvasPans()
    {
        TestGraphModel model;
        BasicGraphicsScene scene(model);
        GraphicsView view(&scene);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy voidPressed(&view, &GraphicsView::voidPressed);
        QWidget* viewport = view.viewport();
        const QPointF pressed = view.mapToScene(QPoint(100, 100));
        mouse(viewport, QEvent::MouseButtonPress, { 100, 100 }, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(voidPressed.count(), 1);
        mouse(viewport, QEvent::MouseMove, { 160, 130 }, Qt::NoButton, Qt::LeftButton);
        // The zoom is 1.0, so the tolerance of one scene unit is one pixel, enough for scrolling
        // in whole pixels.
        QVERIFY(QLineF(view.mapToScene(QPoint(160, 130)), pressed).length() < 1.0);
        mouse(viewport, QEvent::MouseButtonRelease, { 160, 130 }, Qt::LeftButton, Qt::NoButton);
    }

    void shiftDragDoesNotPan()
    {
        TestGraphModel model;
        BasicGraphicsScene scene(model);
        GraphicsView view(&scene);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRectF before = view.sceneRect();
        // The key event switches the drag mode and so has to come before the press; the modifier
        // on the mouse events does not replace it.
        key(&view, QEvent::KeyPress, Qt::Key_Shift);
        mouse(view.viewport(), QEvent::MouseButtonPress, { 100, 100 }, Qt::LeftButton,
            Qt::LeftButton, Qt::ShiftModifier);
        mouse(view.viewport(), QEvent::MouseMove, { 160, 130 }, Qt::NoButton, Qt::LeftButton,
            Qt::ShiftModifier);
        QCOMPARE(view.sceneRect(), before);
        mouse(view.viewport(), QEvent::MouseButtonRelease, { 160, 130 }, Qt::LeftButton,
            Qt::NoButton, Qt::ShiftModifier);
        key(&view, QEvent::KeyRelease, Qt::Key_Shift);
    }

    void setSceneMakesAndReplacesActions()
    {
        TestGraphModel model;
        BasicGraphicsScene first(model);
        BasicGraphicsScene second(model);
        ProbeView view(&first);
        // A QPointer turns null when its object is destroyed, which is how the test sees below
        // that the old action was deleted and not just taken off the view.
        QPointer<QAction> clear = view.clearSelectionAction();
        QVERIFY(clear);
        QCOMPARE(clear->text(), QStringLiteral("Clear Selection"));
        QCOMPARE(clear->shortcut(), QKeySequence(Qt::Key_Escape));
        // With this context Escape works while the view itself has the focus and is left to other
        // widgets otherwise.
        QCOMPARE(clear->shortcutContext(), Qt::WidgetShortcut);
        QAction* remove = view.deleteSelectionAction();
        QCOMPARE(remove->text(), QStringLiteral("Delete Selection"));
        QCOMPARE(remove->shortcut(), QKeySequence(QKeySequence::Delete));
        QVERIFY(view.actions().contains(remove));
        QCOMPARE(view.nodeScene(), &first);

        view.setScene(&second);
        QVERIFY(!clear);
        // Two and not four: the actions made for the first scene are gone from the view.
        QCOMPARE(view.actions().size(), 2);
        QCOMPARE(view.nodeScene(), &second);
    }

    void clearSelectionActionClearsTheScene()
    {
        TestGraphModel model;
        BasicGraphicsScene scene(model);
        GraphicsView view(&scene);
        auto* item = scene.addRect(0, 0, 10, 10);
        // Without this flag setSelected would be ignored and the final check would pass with
        // nothing to clear.
        item->setFlag(QGraphicsItem::ItemIsSelectable);
        item->setSelected(true);
        view.clearSelectionAction()->trigger();
        QVERIFY(scene.selectedItems().isEmpty());
    }

    void deleteActionDeletesSelectedNodesInOneStep()
    {
        TestGraphModel model;
        BasicGraphicsScene scene(model);
        GraphicsView view(&scene);
        const NodeId a = model.addTestNode("a", 1, 1);
        const NodeId b = model.addTestNode("b", 1, 1, QPointF(200, 0));
        const NodeId c = model.addTestNode("c", 1, 1, QPointF(400, 0));
        model.connect(a, 0, b, 0);
        scene.selectNode(a, false);
        // Passing true keeps a selected beside b; both have to be selected for c to be the sole
        // node left.
        scene.selectNode(b, true);
        view.deleteSelectionAction()->trigger();
        QCOMPARE(model.allNodeIds(), (std::unordered_set<NodeId> { c }));
        // Two nodes and the connection between them go in one undo step, so a single undo covers
        // the whole deletion.
        QCOMPARE(scene.undoStack().count(), 1);
    }

    void otherScenesAreNoNodeScene()
    {
        QGraphicsScene plain;
        ProbeView view;
        // The qualified name calls the base class version, which takes a plain QGraphicsScene.
        // nodeScene then answers null, and the slots called below have to cope with that.
        view.QGraphicsView::setScene(&plain);
        QCOMPARE(view.nodeScene(), nullptr);
        view.onDeleteSelectedObjects(); // nothing to work on, and no crash
        view.onPasteObjects();
    }

    void contextMenuOnEmptyCanvasAsksTheScene()
    {
        TestGraphModel model;
        MenuScene scene(model);
        GraphicsView view(&scene);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPoint pos(50, 60);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view.viewport(), &event);
        QCOMPARE(scene.askedAt.size(), 1);
        QCOMPARE(scene.askedAt.first(), view.mapToScene(pos));
        // The null from createSceneMenu is handed back for cleanup exactly once.
        QCOMPARE(scene.cleaned, (QList<QMenu*> { nullptr }));

        // Over an item the event goes to the item instead.
        auto* item = scene.addRect(QRectF(view.mapToScene(pos) - QPointF(5, 5), QSizeF(10, 10)));
        Q_UNUSED(item);
        // The new 10 by 10 rectangle is centred on the clicked point, so the same event now hits
        // an item and the scene is not asked a second time.
        QApplication::sendEvent(view.viewport(), &event);
        QCOMPARE(scene.askedAt.size(), 1);
    }

    void centerSceneFitsLargeScenes()
    {
        QGraphicsScene plain;
        plain.addRect(1000, 1000, 50, 50);
        GraphicsView view;
        view.QGraphicsView::setScene(&plain);
        view.resize(300, 200);
        view.centerScene();
        const QPointF centre = view.mapToScene(view.viewport()->rect().center());
        // The rectangle spans 1000 to 1050 on both axes, so its centre is 1025. It fits into 300
        // by 200 pixels, so the zoom stays at 1.0.
        QVERIFY(QLineF(centre, QPointF(1025, 1025)).length() < 2.0);
        QCOMPARE(view.getScale(), 1.0);

        // The items now span about 3050 units, ten times the width of the view, so centring has to
        // zoom out too.
        plain.addRect(-2000, 1000, 10, 10);
        view.centerScene();
        QVERIFY(view.getScale() < 1.0);
    }

    void pastePositionOutsideIsTheCentre()
    {
        ProbeView view;
        // With odd sizes the centre is a whole pixel: 301 by 201 gives (150, 100).
        view.resize(301, 201);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCursor::setPos(view.mapToGlobal(QPoint(-100, -100)));
        // Some platforms ignore or limit setPos. With the pointer still over the view the case
        // under test does not arise, so the test is skipped, not failed.
        if (view.rect().contains(view.mapFromGlobal(QCursor::pos()))) {
            QSKIP("the platform cannot move the cursor");
        }
        QCOMPARE(view.scenePastePosition(), view.mapToScene(QPoint(150, 100)));
    }

    void backgroundFollowsTheViewStyle()
    {
        QGraphicsScene plain;
        GraphicsView view;
        view.QGraphicsView::setScene(&plain);
        view.resize(320, 320);
        const QString red = R"({"GraphicsViewStyle": {"BackgroundColor": "black",
            "FineGridColor": "red", "CoarseGridColor": "blue"}})";
        GraphicsViewStyle::setStyle(red);
        const QImage image = view.grab().toImage();
        // Puts the default style back before the first check, because a failing QCOMPARE leaves
        // the function at once and later tests would inherit these colours.
        StyleCollection::setGraphicsViewStyle(GraphicsViewStyle());
        QCOMPARE(view.backgroundBrush().color(), QColor("black"));
        bool sawFine = false;
        bool sawCoarse = false;
        for (int x = 0; x < image.width(); ++x) {
            // One pixel row is enough, as it crosses the vertical lines. Coarse lines are 150
            // units apart, so a width of 320 at zoom 1.0 holds at least two of them.
            const QColor c = image.pixelColor(x, image.height() / 3);
            sawFine = sawFine || c == QColor("red");
            sawCoarse = sawCoarse || c == QColor("blue");
        }
        QVERIFY(sawFine);
        QVERIFY(sawCoarse);
    }

    // Zoomed out, grid lines are thinner than a pixel: each must still show at its own place
    // with the opacity of its width, also through a widget's offset viewport.
    void zoomedOutGridLinesKeepPlaceAndOpacity()
    {
        QGraphicsScene plain;
        GraphicsView view;
        view.QGraphicsView::setScene(&plain);
        view.resize(400, 300);
        view.setScaleRange(0.1, 2.0);
        view.setupScale(0.5);
        // White fine lines are the sole source of green here: the black background and the blue
        // coarse lines have none, so the green channel measures the fine lines alone.
        GraphicsViewStyle::setStyle(R"({"GraphicsViewStyle": {"BackgroundColor": "black",
            "FineGridColor": "white", "CoarseGridColor": "blue"}})");
        // Painted on screen: the viewport is drawn into the window's buffer at its offset.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.viewport()->repaint();
        const QImage image = view.screen()->grabWindow(view.winId()).toImage();
        StyleCollection::setGraphicsViewStyle(GraphicsViewStyle());
        // A grab of another size, an empty one for instance, cannot be matched pixel by pixel with
        // the view.
        if (image.size() != view.size()) {
            QSKIP("the platform cannot grab the window");
        }

        const QPoint origin = view.viewport()->pos();
        // Gives the image column of a scene x: first into the viewport, then shifted by the
        // viewport's place in the window.
        auto deviceX = [&](double sceneX) {
            return view.viewportTransform().map(QPointF(sceneX, 0)).x() + origin.x();
        };
        auto deviceY = [&](double sceneY) {
            return view.viewportTransform().map(QPointF(0, sceneY)).y() + origin.y();
        };
        // A row halfway between two fine horizontal lines.
        const QPointF sceneMiddle = view.mapToScene(view.viewport()->rect().center());
        const double j = std::floor(sceneMiddle.y() / 15.0);
        // Fine lines are 15 units apart, 7.5 pixels at this zoom, so the row stays over 2 pixels
        // clear of the horizontal lines above and below.
        const int y = int((deviceY(j * 15.0) + deviceY((j + 1) * 15.0)) / 2.0);
        int checked = 0;
        const double first = std::ceil(view.mapToScene(QPoint(20, 0)).x() / 15.0);
        for (double i = first; deviceX(i * 15.0) < image.width() - 20; ++i) {
            // i counts fine lines from the scene origin, and one in ten is a coarse line. fmod
            // gives zero for negative multiples as well.
            if (std::fmod(i, 10.0) == 0.0) {
                continue; // a coarse line covers it
            }
            const int x = int(std::floor(deviceX(i * 15.0)));
            int green = 0;
            // At zoom 0.5 a line is half a pixel wide, so its green adds up to about 128. It may
            // be split over two pixels, such as 64 and 64, hence the sum over three columns.
            for (int dx = -1; dx <= 1; ++dx) {
                green += image.pixelColor(x + dx, y).green();
            }
            QVERIFY2(std::abs(green - 128) <= 12, qPrintable(QString::number(green)));
            // Three pixels on lies between two lines, as the next one is 7.5 pixels away; green
            // here would mean a smeared or misplaced line.
            QCOMPARE(image.pixelColor(x + 3, y).green(), 0);
            ++checked;
        }
        // About 48 fine lines fit between the 20 pixel margins. This keeps the test from passing
        // on a loop that checked next to nothing.
        QVERIFY(checked > 20);
    }
};

// Returns the result of qExec, which is 0 when no test failed.
int runViewTests(int argc, char** argv)
{
    ViewTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "basics_view.moc"
