#pragma once

#include <QObject>

/// Opening logs: the real trace parser by suffix, the trees, the table, the labels, refusals,
/// the open dialog and the recent logs.
class TestReplayOpen : public QObject
{
    Q_OBJECT

private slots:
    void traceLogOpensThroughItsParser();
    void loadingBuildsSnapshotsAndTheTable();
    void labelsShowCountDurationAndStart_data();
    void labelsShowCountDurationAndStart();
    void refusedLogLeavesTheLoadedOneUntouched_data();
    void refusedLogLeavesTheLoadedOneUntouched();
    void logWithoutTransitionsEmptiesTheMode();
    void rejectedTreeLeavesTheModeEmpty();
    void unorderedRecordsAreReplayedInTimeOrder();
    void openDialogOffersTheFamilyUsedLast();
    void recentLogsKeepTheTenNewest();
    void recentLogReopensWithoutTouchingTheLastSuffix();
    void clearingRecentLogsDisablesTheButton();
    void closeEmptiesEverything();
    void sqlSessionIsAskedThroughThePrompts_data();
    void sqlSessionIsAskedThroughThePrompts();
};

/// Playback: the footer, the player, the canvases and the table in step; seeking, steps and
/// time ranges; the replay's node styling.
class TestReplayPlayback : public QObject
{
    Q_OBJECT

private slots:
    void playingMovesCanvasSliderAndTableTogether();
    void seekEqualsPlayback();
    void stepsFollowTheTable();
    void timeRangeIsClamped_data();
    void timeRangeIsClamped();
    void rangeOfTheTableReachesEveryone();
    void playingPastTheRangeStops();
    void idleAfterResultKeepsItsColour();
    void treeOpenedFromTheListIsStyledToo();
    void tableDoubleClickSeeksAndFocuses();
    void secondLogStartsEverythingAtItsStart_data();
    void secondLogStartsEverythingAtItsStart();
    void runShorterThanAMillisecondReadsZero();
};

/// Queries: evaluation, refusals, the timeline lanes and node double-clicks.
class TestReplayQueries : public QObject
{
    Q_OBJECT

private slots:
    void nodeTypeQuerySumsAllItsNodes();
    void instanceNameQueryFindsOneNode();
    void queryMatchingNothingIsRefused_data();
    void queryMatchingNothingIsRefused();
    void removingAQueryRemovesItsLane();
    void nodeDoubleClickFillsTheFilter();
    void doubleClicksOfOtherModesDoNotReachTheReplay();
    void generation3NamesNodesByUid_data();
    void generation3NamesNodesByUid();
    void statisticsExportWritesTheTimelinePicture();
};

/// The replay inside the real main window.
class TestReplayWindow : public QObject
{
    Q_OBJECT

private slots:
    void mainWindowOffersTheReplayMode();
    void leavingTheModeClearsTheDataHub();
    void tablePaneShowsEveryColumn_data();
    void tablePaneShowsEveryColumn();
};
