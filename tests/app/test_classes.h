/*
 * Declares the Qt Test classes for the application's start and its main window. Qt Test finds the
 * private slots through the meta-object and runs them in the order declared here, so adding a test
 * means adding a slot.
 */
#pragma once

#include <QObject>

class TestStart : public QObject
{
    Q_OBJECT

private slots:
    // A slot ending in _data is not a test itself: it fills the table for the slot of the same
    // name, which then runs once for each row.
    void options_data();
    void options();
    void helpText();
    void unknownOptionEndsProgram();
    void placedCentred();
    void shownWindowFitsWithItsFrame();
    void startRunsItsStepsInOrder_data();
    void startRunsItsStepsInOrder();
    void splashWaitsItsTime();
    void clickEndsTheSplash();
};

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after every test function, and for each row of a
    // data-driven one.
    void init();
    void cleanup();
    void formRightAfterSetup();
    void firstStartEditorCurrent();
    void rememberedMode_data();
    void rememberedMode();
    void switchCallOrder();
    void modeButtonWritesMode();
    void refusedSwitchKeepsMode();
    void welcomeFooterAndRightPanel();
    void generalButtonsAroundSpacer();
    void menuAndOverlayButtons();
    void shortcutsFollowMode();
    void formatGeneration_data();
    void formatGeneration();
    void refusedFormatChangeKeepsGeneration();
    void closeStoresLayout();
    void closeRefusedByMode();
    void collapsedRightPaneKeepsWidth();
    void zeroSplitterSizeKeepsForm();
    void quitShortcutCloses();
    void openFileReachesViewHub();
    void compactButtonWritesSetting();
    void helpButtonOpensItsMenu();
    void helpMenuOpensEachAddress_data();
    void helpMenuOpensEachAddress();
    void aboutBox();
    void minimumSizeFitsASmallScreen();
    // Skipped unless an environment variable names the picture's path.
    void screenshot();
};

/// The node search bar in the main window's footer, over the real editor and view hub.
class TestMainWindowSearch : public QObject
{
    Q_OBJECT

private slots:
    void ctrlFOpensOneBarInTheFooter();
    void canvasFocusesTheHitsInTurn();
    void closingTheBarClearsTheMarks_data();
    void closingTheBarClearsTheMarks();
    void closingTheWindowDeletesTheBar();
    void windowGoesWhileAClosedBarWaits();
    void screenshot();
};
