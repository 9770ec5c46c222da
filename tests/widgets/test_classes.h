/*
 * Declares the Qt Test classes for the node editor widgets. Qt Test finds the cases through the
 * meta-object system, so a case exists only when it is a private slot here and the build runs moc
 * over this header. Slots run in the order they are declared. The classes hold no fields, so
 * whatever passes from one case to the next does so through process-wide state such as the
 * settings, not through the test object.
 */
#pragma once

#include <QObject>

/// The port value editor: text forms, completion, keys, highlight and the error tooltip.
class TestPortEdit : public QObject
{
    Q_OBJECT
private slots:
    void constructionSettings();
    void completionOpensFromThreeCharacters();
    void completionShortcutAtAnyLength();
    void completionInsertsTheRestOfTheEntry();
    void returnWithListOpenDoesNotCommit();
    void returnCommitsAndReachesTheParent();
    void shiftReturnBreaksTheLine();
    void focusOutCommits();
    // A slot ending in _data supplies the table for the slot of the same name without that ending.
    // Qt Test matches the two by name alone, so renaming one means renaming the other; the test
    // slot then runs once per row.
    void expansionHighlightsWithTheSameKey_data();
    void expansionHighlightsWithTheSameKey();
    void typingRequestsHighlightOfTheInterpretedKey();
    void pressRequestsNodeSelection();
    void errorToolTipOpensAndCloses();
    void emptyErrorOpensNoToolTip();
    void readOnlyEditorOffersNoCompletion();
};

/// The node widget's header, port rows, validation, locking, sizes and mouse requests.
class TestNodeWidget : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test treats init() as a hook, not a case: it runs before each test function, and again
    // before each row of a data-driven one, so no row inherits the settings the previous one left.
    void init();
    void headerShowsModelAndName();
    void typeLabelNamedAfterModelType_data();
    void typeLabelNamedAfterModelType();
    void modelIconFallsBack_data();
    void modelIconFallsBack();
    void commentIconAndButton();
    void documentTextIsNotRichText();
    void portRowsPerDirection();
    void portValidation_data();
    void portValidation();
    void committedValueIsRevalidated();
    void emptyValueSizedByPlaceholder();
    void editorSizeFollowsLines();
    void commitTrimsAndRecordsOnce();
    void typingAnnouncesChange();
    void rootStaysLocked();
    void lockMakesReadOnly();
    void doubleClickWithoutSections();
    void doubleClickOnSubtreePorts();
    void ctrlPressOpensSubtreeOnlyForSubtrees();
    void multirowMovesEditorsUnderLabels();
    void hidingPortsHidesTheSection();
    void decorationChangesOnce();
    void decorationAcceptsOnlySvgFiles();
    void highlightCountsMatchingEditors();
    void nodeAloneAnswersAsItsWidget_data();
    void nodeAloneAnswersAsItsWidget();
    void completionFromTheDictionary();
    void instanceUpdateRebuilds();
    void unsetLayoutSettingsMeanMultirowAfterConstruction();
    void destroyedWithFocusedEditorDoesNotCrash();
    void themeStylesheetsRegistered();
    void widgetTakesTheThemeStylesheet();
};

/// Condition rows, the subtree section and the saved state.
class TestNodeWidgetSections : public QObject
{
    Q_OBJECT
private slots:
    // The same per-row hook as in the class above; settings a case changes are its own affair
    // until the next call.
    void init();
    void conditionsAboveAndBelowTheHeader();
    void emptyConditionShowsNoRow();
    void conditionsAddedAndRemoved();
    void doubleClickOnConditionRows();
    void adaptiveSplitsOnlyLongScripts();
    void multirowWithoutAdaptiveSplitsAll_data();
    void multirowWithoutAdaptiveSplitsAll();
    void hidingPrePostHidesBothSections();
    void autoremapTextPerFormat_data();
    void autoremapTextPerFormat();
    void autoremapStateFromInstance_data();
    void autoremapStateFromInstance();
    void autoremapClickWritesAttribute();
    void lockDisablesAutoremap();
    void expandButtonWaitsForTheModel();
    void savedStateRoundTrip();
    void loadingFillsMissingWithEmpty();
};

/// The node search bar: its signals, counters and width rule, and stepping through the hub.
class TestNodeSearchWidget : public QObject
{
    Q_OBJECT
private slots:
    // This class has no init(), so its cases build their own bar or host and cannot count on
    // prepared settings.
    void formAsDesigned();
    void everyKeystrokeSearches();
    void typeChangeSearchesAgain_data();
    void typeChangeSearchesAgain();
    void stepsSearchFirst_data();
    void stepsSearchFirst();
    void countersShowIndexOfHits();
    void escapeClosesOtherKeysAreSwallowed();
    void destructionSearchesForNothing();
    void showingFocusesTheFilter();
    void longFilterTakesTheWidth();
    void modesCountTheirHits_data();
    void modesCountTheirHits();
    void steppingWrapsAtBothEnds();
    void steppingWithoutHitsShowsNothing();
    void narrowingKeepsTheCurrentHit();
};
