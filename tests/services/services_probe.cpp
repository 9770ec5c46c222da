// A child process for the tests: it logs through the program's message handler or dies on a
// fatal signal, so that the tests can look at what it leaves behind.
#include "utils/crash_log.h"
#include "utils/message_log.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstring>

namespace {

volatile int* nowhere = nullptr;

[[gnu::noinline]] int probeCrashFirst()
{
    return *nowhere + 1;
}

[[gnu::noinline]] int probeCrashSecond()
{
    return *nowhere + 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "crash-early") == 0)
        return probeCrashFirst();
    qInstallMessageHandler(debugHandler);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZirorUravevir");
    QCoreApplication::setApplicationName("Sapla2");
    ConfigureBackwardCPP();
    if (std::strcmp(mode, "crash-first") == 0)
        return probeCrashFirst();
    if (std::strcmp(mode, "crash-second") == 0)
        return probeCrashSecond();
    if (std::strcmp(mode, "log") == 0) {
        qDebug() << "plain debug";
        qInfo() << "for your information";
        qWarning() << "careful";
        qCritical() << "this is bad";
        return 0;
    }
    if (std::strcmp(mode, "fatal") == 0)
        qFatal("cannot go on");
    return 3;
}
