/*
 * Drives a SplitWidget through button clicks, simulated drops, emitted signals and mouse events,
 * and checks how it moves between one pane and two. A fresh, shown Area is filled with labels in
 * its current pane, and tab titles then serve as the record of which page ended up where.
 * Splitting makes the new pane current, so pane pointers are saved before the step that changes
 * them. Settle lets posted events and deferred deletions finish where a check depends on them.
 */
#include "canvas/split_widget.h"
#include "drop_helpers.h"
#include "test_classes.h"

#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

/// The area with its tab insertion opened up, shown, holding plain pages.
class Area : public SplitWidget
{
public:
    // The fixed size and the show give the panes real geometry, which the pixel positions used for
    // drops and clicks rely on.
    Area()
    {
        resize(900, 500);
        show();
    }
    using SplitWidget::addTab;
    using SplitWidget::onTabClosed;

    /** Adds plain pages named as given to the current pane. */
    void addPages(const QStringList& names)
    {
        // The current pane is looked up for each page, so after a split the pages go to the new
        // pane. Index -1 appends, which keeps the order of the names.
        for (const QString& name : names)
            addTab(mainTabWidget(), -1, new QLabel(name), name, true);
    }
    // Reads the titles from left to right, so one comparison checks both the number of tabs and
    // their order.
    static QStringList texts(SplitTabWidget* pane)
    {
        QStringList names;
        for (int i = 0; i < pane->count(); ++i)
            names.append(pane->tabText(i));
        return names;
    }
    // Null while the area has no splitter below it, which is how a test tells a merged area from a
    // split one.
    QSplitter* splitter() const { return findChild<QSplitter*>(); }
    // The answer depends on which pane is current: once the left pane becomes current, the same
    // call returns the right one. With a single pane it is null.
    SplitTabWidget* other() const
    {
        for (SplitTabWidget* pane : tabWidgets())
            if (pane != mainTabWidget())
                return pane;
        return nullptr;
    }
};

/** Lets queued shows, deferred deletions and posted copies of events run. */
void Settle()
{
    // Handling one event can post another or schedule a deletion, so a single round might stop
    // halfway. processEvents called outside an event loop leaves deferred deletions waiting, hence
    // the explicit second call for all receivers.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A point in pane coordinates, 20 pixels in from the bottom and from the chosen side. A pane of
// 600 by 400 gives (580, 380) for right and (20, 380) for left.
QPoint LowerPart(SplitTabWidget* pane, bool right)
{
    return { right ? pane->width() - 20 : 20, pane->height() - 20 };
}

} // namespace

void TestSplitArea::startsWithOnePane()
{
    Area area;
    QCOMPARE(area.tabWidgets().size(), 1);
    QVERIFY(area.mainTabWidget()->acceptSplit());
    QCOMPARE(area.splitButton()->toolTip(), QStringLiteral("Split"));
    QCOMPARE(area.layout()->objectName(), QStringLiteral("mainLayout"));
    // There is one tools strip for the whole area and it sits in the corner of the current pane.
    // Later tests follow it from pane to pane.
    QCOMPARE(area.mainTabWidget()->cornerWidget(Qt::TopRightCorner), area.toolsWidget());
    // No canvas is current: both strips are hidden.
    QVERIFY(area.toolsWidget()->isHidden());
    QVERIFY(area.viewOverlayWidget()->isHidden());
    QVERIFY(area.currentView() == nullptr);
}

// The same button works both ways: with one pane it splits, with two it merges.
void TestSplitArea::splitButtonSplitsAndMerges()
{
    Area area;
    area.addPages({ "one", "two" });
    SplitTabWidget* first = area.mainTabWidget();

    area.splitButton()->click();
    Settle();
    QCOMPARE(area.tabWidgets().size(), 2);
    // The new pane is current from here on, so the old one can only be reached through the pointer
    // saved before the click.
    SplitTabWidget* added = area.mainTabWidget();
    QVERIFY(added != first);
    QCOMPARE(added->count(), 0);
    QVERIFY(area.splitter());
    QCOMPARE(area.splitter()->indexOf(first), 0);
    QCOMPARE(area.splitter()->indexOf(added), 1);
    const auto sizes = area.splitter()->sizes();
    // The width left beside the splitter handle may be odd, so equal halves can differ by a pixel:
    // 895 becomes 448 and 447.
    QVERIFY(qAbs(sizes.at(0) - sizes.at(1)) <= 1);
    QVERIFY(!first->acceptSplit());
    QVERIFY(!added->acceptSplit());
    QCOMPARE(area.splitButton()->toolTip(), QStringLiteral("Merge"));
    QCOMPARE(added->cornerWidget(Qt::TopRightCorner), area.toolsWidget());

    // The button now merges the current (empty) pane into the other one.
    area.splitButton()->click();
    Settle();
    QCOMPARE(area.tabWidgets().size(), 1);
    // The pane that was not current survives a merge, here the original one with its tabs
    // untouched.
    QCOMPARE(area.mainTabWidget(), first);
    QCOMPARE(Area::texts(first), (QStringList { "one", "two" }));
    QVERIFY(first->acceptSplit());
    QCOMPARE(area.splitButton()->toolTip(), QStringLiteral("Split"));
    QVERIFY(area.splitter() == nullptr);
}

void TestSplitArea::dropOnALowerHalfSplitsWithTheTab_data()
{
    QTest::addColumn<bool>("right");
    QTest::newRow("lower right: new pane on the right") << true;
    QTest::newRow("lower left: new pane on the left") << false;
}

// The flag picks both the drop point and the expected order in the splitter: a drop at the lower
// left puts the new pane at index 0 and pushes the old one to 1.
void TestSplitArea::dropOnALowerHalfSplitsWithTheTab()
{
    QFETCH(bool, right);
    Area area;
    area.addPages({ "one", "two", "three" });
    SplitTabWidget* first = area.mainTabWidget();
    // No real drag is running, so this names the tab bar that the dropped tab comes from.
    ScopedDragSource source(first->tabBar());
    // The payload is the tab's index as text, so "1" stands for the tab "two".
    auto mime = TabMime("1");
    const QPoint pos = LowerPart(first, right);
    QVERIFY(DragMove(first, pos, mime.get()));
    QVERIFY(Drop(first, pos, mime.get()));
    Settle();

    QCOMPARE(area.tabWidgets().size(), 2);
    SplitTabWidget* added = area.mainTabWidget();
    QCOMPARE(Area::texts(added), QStringList { "two" });
    QCOMPARE(Area::texts(first), (QStringList { "one", "three" }));
    QCOMPARE(area.splitter()->indexOf(added), right ? 1 : 0);
    QCOMPARE(area.splitter()->indexOf(first), right ? 0 : 1);
    // Split panes offer no further split.
    QSignalSpy split(added, &SplitTabWidget::splitRequested);
    // Index 1 is still valid in the first pane, where it now means "three". The missing split
    // request therefore comes from the panes being split already and not from a bad index.
    ScopedDragSource again(first->tabBar());
    DragMove(added, LowerPart(added, true), mime.get());
    Drop(added, LowerPart(added, true), mime.get());
    QCOMPARE(split.count(), 0);
}

void TestSplitArea::tabDroppedOnTheOtherPaneGoesBeforeTheTabThere()
{
    Area area;
    area.addPages({ "one", "two" });
    area.splitButton()->click();
    // No Settle is needed before this: the click makes the new pane current at once, so these
    // pages land on the right.
    area.addPages({ "r1", "r2" });
    SplitTabWidget* right = area.mainTabWidget();
    SplitTabWidget* left = area.other();

    ScopedDragSource source(left->tabBar());
    auto mime = TabMime("0");
    // The dropped tab takes the index of the tab under the pointer. "one" dropped over index 1
    // pushes "r2" to index 2.
    QVERIFY(DragMove(right, OverTab(right, 1), mime.get()));
    QVERIFY(Drop(right, OverTab(right, 1), mime.get()));
    Settle();
    QCOMPARE(Area::texts(right), (QStringList { "r1", "one", "r2" }));
    QCOMPARE(Area::texts(left), QStringList { "two" });
}

// The first drop splits off "two" and leaves "one" alone on the left. The second drop takes that
// one away too, and the empty pane has to go.
void TestSplitArea::movingAwayTheLastTabMerges()
{
    Area area;
    area.addPages({ "one", "two" });
    SplitTabWidget* first = area.mainTabWidget();
    ScopedDragSource source(first->tabBar());
    auto mime = TabMime("1");
    DragMove(first, LowerPart(first, true), mime.get());
    Drop(first, LowerPart(first, true), mime.get());
    SplitTabWidget* right = area.mainTabWidget();
    QCOMPARE(area.tabWidgets().size(), 2);

    // The last tab of the left pane goes to the end of the right pane's tab row.
    QPointer<SplitTabWidget> gone(first);
    ScopedDragSource fromLeft(first->tabBar());
    auto last = TabMime("0");
    // Ten pixels from the right edge and five down is inside the tab row but past its last tab, so
    // the tab is appended.
    Drop(right, QPoint(right->width() - 10, 5), last.get());
    Settle();
    QCOMPARE(area.tabWidgets().size(), 1);
    QCOMPARE(area.mainTabWidget(), right);
    QCOMPARE(Area::texts(right), (QStringList { "two", "one" }));
    QVERIFY(right->acceptSplit());
    QCOMPARE(area.splitButton()->toolTip(), QStringLiteral("Split"));
    // The guarded pointer clears itself when its object is destroyed, so this shows that the
    // emptied pane is deleted and not merely taken out of the area.
    QVERIFY(gone.isNull());
}

void TestSplitArea::mergeAppendsTheCurrentPanesTabsInOrder()
{
    Area area;
    area.addPages({ "one", "two" });
    area.splitButton()->click();
    area.addPages({ "r1", "r2" });
    area.splitButton()->click(); // merges the current (right) pane into the left one
    Settle();
    QCOMPARE(area.tabWidgets().size(), 1);
    // The merged tabs follow those already there and keep their own order.
    QCOMPARE(Area::texts(area.mainTabWidget()), (QStringList { "one", "two", "r1", "r2" }));
}

void TestSplitArea::closingTheLastTabOfOneOfTwoPanesMerges()
{
    Area area;
    area.addPages({ "one", "two" });
    area.splitButton()->click();
    area.addPages({ "r1" });
    SplitTabWidget* right = area.mainTabWidget();
    SplitTabWidget* left = area.other();
    // Emitting the signal stands in for a click on the tab's close button. It empties the right
    // pane, so that pointer must not be used after the Settle.
    emit right->tabCloseRequested(0);
    Settle();
    QCOMPARE(area.tabWidgets().size(), 1);
    QCOMPARE(area.mainTabWidget(), left);
    QCOMPARE(Area::texts(left), (QStringList { "one", "two" }));
    QCOMPARE(area.splitButton()->toolTip(), QStringLiteral("Split"));
}

// With a single pane there is no neighbour to merge into, so the pane stays, empty, and both
// strips are hidden again.
void TestSplitArea::closingTheLastTabOfTheOnlyPaneKeepsIt()
{
    Area area;
    area.addPages({ "one" });
    SplitTabWidget* pane = area.mainTabWidget();
    emit pane->tabCloseRequested(0);
    Settle();
    QCOMPARE(area.tabWidgets().size(), 1);
    QCOMPARE(area.mainTabWidget(), pane);
    QCOMPARE(pane->count(), 0);
    QVERIFY(area.toolsWidget()->isHidden());
    QVERIFY(area.viewOverlayWidget()->isHidden());
}

void TestSplitArea::leftPressMakesAPaneCurrent()
{
    Area area;
    area.addPages({ "one", "two" });
    area.splitButton()->click();
    area.addPages({ "r1" });
    // Lets the new panes be laid out before tab rectangles are used as click positions.
    Settle();
    SplitTabWidget* left = area.other();
    // A press on the left pane's tab bar reaches the pane as a posted copy.
    QTest::mouseClick(left->tabBar(), Qt::LeftButton, {}, left->tabBar()->tabRect(1).center());
    // The pane changes only when the posted copy is delivered; checked before this, the right pane
    // would still be current.
    Settle();
    QCOMPARE(area.mainTabWidget(), left);
    QCOMPARE(left->currentIndex(), 1);
    QCOMPARE(left->cornerWidget(Qt::TopRightCorner), area.toolsWidget());
    // The overlay strip moves along with the current pane. indexOf gives -1 for a widget that is
    // not in the layout.
    QVERIFY(left->layout()->indexOf(area.viewOverlayWidget()) >= 0);
    // A right press changes nothing.
    SplitTabWidget* right = area.other();
    // The left pane is current now, so other() has just returned the right one.
    QTest::mouseClick(right->tabBar(), Qt::RightButton, {}, right->tabBar()->tabRect(0).center());
    Settle();
    QCOMPARE(area.mainTabWidget(), left);
}

void TestSplitArea::droppedTreeMakesThePaneCurrentAndAsks()
{
    Area area;
    area.addPages({ "one" });
    area.splitButton()->click();
    Settle();
    // The split left the new, empty pane current, so the drop goes to the pane that is not
    // current.
    SplitTabWidget* left = area.other();
    QSignalSpy asked(&area, &SplitWidget::treeShowRequested);
    auto mime = TreeMime({ "/p/a.xml", "MainTree" });
    Drop(left, QPoint(50, 100), mime.get());
    // Checked without a Settle: the switch of panes and the request both happen during the drop
    // itself.
    QCOMPARE(area.mainTabWidget(), left);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).value<TreeID>(), (TreeID { "/p/a.xml", "MainTree" }));
}

void TestSplitArea::overlayButtonsGoLeftOfTheZoom()
{
    Area area;
    auto* first = new QToolButton;
    auto* second = new QToolButton;
    area.addButtonToOverlay(first);
    area.addButtonToOverlay(second);
    auto* layout = area.zoomButton()->parentWidget()->layout();
    // Each added button goes in at the front, so the latest is leftmost and the zoom button stays
    // last.
    QCOMPARE(layout->indexOf(second), 0);
    QCOMPARE(layout->indexOf(first), 1);
    QCOMPARE(layout->indexOf(area.zoomButton()), 2);
    QCOMPARE(first->size(), QSize(32, 32));
    QCOMPARE(first->iconSize(), QSize(24, 24));
    // An added button takes over the look of the zoom button along with the fixed sizes above.
    QCOMPARE(first->styleSheet(), area.zoomButton()->styleSheet());
    QSignalSpy zoom(&area, &SplitWidget::resetZoomRequested);
    area.zoomButton()->click();
    QCOMPARE(zoom.count(), 1);
}

void TestSplitArea::tabMenuClosesOtherOrAllTabs_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("underTab"); // -1: the empty part of the row
    QTest::addColumn<QStringList>("left");
    QTest::newRow("other tabs") << "&Close other tabs" << 1 << QStringList { "two" };
    // With no tab under the pointer there is none to keep, so closing the others closes all three.
    QTest::newRow("other tabs, over no tab") << "&Close other tabs" << -1 << QStringList {};
    QTest::newRow("all tabs") << "&Close all tabs" << 1 << QStringList {};
}

void TestSplitArea::tabMenuClosesOtherOrAllTabs()
{
    QFETCH(QString, action);
    QFETCH(int, underTab);
    QFETCH(QStringList, left);
    Area area;
    area.addPages({ "one", "two", "three" });
    SplitTabWidget* pane = area.mainTabWidget();
    // The position is in tab bar coordinates. Going 40 pixels past the bar's width makes sure that
    // no tab is hit.
    const QPoint pos = underTab >= 0 ? pane->tabBar()->tabRect(underTab).center()
                                     : QPoint(pane->tabBar()->width() + 40, 5);
    // A failed check inside the timer's function only leaves that function, so this flag tells the
    // test whether the entry was really found and triggered.
    bool chosen = false;
    // The timer has to be started before the menu is requested, because control returns here only
    // once the menu is closed.
    QTimer::singleShot(50, &area, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        for (QAction* item : menu->actions())
            if (item->text() == action) {
                menu->setActiveAction(item);
                chosen = true;
                item->trigger();
                menu->close();
            }
    });
    emit pane->tabBar()->customContextMenuRequested(pos);
    Settle();
    QVERIFY(chosen);
    QCOMPARE(Area::texts(pane), left);
}

void TestSplitArea::tabToolTipOfATree_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("tip");
    QTest::newRow("saved file: the path") << "/home/me/trees/a.tree.xml"
                                          << "/home/me/trees/a.tree.xml";
    // Only the last suffix is dropped, so "untitled.tree.xml" keeps its ".tree".
    QTest::newRow("never saved: the base name") << ":/new/untitled.tree.xml"
                                                << "untitled.tree";
}

void TestSplitArea::tabToolTipOfATree()
{
    QFETCH(QString, path);
    QFETCH(QString, tip);
    QCOMPARE(TreeTabToolTip(TreeID { path, "MainTree" }), tip);
}

void TestSplitArea::paneMergedAwayDuringItsOwnTabDrag()
{
    // Needs a platform with a real drag loop (run under X: QT_QPA_PLATFORM=xcb xvfb-run ...).
    // The drop reaches the other pane while the drag of the left pane's last tab still runs in
    // that pane's mouse handler; the emptied pane must outlive the loop.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the offscreen platform ends every drag at once");
    Area area;
    area.addPages({ "one" });
    area.splitButton()->click();
    area.addPages({ "r1" });
    Settle();
    SplitTabWidget* right = area.mainTabWidget();
    // Guarded, because this pane is deleted in the course of the test and the code below must be
    // able to notice.
    QPointer<SplitTabWidget> left(area.other());
    bool dropped = false;
    // Fires inside the drag loop, which the processEvents call further down enters.
    QTimer::singleShot(200, &area, [&] {
        auto* drag = left ? left->tabBar()->findChild<QDrag*>() : nullptr;
        QVERIFY(drag);
        // The source is told by the running drag itself, not by a test lookup.
        const QPoint pos = OverTab(right, 0);
        DragMove(right, pos, drag->mimeData());
        dropped = Drop(right, pos, drag->mimeData());
        // Runs deletions while the pane's mouse handler is still on the stack, the moment at which
        // a pane freed too early would be used again.
        Settle();
        // Ends the drag loop; without it the test would not get past the processEvents call that
        // started the drag.
        QDrag::cancel();
    });
    const QPoint start = left->tabBar()->tabRect(0).center();
    // The press has to come first, and the move after it is built by hand so that it carries the
    // held left button.
    QTest::mousePress(left->tabBar(), Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(1, 1)),
        QPointF(left->tabBar()->mapToGlobal(start + QPoint(1, 1))), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(left->tabBar(), &move);
    QCoreApplication::processEvents(); // the pane's copy of the move runs the drag
    // The drag loop is over, so the emptied pane can now be deleted.
    Settle();
    QVERIFY(dropped);
    QVERIFY(left.isNull());
    QCOMPARE(area.tabWidgets().size(), 1);
    QCOMPARE(Area::texts(right), (QStringList { "one", "r1" }));
}
