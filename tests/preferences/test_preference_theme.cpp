/*
 * Drives the preference dialog and the theme editor it opens, and checks after each action what
 * the settings store holds and how often themeChanged was emitted. Edits reach the store at once,
 * so Cancel has to write the earlier values back, and that is what many of these tests are about.
 * The editor is modal: a ModalDriver with its steps must exist before the click that opens it, and
 * the steps do their work while that click is still waiting. The settings are emptied before each
 * test, which makes dark the theme to start from.
 */
#include "preferences_helpers.h"
#include "test_classes.h"

#include "fixtures.h"
#include "prompt_recorder.h"
#include "theme.h"

#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <vector>

using namespace prefs_test;

namespace {

// Object names of the colour fields in the editor. The order matters, because SwatchColors()
// returns the colours in it and the export test picks one by its index.
const char* const kSwatches[] = { "color_background", "color_node_background", "color_locked",
    "color_node_boundary", "color_node_selected", "color_connection", "color_connection_selected",
    "color_connection_hover", "color_titles", "color_control", "color_decorator",
    "color_conditions", "color_conditions_text", "color_running", "color_success", "color_failure",
    "color_comment", "color_highlight" };

// Reads the colours from the widgets, not from the store, so it shows what the editor displays. A
// name that no longer exists ends the run through Child().
std::vector<QColor> SwatchColors(QWidget* editor)
{
    std::vector<QColor> colors;
    for (const char* name : kSwatches)
        colors.push_back(Swatch(editor, name)->color());
    return colors;
}

QRadioButton* Radio(const PreferenceDialog& dialog, const char* name)
{
    return Child<QRadioButton>(dialog, name);
}

// Returns only after the editor has closed again, so the checks behind it see the final state.
// Without a driver prepared beforehand nothing would close the editor.
void OpenCustomize(PreferenceDialog& dialog)
{
    Child<QPushButton>(dialog, "buttonEditCustomTheme")->click();
}

QString PreferencesData(const QString& name)
{
    return TestData(QStringLiteral("preferences/") + name);
}

} // namespace

// Qt Test calls this before each test function and each data row, so no stored theme carries over
// from one to the next.
void TestPreferenceTheme::init()
{
    ClearSettings();
}

void TestPreferenceTheme::showingTheStoredThemeAnnouncesNothing()
{
    Keys::NodeEditorTheme.write("light");
    PreferenceDialog dialog;
    QSignalSpy spy(&dialog, &PreferenceDialog::themeChanged);
    QVERIFY(Radio(dialog, "radioLightTheme")->isChecked());
    // Delivers signals that may still be queued, so that a late announcement would be counted too.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    // Only the key written above exists, which shows that building the dialog stores nothing by
    // itself.
    QCOMPARE(QSettings().allKeys(), QStringList { Keys::NodeEditorTheme.key });
}

void TestPreferenceTheme::themeChoiceStoredAtOnceAndCancelRestores()
{
    PreferenceDialog dialog;
    QSignalSpy spy(&dialog, &PreferenceDialog::themeChanged);
    Radio(dialog, "radioLightTheme")->click();
    QCOMPARE(StoredTheme(), QStringLiteral("light"));
    QCOMPARE(spy.count(), 1);
    Radio(dialog, "radioDarkTheme")->click();
    Radio(dialog, "radioLightTheme")->click();
    QCOMPARE(spy.count(), 3); // one per choice, none for the radio toggled off

    Press(dialog, QDialogButtonBox::Cancel);
    // Back to the theme at opening, not to the choice before the last one. Going back counts as a
    // change as well and is announced once more.
    QCOMPARE(StoredTheme(), QStringLiteral("dark"));
    QCOMPARE(spy.count(), 4);
}

void TestPreferenceTheme::customizeCancelledPutsThemeBack()
{
    PreferenceDialog dialog;
    QSignalSpy spy(&dialog, &PreferenceDialog::themeChanged);
    // Gathered while the editor is open and compared after it has closed. A failing check inside
    // the step would leave the lambda before it presses the button, and the editor would stay
    // open.
    QString themeWhileOpen, customWhileOpen;
    bool customShown = false;
    ModalDriver driver({ OnDialog("Customize Theme", [&](QDialog* editorDialog) {
        themeWhileOpen = StoredTheme();
        customWhileOpen = StoredCustom();
        // Asks isHidden() because the test never shows the dialog, and children of a window that
        // isn't shown are not visible even when nothing hides them.
        customShown = !Radio(dialog, "radioCustomTheme")->isHidden();
        Press(*editorDialog, QDialogButtonBox::Cancel);
    }) });
    OpenCustomize(dialog);
    QVERIFY(driver.finished());

    // Opening the editor previews the dark theme as a custom one at once.
    QCOMPARE(themeWhileOpen, QStringLiteral("custom"));
    QCOMPARE(Object(customWhileOpen).value("theme").toString(), QStringLiteral("dark"));
    // Colours are stored with the alpha value first, so the leading ff means opaque.
    QCOMPARE(Member(customWhileOpen, "GraphicsViewStyle", "BackgroundColor"),
        QStringLiteral("#ff333344"));
    QVERIFY(CheckThemeDocument(customWhileOpen).isEmpty());
    QVERIFY(customShown);

    // Cancel: the old (empty) custom text and the dark theme are back.
    QCOMPARE(StoredTheme(), QStringLiteral("dark"));
    QCOMPARE(StoredCustom(), QString());
    QVERIFY(Radio(dialog, "radioCustomTheme")->isHidden());
    QVERIFY(Radio(dialog, "radioDarkTheme")->isChecked());
    // Stored, selected custom; restored, selected dark.
    QCOMPARE(spy.count(), 4);
}

void TestPreferenceTheme::customizeOkThenPreferencesCancelKeepsCustomText()
{
    Keys::NodeEditorTheme.write("light");
    QString edited;
    {
        PreferenceDialog dialog;
        ModalDriver driver({ OnDialog("Customize Theme", [&](QDialog* editorDialog) {
            Swatch(Editor(editorDialog), "color_background")->setColor(QColor("#123456"));
            // Read before OK is pressed. The comparison after the editor closes then shows that OK
            // only keeps what the edit had already stored.
            edited = StoredCustom();
            Press(*editorDialog, QDialogButtonBox::Ok);
        }) });
        OpenCustomize(dialog);
        QVERIFY(driver.finished());
        QVERIFY(Radio(dialog, "radioCustomTheme")->isChecked());
        QCOMPARE(StoredCustom(), edited);
        // This is the Cancel of the preferences, after the editor was accepted. It takes back the
        // choice of theme but not the custom document.
        Press(dialog, QDialogButtonBox::Cancel);
    }
    QCOMPARE(StoredTheme(), QStringLiteral("light"));
    // The theme at opening was not custom: the edited document stays for next time.
    QCOMPARE(StoredCustom(), edited);
    QCOMPARE(Member(edited, "GraphicsViewStyle", "BackgroundColor"), QStringLiteral("#ff123456"));

    // A new dialog that knows only the store: the custom choice is offered because a custom text
    // exists, and its label takes the base theme from that text, yet light stays selected.
    PreferenceDialog again;
    QVERIFY(!Radio(again, "radioCustomTheme")->isHidden());
    QCOMPARE(Radio(again, "radioCustomTheme")->text(), QStringLiteral("Custom (Light)"));
    QVERIFY(Radio(again, "radioLightTheme")->isChecked());
}

void TestPreferenceTheme::cancelFromCustomRestoresCustomText()
{
    const QString before = ThemeJsonText("dark", ":/resources");
    Keys::NodeEditorTheme.write("custom");
    // Here the theme at opening is the custom one. The dialog replaces its text, so Cancel has to
    // restore the text along with the choice, unlike in the test before.
    Keys::UserCustomStyle.write(before);
    {
        PreferenceDialog dialog;
        QVERIFY(Radio(dialog, "radioCustomTheme")->isChecked());
        QCOMPARE(Radio(dialog, "radioCustomTheme")->text(), QStringLiteral("Custom (Dark)"));
        ModalDriver driver({ OnDialog("Customize Theme", [&](QDialog* editorDialog) {
            // Resetting replaces the whole document, so the base theme and with it the label of
            // the radio button change from dark to light.
            Child<QPushButton>(*Editor(editorDialog), "buttonResetLight")->click();
            Press(*editorDialog, QDialogButtonBox::Ok);
        }) });
        OpenCustomize(dialog);
        QVERIFY(driver.finished());
        QCOMPARE(Object(StoredCustom()).value("theme").toString(), QStringLiteral("light"));
        QCOMPARE(Radio(dialog, "radioCustomTheme")->text(), QStringLiteral("Custom (Light)"));
        Press(dialog, QDialogButtonBox::Cancel);
    }
    QCOMPARE(StoredTheme(), QStringLiteral("custom"));
    QCOMPARE(StoredCustom(), before);
}

void TestPreferenceTheme::editedColourStoredAtOnce()
{
    PreferenceDialog dialog;
    QSignalSpy spy(&dialog, &PreferenceDialog::themeChanged);
    QStringList successSeen;
    int announcedWhileOpen = 0;
    ModalDriver driver({ OnDialog("Customize Theme", [&](QDialog* editorDialog) {
        ThemeEditorWidget* editor = Editor(editorDialog);
        // Opening the editor already announces changes, so the count starts here and covers only
        // the three edits.
        const int before = spy.count();
        for (const char* color : { "#ff0000", "#00ff00", "#0000ff" }) {
            Swatch(editor, "color_success")->setColor(QColor(color));
            // Reads the store after each colour, while the editor is still open. If the edits were
            // stored only on OK, the three values would not differ.
            successSeen << Member(StoredCustom(), "BehaviorTreeNodeStyle", "SuccessColor");
        }
        announcedWhileOpen = spy.count() - before;
        Press(*editorDialog, QDialogButtonBox::Ok);
    }) });
    OpenCustomize(dialog);
    QVERIFY(driver.finished());
    QCOMPARE(successSeen, (QStringList { "#ffff0000", "#ff00ff00", "#ff0000ff" }));
    QCOMPARE(announcedWhileOpen, 3);
    Press(dialog, QDialogButtonBox::Ok);
    QCOMPARE(StoredTheme(), QStringLiteral("custom"));
    QCOMPARE(Member(StoredCustom(), "BehaviorTreeNodeStyle", "SuccessColor"),
        QStringLiteral("#ff0000ff"));
}

void TestPreferenceTheme::storedThemeLackingMembersIsCompletedBeforeStoring()
{
    // An old or hand-edited custom theme: no framework objects, no palette.
    const QString broken
        = R"({"theme": "dark", "BehaviorTreeNodeStyle": {"SuccessColor": "#ff101010"}})";
    // Makes sure the text really is incomplete. CheckThemeDocument() returns the problem as text,
    // and an empty one means that the document can be applied.
    QVERIFY(!CheckThemeDocument(broken).isEmpty());
    Keys::NodeEditorTheme.write("custom");
    Keys::UserCustomStyle.write(broken);

    PromptRecorder prompts;
    PreferenceDialog dialog;
    QString storedWhileOpen;
    ModalDriver driver({ OnDialog("Customize Theme", [&](QDialog* editorDialog) {
        // Taken before any edit, so it shows that opening the editor is enough to store the
        // completed document.
        storedWhileOpen = StoredCustom();
        // An edit stores the document anew, so the completeness has to hold after this as well as
        // on opening.
        Swatch(Editor(editorDialog), "color_running")->setColor(QColor("#ff8800"));
        QVERIFY(CheckThemeDocument(StoredCustom()).isEmpty());
        Press(*editorDialog, QDialogButtonBox::Cancel);
    }) });
    OpenCustomize(dialog);
    QVERIFY(driver.finished());

    // What was stored can be applied, and keeps what the user's theme had.
    QVERIFY2(CheckThemeDocument(storedWhileOpen).isEmpty(),
        qPrintable(CheckThemeDocument(storedWhileOpen)));
    QCOMPARE(Member(storedWhileOpen, "BehaviorTreeNodeStyle", "SuccessColor"),
        QStringLiteral("#ff101010"));
    // What it lacked comes from its base theme, not from empty swatches.
    QCOMPARE(Member(storedWhileOpen, "GraphicsViewStyle", "BackgroundColor"),
        QStringLiteral("#ff333344"));
    QCOMPARE(Member(storedWhileOpen, "EmbeddedWidgetStyle", "control_type"),
        QStringLiteral("#ffff69c3"));
    QCOMPARE(Object(storedWhileOpen).value("theme").toString(), QStringLiteral("dark"));
    QVERIFY(prompts.warnings.empty());
    // Cancel puts back exactly what was there.
    QCOMPARE(StoredCustom(), broken);
    QCOMPARE(StoredTheme(), QStringLiteral("custom"));
}

void TestPreferenceTheme::importThemeFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("background"); // stored after the import
    QTest::addColumn<QString>("control");

    // From the dark theme the editor opens with.
    QTest::newRow("valid") << "valid.btthm" << true << "#fff0f4ff"
                           << "#ffaa0066";
    // The missing members come from its base theme, light.
    QTest::newRow("incomplete") << "incomplete.btthm" << true << "#ffffffff"
                                << "#ff550077";
    // A refused file changes nothing, so both colours are those of the dark theme with which the
    // editor opened.
    QTest::newRow("malformed") << "malformed.btthm" << false << "#ff333344"
                               << "#ffff69c3";
    QTest::newRow("not an object") << "not_object.btthm" << false << "#ff333344"
                                   << "#ffff69c3";
}

void TestPreferenceTheme::importThemeFile()
{
    QFETCH(QString, file);
    QFETCH(bool, taken);
    QFETCH(QString, background);
    QFETCH(QString, control);

    PromptRecorder prompts;
    prompts.useRealFileDialogs(); // the path is typed into them
    PreferenceDialog dialog;
    // The import button opens a file dialog on top of the editor, so the editor's title comes up
    // twice: once to press the button and again when the file dialog has closed. A refused file
    // must leave the editor open too, or the last step would never run.
    ModalDriver driver({
        OnDialog("Customize Theme",
            [](QDialog* editorDialog) {
                Child<QPushButton>(*Editor(editorDialog), "buttonImport")->click();
            }),
        ChooseFile(PreferencesData(file)),
        OnDialog("Customize Theme",
            [](QDialog* editorDialog) { Press(*editorDialog, QDialogButtonBox::Ok); }),
    });
    OpenCustomize(dialog);
    QVERIFY(driver.finished());

    const QString stored = StoredCustom();
    // Holds for each row: after a refused import the store still has a complete theme.
    QVERIFY2(CheckThemeDocument(stored).isEmpty(), qPrintable(CheckThemeDocument(stored)));
    QCOMPARE(Member(stored, "GraphicsViewStyle", "BackgroundColor"), background);
    QCOMPARE(Member(stored, "EmbeddedWidgetStyle", "control_type"), control);
    QCOMPARE(prompts.warnings.size(), size_t(taken ? 0 : 1));
    // The count checked above ensures that there is a first warning to look at.
    if (!taken)
        QCOMPARE(prompts.warnings.front().title, QStringLiteral("Invalid theme file"));
    if (file == "valid.btthm") {
        // Members the editor does not manage come along unchanged.
        QCOMPARE(Object(stored).value("NodeStyle").toObject().value("PenWidth").toDouble(), 2.5);
        QCOMPARE(
            Member(stored, "EmbeddedWidgetStyle", "port_line_border"), QStringLiteral("#ff7788aa"));
    }
    // Both accepted files have light as their base theme, while a refused one leaves the dark
    // theme of the start.
    QCOMPARE(Radio(dialog, "radioCustomTheme")->text(),
        QStringLiteral("Custom (%1)").arg(taken ? "Light" : "Dark"));
}

void TestPreferenceTheme::exportedThemeReimportsWithSameColours()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("mine"); // the suffix is added
    PromptRecorder prompts;
    prompts.useRealFileDialogs(); // the path is typed into them
    PreferenceDialog dialog;
    std::vector<QColor> exported, reimported;
    QString storedAfterExport;
    ModalDriver driver({
        OnDialog("Customize Theme",
            [](QDialog* editorDialog) {
                ThemeEditorWidget* editor = Editor(editorDialog);
                Child<QPushButton>(*editor, "buttonResetLight")->click();
                Swatch(editor, "color_background")->setColor(QColor("#203040"));
                // Half transparent, so that a file format or a reader that drops the alpha value
                // would be noticed.
                Swatch(editor, "color_node_background")->setColor(QColor(10, 20, 30, 128));
                Swatch(editor, "color_failure")->setColor(QColor("#aa1122"));
                Child<QPushButton>(*editor, "buttonExport")->click();
            }),
        ChooseFile(path),
        OnDialog("Customize Theme",
            [&](QDialog* editorDialog) {
                ThemeEditorWidget* editor = Editor(editorDialog);
                // The export has finished by now, so these are the colours that the file should
                // hold.
                exported = SwatchColors(editor);
                storedAfterExport = StoredCustom();
                // Moves the editor away from the exported colours. Without this the comparison
                // would hold even if the import did nothing.
                Child<QPushButton>(*editor, "buttonResetDark")->click();
                Child<QPushButton>(*editor, "buttonImport")->click();
            }),
        ChooseFile(path + ".btthm"),
        OnDialog("Customize Theme",
            [&](QDialog* editorDialog) {
                reimported = SwatchColors(Editor(editorDialog));
                Press(*editorDialog, QDialogButtonBox::Ok);
            }),
    });
    OpenCustomize(dialog);
    QVERIFY(driver.finished());
    QVERIFY(prompts.warnings.empty());

    QVERIFY(QFile::exists(path + ".btthm"));
    QCOMPARE(reimported, exported);
    // Index 1 is color_node_background in kSwatches.
    QCOMPARE(exported[1], QColor(10, 20, 30, 128)); // alpha survives the file
    // The stored document after the re-import is the one that was exported.
    QCOMPARE(Object(StoredCustom()), Object(storedAfterExport));
    QCOMPARE(Object(StoredCustom()), Object(QString::fromUtf8(ReadWholeFile(path + ".btthm"))));
}
