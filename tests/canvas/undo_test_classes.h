/*
 * Declares three QtTest classes for canvas snapshots, tree undo and canvas edits, whose private
 * slots are the test functions. QtTest finds the slots through the meta-object and runs them in
 * the order of their declaration. A slot ending in _data is no test of its own: it fills the table
 * for the slot of the same name without that ending, which then runs once per row. The classes
 * have no members in common; the test program is what brings them together.
 */
#pragma once

#include <QObject>

/// Canvas snapshots: the document format and bringing a canvas to a snapshot.
class TestCanvasSnapshots : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once before the first test of the class; if it fails, the others don't
    // run.
    void initTestCase();
    void documentFormat();
    void nodeWithoutUid();
    void fragmentKeepsInnerConnections();
    void fragmentAnchor_data();
    void fragmentAnchor();
    void otherLayoutIsTransposedAndArranged();
    void undoUpdatesOnlyTheEditedNodeInPlace();
    void nodesFollowTheSnapshot();
    void missingModelComesFromBackup();
    void backupNamedRootIsRefused();
    void subtreeGetsRemapPortsOfItsValues();
    void sameTreeWritesNothing();
};

/// Tree-level undo: one step per edit, undo and redo restore the exact canvas and store.
class TestTreeUndo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void editScripts_data();
    void editScripts();
    void writeBackEqualsWholeWalk_data();
    void writeBackEqualsWholeWalk();
    void writeBackAfterOutsideChanges();
    void writeBackCopiesOnlyChangedNodes();
    void dragsOfOneNodeMerge();
    void reorderWithoutChangeRecordsNothing();
    void reordersMergeAndCancel();
    void newStepDropsRedo();
    void loadingLeavesEmptyHistory();
    void undoOfMorphRestoresModel();
    void layoutSwitchKeepsRenamedSubtree();
    void layoutSwitchKeepsStatuses();
    void modelEditIsNotUndoneByNextStep();
    void renderAfterEditsAndUndo();
    void unrecordedChangesAreUndone_data();
    void unrecordedChangesAreUndone();
    void undoOfOneEditDoesNotGrowWithTheTree_data();
    void undoOfOneEditDoesNotGrowWithTheTree();
};

/// The canvas edit operations of the graph model.
class TestCanvasEdits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dropNode();
    void insertIntoConnection();
    void insertUnknownModelKeepsConnection();
    void removeAndConnect();
    void removeAndConnectRefuses();
    void deleteExpandedSubtree();
    void deleteNodeWithoutUid();
    void morph();
    void morphRefuses();
    void morphSubtreeGetsOwnModel();
    void replaceBranchWithSubtree();
    void unusedModelEditChangesNothing();
    void subtreeRename();
};
