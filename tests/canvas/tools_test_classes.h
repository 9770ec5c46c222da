#pragma once

#include <QObject>

/// SubTree nodes: opening their tree, showing it in place, refreshing and re-keying.
class TestCanvasSubtrees : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensTreeOfItsFile();
    void choiceMenuListsFiles();
    void includesWithTwoTreesOpenNothing();
    void fullNameResolution_data();
    void fullNameResolution();
    void expandAndCollapse();
    void expandOfMissingTreeDoesNothing();
    void refreshFollowsShownTree();
    void renameInSameFileKeepsExpansions();
    void moveToOtherFileReExpands();
    void layoutSwitchKeepsCopies();
    void deletingExpandedNodeTakesCopy();
    void hubRefreshesHiddenCanvasWhenShown();
};

/// Copying nodes to the clipboard and pasting them, and refusing foreign clipboard text.
class TestCanvasClipboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copyNothingLeavesClipboard();
    void copyPutsFourEntries_data();
    void copyPutsFourEntries();
    void onlySelectedConnectionsAreCopied();
    void pasteByOffsetSteps();
    void pasteUnderMouse();
    void pasteBetweenCanvasesAndLayouts();
    void pasteRecreatesMissingModel();
    void pasteIsOneUndoStep();
    void handMadeFragmentPastes();
    void pastedLinesLeaveWithTheirNodes();
    void malformedTextIsRefused_data();
    void malformedTextIsRefused();
    void foreignConnectionsAreDropped();
    void invalidModelsAreLeftOut();
};

/// The scene menu, the node and connection menus, drops of models and the image export.
class TestCanvasMenus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sceneMenuEntries();
    void scenePasteGoesToClickPoint();
    void nodeMenuEntries_data();
    void nodeMenuEntries();
    void morphInto();
    void removeAndRemoveAndConnect();
    void createSubtreeHere();
    void nodeMenuCopy();
    void connectionMenu();
    void frameworkEditsBecomeUndoSteps();
    void runModesHaveNoNodeMenus();
    void drops_data();
    void drops();
    void imageExport_data();
    void imageExport();
    void cutImageKeepsTheOldFile_data();
    void cutImageKeepsTheOldFile();
    void failedImageExportIsReported();
    void screenshots();
};

/// The node-model palette: its item model, filter, drags, menus and double-clicks.
class TestNodePalette : public QObject
{
    Q_OBJECT

private slots:
    void categoriesOfNewModel();
    void modelsSortedAndStyled();
    void removeTakesFirstRowOnly();
    void filter_data();
    void filter();
    void dragCarriesModelName();
    void contextMenus_data();
    void contextMenus();
    void doubleClickAndButtons();
    void existingSubtrees();
    void screenshot();
};
