#include "app_start.h"
#include "mainwindow.h"
#include "utils/crash_log.h"
#include "utils/message_log.h"
#include "utils/register_plugins.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QSettings>

#include <memory>

int main(int argc, char* argv[])
{
    qInstallMessageHandler(debugHandler);
    auto app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName("ZirorUravevir");
    QCoreApplication::setApplicationName("Sapla2");
    QSettings::setDefaultFormat(QSettings::IniFormat);

    ConfigureBackwardCPP();

    auto parser = std::make_unique<QCommandLineParser>();
    AddStartOptions(*parser);
    parser->process(*app);
    const StartOptions options = ReadStartOptions(*parser);

    if (!options.noSplash)
        RunSplashScreen();

    // The log parsers and writers live beside the program.
    RegisterPlugins(QDir(QCoreApplication::applicationDirPath()));

    auto window = std::make_unique<MainWindow>();
    if (!options.file.isEmpty())
        window->openFile(options.file);
    QApplication::setWindowIcon(QIcon(":/resources/sapla2.png"));
    PlaceMainWindow(*window);
    window->setWindowIcon(QIcon("./sapla2.ico"));
    window->showNormal();
    CloseOnTerminationSignals(*window);
    QApplication::exec();

    window.reset();
    parser.reset();
    app.reset();
    return 0;
}
