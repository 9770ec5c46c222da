/*
 * Declares six QtTest classes for the data hub: the project store, the models, the file reader,
 * the searches, the live dialogs and the name patterns. QtTest runs their private slots in the
 * order of declaration. A slot ending in _data fills the table for its partner of the same name,
 * which then runs once per row, so the two must be renamed together. The slots init, initTestCase
 * and cleanupTestCase are hooks that QtTest calls by name, not tests.
 */
#pragma once

#include <QObject>

/// The project store on its own: trees, includes, nodes, statuses and models.
class TestProjectData : public QObject
{
    Q_OBJECT

private slots:
    void insertTreeReplaces();
    void moveInstanceRenames();
    void moveInstanceOntoTakenKeyKeepsBoth();
    void moveInstanceOfAbsentKeyThrows();
    void treesByFile();
    void potentialSubtrees();
    void findTreeWarnsUnlessSilent();
    void includesAbsolute();
    void findTreeInFilePrefersOwnFile();
    void findTreeInFileDiamondFindsOnce();
    void includeCycleEnds();
    void findTreeAllFiles_data();
    void findTreeAllFiles();
    void findTreeAllFilesDuplicateWarnsEvenSilent();
    void nodesUsingModel();
    void nodeNameCache();
    void statusChange();
    void removeModelGuards();
    void clearKeepsModels();
};

/// Generations, built-in models, model operations and the tree-name check.
class TestDataModels : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test of the class, and before each row of a table, not once
    // for the whole class.
    void init();
    void setFormatLoadsBuiltins_data();
    void setFormatLoadsBuiltins();
    void setFormatOutOfRangeFallsBack();
    void clearWithoutPromptReloads();
    void clearWithPrompt_data();
    void clearWithPrompt();
    void removeModelRefusesBuiltin();
    void nodeModelNeededOnTakenName();
    void addingTreePossible();
    void uidLookups();
};

/// Reading tree files of both generations: framing, format question, model blocks, trees.
class TestDataFiles : public QObject
{
    Q_OBJECT

private slots:
    // Puts the global generation back before each test and each row, because tests of this class
    // change it.
    void init();
    void framingErrors_data();
    void framingErrors();
    void formatQuestion_data();
    void formatQuestion();
    void formatQuestionTexts();
    void loadsGeneration4();
    void loadsGeneration3();
    void modelBlockSameModelIsQuiet();
    void modelBlockDiffers_data();
    void modelBlockDiffers();
    void modelBlockMixed();
    void forcedBuiltinOverride();
    void modelsOnlyFile();
    void wizardSuppliesMissingModels();
    void wizardCancelStopsLoad();
    void wizardWithoutMatchingModelEnds();
    void treeErrors_data();
    void treeErrors();
    void duplicatedTreeNamesRefused();
    void fullpathKeys();
    void unreadableFilesRefused_data();
    void unreadableFilesRefused();
    // Covers the whole way from XML text to a finished document, while the tests above mostly look
    // at one stage of it.
    void documentRoad_data();
    void documentRoad();
    void treesTooLargeForACanvasAreRefused_data();
    void treesTooLargeForACanvasAreRefused();
};

/// Node searches and the subtree hierarchy.
class TestDataSearch : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first search, and cleanupTestCase() once after the last, so what they
    // set up is shared by the tests between them.
    void initTestCase();
    void cleanupTestCase();
    void byName_data();
    void byName();
    void byModel_data();
    void byModel();
    void byPortName_data();
    void byPortName();
    void byUID_data();
    void byUID();
    void hierarchyEmptyAndSingle();
    void hierarchyOfExecutorTrees();
    void hierarchyUnknownSubtreePath();
    void hierarchySubtreeCycleEnds();
    void hierarchyLongSubtreeChainNoStackOverflow();
};

/// The real boxes and dialogs, answered through timers.
class TestLiveDialogs : public QObject
{
    Q_OBJECT

private slots:
    void warningBox();
    void formatBoxSwitch();
    void formatBoxContinue();
    void wizardDialog();
    void compareDialogTakesNew();
};

/// The name patterns of the searches: the glob match against the regular-expression form.
class TestNamePattern : public QObject
{
    Q_OBJECT

private slots:
    void sameResultsAsTheExpression_data();
    void sameResultsAsTheExpression();
    void manyStarsStayFast();
};
