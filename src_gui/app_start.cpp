#include "app_start.h"

#include "mainwindow.h"
#include "plugin_host/register_plugins.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMargins>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QSplashScreen>
#include <QThread>
#include <QTimer>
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
    struct sigaction action
    {
    };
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

namespace {

/// The frame around `window`: zero until the window manager has framed the shown window.
QMargins FrameMargins(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
        frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

/** Shrinks `window` so that it fits `area` with its frame, and centres it there; a window that
    fits stays as it is. */
void FitIntoArea(QWidget& window, const QRect& area)
{
    if (area.isEmpty() || area.contains(window.frameGeometry()))
        return;
    const QMargins frame = FrameMargins(window);
    const QSize size = window.size().boundedTo(area.size().shrunkBy(frame));
    if (size != window.size())
        window.resize(size);
    QRect placed(QPoint(0, 0), size.grownBy(frame));
    placed.moveCenter(area.center());
    window.move(placed.topLeft()); // a window's position is that of its frame
}

/// Keeps a shown window with its frame inside the screen's available area while the window
/// manager frames it; after that the user's own moves and sizes are left alone.
class FrameFitter : public QObject
{
public:
    explicit FrameFitter(QWidget& window)
        : QObject(&window)
        , _window(window)
    {
        window.installEventFilter(this);
        if (window.isVisible())
            start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            start();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (_started)
                fit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Long enough for a window manager to frame the window, too short to fight the user.
    static constexpr int kFramingMs = 3000;

    void start()
    {
        if (_started)
            return;
        _started = true;
        QTimer::singleShot(kFramingMs, this, &QObject::deleteLater);
        // Some window managers tell the frame without moving the window.
        for (const int ms : { 50, 250, 1000 })
            QTimer::singleShot(ms, this, [this] { fit(); });
    }

    void fit()
    {
        if (_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            return;
        if (const QScreen* screen = _window.screen())
            FitIntoArea(_window, screen->availableGeometry());
    }

    QWidget& _window;
    bool _started = false;
};

} // namespace

void PlaceMainWindow(QWidget& window)
{
    window.resize(1600, 800);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = window.frameGeometry();
    frame.moveCenter(area.center());
    window.move(frame.topLeft());
    // On a smaller screen the window would open with its mode bar, or the gear at its bottom,
    // off the screen.
    FitIntoArea(window, area);
    new FrameFitter(window);
}

StartSteps ProgramStartSteps()
{
    StartSteps steps;
    steps.splash = [] { RunSplashScreen(); };
    // The log parsers and writers live beside the program.
    steps.loadPlugins = [] { RegisterPlugins(QDir(QCoreApplication::applicationDirPath())); };
    steps.makeWindow = [] { return std::make_unique<MainWindow>(); };
    return steps;
}

std::unique_ptr<MainWindow> StartMainWindow(const StartOptions& options, const StartSteps& steps)
{
    // The splash is gone before the plug-ins load and the window is built.
    if (!options.noSplash && steps.splash)
        steps.splash();
    if (steps.loadPlugins)
        steps.loadPlugins();
    std::unique_ptr<MainWindow> window = steps.makeWindow();
    if (!options.file.isEmpty())
        window->openFile(options.file);
    QApplication::setWindowIcon(QIcon(":/resources/sapla2.png"));
    PlaceMainWindow(*window);
    window->setWindowIcon(QIcon("./sapla2.ico"));
    window->showNormal();
    return window;
}
