#include "app_start.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>
#include <QThread>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

QCommandLineOption fileOption()
{
    return QCommandLineOption({ "f", "file" }, "Open file", "open");
}

QCommandLineOption noSplashOption()
{
    return QCommandLineOption("nosplash", "Don't show the splash screen");
}

int terminationPipe[2] = { -1, -1 };

// Only an async-signal-safe write here; the event loop does the rest.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(terminationPipe[0], &byte, 1);
}

} // namespace

void CloseOnTerminationSignals(QWidget& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationPipe[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(terminationPipe[1], &byte, 1);
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void AddStartOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription("Sapla 2. The Kestrune IDE");
    parser.addHelpOption();
    parser.addOption(fileOption());
    parser.addOption(noSplashOption());
}

StartOptions ReadStartOptions(const QCommandLineParser& parser)
{
    StartOptions options;
    options.file = parser.value(fileOption());
    options.noSplash = parser.isSet(noSplashOption());
    return options;
}

void RunSplashScreen(int maxMs)
{
    QSplashScreen splash(QPixmap(":/resources/sprout.png"));
    splash.show();
    QElapsedTimer shown;
    shown.start();
    // A click on the splash hides it and ends the wait.
    while (shown.elapsed() < maxMs && !splash.isHidden()) {
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
}

void PlaceMainWindow(QWidget& window)
{
    QSize size(1600, 800);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // On a smaller screen the window would open with its mode bar off the left edge.
    if (screen)
        size = size.boundedTo(screen->availableGeometry().size());
    window.resize(size);
    if (screen) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}
