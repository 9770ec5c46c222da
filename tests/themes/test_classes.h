/*
 * Declares the test classes of the theme test program. Qt Test finds the private slots through the
 * Q_OBJECT meta-object and runs them in the order of declaration. A slot ending in _data is not a
 * test itself: it fills the table for the slot of the same name without that ending, which then
 * runs once for each row.
 */
#pragma once

#include <QObject>
#include <QTemporaryDir>

/// The very first theme of a run: a broken custom theme at start (must run first).
class TestThemeStart : public QObject
{
    Q_OBJECT

private slots:
    // Has a class of its own so that main can place it ahead of the others. A test such as
    // hoveredIconButtonsStayReadable() applies a theme, after which the state this one needs is
    // gone for the rest of the run.
    void brokenCustomThemeAtStartFallsBackToDark();
};

/// Template expansion and the node-widget palette.
class TestStyleSheets : public QObject
{
    Q_OBJECT

private slots:
    // The name alone ties this table to expandsTemplate(), so the two must be renamed together.
    void expandsTemplate_data();
    void expandsTemplate();
    void badPlaceholderThrows_data();
    void badPlaceholderThrows();
    void applicationTemplateUsesExistingImages();
    void paletteFromTemplateFillsKeysOfTheme();
    void paletteFromTemplateRefusesThemeWithoutPalette_data();
    void paletteFromTemplateRefusesThemeWithoutPalette();
    void hoveredIconButtonsStayReadable_data();
    void hoveredIconButtonsStayReadable();
};

/// Checking, completing and applying theme documents.
class TestThemeApply : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot of this name before each test function, and again before each row of a
    // table.
    void init();
    void builtInThemesMatchTheirTable();
    void appliesEachBuiltInTheme_data();
    void appliesEachBuiltInTheme();
    void readsStyleFilesFromSourceFolder();
    void checkRefusesDocument_data();
    void checkRefusesDocument();
    void checkAcceptsColourForms_data();
    void checkAcceptsColourForms();
    void badCustomThemeKeepsPreviousColours_data();
    void badCustomThemeKeepsPreviousColours();
    void badThemeIsShownOnce();
    void completesFromBaseTheme();
    void oversizedStoredThemeIsDroppedAtStart();
};

/// The theme editor and its swatches, driven as a user would.
class TestThemeEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void showsBuiltInTheme();
    void writesBuiltInThemesWithDerivedColours();
    void loadingEmitsNothing();
    void recolouringDerivesColours();
    void baseThemeFromDocument_data();
    void baseThemeFromDocument();
    void readsColourForms_data();
    void readsColourForms();
    void alphaKeptInDocumentNotOnSwatch();
    void resetDarkEndsWithDarkTheme();
    void resetLightEmitsTwiceOnlyFirstTime();
    void importsValidThemeKeepingUnmanagedMembers();
    void importFillsIncompleteThemeFromBase();
    void importRefusesMalformedFile_data();
    void importRefusesMalformedFile();
    void importReadsOnlyBoundedRegularFiles_data();
    void importReadsOnlyBoundedRegularFiles();
    void importCancelledDoesNothing();
    void exportThenImportGivesSameColours();
    void failedExportIsReported();
    void cutExportKeepsTheOldFile();
    void colourDialogCancelRestoresColour();
    void themeFilesAreAskedThroughThePrompts_data();
    void themeFilesAreAskedThroughThePrompts();
    void swatchAsksForAColourThroughThePrompts_data();
    void swatchAsksForAColourThroughThePrompts();
    void screenshots();

private:
    // Created and removed with the test object, not with each slot, so a file written by one test
    // is still there for the next unless it is deleted.
    QTemporaryDir _dir;
};
