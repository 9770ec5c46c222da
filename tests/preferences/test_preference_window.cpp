/*
 * Follows preferences from the main window's button to their visible effect: restyled nodes,
 * compact ports, the format, the monitor client's time-out and a themed canvas. The dialogs are
 * modal, so a test first queues its steps in a ModalDriver, then clicks the button, and checks the
 * outcome once the click has returned. Colours are read from the process-wide styles, which show
 * whether a theme was really applied and not just stored. The time-out and screenshot tests build
 * the dialog directly, without a main window.
 */
#include "preferences_helpers.h"
#include "test_classes.h"

#include "canvas/view_controller.h"
#include "data_controller.h"
#include "fixtures.h"
#include "mainwindow.h"
#include "monitor/zmq_communication_manager.h"
#include "prompt_recorder.h"

#include <QtNodes/internal/style_collection.h>

#include <QCheckBox>
#include <QDir>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <memory>

using namespace prefs_test;

namespace {

const QString kPreferences = QStringLiteral("Preferences");

// The window without modes: the preferences are the window's own.
std::unique_ptr<MainWindow> MakeWindow()
{
    auto window
        = std::make_unique<MainWindow>(nullptr, [](DataController*, ViewController*, MainWindow*) {
              return QList<MainWindow::ModeEntry> {};
          });
    window->resize(1400, 800);
    return window;
}

// Returns only when the dialog has closed, so the ModalDriver must exist before this call; without
// one nothing would close the dialog.
void OpenPreferences(MainWindow& window)
{
    Child<QToolButton>(window, "toolButtonPreferences")->click();
}

/** The folder for screenshots, or empty when none are wanted (SAPLA_SCREENSHOT_DIR). */
QString ShotFolder()
{
    return qEnvironmentVariable("SAPLA_SCREENSHOT_DIR");
}

void Shoot(QWidget& widget, const QString& name)
{
    // Grabbed even when no folder is set, so the painting itself is exercised in ordinary runs.
    const QPixmap shot = widget.grab();
    QVERIFY(!shot.isNull());
    if (const QString folder = ShotFolder(); !folder.isEmpty()) {
        // Creates missing parent folders too, and succeeds when the folder is already there.
        QDir().mkpath(folder);
        QVERIFY(shot.save(QDir(folder).filePath(name + ".png")));
    }
}

/** Loads the fixture tree into the window's hub and shows it on a canvas. */
bool ShowTree(MainWindow& window)
{
    // The path is also half of each TreeID below; inserting and showing must use the same one or
    // the tree is not found.
    const QString path = TestData("preferences/tree.xml");
    // Two failures are told apart from success: no document at all, and a document whose trees
    // were not read.
    const auto document = window.dataController()->loadTreeFile(path, ModelMerge::Force);
    if (!document || !document->treesRead)
        return false;
    window.dataController()->insertTrees(*document, [&path](const QString& name) {
        return TreeID { path, name };
    });
    window.viewController()->onTreeShowRequested(TreeID { path, "MainTree" });
    emit window.viewController()->stateChanged(1); // the tab area instead of the welcome page
    return true;
}

// One colour serves as the marker for the applied theme: "limegreen" under dark, "#20ab00" under
// light.
QString SuccessColor()
{
    return TreeNodeStyle::Global().param(BT::SuccessColor);
}

} // namespace

void TestPreferenceWindow::init()
{
    ClearSettings();
}

void TestPreferenceWindow::preferencesButtonOpensGeneralTab()
{
    PromptRecorder prompts;
    auto window = MakeWindow();
    auto* button = Child<QToolButton>(*window, "toolButtonPreferences");
    QVERIFY(!button->isHidden());
    // Starts at a value no tab has, so a step that never ran cannot pass for the General tab.
    int tab = -1;
    bool parentless = false;
    // The findings are carried out and checked after the dialog closes, since a failing QVERIFY in
    // the lambda would leave only the lambda.
    ModalDriver driver({ OnDialog(kPreferences, [&](QDialog* dialog) {
        tab = Child<QTabWidget>(*dialog, "tabWidget")->currentIndex();
        parentless = dialog->parent() == nullptr;
        Press(*dialog, QDialogButtonBox::Cancel);
    }) });
    OpenPreferences(*window);
    QVERIFY(driver.finished());
    // The form by itself opens on tab 1, so 0 shows that the window selected the General tab.
    QCOMPARE(tab, 0);
    QVERIFY(parentless);
}

void TestPreferenceWindow::livePreviewRestylesAndCancelRestores()
{
    PromptRecorder prompts;
    auto window = MakeWindow();
    QCOMPARE(SuccessColor(), QStringLiteral("limegreen"));
    QSignalSpy settings(window->viewController(), &ViewController::settingsUpdated);
    QString previewed;
    ModalDriver driver({ OnDialog(kPreferences, [&](QDialog* dialog) {
        // Three quick changes that end on light; the dark one in between must not win.
        Child<QRadioButton>(*dialog, "radioLightTheme")->click();
        Child<QRadioButton>(*dialog, "radioDarkTheme")->click();
        Child<QRadioButton>(*dialog, "radioLightTheme")->click();
        // The burst is applied once, from the store, 20 ms after its first change.
        QTest::qWait(100);
        // Read while the dialog is still open, which makes it the preview and not the result of
        // OK.
        previewed = SuccessColor();
        Press(*dialog, QDialogButtonBox::Cancel);
    }) });
    OpenPreferences(*window);
    QVERIFY(driver.finished());
    QCOMPARE(previewed, QStringLiteral("#20ab00"));
    // Cancel's restore is applied when the dialog has gone, without waiting for the timer.
    QCOMPARE(SuccessColor(), QStringLiteral("limegreen"));
    QCOMPARE(StoredTheme(), QStringLiteral("dark"));
    // A cancelled dialog restyles but does not announce new settings.
    QCOMPARE(settings.count(), 0);
}

void TestPreferenceWindow::okAppliesPortsFormatAndAnnouncesSettings()
{
    PromptRecorder prompts;
    auto window = MakeWindow();
    auto* compact = Child<QToolButton>(*window, "buttonCompact");
    // Pins the starting state, so the checked button at the end can only come from the dialog.
    QVERIFY(!compact->isChecked());
    QCOMPARE(window->dataController()->format(), BT::KSTRN_4);
    QSignalSpy settings(window->viewController(), &ViewController::settingsUpdated);
    ModalDriver driver({ OnDialog(kPreferences, [](QDialog* dialog) {
        Child<QCheckBox>(*dialog, "checkBoxShowPorts")->click();
        Child<QRadioButton>(*dialog, "radioButtonV3")->click();
        Child<QRadioButton>(*dialog, "radioLightTheme")->click();
        Press(*dialog, QDialogButtonBox::Ok);
    }) });
    OpenPreferences(*window);
    QVERIFY(driver.finished());
    // Three preferences change, yet listeners are told once.
    QCOMPARE(settings.count(), 1);
    // Hiding the ports in the dialog is the same state as the compact button being on, hence the
    // inversion.
    QVERIFY(compact->isChecked());
    QCOMPARE(window->dataController()->format(), BT::KSTRN_3);
    QCOMPARE(SuccessColor(), QStringLiteral("#20ab00"));
}

void TestPreferenceWindow::monitorClientTakesStoredTimeout()
{
    // The client reads the time-out when it is first used; nothing here has used it yet.
    {
        PreferenceDialog dialog;
        Child<QSpinBox>(dialog, "spinBoxTimeout")->setValue(1500);
        Press(dialog, QDialogButtonBox::Ok);
    }
    // 1500 differs from the default of 500, so a client that had read the store before OK would be
    // noticed.
    QCOMPARE(ZMQCommunicationManager::Instance()->timeout(), 1500);
}

void TestPreferenceWindow::customThemeReachesTheCanvas()
{
    PromptRecorder prompts;
    auto window = MakeWindow();
    window->show();
    // The canvas needs a window that is really on screen before it can be fitted and grabbed.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(ShowTree(*window));
    // The steps run in order over nested dialogs: the first opens the editor from inside the
    // preferences, the second closes the editor, and the third returns to the preferences dialog
    // still waiting underneath.
    ModalDriver driver({
        OnDialog(kPreferences,
            [](QDialog* dialog) { Child<QPushButton>(*dialog, "buttonEditCustomTheme")->click(); }),
        OnDialog("Customize Theme",
            [](QDialog* editorDialog) {
                ThemeEditorWidget* editor = Editor(editorDialog);
                Swatch(editor, "color_background")->setColor(QColor("#2a1a40"));
                Swatch(editor, "color_node_background")->setColor(QColor("#5b3a8c"));
                Swatch(editor, "color_connection")->setColor(QColor("#ffb000"));
                Swatch(editor, "color_titles")->setColor(QColor("#fff4d6"));
                Press(*editorDialog, QDialogButtonBox::Ok);
            }),
        OnDialog(kPreferences, [](QDialog* dialog) { Press(*dialog, QDialogButtonBox::Ok); }),
    });
    OpenPreferences(*window);
    QVERIFY(driver.finished());
    QVERIFY(prompts.warnings.empty());
    // No step clicked the custom radio button: accepting the editor is enough to select the custom
    // theme.
    QCOMPARE(StoredTheme(), QStringLiteral("custom"));
    QCOMPARE(QtNodes::StyleCollection::flowViewStyle().BackgroundColor, QColor("#2a1a40"));
    QCOMPARE(QtNodes::StyleCollection::connectionStyle().NormalColor, QColor("#ffb000"));
    window->viewController()->zoomHomeCurrentView();
    // Lets the event loop deliver the zoom and the repaint before the grab.
    QTest::qWait(200);
    Shoot(*window, "mainwindow_custom_theme");
}

void TestPreferenceWindow::screenshots()
{
    PromptRecorder prompts;
    // Without a stored custom theme its radio button stays hidden and would be absent from the
    // pictures.
    Keys::UserCustomStyle.write(ThemeJsonText("light", ":/resources"));
    PreferenceDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Must follow the order of the tabs, because the index picks both the page and the file name.
    const QStringList names = { "general", "editor", "monitor", "telemetry" };
    for (int tab = 0; tab < names.size(); ++tab) {
        dialog.setTab(tab);
        QTest::qWait(50);
        Shoot(dialog, "preferences_" + names[tab]);
    }
    // Created only now, since the dialog above was opened with show() and did not block; the
    // editor opened below does.
    ModalDriver driver({ OnDialog("Customize Theme", [](QDialog* editorDialog) {
        QTest::qWait(50);
        Shoot(*editorDialog, "customize_theme");
        Press(*editorDialog, QDialogButtonBox::Cancel);
    }) });
    Child<QPushButton>(dialog, "buttonEditCustomTheme")->click();
    QVERIFY(driver.finished());
}
