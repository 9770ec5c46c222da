/*
 * Checks how the program starts, partly by running the built executable and partly by calling the
 * start functions inside the test process. Option parsing is tested directly on a parser, while
 * help and the error exit need a real process because they end the program. The start sequence is
 * observed through callbacks that append to a shared list, whose final order is compared with the
 * expected one. Window placement is measured against the primary screen, and the splash tests rely
 * on timers that fire while the splash runs its event loop.
 */
#include "app_start.h"
#include "canvas/view_controller.h"
#include "mainwindow.h"
#include "test_classes.h"
#include "test_paths.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSplashScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

struct ProgramRun
{
    // Stays -1 when the program did not start or did not finish in time, so callers can tell that
    // from a real exit code.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ProgramRun runProgram(const QStringList& arguments)
{
    QProcess program;
    program.start(QString::fromUtf8(sapla::test::BinDir()) + "/sapla2", arguments);
    ProgramRun run;
    if (!program.waitForFinished(30000)) {
        program.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while its
        // program still runs.
        program.waitForFinished();
        return run;
    }
    run.exitCode = program.exitCode();
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    return run;
}

/** The splash screens that are on screen now. */
int VisibleSplashes()
{
    int shown = 0;
    // The && binds tighter than the ?:, so a widget adds 1 only if it is a splash screen and
    // visible.
    for (QWidget* widget : QApplication::topLevelWidgets())
        shown += qobject_cast<QSplashScreen*>(widget) && widget->isVisible() ? 1 : 0;
    return shown;
}

} // namespace

void TestStart::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("noSplash");
    QTest::newRow("nothing") << QStringList {} << true << "" << false;
    QTest::newRow("no splash") << QStringList { "--nosplash" } << true << "" << true;
    QTest::newRow("short file") << QStringList { "-f", "a.xml" } << true << "a.xml" << false;
    QTest::newRow("long file") << QStringList { "--file", "a b.xml" } << true << "a b.xml" << false;
    QTest::newRow("file with equals")
        << QStringList { "--file=p/t.btproj" } << true << "p/t.btproj" << false;
    QTest::newRow("switch before file")
        << QStringList { "--nosplash", "--file", "t.xml" } << true << "t.xml" << true;
    QTest::newRow("switch after file")
        << QStringList { "-f", "t.xml", "--nosplash" } << true << "t.xml" << true;
    // In the rows that fail to parse, the last two columns are fillers: the test returns before it
    // reads them.
    QTest::newRow("unknown option") << QStringList { "--bogus" } << false << "" << false;
    QTest::newRow("missing value") << QStringList { "--file" } << false << "" << false;
}

void TestStart::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, parsed);
    QFETCH(QString, file);
    QFETCH(bool, noSplash);
    QCommandLineParser parser;
    AddStartOptions(parser);
    // parse() reports an error by returning false, where process() would end the test program. The
    // first list element stands for the program name and is not read as an option.
    QCOMPARE(parser.parse(QStringList { "sapla2" } + arguments), parsed);
    if (!parsed)
        return;
    const StartOptions options = ReadStartOptions(parser);
    QCOMPARE(options.file, file);
    QCOMPARE(options.noSplash, noSplash);
}

void TestStart::helpText()
{
    const ProgramRun run = runProgram({ "--help" });
    QCOMPARE(run.exitCode, 0);
    const QString text = QString::fromUtf8(run.out);
    QVERIFY2(text.contains("Sapla 2. The Kestrune IDE"), qPrintable(text));
    QVERIFY(text.contains("-f, --file <open>"));
    QVERIFY(text.contains("Open file"));
    QVERIFY(text.contains("--nosplash"));
    QVERIFY(text.contains("Don't show the splash screen"));
}

void TestStart::unknownOptionEndsProgram()
{
    const ProgramRun run = runProgram({ "--bogus" });
    // The -1 of a run that never finished is also non-zero, so it is excluded explicitly.
    QVERIFY(run.exitCode != 0 && run.exitCode != -1);
    QVERIFY2(run.err.contains("bogus"), run.err.constData());
}

void TestStart::placedCentred()
{
    QWidget window;
    window.resize(300, 200);
    PlaceMainWindow(window);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Each side is limited on its own: an available area of 1920 x 1040 gives 1600 x 800, one of
    // 1280 x 720 gives 1280 x 720. The 300 x 200 set before must not survive.
    QCOMPARE(window.size(), QSize(1600, 800).boundedTo(available.size()));
    QCOMPARE(window.geometry().center(), available.center());
    // Never larger than the screen, so the mode bar is not cut off on a small one.
    QVERIFY(available.contains(window.geometry()));
}

void TestStart::shownWindowFitsWithItsFrame()
{
    // The screen here is smaller than 1600 x 800; the shown window with its frame fits.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A precondition on the test screen: on a larger one the window would not have to shrink, and
    // the last check could not hold.
    QVERIFY(available.width() < 1600 || available.height() < 800);
    QWidget window;
    PlaceMainWindow(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window manager adds the frame some time after the window is shown; until then both
    // rectangles are equal and the fit would be tested without a frame.
    QTRY_VERIFY(window.frameGeometry() != window.geometry()); // framed
    QTRY_VERIFY2(available.contains(window.frameGeometry()),
        qPrintable(QString("frame %1,%2 %3x%4 in %5x%6")
                       .arg(window.frameGeometry().x())
                       .arg(window.frameGeometry().y())
                       .arg(window.frameGeometry().width())
                       .arg(window.frameGeometry().height())
                       .arg(available.width())
                       .arg(available.height())));
    QCOMPARE(window.frameGeometry().center(), available.center());
    // As large as the area allows.
    QVERIFY(window.frameGeometry().width() == available.width()
        || window.frameGeometry().height() == available.height());
}

void TestStart::startRunsItsStepsInOrder_data()
{
    QTest::addColumn<bool>("noSplash");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("order");
    const QStringList withSplash { "splash", "plug-ins (no splash on screen)", "window",
        "open a.xml (window hidden)", "shown" };
    QTest::newRow("splash, file") << false << "a.xml" << withSplash;
    // mid(1) drops the leading "splash" and keeps the other steps.
    QTest::newRow("no splash, file") << true << "a.xml" << withSplash.mid(1);
    QTest::newRow("splash, no file")
        << false << ""
        << QStringList { "splash", "plug-ins (no splash on screen)", "window", "shown" };
}

void TestStart::startRunsItsStepsInOrder()
{
    QFETCH(bool, noSplash);
    QFETCH(QString, file);
    QFETCH(QStringList, order);
    QSettings().clear();
    QStringList steps;
    StartSteps start;
    start.splash = [&] {
        RunSplashScreen(300);
        // Recorded after the splash call returns, so the plug-in step that follows must find no
        // splash on screen.
        steps << "splash";
    };
    start.loadPlugins = [&] {
        steps << QString("plug-ins (%1)")
                     .arg(VisibleSplashes() == 0 ? "no splash on screen" : "splash on screen");
    };
    MainWindow* built = nullptr;
    start.makeWindow = [&] {
        steps << "window";
        auto window = std::make_unique<MainWindow>(nullptr, MainWindow::ModeFactory {});
        // The raw pointer stays valid when ownership moves to the caller, and the lambda below
        // needs it to see whether the window is visible when the file is opened.
        built = window.get();
        QObject::connect(window->viewController(), &ViewController::openFileRequested, window.get(),
            [&](const QString& path) {
                steps << QString("open %1 (window %2)")
                             .arg(path, built->isVisible() ? "shown" : "hidden");
            });
        return window;
    };
    StartOptions options;
    options.noSplash = noSplash;
    options.file = file;
    const std::unique_ptr<MainWindow> window = StartMainWindow(options, start);
    QCOMPARE(window.get(), built);
    // Showing has no callback, so it is read from the result. A hidden, minimised or maximised
    // window adds nothing, and the comparison fails for the missing last step.
    if (window->isVisible() && window->windowState() == Qt::WindowNoState)
        steps << "shown";
    QCOMPARE(steps, order);
}

void TestStart::splashWaitsItsTime()
{
    bool shownAtOnce = false;
    // A zero timer fires only once an event loop runs, here the one inside RunSplashScreen(), so
    // it sees the splash while it is up.
    QTimer::singleShot(0, [&] { shownAtOnce = VisibleSplashes() == 1; });
    QElapsedTimer clock;
    clock.start();
    RunSplashScreen();
    const qint64 ms = clock.elapsed();
    QVERIFY(shownAtOnce);
    // The lower bound proves the default time is waited out; the upper one leaves 400 ms for a
    // slow machine.
    QVERIFY2(ms >= 2000 && ms < 2400, qPrintable(QString::number(ms)));
    QCOMPARE(VisibleSplashes(), 0);
}

void TestStart::clickEndsTheSplash()
{
    QTimer click;
    QObject::connect(&click, &QTimer::timeout, &click, [&click] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QSplashScreen*>(widget) && widget->isVisible()) {
                // The timer repeats until a splash is visible and stops before the click, so
                // exactly one click is sent. Its stopped state later proves that the click, not
                // the 10 second limit, ended the splash.
                click.stop();
                QTest::mouseClick(widget, Qt::LeftButton);
            }
        }
    });
    click.start(50);
    QElapsedTimer clock;
    clock.start();
    RunSplashScreen(10000);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!click.isActive()); // it was clicked
    QCOMPARE(VisibleSplashes(), 0);
}
