/*
 * Declares four Qt Test classes, each run as an object by QTest::qExec. Qt Test finds the private
 * slots through the meta-object and calls them in the order of declaration, so a function is a
 * test simply by being listed here. A slot whose name ends in _data is no test of its own: it
 * fills the table for the slot of the same name without the ending, which then runs once per row.
 */
#pragma once

#include <QObject>
#include <QTemporaryDir>

/// The filter string parser and the two-field word filter editor.
class TestFilterWidget : public QObject
{
    Q_OBJECT
private slots:
    // Both halves of a pair must be slots with matching names. Without its data slot, parse would
    // run once with no table and QFETCH would find no column.
    void parse_data();
    void parse();
    void editorShowsTerms_data();
    void editorShowsTerms();
    void editorBuildsString_data();
    void editorBuildsString();
    void buttonsEmitAndOkIsDefault();
};

/// The rows, cells, names and cut range of the transitions model.
class TestTransitionsModel : public QObject
{
    Q_OBJECT
private slots:
    void headers();
    void timeText_data();
    void timeText();
    void timeBeforeFirstRowIsEmpty();
    void tooltips_data();
    void tooltips();
    void statusTextsColoursAndRawValues_data();
    void statusTextsColoursAndRawValues();
    void namesAreFixedByFirstRow();
    void fullNames_data();
    void fullNames();
    void showFullnameSwitchesAllRowsAndClearKeepsNames();
    void namesReadBeforeATaskFillAreKept_data();
    void namesReadBeforeATaskFillAreKept();
    void liveAppendsAnnounceRowsBulkAppendsDoNot();
    void cellsOutsideTheTableAreEmpty();
    void cutRange_data();
    void cutRange();
    void sameWindowTwiceReportsNoChange();
    // This promises valid bounds only, not a particular range.
    void rowsOutOfOrderStayHarmless();
    void largeLogStaysResponsive();
};

/// The transitions table driven as a user would: filter line, range tools, preferences.
class TestTransitionsWidget : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function, and for a test with data before each row, so
    // what it sets up is renewed every time.
    void init();
    void defaultsLeaveSectionsClosed();
    void settingsSurviveToTheNextWidget();
    void nameFilter_data();
    void nameFilter();
    void typingAppliesOnlyWhenEditingFinishes();
    void clearButtonShowsAllRowsAtOnce();
    void lineEmptiedByKeyboardShowsAllRows_data();
    void lineEmptiedByKeyboardShowsAllRows();
    void hideIdleKeepsIdleAfterValues();
    void hidePreviousHidesColumn();
    void fullnameRefiltersAgainstFullNames();
    void applySwapsAndOnlyAsks();
    void resetAsksForTheWholeLog();
    void getStartAndEndTakeCurrentTime();
    void setTimeRangeCutsTheTable();
    void doubleClickSeeks_data();
    void doubleClickSeeks();
    void positionSelectsShownRowOnly();
    void narrowWidthStacksRangeGroups();
    void leastWidthShowsEveryColumn();
    void textsReadWholeUnderTheStyleSheet_data();
    void textsReadWholeUnderTheStyleSheet();
    void setModelSpansNewLogAndDisposesOld();
    void filterPopupAppliesOnOk_data();
    void filterPopupAppliesOnOk();
    void liveModeHidesRangeTools();
    void liveRowsAreFiltered();
    void screenshot();
};

/// The tree list: rows, nesting, check column, double-click and drag data.
class TestTreesWidget : public QObject
{
    Q_OBJECT
private slots:
    void rootRowShowsFileNameOrAddress_data();
    void rootRowShowsFileNameOrAddress();
    void treeRowShowsLastPiece_data();
    void treeRowShowsLastPiece();
    void rolesOfTreeCells();
    void keyListedOnceAndUnknownParentGoesUnderRoot();
    void doubleClickRequestsTree();
    void doubleClickOnRootDoesNothing();
    void checkingEmitsAndListsInTreeOrder();
    void listWithoutCheckColumn();
    void hidingCheckboxesKeepsStates();
    void clearEmptiesWithoutSignal();
    void dragDataNamesTheTree();
    void treesBeforeAnyRootDoNotFail();
    void screenshot();

private:
    // Lives as long as the test object, so the tests can share it; by default Qt removes the
    // directory when the object is destroyed.
    QTemporaryDir _dir;
};
