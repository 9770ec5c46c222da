/*
 * Drives a MainWindow, mostly over three FakeMode objects, and checks what it calls, shows and
 * stores. makeWindow passes the window a factory that creates the fakes and also puts them into
 * the caller's Modes, so a test can script and inspect them. Widgets are looked up by object name.
 * Settings are the other way in and out: a test writes keys before the window is built, or reads
 * them after acting on it, and the store is cleared around each test so that none sees another's
 * values.
 */
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "fake_mode.h"
#include "hub_keys.h"
#include "mainwindow.h"
#include "test_classes.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <memory>

namespace {

/// Notes the addresses the desktop is asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // QDesktopServices invokes this by name, so it must remain a slot that takes one QUrl.
    void open(const QUrl& url) { urls.append(url); }
};

// Null until the factory has run. The window is the parent of the modes, so these pointers are
// valid only as long as it lives.
struct Modes
{
    FakeMode* editor = nullptr;
    FakeMode* monitor = nullptr;
    FakeMode* replay = nullptr;
};

using Configure = std::function<void(Modes&)>;

// A window over three fake modes; `configure` runs before the window registers them.
std::unique_ptr<MainWindow> makeWindow(Modes& modes, Configure configure = {})
{
    // modes is captured by reference and has to outlive the window's construction; configure is
    // copied.
    auto factory
        = [&modes, configure](DataController* data, ViewController* view, MainWindow* window) {
              // 0x1F0 shares no bit with 0x0F, so the view controller's flags show whether the
              // editor or one of the others was applied.
              modes.editor = new FakeMode("Editor", ModeFlags(0x1F0), data, view, window);
              modes.monitor = new FakeMode("Monitor", ModeFlags(0x0F), data, view, window);
              modes.replay = new FakeMode("Log Replay", ModeFlags(0x0F), data, view, window);
              // An empty std::function converts to false, and calling it would throw.
              if (configure)
                  configure(modes);
              return QList<MainWindow::ModeEntry> { { MainWindow::ModeSlot::Editor, modes.editor },
                  { MainWindow::ModeSlot::Monitor, modes.monitor },
                  { MainWindow::ModeSlot::Replay, modes.replay } };
          };
    return std::make_unique<MainWindow>(nullptr, factory);
}

// Searches all descendants and returns null when nothing matches, so tests use it to check for
// absence as well as presence.
template <typename T = QWidget> T* part(const MainWindow& window, const QString& name)
{
    return window.findChild<T*>(name);
}

// Both signs must be there, the green border and the 34 x 34 icon; other buttons keep 28 x 28. The
// named button has to exist, as it is used without a null check.
bool isHighlighted(const MainWindow& window, const QString& button)
{
    auto* tool = part<QToolButton>(window, button);
    return tool->styleSheet().contains("border-left: 5px solid green")
        && tool->iconSize() == QSize(34, 34);
}

// Gives -1 for a widget outside the bar's layout, which menuAndOverlayButtons relies on.
int barIndex(const MainWindow& window, QWidget* widget)
{
    return part(window, "leftButtonsWidget")->layout()->indexOf(widget);
}

// Position of the first spacer, or -1 without one. Layout items of all kinds share one numbering,
// so the result can be compared with barIndex.
int spacerIndex(const MainWindow& window)
{
    auto* layout = part(window, "leftButtonsWidget")->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (layout->itemAt(i)->spacerItem())
            return i;
    return -1;
}

} // namespace

// The tests share one settings store, and the windows write to it, so each test has to start from
// an empty one.
void TestMainWindow::init()
{
    QSettings().clear();
}

// The test's local window has been destroyed by now, so whatever it stored on its way out is
// removed too.
void TestMainWindow::cleanup()
{
    QSettings().clear();
}

void TestMainWindow::formRightAfterSetup()
{
    // An empty factory registers no modes, which leaves the bare form. The side stack then has no
    // page, and QStackedWidget reports that as index -1.
    MainWindow window(nullptr, {});
    QCOMPARE(part<QStackedWidget>(window, "mainStack")->currentIndex(), 0);
    QCOMPARE(part<QStackedWidget>(window, "stackedWidgetSide")->currentIndex(), -1);
    QVERIFY(part(window, "buttonReloadStyle")->isHidden());
    QVERIFY(part(window, "buttonZoom")->isHidden());
    QVERIFY(part(window, "menubar")->isHidden());
    // Without modes there is nothing to switch to.
    QVERIFY(part(window, "toolButtonEditMode")->isHidden());
    QVERIFY(!window.currentMode());
    QCOMPARE(window.windowTitle(), "Sapla 2");
    // The menu bar is hidden, so the window itself has to hold these actions for their shortcuts
    // to work.
    QVERIFY(window.actions().contains(part<QAction>(window, "actionQuit")));
    QVERIFY(window.actions().contains(part<QAction>(window, "actionSearch")));
    // The view hub's split area sits in the tab page.
    QCOMPARE(window.viewController()->graphicViews()->parentWidget(), part(window, "tabPage"));
}

void TestMainWindow::firstStartEditorCurrent()
{
    Modes modes;
    auto window = makeWindow(modes);
    QCOMPARE(window->currentMode(), modes.editor);
    QVERIFY(isHighlighted(*window, "toolButtonEditMode"));
    QVERIFY(!isHighlighted(*window, "toolButtonMonitorMode"));
    QCOMPARE(part<QToolButton>(*window, "toolButtonLogMode")->iconSize(), QSize(28, 28));
    QCOMPARE(window->windowTitle(), "Sapla 2");
    QCOMPARE(window->viewController()->modeFlags(), ModeFlags(0x1F0));
    // Registration first, then the switch.
    QCOMPARE(modes.editor->calls.mid(0, 5),
        QStringList({ "leftPanel", "rightPanel", "welcomeWidget", "footerWidget", "init" }));

    // The stored (here default) splitter sizes are given on every show.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* splitter = part<QSplitter>(*window, "leftSplitter");
    // A splitter gives a hidden pane the size 0, so the third pane must be shown for its 300 to
    // appear.
    splitter->widget(2)->show();
    // The three panes need 300 + 900 + 300 = 1500 pixels plus two handles. With handles of 5 and a
    // splitter now 1000 wide, the window has to grow by 1500 + 10 - 1000 = 510.
    const int delta = 1500 + 2 * splitter->handleWidth() - splitter->width();
    window->resize(window->width() + delta, 700);
    // Hiding and showing again applies the stored sizes at the new width, where they fit exactly
    // and need no rescaling.
    window->hide();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(splitter->sizes(), QList<int>({ 300, 900, 300 }));
}

// The last two rows cover a name that no mode has and an empty name; both fall back to the editor.
void TestMainWindow::rememberedMode_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("current");
    QTest::newRow("replay") << "Log Replay"
                            << "Log Replay";
    QTest::newRow("monitor") << "Monitor"
                             << "Monitor";
    QTest::newRow("editor") << "Editor"
                            << "Editor";
    QTest::newRow("no such mode") << "Painter"
                                  << "Editor";
    QTest::newRow("empty") << ""
                           << "Editor";
}

void TestMainWindow::rememberedMode()
{
    QFETCH(QString, remembered);
    QFETCH(QString, current);
    // Must be written before makeWindow, because the window picks its mode while it is being
    // built.
    MainWindowKeys::Mode.write(remembered);
    Modes modes;
    auto window = makeWindow(modes);
    QCOMPARE(window->currentMode()->name(), current);
    // The editor is made current first, and left through its canExit.
    const bool editorLeft = current != "Editor";
    // For "Monitor" the editor is asked to leave; for "Painter" the window stays with it, so the
    // question must not appear.
    QCOMPARE(modes.editor->calls.contains("canExit(0)"), editorLeft);
    QCOMPARE(modes.editor->calls.contains("prepareToShow"), true);
}

void TestMainWindow::switchCallOrder()
{
    Modes modes;
    auto window = makeWindow(modes);
    // Drops the calls made by registration and the first switch, so the lists below hold this
    // click alone.
    modes.editor->calls.clear();
    modes.monitor->calls.clear();
    part<QToolButton>(*window, "toolButtonMonitorMode")->click();
    // Whole lists are compared, so an extra or repeated call fails as well. The old mode is asked
    // first, then hidden, and its shortcuts are fetched last.
    QCOMPARE(
        modes.editor->calls, QStringList({ "canExit(0)", "prepareToHide", "shortcutActions" }));
    // prepareToShow comes at the end, once the new mode's shortcuts, buttons and panels have been
    // collected.
    QCOMPARE(modes.monitor->calls,
        QStringList({ "shortcutActions", "buttonActions", "welcomeWidget", "footerWidget",
            "rightPanel", "leftPanel", "prepareToShow" }));
    QCOMPARE(window->viewController()->modeFlags(), ModeFlags(0x0F));
    QVERIFY(isHighlighted(*window, "toolButtonMonitorMode"));
    QVERIFY(!isHighlighted(*window, "toolButtonEditMode"));
    QCOMPARE(MainWindowKeys::Mode.read(), "Monitor");
}

void TestMainWindow::modeButtonWritesMode()
{
    Modes modes;
    auto window = makeWindow(modes);
    modes.editor->calls.clear();
    // With no mode remembered, starting in the editor must not store one, so the value read at the
    // end comes from the click.
    QVERIFY(!QSettings().contains("APP::Mode"));
    part<QToolButton>(*window, "toolButtonEditMode")->click();
    // The editor is already current, so the click starts no switch and does not even ask canExit,
    // yet the choice is stored.
    QVERIFY(modes.editor->calls.isEmpty());
    QCOMPARE(MainWindowKeys::Mode.read(), "Editor");
}

void TestMainWindow::refusedSwitchKeepsMode()
{
    MainWindowKeys::Mode.write("Monitor");
    Modes modes;
    auto window = makeWindow(modes);
    QCOMPARE(window->currentMode(), modes.monitor);
    // Set only now, when the window has already moved from the editor to the monitor; from here on
    // leaving is refused.
    modes.monitor->allowExit = false;
    modes.monitor->calls.clear();
    part<QToolButton>(*window, "toolButtonEditMode")->click();
    QCOMPARE(window->currentMode(), modes.monitor);
    // The question is the only call: a refusal must stop the switch before prepareToHide.
    QCOMPARE(modes.monitor->calls, QStringList({ "canExit(0)" }));
    QVERIFY(isHighlighted(*window, "toolButtonMonitorMode"));
    // The refused click must not overwrite the remembered mode.
    QCOMPARE(MainWindowKeys::Mode.read(), "Monitor");
}

void TestMainWindow::welcomeFooterAndRightPanel()
{
    Modes modes;
    QLabel* footer = nullptr;
    QLabel* right = nullptr;
    // Captures by reference, since footer and right are assigned only while makeWindow runs this.
    auto window = makeWindow(modes, [&](Modes& m) {
        m.replay->withWelcome = false;
        m.replay->footer = footer = new QLabel("replay footer");
        m.replay->right = right = new QLabel("replay right panel");
    });
    // isVisible() is true only when the parents are shown too, so the checks below need a shown
    // window.
    window->show();
    auto* mainStack = part<QStackedWidget>(*window, "mainStack");
    auto* footerStack = part<QStackedWidget>(*window, "stackedWidgetFooter");
    // Page 0 holds the welcome stack. The editor has a welcome widget and starts there; the replay
    // mode has none and goes to page 1.
    QCOMPARE(mainStack->currentIndex(), 0);
    QCOMPARE(part<QStackedWidget>(*window, "welcomeStack")->currentWidget(),
        modes.editor->welcomeWidget());
    // The editor returned a null footer, so the footer stack stays hidden.
    QVERIFY(footerStack->isHidden());
    QCOMPARE(part<QStackedWidget>(*window, "stackedWidgetSide")->currentWidget(),
        modes.editor->leftPanel());

    part<QToolButton>(*window, "toolButtonLogMode")->click();
    QCOMPARE(mainStack->currentIndex(), 1);
    QVERIFY(footerStack->isVisible());
    QCOMPARE(footerStack->currentWidget(), footer);
    QCOMPARE(part<QStackedWidget>(*window, "stackedWidgetRight")->currentWidget(), right);
    QCOMPARE(part<QStackedWidget>(*window, "stackedWidgetSide")->currentWidget(),
        modes.replay->leftPanel());
    // The right frame waits for the view hub.
    QVERIFY(part(*window, "fSideRight")->isHidden());
    // Signals are public in Qt, so the test can emit this in the controller's place.
    emit window->viewController()->rightPanelVisiblityChanged(true);
    QVERIFY(part(*window, "fSideRight")->isVisible());
    // State 0 brings page 0 back, although the replay mode has no welcome widget of its own.
    emit window->viewController()->stateChanged(0);
    QCOMPARE(mainStack->currentIndex(), 0);
}

void TestMainWindow::generalButtonsAroundSpacer()
{
    Modes modes;
    QList<QAction*> actions;
    // Each button takes its action's text as object name, which is how part() finds "P" or
    // "Hidden" below.
    auto window = makeWindow(modes, [&](Modes& m) {
        for (const char* name : { "P", "Q", "R", "S", "Hidden" }) {
            auto* action = new QAction(name, m.editor);
            action->setToolTip(QString("tip %1").arg(name));
            actions << action;
        }
        m.editor->buttons = { { ButtonAction::Top, "", actions[0], true },
            { ButtonAction::Top, "", actions[1], true },
            { ButtonAction::Bottom, "", actions[2], true },
            { ButtonAction::Bottom, "", actions[3], true },
            { ButtonAction::Top, "", actions[4], true } };
    });
    auto* p = part<QToolButton>(*window, "P");
    auto* q = part<QToolButton>(*window, "Q");
    auto* r = part<QToolButton>(*window, "R");
    auto* s = part<QToolButton>(*window, "S");
    QVERIFY(p && q && r && s);
    const int spacer = spacerIndex(*window);
    QVERIFY(barIndex(*window, p) < barIndex(*window, q));
    QVERIFY(barIndex(*window, q) < spacer);
    // Bottom buttons come out in reverse: R is listed before S, but the bar reads P, Q, Hidden,
    // spacer, S, R.
    QCOMPARE(barIndex(*window, s), spacer + 1);
    QCOMPARE(barIndex(*window, r), spacer + 2);
    QCOMPARE(p->size(), QSize(60, 40));
    QCOMPARE(p->toolTip(), "tip P");

    QSignalSpy triggered(actions[0], &QAction::triggered);
    p->click();
    QCOMPARE(triggered.size(), 1);
    window->show();
    auto* hidden = part<QToolButton>(*window, "Hidden");
    QVERIFY(hidden->isVisible());
    // Disabling the action must hide its button, not merely grey it out.
    actions[4]->setEnabled(false);
    QVERIFY(hidden->isHidden());

    // Leaving the mode takes its buttons away; the next mode has none.
    part<QToolButton>(*window, "toolButtonMonitorMode")->click();
    // The buttons must be gone as soon as click() returns. With deleteLater() they would still be
    // found here, because no event loop has run in between.
    QVERIFY(!part<QToolButton>(*window, "P"));
    QVERIFY(!part<QToolButton>(*window, "S"));
    // Coming back builds them again.
    part<QToolButton>(*window, "toolButtonEditMode")->click();
    QVERIFY(part<QToolButton>(*window, "P"));
}

void TestMainWindow::menuAndOverlayButtons()
{
    Modes modes;
    // Declared before the window so that it is destroyed after it; the window's action points to
    // this menu.
    QMenu menu;
    auto window = makeWindow(modes, [&](Modes& m) {
        auto* overlay = new QAction("Overlay", m.editor);
        auto* withMenu = new QAction("WithMenu", m.editor);
        withMenu->setMenu(&menu);
        m.editor->buttons = { { ButtonAction::Top, "", overlay, false },
            { ButtonAction::Top, "", withMenu, true } };
    });
    auto* overlay = part<QToolButton>(*window, "Overlay");
    QVERIFY(overlay);
    // The entry given with false is created as a child of the window but does not join the bar's
    // layout.
    QCOMPARE(barIndex(*window, overlay), -1);
    auto* withMenu = part<QToolButton>(*window, "WithMenu");
    QVERIFY(withMenu->isCheckable());
    // The menu opens at the button's top-right corner and unchecks the button when it closes.
    bool checkedWhileOpen = false;
    // click() returns only after the menu has closed, so looking at the button and closing the
    // menu must be scheduled beforehand.
    QTimer::singleShot(100, &menu, [&] {
        checkedWhileOpen = withMenu->isChecked();
        menu.close();
    });
    window->show();
    withMenu->click();
    QVERIFY(checkedWhileOpen);
    QVERIFY(!withMenu->isChecked());
}

void TestMainWindow::shortcutsFollowMode()
{
    Modes modes;
    QAction* shortcut = nullptr;
    auto window = makeWindow(modes, [&](Modes& m) {
        shortcut = new QAction("Save", m.editor);
        m.editor->shortcuts = { shortcut };
    });
    QVERIFY(window->actions().contains(shortcut));
    part<QToolButton>(*window, "toolButtonMonitorMode")->click();
    // Left on the window, the editor's shortcut would still act in the monitor mode.
    QVERIFY(!window->actions().contains(shortcut));
}

// An invalid QVariant stands for a missing key. The generations 3 and 4 are kept; the number 5 and
// a text that is no number both end up as 4.
void TestMainWindow::formatGeneration_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("title");
    QTest::newRow("absent") << QVariant() << 4 << "Sapla 2";
    QTest::newRow("3") << QVariant(3) << 3 << "Sapla 2 (V3 Compatibility)";
    QTest::newRow("4") << QVariant(4) << 4 << "Sapla 2";
    QTest::newRow("damaged 5") << QVariant(5) << 4 << "Sapla 2";
    QTest::newRow("text") << QVariant("three") << 4 << "Sapla 2";
}

void TestMainWindow::formatGeneration()
{
    QFETCH(QVariant, stored);
    QFETCH(int, format);
    QFETCH(QString, title);
    if (stored.isValid())
        QSettings().setValue("Sapla::format", stored);
    Modes modes;
    auto window = makeWindow(modes);
    QCOMPARE(int(window->dataController()->format()), format);
    QCOMPARE(window->windowTitle(), title);
    // A damaged number does not stay behind.
    if (stored.typeId() == QMetaType::Int)
        QCOMPARE(QSettings().value("Sapla::format").toString(), QString::number(format));
    // Leave the generation as the next test expects it.
    window->dataController()->setFormat(BT::KSTRN_4);
}

void TestMainWindow::refusedFormatChangeKeepsGeneration()
{
    Modes modes;
    auto window = makeWindow(modes);
    DataController* data = window->dataController();
    // The current mode can refuse a change of format just as it can refuse a switch of modes.
    modes.editor->allowExit = false;
    // Emitting the request takes the path through the window, which asks the mode; setFormat would
    // go straight to the data.
    emit data->formatChangeRequested(BT::KSTRN_3);
    QCOMPARE(data->format(), BT::KSTRN_4);
    QCOMPARE(Keys::FormatGeneration.read(), 4);
    QCOMPARE(window->windowTitle(), "Sapla 2");

    modes.editor->allowExit = true;
    emit data->formatChangeRequested(BT::KSTRN_3);
    QCOMPARE(data->format(), BT::KSTRN_3);
    QCOMPARE(Keys::FormatGeneration.read(), 3);
    QCOMPARE(window->windowTitle(), "Sapla 2 (V3 Compatibility)");

    // The same generation again touches nothing, not even the title.
    window->setWindowTitle("untouched");
    modes.editor->calls.clear();
    emit data->formatChangeRequested(BT::KSTRN_3);
    QCOMPARE(window->windowTitle(), "untouched");
    // The mode is not asked to leave when the requested generation is already in force.
    QVERIFY(modes.editor->calls.isEmpty());
    data->setFormat(BT::KSTRN_4);
}

void TestMainWindow::closeStoresLayout()
{
    Modes modes;
    auto window = makeWindow(modes);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Taken while the window is still laid out, to be compared with what closing writes.
    const QList<int> sizes = part<QSplitter>(*window, "leftSplitter")->sizes();
    QVERIFY(window->close());
    QVERIFY(!MainWindowKeys::Geometry.read().isEmpty());
    QVERIFY(!MainWindowKeys::WindowState.read().isEmpty());
    QCOMPARE(MainWindowKeys::SplitterSize0.read(), sizes[0]);
    QCOMPARE(MainWindowKeys::SplitterSize1.read(), sizes[1]);
    // Closing leaves the current mode by the same steps as a switch, and these are the last three
    // calls it receives.
    QCOMPARE(modes.editor->calls.mid(modes.editor->calls.size() - 3),
        QStringList({ "canExit(0)", "prepareToHide", "shortcutActions" }));

    // The next window restores the stored geometry.
    Modes next;
    // The first window is closed but still exists, so its size can be compared with the new one.
    auto again = makeWindow(next);
    QCOMPARE(again->size(), window->size());
}

void TestMainWindow::closeRefusedByMode()
{
    Modes modes;
    auto window = makeWindow(modes);
    window->show();
    modes.editor->allowExit = false;
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QCOMPARE(window->currentMode(), modes.editor);
    // A refused close must end before the layout is stored.
    QVERIFY(!QSettings().contains("MainWindow::geometry"));
}

void TestMainWindow::collapsedRightPaneKeepsWidth()
{
    // Plays the part of a width left by an earlier session in which the right pane was open.
    MainWindowKeys::SplitterSize2.write(123);
    Modes modes;
    auto window = makeWindow(modes);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // No mode has shown its right panel: that pane is 0 wide.
    QCOMPARE(part<QSplitter>(*window, "leftSplitter")->sizes().value(2), 0);
    QVERIFY(window->close());
    // The pane measures 0 at closing, and writing that would lose the width the user had chosen.
    QCOMPARE(MainWindowKeys::SplitterSize2.read(), 123);
}

void TestMainWindow::zeroSplitterSizeKeepsForm()
{
    // Stored before the window is built. Despite the 0 and the 5, the middle pane has to come out
    // wider than 100.
    MainWindowKeys::SplitterSize0.write(0);
    MainWindowKeys::SplitterSize1.write(5);
    Modes modes;
    auto window = makeWindow(modes);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(part<QSplitter>(*window, "leftSplitter")->sizes().value(1) > 100);
}

void TestMainWindow::quitShortcutCloses()
{
    Modes modes;
    auto window = makeWindow(modes);
    window->show();
    window->activateWindow();
    // Qt delivers shortcuts to the active window only, so being exposed is not enough before the
    // key press.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!window->isVisible());
}

void TestMainWindow::openFileReachesViewHub()
{
    Modes modes;
    auto window = makeWindow(modes);
    QSignalSpy spy(window->viewController(), &ViewController::openFileRequested);
    // The path must arrive unchanged. The "%2" shows up chained arg() calls: once the path stands
    // in for %1, the next arg() would replace the %2 inside it.
    window->openFile("/tmp/some %2 tree.xml");
    QCOMPARE(spy.size(), 1);
    // First argument of the first emission; the size check above keeps this index valid.
    QCOMPARE(spy[0][0].toString(), "/tmp/some %2 tree.xml");
}

void TestMainWindow::compactButtonWritesSetting()
{
    // The button shows the inverse of this setting: false means checked, and one click unchecks it
    // and stores true.
    Keys::PortsShow.write(false);
    Modes modes;
    auto window = makeWindow(modes);
    auto* compact = part<QToolButton>(*window, "buttonCompact");
    QVERIFY(compact->isChecked());
    // Created after the window, so style updates during construction are not counted and the click
    // must cause exactly one.
    QSignalSpy restyled(window->viewController(), &ViewController::styleUpdated);
    compact->click();
    QVERIFY(!compact->isChecked());
    QCOMPARE(Keys::PortsShow.read(), true);
    QCOMPARE(restyled.size(), 1);
}

void TestMainWindow::helpButtonOpensItsMenu()
{
    Modes modes;
    auto window = makeWindow(modes);
    // A small window in the screen's corner leaves the menu room. Qt moves a popup that would
    // leave the screen, and its position is compared exactly below.
    window->resize(700, 450);
    window->move(0, 0);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* help = part<QToolButton>(*window, "toolButtonHelp");
    QVERIFY(help->isVisible());

    // The help menu opens at the button's top-right corner, the button checked while it is open.
    QMenu* shown = nullptr;
    QPoint at;
    bool checkedWhileOpen = false;
    QStringList texts;
    // The click below does not return while the menu is open, so the checks run from this timer
    // inside the menu's own event loop. Until a popup appears, each tick returns and tries again.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped first, so that the checks run once.
        poll.stop();
        shown = menu;
        at = menu->pos();
        checkedWhileOpen = help->isChecked();
        for (QAction* action : menu->actions()) {
            if (action->isVisible())
                texts << action->text();
        }
        // Closes the menu, which lets the mouse click below return.
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    poll.start(10);
    QTest::mouseClick(help, Qt::LeftButton);
    QCOMPARE(shown, part<QMenu>(*window, "menuHelp"));
    QCOMPARE(at, help->mapToGlobal(help->rect().topRight()));
    QVERIFY(checkedWhileOpen);
    QVERIFY(!help->isChecked());
    // Without deployment addresses only the About entry is offered.
    QCOMPARE(texts, QStringList { "About Sapla2" });
}

void TestMainWindow::helpMenuOpensEachAddress_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("url");
    QTest::newRow("report issue") << "actionReportIssue"
                                  << "https://issues.example/sapla";
    QTest::newRow("about the library") << "actionAboutBT"
                                       << "https://docs.example/kestrune";
}

void TestMainWindow::helpMenuOpensEachAddress()
{
    QFETCH(QString, action);
    QFETCH(QString, url);
    // Both addresses are set for both rows, so an entry that opened the other's address would
    // fail.
    MainWindowKeys::DocumentationUrl.write("https://docs.example/kestrune");
    MainWindowKeys::IssuesUrl.write("https://issues.example/sapla");
    Modes modes;
    auto window = makeWindow(modes);
    UrlRecorder opened;
    // From here https addresses go to the recorder instead of a browser.
    QDesktopServices::setUrlHandler("https", &opened, "open");
    auto* entry = part<QAction>(*window, action);
    // The entry is offered because its address is set; without addresses only the About entry
    // shows.
    QVERIFY(entry->isVisible());
    entry->trigger();
    // Taken back before the comparison, since a failing QCOMPARE returns from the test at once and
    // the recorder is a local.
    QDesktopServices::unsetUrlHandler("https");
    QCOMPARE(opened.urls, QList<QUrl> { QUrl(url) });
}

void TestMainWindow::aboutBox()
{
    MainWindowKeys::ContactAddress.write("team@example.org");
    Modes modes;
    auto window = makeWindow(modes);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    bool seen = false;
    QStringList wrong; // what the box got wrong
    // The box is modal and holds up trigger() until it closes, so it is inspected from this timer
    // while it is open.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        seen = true;
        // Collects failures instead of using QVERIFY, which would only return from the lambda and
        // leave the box open.
        const auto expect = [&wrong](bool ok, const char* what) {
            if (!ok)
                wrong << what;
        };
        const auto label = [box](const char* name) { return box->findChild<QLabel*>(name); };
        QLabel* name = label("label");
        QLabel* version = label("labelVersion");
        QLabel* logo = label("label_3");
        QLabel* credits = label("label_4");
        auto* buttons = box->findChild<QDialogButtonBox*>("buttonBox");
        if (!name || !version || !logo || !credits || !buttons) {
            wrong << "a part is missing";
            // Closes the box so that trigger() returns; the entry in wrong then fails the test.
            box->reject();
            return;
        }
        expect(box->objectName() == "DialogAboutSapla", "object name");
        expect(box->windowTitle() == "About Sapla 2", "title");
        // Equal minimum and maximum sizes are what keep the box from being resized.
        expect(box->minimumSize() == QSize(600, 400) && box->maximumSize() == QSize(600, 400),
            "fixed size");
        expect(box->styleSheet() == "background-color:white", "style sheet");
        expect(name->text() == "Sapla 2", "name");
        expect(name->font().pointSize() == 22 && name->font().bold(), "name font");
        expect(version->text() == "version 1.7.1", "version");
        expect((name->alignment() & Qt::AlignHCenter) && (version->alignment() & Qt::AlignHCenter),
            "centred name and version");
        // Name over version over the row of logo and credits, OK at the bottom.
        expect(name->geometry().bottom() < version->geometry().top(), "name above version");
        expect(version->geometry().bottom() < logo->geometry().top(), "version above logo");
        // QRect::right() is the last pixel inside, so a logo covering 0 to 199 needs credits that
        // start at 215 or later.
        expect(logo->geometry().right() + 16 <= credits->geometry().left(), "logo left of credits");
        expect(std::max(logo->geometry().bottom(), credits->geometry().bottom())
                < buttons->geometry().top(),
            "row above the buttons");
        expect(!logo->pixmap().isNull() && logo->pixmap().width() <= 200
                && logo->pixmap().height() <= 200,
            "logo within 200 x 200");
        expect(credits->text().contains("Integrated Development Environment"), "credits text");
        expect(credits->text().contains("mailto:team@example.org"), "contact address");
        expect(credits->openExternalLinks(), "links open in the browser");
        expect(buttons->standardButtons() == QDialogButtonBox::Ok, "one OK button");
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    poll.start(10);
    part<QAction>(*window, "actionAboutSapla")->trigger();
    // Without this, a box that never appeared would pass, because wrong would be empty.
    QVERIFY(seen);
    QCOMPARE(wrong, QStringList {});
    QVERIFY(!QApplication::activeModalWidget()); // OK closed it
}

void TestMainWindow::minimumSizeFitsASmallScreen()
{
    // A 1366 x 768 screen with a 48-px panel, less a frame of 40 px (title and borders).
    const QSize room(1366 - 16, 768 - 48 - 40);
    // Uses the standard modes instead of the fakes, as the panels of the real modes decide how
    // small the window can get.
    MainWindow window(nullptr, MainWindow::StandardModes);
    // room comes to 1350 x 680.
    window.resize(room);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // As the window starts (the pages of later modes are added after the first is shown), then
    // in each mode.
    for (const char* button : { "", "toolButtonEditMode", "toolButtonMonitorMode",
             "toolButtonLogMode", "toolButtonEditMode" }) {
        // The empty name stands for the state at the start, where nothing is clicked. The edit
        // mode is visited twice, the second time after the pages of the others have been shown.
        if (*button)
            part<QToolButton>(window, button)->click();
        for (const bool rightPanel : { false, true }) {
            emit window.viewController()->rightPanelVisiblityChanged(rightPanel);
            // Lets pending layout requests run, so that the size hint below takes the changed
            // panel into account.
            QCoreApplication::processEvents();
            // Takes the larger value in each direction: 900 x 700 and 1000 x 600 give 1000 x 700.
            const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
            QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
                qPrintable(QString("%1%2: at least %3 x %4")
                               .arg(*button ? button : "at the start",
                                   rightPanel ? " with its right panel" : "")
                               .arg(least.width())
                               .arg(least.height())));
            // A window cannot be made smaller than its minimum, so getting exactly this size back
            // confirms that the contents fit.
            window.resize(room);
            QCOMPARE(window.size(), room);
        }
    }
}

void TestMainWindow::screenshot()
{
    // Empty when the variable is not set, and the test is then skipped rather than failed.
    const QString path = qEnvironmentVariable("SAPLA_SCREENSHOT");
    if (path.isEmpty())
        QSKIP("set SAPLA_SCREENSHOT to a PNG path to get a picture of the window");
    Modes modes;
    auto window = makeWindow(modes, [](Modes& m) {
        auto* wand = new QAction("Wand", m.editor);
        m.editor->buttons
            = { { ButtonAction::Top, ":/resources/icons_svg/gear_green.svg", wand, true } };
    });
    window->resize(1200, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // save() picks the image format from the path's suffix and returns false when it cannot write.
    QVERIFY(window->grab().save(path));
}

#include "test_main_window.moc"
