#include "replay_mode_fixture.h"
#include "replay_mode_tests.h"

#include "mainwindow.h"
#include "utils/transitions_model.h"
#include "widgets/split_tab_widget.h"
#include "widgets/transitions_widget.h"

#include <QLabel>
#include <QStackedWidget>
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

QToolButton* ModeButton(MainWindow& window, const char* name)
{
    return window.findChild<QToolButton*>(QString::fromLatin1(name));
}

/** Grabs the window into the file named by SAPLA_REPLAY_SHOT, when that is set. */
void MaybeShoot(QWidget& window, const char* suffix)
{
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
    QVERIFY(window.dataController()->findModel("MoveBase"));

    ModeButton(window, "toolButtonEditMode")->click();
    QVERIFY(window.currentMode() != static_cast<ModeAbstract*>(replay));
    QVERIFY(window.dataController()->trees().empty());
    QVERIFY(!window.dataController()->findModel("MoveBase"));
    QVERIFY(window.dataController()->findModel("Sequence"));
    QVERIFY(!window.viewController()->splitWidget()->currentView());
    QVERIFY(!replay->logInfo());
    QCOMPARE(replay->player()->transitionsCount(), 0);
    QCOMPARE(replay->transitionsWidget()->model()->rowCount(), 0);

    // Back in the replay, the log is gone and its welcome page is up.
    ModeButton(window, "toolButtonLogMode")->click();
    QVERIFY(replay->welcomeWidget()->isVisible());
}
