/*
 * Drives a real MainWindow through its mode buttons and checks what the log replay mode shows and
 * what it leaves behind. Each test loads the plugins, creates a PromptRecorder, shows the window,
 * enters the replay through toolButtonLogMode and opens a log just written to a temporary folder.
 * From there the tests look at the panels, at the data controller's trees and models, or at the
 * column widths of the transitions table. One test hands the window its own pair of modes, since
 * leaving the replay needs another mode to go to.
 */
#include "replay_mode_fixture.h"
#include "replay_mode_tests.h"

#include "canvas/split_tab_widget.h"
#include "mainwindow.h"
#include "utils/transitions_model.h"
#include "widgets/transitions_widget.h"

#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>

using namespace replaytest;

namespace {

/// The smallest other mode, to switch to and back.
class OtherMode : public QObject, public ModeAbstract
{
public:
    OtherMode(DataController* data, ViewController* view, QObject* parent)
        : QObject(parent)
        , ModeAbstract(data, view)
        , _panel(new QLabel(QStringLiteral("other")))
    {
    }
    QString name() override { return QStringLiteral("Other"); }
    QString iconPath() override { return {}; }
    bool canExit(bool) override { return true; }
    QWidget* leftPanel() override { return _panel; }

protected:
    void onConfigRequested(TreeID, QtNodes::NodeId, std::shared_ptr<sapla::NodeInstance>,
        QtNodes::ClickedArea, int) override
    {
    }

private:
    QLabel* _panel;
};

// Searches the whole child tree by object name and returns null when no button has it. Only the
// first test checks the pointer; the others click it directly.
QToolButton* ModeButton(MainWindow& window, const char* name)
{
    return window.findChild<QToolButton*>(QString::fromLatin1(name));
}

/** Grabs the window into the file named by SAPLA_REPLAY_SHOT, when that is set. */
void MaybeShoot(QWidget& window, const char* suffix)
{
    // The variable holds a path prefix, not a full file name: "/tmp/a" with the suffix "-welcome"
    // gives "/tmp/a-welcome.png".
    const QString base = qEnvironmentVariable("SAPLA_REPLAY_SHOT");
    if (!base.isEmpty())
        window.grab().save(base + suffix + ".png");
}

} // namespace

void TestReplayWindow::mainWindowOffersTheReplayMode()
{
    LoadBuiltPlugins();
    PromptRecorder prompts;
    MainWindow window;
    window.resize(1600, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QToolButton* button = ModeButton(window, "toolButtonLogMode");
    QVERIFY(button);
    QVERIFY(button->isVisible());
    button->click();
    // The cast gives null when another mode is current, so the check below also proves that the
    // click switched modes.
    auto* mode = dynamic_cast<LogReplayMode*>(window.currentMode());
    QVERIFY(mode);
    QCOMPARE(mode->name(), QString("Log Replay"));
    QCOMPARE(mode->flags(), ModeFlags(15));
    QCOMPARE(window.viewController()->modeFlags(), ModeFlags(15));
    QVERIFY(mode->leftPanel()->isVisible());
    QVERIFY(mode->welcomeWidget()->isVisible());
    MaybeShoot(window, "-welcome");

    QTemporaryDir dir;
    const QString path = dir.filePath("window.btlog");
    QVERIFY(fixtures::WriteFile(path, TraceLog(RunXml(), 1'700'000'000'000'000LL)));
    // Opening a log swaps the welcome page for the right panel and the footer, and must leave a
    // tree view current.
    QVERIFY(mode->openFile(path));
    QVERIFY(mode->rightPanel()->isVisible());
    QVERIFY(mode->footerWidget()->isVisible());
    QVERIFY(!mode->welcomeWidget()->isVisible());
    QVERIFY(window.viewController()->splitWidget()->currentView());
    QVERIFY(window.viewController()->splitWidget()->currentView()->isVisible());
    MaybeShoot(window, "-loaded");
}

void TestReplayWindow::leavingTheModeClearsTheDataHub()
{
    LoadBuiltPlugins();
    PromptRecorder prompts;
    // Filled in by the lambda while the window is being built. It is declared before the window
    // because the lambda holds a reference to it.
    LogReplayMode* replay = nullptr;
    MainWindow window(
        nullptr, [&replay](DataController* data, ViewController* view, MainWindow* w) {
            replay = new LogReplayMode(data, view, w);
            return QList<MainWindow::ModeEntry> { { MainWindow::ModeSlot::Editor,
                                                      new OtherMode(data, view, w) },
                { MainWindow::ModeSlot::Replay, replay } };
        });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ModeButton(window, "toolButtonLogMode")->click();
    QCOMPARE(window.currentMode(), static_cast<ModeAbstract*>(replay));

    QTemporaryDir dir;
    const QString path = dir.filePath("leave.btlog");
    QVERIFY(fixtures::WriteFile(path, TraceLog(RunXml(), 0)));
    QVERIFY(replay->openFile(path));
    QCOMPARE(window.dataController()->trees().size(), size_t(2));
    // MoveBase is known here only through the opened log, which makes it the marker for the
    // clean-up checked below.
    QVERIFY(window.dataController()->findModel("MoveBase"));

    ModeButton(window, "toolButtonEditMode")->click();
    QVERIFY(window.currentMode() != static_cast<ModeAbstract*>(replay));
    QVERIFY(window.dataController()->trees().empty());
    QVERIFY(!window.dataController()->findModel("MoveBase"));
    // Sequence is a built-in node of the behavior tree library. It must survive, so leaving may
    // drop the log's models but not the whole registry.
    QVERIFY(window.dataController()->findModel("Sequence"));
    QVERIFY(!window.viewController()->splitWidget()->currentView());
    QVERIFY(!replay->logInfo());
    QCOMPARE(replay->player()->transitionsCount(), 0);
    QCOMPARE(replay->transitionsWidget()->model()->rowCount(), 0);

    // Back in the replay, the log is gone and its welcome page is up.
    ModeButton(window, "toolButtonLogMode")->click();
    QVERIFY(replay->welcomeWidget()->isVisible());
}

// `wanted` says whether the pane is expected to get its full preferred width at that window size.
void TestReplayWindow::tablePaneShowsEveryColumn_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("wanted");
    // On the smaller screen the welcome pages' least width leaves the pane less than it asks.
    QTest::newRow("1600 x 900") << QSize(1600, 900) << true;
    QTest::newRow("1366 x 768") << QSize(1366, 768) << false;
}

void TestReplayWindow::tablePaneShowsEveryColumn()
{
    QFETCH(QSize, size);
    QFETCH(bool, wanted);
    // A first start: no pane width stored.
    QSettings().remove(QStringLiteral("MainWindow::splitterSize::2"));
    LoadBuiltPlugins();
    PromptRecorder prompts;
    MainWindow window;
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ModeButton(window, "toolButtonLogMode")->click();
    auto* mode = dynamic_cast<LogReplayMode*>(window.currentMode());
    QVERIFY(mode);
    QTemporaryDir dir;
    const QString path = dir.filePath("pane.btlog");
    QVERIFY(fixtures::WriteFile(path, TraceLog(RunXml(), 5000)));
    QVERIFY(mode->openFile(path));
    // Delivers the pending layout and resize events first, as the widths measured below would
    // otherwise be stale.
    QCoreApplication::processEvents();

    TransitionsWidget* pane = mode->transitionsWidget();
    auto* table = pane->findChild<QTableView*>(QStringLiteral("tableView"));
    QHeaderView* header = table->horizontalHeader();
    if (wanted)
        QVERIFY(pane->width() >= pane->sizeHint().width());
    // The columns together fit the viewport, so no horizontal scrolling is needed. This holds for
    // both sizes, even where the pane is narrower than its hint.
    QVERIFY(header->length() <= table->viewport()->width());
    // Column 1 is the name column and the only one allowed to shorten its text, and only in the
    // narrow case. U+2026 is the ellipsis that ends an elided text.
    for (int column = 0; column < 4; ++column) {
        const QString label
            = pane->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // Whole, or for the name column at least elided rather than clipped.
        if (wanted || column != 1)
            QCOMPARE(pane->headerText(column), label);
        else
            QVERIFY(pane->headerText(column) == label
                || pane->headerText(column).endsWith(QChar(0x2026)));
    }
    // Columns 2 and 3 must have room for whichever status turns up, not just for those in this
    // log. The status is passed as the message, so a failure names the one that did not fit.
    for (const char* status : { "RUNNING", "SUCCESS", "FAILURE", "SKIPPED" }) {
        QVERIFY2(table->columnWidth(2) >= pane->cellWidth(status), status);
        QVERIFY2(table->columnWidth(3) >= pane->cellWidth(status), status);
    }
    MaybeShoot(window, size.width() == 1600 ? "-pane-1600" : "-pane-1366");
}
