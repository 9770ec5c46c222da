/*
 * Declares the Qt Test classes for the project panel, the save and export dialogs, the include
 * editor and the speed of large loads. Qt Test finds the private slots through the meta-object and
 * runs them in the order they are declared, so a test exists only if it stands under "private
 * slots". A slot ending in _data fills the table for the slot of the same name without that
 * ending, which then runs once per row. One object runs all the slots of its class, so data
 * members keep their contents from one test to the next. The Q_OBJECT classes stand in a header,
 * so moc has to process this header itself.
 */
#pragma once

#include <QObject>
#include <QTemporaryDir>

/// The project panel's rows, marks, sorting and filter, and the operations the editor calls.
class TestProjectRows : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls a slot of this name before each test, and again before each row of a
    // data-driven one. It is not run as a test of its own.
    void init();
    void projectRowAtStart();
    // Tied to the next slot by name alone. If only one of the two is renamed, Qt Test no longer
    // finds the table and the values fetched in the test have no row to come from.
    void fileRowShowsBaseName_data();
    void fileRowShowsBaseName();
    void treeRowsAndTheirRoles();
    void repeatedNamesGiveOneRow();
    void addTreeCreatesFileRowOnce();
    void changedMarksAppendStar();
    void projectChangedTellsWhetherItCanClose();
    void projectNameAndPathFormTheTooltip();
    void mainTreeTogglesAndMoves();
    void fileSavedInPlaceClearsFileAndTrees();
    void fileSavedElsewhereDropsTheOldRow();
    void removedFileTellsEveryTree();
    void clearProjectWithoutNotices();
    void includesMarkTheFileRow();
    void invalidTreeIsRedAndBlocks();
    void renameTreeKeepsPathAndMarks();
    void unknownPathsChangeNothing();
    void markupInNamesIsShownAsWritten();
    void rowsAreSortedByShownText();
    void filterKeepsFilesAndMatchingTrees_data();
    void filterKeepsFilesAndMatchingTrees();
    void doubleClickRequestsOnlyTrees();
    void screenshot();
};

/// The context menus, in-place renames and drags of tree rows between files.
class TestProjectMenus : public QObject
{
    Q_OBJECT
private slots:
    // This class has no init slot, so Qt Test resets nothing between these tests. A setting
    // changed by one of them reaches the next unless the test puts it back.
    void noMenuOutsideRows();
    void projectMenuWithoutPath();
    void projectMenuWithPath();
    void projectRenameInPlace_data();
    void projectRenameInPlace();
    void fileMenuEntries_data();
    void fileMenuEntries();
    void fileMenuSaveSignals();
    void addNewTreeAsksForAName_data();
    void addNewTreeAsksForAName();
    void reloadAndRemoveAskOnlyWhenChanged_data();
    void reloadAndRemoveAskOnlyWhenChanged();
    void treeMenuMainTreeMarksFile();
    void treeMenuReloadNeedsChangedSavedTree_data();
    void treeMenuReloadNeedsChangedSavedTree();
    void treeMenuRemoveDropsRowAtOnce();
    void treeRenameInPlace_data();
    void treeRenameInPlace();
    void dragDataNamesTheTree();
    void dropsOnlyOntoOtherFiles();
    void dropMovesTreeWithItsMarks();
    void dropOntoFileWithSameTreeIsRefused();
    void foreignDragDataIsRefused();
    void screenshot();
};

/// The save-project dialog: its path checks and the files ticked for saving.
class TestSaveProjectDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void newProjectStartsInRememberedFolder();
    void pathChecks_data();
    void pathChecks();
    void leavingTheFieldShowsTheCheckedPath();
    void relativeTextIsReturnedAsChecked();
    void browseReplacesThePath();
    void onlyChangedFilesCanBeTicked();
    void geometryIsRemembered();
    void screenshot();

private:
    // Created with the test object and deleted with it, so one folder serves every slot of the
    // class. Files written by one test are still there for the next unless something removes them
    // in between.
    QTemporaryDir _dir;
};

/// The export-project dialog: directory checks, exported names and their clashes.
class TestExportProjectDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void startsInTheProjectFolder();
    void projectWithoutFileStartsInRememberedPlace();
    void directoryChecks_data();
    void directoryChecks();
    void clashingNamesGetTheirFolder_data();
    void clashingNamesGetTheirFolder();
    void editedNameGetsSuffixAndResorts();
    void namesLeavingTheDirectoryAreRefused_data();
    void namesLeavingTheDirectoryAreRefused();
    void newFileIsListedByBaseName();
    void projectNameGetsSuffixAndWarnsWhenItExists();
    void existingTargetIsOrange();
    void browseTakesTheChosenDirectory();
    void finishedDirectoryIsRemembered();
    void screenshot();

private:
    // Shared by all tests of the class for the life of the object. A file that one test leaves
    // here can count as an already existing target in a later one.
    QTemporaryDir _dir;
};

/// The include editor of one tree file, alone and inside the project panel.
class TestIncludeFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void formAsShown();
    void rowValidity_data();
    void rowValidity();
    void fillingAnnouncesNothing();
    void fillingAgainReplacesTheRows();
    void addAppendsAnEmptyRow();
    void removeSendsTheRest();
    void editingRechecksAndSends();
    void selectionDrivesTheButtons();
    void openAsksForTheAbsolutePath();
    void browseStoresTheChoice_data();
    void browseStoresTheChoice();
    void browseDialogOffersRelativePaths();
    void browseReplacesTheChosenRow();
    void cancelledBrowseChangesNothing();
    void browseAsksThroughThePrompts_data();
    void browseAsksThroughThePrompts();
    void heightFollowsTheRows_data();
    void heightFollowsTheRows();
    void newFileIsDisabled();
    void panelShowsTheEditorOfTheCurrentFile();
    void panelStoresAndPassesChanges();
    void screenshot();

private:
    QTemporaryDir _dir;
    // Keeps its value between slots, like the folder above, so a test must not rely on it before
    // it has been set for that test.
    QString _main;
};

/// The project panel and the palette filled as the editor fills them on a large load.
class TestLoadScaling : public QObject
{
    Q_OBJECT

private slots:
    void projectRowsOfManyFilesTakeLinearTime();
    void projectRowsOfOneFileWithManyTreesTakeLinearTime();
    void paletteOfManySubtreeModelsTakesLinearTime();
    void paletteKeepsNameOrderAndExpandsNewRows();
};
