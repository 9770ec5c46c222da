/*
 * Declares test classes whose private slots Qt Test finds through the meta-object and runs in the
 * order of declaration. A slot ending in _data is not a test itself: it fills the table for the
 * slot of the same name without that ending, which then runs once per row. Each class needs
 * Q_OBJECT, or its slots would not be found.
 */
#pragma once

#include <QObject>
#include <QTemporaryDir>

/// TreeID, ModeFlag, the search records, ButtonAction and ModeAbstract.
class TestGuiDefinitions : public QObject
{
    Q_OBJECT
private slots:
    // Paired with treeIdOrder by name alone, so both must be renamed together.
    void treeIdOrder_data();
    void treeIdOrder();
    void treeIdNames();
    void treeIdHashAgreesWithEquality();
    void treeIdTravelsInVariantAndQueuedSignal();
    void modeFlagValues();
    void searchTypeStreams();
};

/// The dialogs that remember their folders, driven through the live modal dialogs.
class TestFileDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this by its name before each test function and each data row.
    void init();
    void loadStoresFolderOfChosenFile();
    void loadWithDirPathIgnoresStoredFolder();
    void loadCancelStoresNothing();
    void saveForcesSuffix_data();
    void saveForcesSuffix();
    void saveAsksBeforeReplacingTheSuffixedFile();
    void saveLateSuffixDoesNotReplaceSilently();
    void saveDirStoresTheFolderItself();
    void qtFileDialogCarriesWidgetAndKeepsGeometry();
    void itemPickIsAParentlessSubWindow_data();
    void itemPickIsAParentlessSubWindow();

private:
    // Not a slot, so Qt Test does not run it as a test.
    QString makeFile(const QString& relative);
    // Lives as long as the test object, so files in it outlast a single test function unless they
    // are removed.
    QTemporaryDir _dir;
};

/// GetSvgRendered, FilterModel and DelayedSignalProxy.
class TestGuiTools : public QObject
{
    Q_OBJECT
private slots:
    void svgTint_data();
    void svgTint();
    void svgMissingFileIsInvalid();
    void filterLevelTwo_data();
    void filterLevelTwo();
    void filterEmptyShowsAll();
    void filterLevelTakesEffectAtNextFiltering();
    void proxyCoalescesBurst();
    void proxyDeadlineIsNotPushedBack();
    void proxyEmitsPendingSignalOnDestruction();
    void proxyIdleDestructionEmitsNothing();
    void atomicWrite_data();
    void atomicWrite();
    void cutWriteKeepsTheOldFile_data();
    void cutWriteKeepsTheOldFile();
    void openFailureIsToldApart();
    void settingsKeyDefaults();
};

/// The compiled-in node-model lists of both generations.
class TestBuiltinModels : public QObject
{
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    // Has no _data partner: it loops over both generations itself, and the first failure ends the
    // whole function.
    void documentsDeclareTheirGeneration();
    void generationsDiffer();
    void portsOfSomeModels();
};

/// The model importer for a node whose model is missing.
class TestModelWizard : public QObject
{
    Q_OBJECT
private slots:
    void typeChoicesFollowChildren_data();
    void typeChoicesFollowChildren();
    void attributesBecomeInputPorts();
    void wizardModelNameIsIdNotTag_data();
    void wizardModelNameIsIdNotTag();
    void acceptedByUser();
    // With a table, a failed check ends only the current row and the remaining rows still run.
    void childRangeFollowsType_data();
    void childRangeFollowsType();
    void closingRejects();
    void textWithoutElementCannotBeAccepted();
};

/// The model comparison dialog.
class TestCompareDialog : public QObject
{
    Q_OBJECT
private slots:
    void warningPanel();
    void warningPanelFitsShortTreeList();
    void keepCurrentByUser();
    void chooseNewByUser();
    void radioDisabledMeansOverwrite();
    void viewersScrollInStepAndDoNotWrap();
    void geometryIsRestored();
    void compareModelWithoutTypeDoesNotThrow();
    void promptFormsOfTheComparison_data();
    void promptFormsOfTheComparison();
};

/// The code viewer and the XML preview window.
class TestXmlViewers : public QObject
{
    Q_OBJECT
private slots:
    void viewerIsReadOnlyWithHighlighting();
    void highlighterCarriesCommentsAcrossLines();
    // The table slot is looked up by name, so its place in the list does not matter.
    void highlighterColoursReadableOnViewerBackground_data();
    void highlighterColoursReadableOnViewerBackground();
    void previewWindow();
    void previewClosesOnceAndDeletesItself();
    void previewGeometryIsRestored();
};
