#pragma once

#include <QString>

#include <functional>
#include <memory>

class MainWindow;
class QCommandLineParser;

/// What the command line asks of the start.
struct StartOptions
{
    QString file; ///< the file to open, empty for none
    bool noSplash = false;
};

/** Sets up the program's command line: description, help, "-f/--file <open>", "--nosplash". */
void AddStartOptions(QCommandLineParser& parser);

/** The options of a parser that has processed the arguments. */
StartOptions ReadStartOptions(const QCommandLineParser& parser);

/** Shows the splash picture for up to `maxMs` milliseconds; a click ends it early. */
void RunSplashScreen(int maxMs = 2000);

/** Makes SIGTERM and SIGINT close `window` through its close event, as a desktop session ending
    or a Ctrl+C in the terminal asks; the window may still refuse. */
void CloseOnTerminationSignals(class QWidget& window);

/** Sizes the window to 1600 x 800 and centres it on the primary screen's available area. Where
    the screen is smaller, the window with its frame fits the area: the frame is known only once
    the window manager has framed the shown window, so the window is fitted again then. */
void PlaceMainWindow(class QWidget& window);

/// The steps of the start that the command line does not decide, each run once.
struct StartSteps
{
    std::function<void()> splash; ///< shows the splash and returns once it is gone
    std::function<void()> loadPlugins;
    std::function<std::unique_ptr<MainWindow>()> makeWindow;
};

/** The program's own steps: the splash picture for up to 2 s, the plug-ins beside the program,
    the main window with its modes. */
StartSteps ProgramStartSteps();

/** Runs the start in its order: the splash (unless the options say no), the plug-ins, the main
    window, the file of the command line, the window's placement; then shows the window in its
    normal state and returns it. */
std::unique_ptr<MainWindow> StartMainWindow(const StartOptions& options, const StartSteps& steps);
