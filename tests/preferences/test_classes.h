#pragma once

#include <QObject>

/// Each preference shown from the store, stored on OK, and left alone by Cancel.
class TestPreferenceValues : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void emptyStoreShowsDefaults();
    void okStoresEveryPreference();
    void eachPreferenceStoredAndReadBack_data();
    void eachPreferenceStoredAndReadBack();
    void cancelStoresOnlyTheThemeAtOpening();
    void storedValueOutsideTheChoices_data();
    void storedValueOutsideTheChoices();
    void noWriterLeavesLoggerEmpty();
    void loggerChoiceListsWriters();
    void customChoiceLabelledFromStoredTheme_data();
    void customChoiceLabelledFromStoredTheme();
};

/// The theme choice and the custom theme, stored and announced at once, undone by Cancel; the
/// theme editor inside the dialog with its theme files.
class TestPreferenceTheme : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void showingTheStoredThemeAnnouncesNothing();
    void themeChoiceStoredAtOnceAndCancelRestores();
    void customizeCancelledPutsThemeBack();
    void customizeOkThenPreferencesCancelKeepsCustomText();
    void cancelFromCustomRestoresCustomText();
    void editedColourStoredAtOnce();
    void storedThemeLackingMembersIsCompletedBeforeStoring();
    void importThemeFile_data();
    void importThemeFile();
    void exportedThemeReimportsWithSameColours();
};

/// The dialog run from the main window: the live preview, what OK applies, and screenshots.
class TestPreferenceWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void preferencesButtonOpensGeneralTab();
    void livePreviewRestylesAndCancelRestores();
    void okAppliesPortsFormatAndAnnouncesSettings();
    void monitorClientTakesStoredTimeout();
    void customThemeReachesTheCanvas();
    void screenshots();
};
