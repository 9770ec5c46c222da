#pragma once

#include <QObject>

/// Loading stored trees into the graph model: nodes, connections, ids and failures.
class TestCanvasLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsTree_data();
    void loadsTree();
    void loadLeavesStoreUntouched();
    void nodeIdsAreNeverReused();
    void missingTreeLeavesOnlyRoot();
    void nodeCopiesShareNothingWithStore();
    void nodeDataRoles();
    void largeTreeLoads();
};

/// Edits on the canvas flowing back into the stored tree, validity and the drawing rule.
class TestCanvasWriteBack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void moveWritesCanvasOrder_data();
    void moveWritesCanvasOrder();
    void dragWithMouseReorders();
    void deleteKeyRemovesNode();
    void detachAndReconnect();
    void portValueEditWritesBack_data();
    void portValueEditWritesBack();
    void runModesNeverWriteBack();
    void connectionRule_data();
    void connectionRule();
    void cycleIsInvalidAndNeverWritten();
    void validity_data();
    void validity();
    void layoutSwitchKeepsOrder();
    void pendingMoveWrittenOnClose();
    void modelEditsReachNodes();
    void reKeyedTreeWritesToNewKey();
    void insertedNodeJoinsOnlyItsCanvas();
};

/// The automatic layout, alone and on loaded trees.
class TestCanvasLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void algorithm_data();
    void algorithm();
    void loadedTreesAreTidy_data();
    void loadedTreesAreTidy();
    void fitsWholeTree();
    void styleChangeReordersInRunModes();
    void decorationReorders();
    void doubleClickAsksForInsertPopup();
    void focusOnNode();
    void viewportKeptWhileHidden();
    void zoomRangeOnlyWidens();
};

/// Live statuses, node styles and search marks.
class TestCanvasStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void statusColours_data();
    void statusColours();
    void statusUidRules();
    void statusFollowsNodeChanges();
    void statusRepaints();
    void statusRepaintsTheIncomingConnection();
    void statusLineFollowsItsNode();
    void statusRepaintMatchesFullPaint_data();
    void statusRepaintMatchesFullPaint();
    void runModesLockNodes();
    void searchMarks();
    void hubShowsTreeWithLiveStatuses();
    void renderSnapshots();
};

/// Names on the canvas shown whole, underscores included.
class TestCanvasNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void underscoresShow_data();
    void underscoresShow();
};

/// Opening a canvas and applying statuses cost in proportion to the tree.
class TestNodeWidgetSizes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sizeKnownBeforeBuilding_data();
    void sizeKnownBeforeBuilding();
    void sizeFollowsEditsBeforeBuilding();
    void keptStateReachesTheBuiltWidget();
    void smallShownTreeHasEveryWidget();
    void firstFrameShowsTheWidgets();
    void bigFittedTreeBuildsWidgetsInView();
};

class TestCanvasScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openGrowsLinearly();
    void openHeapGrowsLinearly();
    void statusApplyGrowsLinearly();
};
