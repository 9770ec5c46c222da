/*
 * Starts the program, runs the event loop, then takes down the window, the option parser and the
 * application in that order.
 */
#include "app_start.h"
#include "mainwindow.h"
#include "utils/crash_log.h"
#include "utils/message_log.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>

#include <memory>

int main(int argc, char* argv[])
{
    qInstallMessageHandler(debugHandler);
    auto app = std::make_unique<QApplication>(argc, argv);
    // The names and the default format must be set before a default-constructed QSettings, which
    // picks its file from them.
    QCoreApplication::setOrganizationName("ZirorUravevir");
    QCoreApplication::setApplicationName("Sapla2");
    QSettings::setDefaultFormat(QSettings::IniFormat);

    ConfigureBackwardCPP();

    auto parser = std::make_unique<QCommandLineParser>();
    AddStartOptions(*parser);
    parser->process(*app);
    const StartOptions options = ReadStartOptions(*parser);

    auto window = StartMainWindow(options, ProgramStartSteps());
    CloseOnTerminationSignals(*window);
    QApplication::exec();

    // Widgets must be gone before QApplication is destroyed.
    window.reset();
    parser.reset();
    app.reset();
    return 0;
}
