/*
 * Feeds simulated drag, drop and mouse events to SplitTabWidget and separates what a pane does
 * itself from what it only asks for. A tab dropped within its own pane is reordered on the spot,
 * while splits, tabs from another pane, dropped trees and an emptied pane are announced by
 * signals. Tabs travel as an index in text form and trees as two streamed variants, each under its
 * own format name. A scoped drag source tells the pane where a tab comes from, and the checks read
 * tab titles, recorded signals and the overlay that marks the drop target.
 */
#include "drop_helpers.h"
#include "test_classes.h"

#include <QDataStream>
#include <QDrag>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariant>

namespace {

/// A shown pane with tabs "t0".."tN-1" of plain widgets.
struct Pane
{
    // Only a pane without a parent is sized, shown and waited for. The checks on overlay
    // visibility and global positions need a window that is really on screen.
    explicit Pane(int tabs, QWidget* parent = nullptr)
        : pane(new SplitTabWidget(parent))
    {
        // Each title holds the tab's starting index, so an expected list shows directly how the
        // tabs were reordered.
        for (int i = 0; i < tabs; ++i)
            pane->addTab(
                new QLabel(QStringLiteral("page %1").arg(i)), QStringLiteral("t%1").arg(i));
        if (!parent) {
            pane->resize(600, 400);
            pane->show();
            QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
        }
    }
    QStringList texts() const
    {
        QStringList names;
        for (int i = 0; i < pane->count(); ++i)
            names.append(pane->tabText(i));
        return names;
    }
    // Owns the pane, which is destroyed together with this struct; the tests hand out only the raw
    // pointer.
    std::unique_ptr<SplitTabWidget> pane;
};

// For the usual 600 by 400 pane this is (20, 380): left half, far below the tab row.
QPoint LowerLeft(SplitTabWidget* pane)
{
    return { 20, pane->height() - 20 };
}
// The mirror point in the right half, (580, 380) for the same pane.
QPoint LowerRight(SplitTabWidget* pane)
{
    return { pane->width() - 20, pane->height() - 20 };
}

/// Catches the drag a pane starts: its data and picture while the drag object still lives.
class DragCatcher : public QObject
{
public:
    // Watches the object that will become the drag's parent, so the catcher must exist before the
    // drag starts.
    explicit DragCatcher(QObject* dragParent) { dragParent->installEventFilter(this); }
    // Works in two stages: a new child of the watched object is put under watch too, and its data
    // is read when its deferred deletion arrives. By then the child is complete and can be
    // recognised as a drag.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // The child is still being built: its type shows only later.
            QObject* child = static_cast<QChildEvent*>(event)->child();
            child->installEventFilter(this);
            // A platform with a real drag loop waits for the release: end it.
            QTimer::singleShot(100, child, [] { QDrag::cancel(); });
        } else if (event->type() == QEvent::DeferredDelete) {
            // Children that are not drags, and drags without data, are passed over. The values are
            // copied here because the data goes away with the drag.
            if (auto* drag = qobject_cast<QDrag*>(watched); drag && drag->mimeData()) {
                ++drags;
                indexData = drag->mimeData()->data(QStringLiteral("sapla/tab_index"));
                pictureSize = drag->pixmap().size();
                hotSpot = drag->hotSpot();
            }
        }
        // Nothing is held back, so the deletion that was just observed still takes place.
        return false;
    }
    // Counts drags at their deletion, so it stays 0 until deferred deletions have been run.
    int drags = 0;
    QByteArray indexData;
    QSize pictureSize;
    QPoint hotSpot;
};

} // namespace

void TestTabPane::constructionDefaults()
{
    SplitTabWidget pane;
    QVERIFY(pane.acceptDrops());
    QVERIFY(pane.tabsClosable());
    QCOMPARE(pane.minimumWidth(), 280);
    QVERIFY(pane.acceptSplit());
    QVERIFY(!pane.move_internal_tabs_ondemand());
    QCOMPARE(pane.tabBar()->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(pane.overlay()->isHidden());
    // The overlay lies under the pointer during a drag. If it took input, it would catch the
    // events meant for the pane below.
    QVERIFY(pane.overlay()->windowFlags().testFlag(Qt::WindowTransparentForInput));
}

void TestTabPane::propertiesNotifyOnlyOnChange()
{
    SplitTabWidget pane;
    QSignalSpy split(&pane, &SplitTabWidget::acceptSplitChanged);
    QSignalSpy internal(&pane, &SplitTabWidget::move_internal_tabs_ondemandChanged);
    // Both calls set the value the property already has, so neither may signal.
    pane.setAcceptSplit(true);
    pane.setMove_internal_tabs_ondemand(false);
    QCOMPARE(split.count(), 0);
    QCOMPARE(internal.count(), 0);
    pane.setAcceptSplit(false);
    // Repeats the value just set; the count of 1 below shows that only the first call signalled.
    pane.setAcceptSplit(false);
    pane.setMove_internal_tabs_ondemand(true);
    QCOMPARE(split.count(), 1);
    QCOMPARE(internal.count(), 1);
    QVERIFY(!pane.acceptSplit());
    QVERIFY(pane.move_internal_tabs_ondemand());
}

void TestTabPane::dragEnterAcceptsOnlyOwnFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("tab") << "sapla/tab_index" << true;
    QTest::newRow("tree") << "sapla/TreeID" << true;
    QTest::newRow("node model") << "ModelNameID" << false;
    QTest::newRow("text") << "text/plain" << false;
}

void TestTabPane::dragEnterAcceptsOnlyOwnFormats()
{
    QFETCH(QString, format);
    QFETCH(bool, accepted);
    Pane p(1);
    QMimeData mime;
    // The same text is stored under every format. It is no valid tree data, yet the tree row is
    // accepted, so entering depends on the format name and not on the content.
    mime.setData(format, "1");
    QCOMPARE(DragEnter(p.pane.get(), { 10, 10 }, &mime), accepted);
}

void TestTabPane::treeDropNamesTheTree()
{
    Pane p(1);
    QSignalSpy shown(p.pane.get(), &SplitTabWidget::treeShowRequested);
    // Written exactly as the project panel does: a default stream of two variants.
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        out << QVariant(QStringLiteral("/work/a.xml")) << QVariant(QStringLiteral("MainTree"));
    }
    QMimeData mime;
    mime.setData(QStringLiteral("sapla/TreeID"), data);
    Drop(p.pane.get(), { 50, 100 }, &mime);

    QCOMPARE(shown.count(), 1);
    // The signal carries the pane first and the tree second, so a receiver knows where the tree
    // was dropped.
    QCOMPARE(shown.at(0).at(0).value<SplitTabWidget*>(), p.pane.get());
    const auto treeId = shown.at(0).at(1).value<TreeID>();
    QCOMPARE(treeId.filePath, QStringLiteral("/work/a.xml"));
    QCOMPARE(treeId.treeName, QStringLiteral("MainTree"));
    // The pane adds no page of its own; it only reports the drop.
    QCOMPARE(p.pane->count(), 1);
}

void TestTabPane::treeDropFromAnotherProgramIsOnlyNamed()
{
    // No drag source at all, as for a drag out of another instance: the tree is still named.
    Pane p(1);
    QSignalSpy shown(p.pane.get(), &SplitTabWidget::treeShowRequested);
    auto mime = TreeMime({ "/elsewhere/b.xml", "Other" });
    DragMove(p.pane.get(), { 50, 100 }, mime.get());
    // A dragged tree gets no highlight, unlike a dragged tab.
    QVERIFY(p.pane->overlay()->isHidden());
    Drop(p.pane.get(), { 50, 100 }, mime.get());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(1).value<TreeID>().treeName, QStringLiteral("Other"));
}

void TestTabPane::malformedTreeDataIsIgnored()
{
    Pane p(1);
    QSignalSpy shown(p.pane.get(), &SplitTabWidget::treeShowRequested);
    QMimeData mime;
    // The length is given because the data contains zero bytes and would otherwise be cut at the
    // first one. Five bytes are too few for two string variants, so decoding fails and no signal
    // is sent.
    mime.setData(QStringLiteral("sapla/TreeID"), QByteArray("\x00\x00\x00\x0a\x00", 5));
    Drop(p.pane.get(), { 50, 100 }, &mime);
    QCOMPARE(shown.count(), 0);
}

// A moved tab ends up at the index of the tab it was dropped on. Taking index 0 to 2 shifts "t1"
// and "t2" left; taking 2 to 0 shifts "t0" and "t1" right.
void TestTabPane::dropInsideThePaneMovesTheTab_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("onto"); // -1: the empty end of the tab row
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("first onto last") << 0 << 2 << QStringList { "t1", "t2", "t0" };
    QTest::newRow("last onto first") << 2 << 0 << QStringList { "t2", "t0", "t1" };
    QTest::newRow("to the end of the row") << 0 << -1 << QStringList { "t1", "t2", "t0" };
}

void TestTabPane::dropInsideThePaneMovesTheTab()
{
    QFETCH(int, from);
    QFETCH(int, onto);
    QFETCH(QStringList, expected);
    Pane p(3);
    ScopedDragSource source(p.pane->tabBar());
    // The end of the row is taken 40 pixels from the right edge at half the bar's height, past the
    // three short tabs.
    const QPoint pos = onto >= 0 ? OverTab(p.pane.get(), onto)
                                 : QPoint(p.pane->width() - 40, p.pane->tabBar()->height() / 2);
    auto mime = TabMime(QByteArray::number(from));
    QVERIFY(DragMove(p.pane.get(), pos, mime.get()));
    // The highlight lives only between the move and the drop; the last check of this test finds it
    // hidden again.
    QVERIFY(p.pane->overlay()->isVisible());
    QVERIFY(Drop(p.pane.get(), pos, mime.get()));
    QCOMPARE(p.texts(), expected);
    QVERIFY(p.pane->overlay()->isHidden());
}

// The mode is the first argument of the split request: -1 asks for a new pane on the left, 1 for
// one on the right.
void TestTabPane::lowerHalvesOfferASplit_data()
{
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("mode");
    QTest::newRow("left") << false << -1;
    QTest::newRow("right") << true << 1;
}

void TestTabPane::lowerHalvesOfferASplit()
{
    QFETCH(bool, right);
    QFETCH(int, mode);
    Pane p(2);
    SplitTabWidget* pane = p.pane.get();
    ScopedDragSource source(pane->tabBar());
    QSignalSpy split(pane, &SplitTabWidget::splitRequested);
    const QPoint pos = right ? LowerRight(pane) : LowerLeft(pane);
    auto mime = TabMime("1");

    QVERIFY(DragMove(pane, pos, mime.get()));
    const int w = pane->width();
    const int half = w / 2;
    const int tbh = pane->tabBar()->height();
    // Built from two inclusive corners, one pixel inside the half and below the tab row. With a
    // width of 600 the right half runs from 301 to 598 and the left from 1 to 298, so both are 298
    // wide.
    const QRect expected = right
        ? QRect(QPoint(half + 1, tbh + 1), QPoint(w - 2, pane->height() - 2))
        : QRect(QPoint(1, tbh + 1), QPoint(w - half - 2, pane->height() - 2));
    QVERIFY(pane->overlay()->isVisible());
    // The overlay is placed in screen coordinates, so the rectangle worked out in the pane has to
    // be moved by the pane's global origin.
    QCOMPARE(pane->overlay()->geometry(), expected.translated(pane->mapToGlobal(QPoint(0, 0))));

    QVERIFY(Drop(pane, pos, mime.get()));
    QCOMPARE(split.count(), 1);
    QCOMPARE(split.at(0).at(0).toInt(), mode);
    // The second argument is the index of the dragged tab, taken from the text in the payload.
    QCOMPARE(split.at(0).at(1).toInt(), 1);
    QCOMPARE(p.texts(), (QStringList { "t0", "t1" })); // the area moves it, not the pane
}

// Splitting off the only tab would just leave an empty pane behind, so neither a highlight nor a
// request appears.
void TestTabPane::onlyTabOverItsOwnPaneOffersNothing()
{
    Pane p(1);
    ScopedDragSource source(p.pane->tabBar());
    QSignalSpy split(p.pane.get(), &SplitTabWidget::splitRequested);
    auto mime = TabMime("0");
    // The move is still accepted, even though there is nothing to offer at this point.
    QVERIFY(DragMove(p.pane.get(), LowerRight(p.pane.get()), mime.get()));
    QVERIFY(p.pane->overlay()->isHidden());
    Drop(p.pane.get(), LowerRight(p.pane.get()), mime.get());
    QCOMPARE(split.count(), 0);
    QCOMPARE(p.texts(), QStringList { "t0" });
}

void TestTabPane::withoutSplitTheLowerPartDropsAtTheEnd()
{
    Pane p(3);
    // With splitting off, the point that would otherwise ask for a right split counts as the end
    // of the tab row.
    p.pane->setAcceptSplit(false);
    ScopedDragSource source(p.pane->tabBar());
    QSignalSpy split(p.pane.get(), &SplitTabWidget::splitRequested);
    auto mime = TabMime("0");
    const QPoint pos = LowerRight(p.pane.get());
    QVERIFY(DragMove(p.pane.get(), pos, mime.get()));
    // The end of the tab row is highlighted.
    const int tbh = p.pane->tabBar()->height();
    const int tbw = p.pane->tabBar()->width();
    // Starts 6 pixels before the end of the last tab, runs to the pane's right edge and reaches 4
    // pixels below the bar.
    const QRect endOfRow(QPoint(tbw - 6, 0), QPoint(p.pane->width() - 1, tbh + 4));
    QCOMPARE(p.pane->overlay()->geometry(), endOfRow.translated(p.pane->mapToGlobal(QPoint(0, 0))));
    Drop(p.pane.get(), pos, mime.get());
    QCOMPARE(split.count(), 0);
    QCOMPARE(p.texts(), (QStringList { "t1", "t2", "t0" }));
}

void TestTabPane::highlightOfATabGrowsByFive()
{
    Pane p(3);
    ScopedDragSource source(p.pane->tabBar());
    auto mime = TabMime("0");
    QVERIFY(DragMove(p.pane.get(), OverTab(p.pane.get(), 1), mime.get()));
    // tabRect is relative to the tab bar. Adding the bar's position gives pane coordinates, and
    // the check below goes on to screen coordinates.
    const QRect tab = p.pane->tabBar()->tabRect(1).translated(p.pane->tabBar()->pos());
    QCOMPARE(p.pane->overlay()->geometry(),
        tab.adjusted(-5, -5, 5, 5).translated(p.pane->mapToGlobal(QPoint(0, 0))));
    // Leaving the pane takes the highlight away.
    QDragLeaveEvent leave;
    // A drag that leaves sends no drop, so the highlight has to be cleared here as well.
    Deliver(p.pane.get(), &leave);
    QVERIFY(p.pane->overlay()->isHidden());
}

void TestTabPane::tabOfAnotherPaneIsRequestedToMove()
{
    Pane a(2);
    Pane b(3);
    ScopedDragSource source(a.pane->tabBar());
    QSignalSpy moves(b.pane.get(), &SplitTabWidget::moveTabRequested);
    auto mime = TabMime("1");
    const QPoint pos = OverTab(b.pane.get(), 2);
    QVERIFY(DragMove(b.pane.get(), pos, mime.get()));
    QVERIFY(Drop(b.pane.get(), pos, mime.get()));
    QCOMPARE(moves.count(), 1);
    // The arguments are the source pane, the tab's index there and the index of the tab under the
    // pointer in the receiving pane.
    QCOMPARE(moves.at(0).at(0).value<SplitTabWidget*>(), a.pane.get());
    QCOMPARE(moves.at(0).at(1).toInt(), 1);
    QCOMPARE(moves.at(0).at(2).toInt(), 2);
    // Dropped on the empty end of the row: no tab under the point.
    Drop(b.pane.get(), { b.pane->width() - 30, 5 }, mime.get());
    // The spy keeps both requests, so the second one is read at position 1. Its target of -1 means
    // that no tab was under the pointer.
    QCOMPARE(moves.count(), 2);
    QCOMPARE(moves.at(1).at(2).toInt(), -1);
}

void TestTabPane::tabDropWithoutAPaneSourceIsIgnored_data()
{
    QTest::addColumn<bool>("withSource");
    QTest::newRow("no source (another program)") << false;
    QTest::newRow("a widget outside the panes") << true;
}

void TestTabPane::tabDropWithoutAPaneSourceIsIgnored()
{
    QFETCH(bool, withSource);
    Pane p(3);
    // Declared before the drag source, so that it outlives the source that refers to it.
    QLabel outsider;
    ScopedDragSource source(withSource ? &outsider : nullptr);
    QSignalSpy split(p.pane.get(), &SplitTabWidget::splitRequested);
    auto mime = TabMime("0");
    DragMove(p.pane.get(), LowerRight(p.pane.get()), mime.get());
    QVERIFY(p.pane->overlay()->isHidden());
    // Over a tab of a pane with three tabs a drop would normally move one. It is refused here
    // because the source is missing or belongs to no pane.
    QVERIFY(!Drop(p.pane.get(), OverTab(p.pane.get(), 2), mime.get()));
    QCOMPARE(split.count(), 0);
    QCOMPARE(p.texts(), (QStringList { "t0", "t1", "t2" }));
}

void TestTabPane::indexTextThatIsNoNumberReadsAsZero()
{
    Pane p(3);
    ScopedDragSource source(p.pane->tabBar());
    // A failed number conversion gives 0, so this text acts like "0" and "t0" is moved to the end.
    auto mime = TabMime("first");
    Drop(p.pane.get(), OverTab(p.pane.get(), 2), mime.get());
    QCOMPARE(p.texts(), (QStringList { "t1", "t2", "t0" }));
}

void TestTabPane::indexOutsideTheSourceIsIgnored()
{
    Pane a(1);
    Pane b(2);
    ScopedDragSource source(a.pane->tabBar());
    QSignalSpy moves(b.pane.get(), &SplitTabWidget::moveTabRequested);
    // The source pane has a single tab, so only index 0 exists there and no request may be sent.
    auto mime = TabMime("7");
    Drop(b.pane.get(), OverTab(b.pane.get(), 0), mime.get());
    QCOMPARE(moves.count(), 0);
}

void TestTabPane::tabsMoveAtOnceWhenAskedTo()
{
    Pane p(3);
    p.pane->setMove_internal_tabs_ondemand(true);
    ScopedDragSource source(p.pane->tabBar());
    auto mime = TabMime("0");
    // There is no drop in this test: with the property on, the move alone already reorders the
    // tabs.
    DragMove(p.pane.get(), OverTab(p.pane.get(), 2), mime.get());
    QCOMPARE(p.texts(), (QStringList { "t1", "t2", "t0" }));
    // The payload is rewritten to the tab's new index. Otherwise the next move of the same drag
    // would pick up "t1", which now sits at 0.
    QCOMPARE(mime->data(QStringLiteral("sapla/tab_index")), QByteArray("2"));
}

void TestTabPane::losingTheLastTabAsksForAMerge()
{
    Pane p(2);
    QSignalSpy merge(p.pane.get(), &SplitTabWidget::mergeRequested);
    // Deleting a page removes its tab as well. One tab remains, so no merge is asked for yet.
    delete p.pane->widget(0);
    QCOMPARE(merge.count(), 0);
    // Takes away the last tab by the ordinary call, and the request follows at once without the
    // event loop running.
    p.pane->removeTab(0);
    QCOMPARE(merge.count(), 1);
}

void TestTabPane::tabBarPressesReachThePane()
{
    Pane p(2);
    int presses = 0;
    // Counts the presses that arrive at the pane itself. It is installed on the pane and not on
    // the tab bar, so the original press is not counted.
    struct Counter : QObject
    {
        int* n;
        explicit Counter(int* count)
            : n(count)
        {
        }
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                ++*n;
            return false;
        }
    } counter(&presses);
    p.pane->installEventFilter(&counter);
    QTest::mouseClick(p.pane->tabBar(), Qt::LeftButton, {}, p.pane->tabBar()->tabRect(1).center());
    // The pane's copy of the press is posted, so it arrives only when events are processed.
    QCoreApplication::processEvents();
    QCOMPARE(presses, 1);
    // The tab bar still handles the original click and switches tabs; the pane receives a copy,
    // not the event itself.
    QCOMPARE(p.pane->currentIndex(), 1);
}

void TestTabPane::firstMoveOverATabStartsADrag()
{
    Pane p(3);
    // Installed before the press so that the drag is seen from the moment it is created.
    DragCatcher catcher(p.pane->tabBar());
    const QPoint start = p.pane->tabBar()->tabRect(1).center();
    QTest::mousePress(p.pane->tabBar(), Qt::LeftButton, {}, start);
    // One pixel is enough.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(1, 0)),
        QPointF(p.pane->tabBar()->mapToGlobal(start + QPoint(1, 0))), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(p.pane->tabBar(), &move);
    // Delivers the pane's copy of the move, which starts the drag and runs it to its end.
    QCoreApplication::processEvents();
    // The catcher records on deletion, so without this call its fields would still be empty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(catcher.drags, 1);
    QCOMPARE(catcher.indexData, QByteArray("1"));
    QCOMPARE(catcher.pictureSize, p.pane->tabBar()->tabRect(1).size());
    // The hot spot is the pointer's offset inside the tab. For a tab 60 wide starting at x = 60
    // the centre is 89, the move goes to 90 and the offset is 30.
    QCOMPARE(catcher.hotSpot, start + QPoint(1, 0) - p.pane->tabBar()->tabRect(1).topLeft());
    // Ends the press, so that no button stays down for the tests that follow.
    QTest::mouseRelease(p.pane->tabBar(), Qt::LeftButton, {}, start);
}

void TestTabPane::moveOutsideTheTabsStartsNoDrag()
{
    Pane p(1);
    DragCatcher catcher(p.pane->tabBar());
    // Sent straight to the pane, with the left button held and the pointer in the lower right
    // corner, far from the single tab.
    QMouseEvent move(QEvent::MouseMove, QPointF(p.pane->width() - 5, p.pane->height() - 5),
        QPointF(), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.pane.get(), &move);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(catcher.drags, 0);
}

void TestTabPane::treeIdCodecRoundTrips()
{
    // The name holds a percent sign and a letter outside ASCII, so the round trip also shows that
    // such text comes back unchanged.
    const TreeID treeId { QStringLiteral(":/unsaved/new.xml"), QStringLiteral("Tree %2 ü") };
    TreeID decoded;
    QVERIFY(SplitTabWidget::decodeTreeId(SplitTabWidget::encodeTreeId(treeId), decoded));
    QCOMPARE(decoded, treeId);
    // Empty data is reported as a failure through the return value, and the output is not looked
    // at afterwards.
    QVERIFY(!SplitTabWidget::decodeTreeId(QByteArray(), decoded));
}
