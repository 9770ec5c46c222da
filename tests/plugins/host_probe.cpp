// Runs the plug-in host once on a folder and prints what it registered, for test_plugin_host:
//   plugin_host_probe FOLDER
#include "log_parser_plugin.h"
#include "log_writer_plugin.h"
#include "plugin_host/plugins_registry.h"
#include "plugin_host/register_plugins.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdio>

namespace {

void print(const QString& line)
{
    std::fputs(qPrintable(line + '\n'), stdout);
}

// Turns each Qt message into an output line, so the test can read the host's warnings in order
// with the rest.
void handler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    print(QStringLiteral("MSG ") + message);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The names and the format decide which file a default QSettings opens, so they are set before
    // the host runs and before the read at the end.
    QCoreApplication::setOrganizationName("ZirorUravevir");
    QCoreApplication::setApplicationName("Sapla2");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    if (argc < 2)
        return 2;
    qInstallMessageHandler(handler);
    RegisterPlugins(QDir(QString::fromLocal8Bit(argv[1])));
    // Restores the default handler, so MSG lines come from the registration alone.
    qInstallMessageHandler(nullptr);
    for (const auto& [name, parser] : PluginRegistry<LogParser>::instance().registered())
        print(QStringLiteral("PARSER %1 %2").arg(name, parser->acceptingFileSuffix().join(',')));
    for (const auto& [name, writer] : PluginRegistry<LogWriter>::instance().registered())
        print(QStringLiteral("WRITER %1 %2").arg(name, writer->suggestedFileSuffix()));
    QSettings settings;
    const QString key = QStringLiteral("Settings::monitor_current_logger");
    // The marker keeps a key that was never written distinct from one stored with an empty value.
    print(QStringLiteral("LOGGER ")
        + (settings.contains(key) ? settings.value(key).toString() : QStringLiteral("(absent)")));
    return 0;
}
