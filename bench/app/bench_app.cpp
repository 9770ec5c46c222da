// The main window from the program's start to its first painted frame: what main() does after
// the application object and the plug-ins (the window built, placed and shown, the event loop
// run until the window has painted once), in turns with a bare QMainWindow shown the same way.
// Printed for reference, without a target. bench_app [rounds]
#include "app_start.h"
#include "mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

/// Notes the first paint of any widget of one window.
class PaintWatch : public QObject
{
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && target && object->isWidgetType()
            && static_cast<QWidget*>(object)->window() == target)
            painted = true;
        return false;
    }
    QWidget* target = nullptr;
    bool painted = false;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/** Builds a window with `make`, places and shows it as main() does, and runs the event loop
    until it has painted once; the milliseconds taken. */
double TimeToFirstFrame(PaintWatch& watch, const std::function<std::unique_ptr<QWidget>()>& make)
{
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QWidget> window = make();
    watch.target = window.get();
    watch.painted = false;
    PlaceMainWindow(*window);
    window->showNormal();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 5);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    watch.target = nullptr;
    window.reset();
    QCoreApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("SaplaBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_app"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings().clear();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    PaintWatch watch;
    app.installEventFilter(&watch);
    std::printf("main window to its first painted frame, %d rounds in turns, median taken; "
                "load average at start: ",
        rounds);
    if (QFile load(QStringLiteral("/proc/loadavg")); load.open(QIODevice::ReadOnly))
        std::printf("%s", load.readLine().constData());
    // One of each first, so that neither side pays the process's first-use costs.
    TimeToFirstFrame(watch, [] { return std::make_unique<MainWindow>(); });
    TimeToFirstFrame(watch, [] { return std::make_unique<QMainWindow>(); });
    std::vector<double> full;
    std::vector<double> bare;
    for (int round = 0; round < rounds; ++round) {
        full.push_back(TimeToFirstFrame(watch, [] { return std::make_unique<MainWindow>(); }));
        bare.push_back(TimeToFirstFrame(watch, [] { return std::make_unique<QMainWindow>(); }));
    }
    std::printf("main window: %.1f ms; a bare QMainWindow (reference, no target): %.1f ms; "
                "ratio %.1f\n",
        Median(full), Median(bare), Median(full) / Median(bare));
    return 0;
}
