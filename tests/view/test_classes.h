/*
 * Declares four QObject test classes whose private slots Qt Test finds through the meta-object and
 * runs in the order they are declared. A slot ending in _data is not run as a test of its own: it
 * fills the table for the slot with the same name minus the suffix, which then runs once per row.
 * Q_OBJECT makes this header an input for moc, without which the slots could not be found and the
 * classes would not link.
 */
#pragma once

#include <QObject>

/// One pane alone: drag formats, drop zones and their highlight, drag start.
class TestTabPane : public QObject
{
    Q_OBJECT

private slots:
    void constructionDefaults();
    void propertiesNotifyOnlyOnChange();
    // The pair is tied together by name alone. Renaming one slot without the other leaves the test
    // without its rows, and a QFETCH in it then has no data to read.
    void dragEnterAcceptsOnlyOwnFormats_data();
    void dragEnterAcceptsOnlyOwnFormats();
    void treeDropNamesTheTree();
    void treeDropFromAnotherProgramIsOnlyNamed();
    void malformedTreeDataIsIgnored();
    void dropInsideThePaneMovesTheTab_data();
    void dropInsideThePaneMovesTheTab();
    void lowerHalvesOfferASplit_data();
    void lowerHalvesOfferASplit();
    void onlyTabOverItsOwnPaneOffersNothing();
    void withoutSplitTheLowerPartDropsAtTheEnd();
    void highlightOfATabGrowsByFive();
    void tabOfAnotherPaneIsRequestedToMove();
    void tabDropWithoutAPaneSourceIsIgnored_data();
    void tabDropWithoutAPaneSourceIsIgnored();
    void indexTextThatIsNoNumberReadsAsZero();
    void indexOutsideTheSourceIsIgnored();
    void tabsMoveAtOnceWhenAskedTo();
    void losingTheLastTabAsksForAMerge();
    void tabBarPressesReachThePane();
    void firstMoveOverATabStartsADrag();
    void moveOutsideTheTabsStartsNoDrag();
    void treeIdCodecRoundTrips();
};

/// The split tab area with plain pages: split, merge, moves between panes, focus, menus.
class TestSplitArea : public QObject
{
    Q_OBJECT

private slots:
    void startsWithOnePane();
    void splitButtonSplitsAndMerges();
    void dropOnALowerHalfSplitsWithTheTab_data();
    void dropOnALowerHalfSplitsWithTheTab();
    void tabDroppedOnTheOtherPaneGoesBeforeTheTabThere();
    void movingAwayTheLastTabMerges();
    void mergeAppendsTheCurrentPanesTabsInOrder();
    void closingTheLastTabOfOneOfTwoPanesMerges();
    void closingTheLastTabOfTheOnlyPaneKeepsIt();
    void leftPressMakesAPaneCurrent();
    void droppedTreeMakesThePaneCurrentAndAsks();
    void overlayButtonsGoLeftOfTheZoom();
    void tabMenuClosesOtherOrAllTabs_data();
    void tabMenuClosesOtherOrAllTabs();
    void tabToolTipOfATree_data();
    void tabToolTipOfATree();
    void paneMergedAwayDuringItsOwnTabDrag();
};

/// The view hub with real canvases: opening, focusing, closing, relays, layout, hooks.
class TestViewController : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this by its reserved name before every test function of this class, and again
    // before each data row. It is not counted as a test, and if it fails the test function it
    // prepares is not run.
    void init();
    void showingATreeOpensOneCanvasAndThenFocusesIt();
    void unknownTreeBuildsNoCanvas();
    void droppedTreeOpensOnlyWhenStored();
    void sameTreeNamesAreTitledWithTheirFile();
    void treeInTheOtherPaneIsFocusedThere();
    void canvasFocusMakesItsPaneCurrent();
    void modeFlagsDecideTheUndoButtons();
    void nodeCreationsOfTheLoadAreRelayed();
    void canvasSignalsComeOutWithTheirTree();
    void hubSignalsReachEveryCanvas();
    void closingAndClearingRelayTreeClosed();
    void fileReloadKeepsItsTreesAndClosesTheOthers();
    void invalidTreeAsksBeforeClosing_data();
    void invalidTreeAsksBeforeClosing();
    void portLayoutFromTheSettings_data();
    void portLayoutFromTheSettings();
    void switchingTheLayoutTwiceReturns();
    void stylingHookGetsTheNodeUid();
    void nodeGeometryAndEmbeddedWidgets();
    void overridingAModel_data();
    void overridingAModel();
    void newSubtreeShowsBothTrees();
    void zoomButtonFitsTheCurrentCanvas();
    void movedTreeRelaysItsNewId();
    void updatedModelReachesEveryCanvas();
    void treeAddressedSignalsReachOnlyTheirTree();
    void editedTreeRefreshesItsExpandedCopies_data();
    void editedTreeRefreshesItsExpandedCopies();
    void browsingAskesForAFileWithItsFilter_data();
    void browsingAskesForAFileWithItsFilter();
};

/// Node search over the loaded trees and the open canvases, stepping and focus.
class TestNodeSearch : public QObject
{
    Q_OBJECT

private slots:
    void hitsAreSortedUidsOfEveryLoadedTree_data();
    void hitsAreSortedUidsOfEveryLoadedTree();
    void currentHitStartsInTheCurrentCanvasTree();
    void repeatedSearchKeepsTheCurrentHit();
    // The current hit is chosen in stages: the same UID if it still matches, else the next larger
    // one, else the first hit in the current canvas's tree, else none, which is index -1.
    void lostHitMovesToTheNextLargerUid();
    void steppingWrapsAndOpensTheHitsTree();
    void steppingBackFirstGoesToTheLargestUid();
    void oneHitStaysInBothDirections();
    void nothingToStepThrough();
    void hiddenCanvasMarksWhenItBecomesCurrent();
    // The result belongs to the view and not to a canvas, so closing the tabs does not end the
    // search.
    void clearedTabsKeepTheResultForLaterCanvases();
    void focusOpensTheTreeOfTheNode();
    // Expects a recorded warning and no opened tab.
    void unknownUidWarns();
};
