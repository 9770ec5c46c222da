#include "utils/register_plugins.h"

#include "log_parser_plugin.h"
#include "log_writer_plugin.h"
#include "utils/plugins_registry.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <QSettings>

namespace {

const QString LoggerKey = QStringLiteral("Settings::monitor_current_logger");

// Anyone may replace a world-writable file; loading it would run their code.
bool isWorldWritable(const QFileInfo& info)
{
    return info.permission(QFileDevice::WriteOther);
}

// The interface id is read from the metadata, which runs no code of the library.
bool declaresLogInterface(const QPluginLoader& loader)
{
    const QString iid = loader.metaData().value(QStringLiteral("IID")).toString();
    return iid == QLatin1String(LogParser_iid) || iid == QLatin1String(LogWriter_iid);
}

template <typename T> void registerInstance(T* plugin, const QFileInfo& info, const char* kind)
{
    // No-op deleter: the plug-in object belongs to its library.
    std::shared_ptr<T> pointer(plugin, [](T*) {});
    PluginRegistry<T>::instance().registerPlugin(plugin->name(), pointer);
    qDebug().noquote().nospace() << "loaded " << kind << " plugin: " << info.fileName();
}

void storeDefaultLogger()
{
    QSettings settings;
    const auto& writers = PluginRegistry<LogWriter>::instance().registered();
    if (!settings.contains(LoggerKey) && !writers.empty())
        settings.setValue(LoggerKey, writers.begin()->first);
}

void loadOne(const QFileInfo& info)
{
    // An empty file cannot be mapped for its metadata, and the loader would complain about it.
    if (!QLibrary::isLibrary(info.fileName()) || info.size() == 0 || isWorldWritable(info))
        return;
    QPluginLoader loader(info.absoluteFilePath());
    if (!declaresLogInterface(loader))
        return;
    // A library that fails to load is passed over without a word, like any other file.
    QObject* root = loader.instance();
    if (!root)
        return;
    if (auto* parser = qobject_cast<LogParser*>(root))
        registerInstance(parser, info, "Parser");
    if (auto* writer = qobject_cast<LogWriter*>(root))
        registerInstance(writer, info, "Writer");
    storeDefaultLogger();
}

} // namespace

void RegisterPlugins(QDir directory)
{
    if (isWorldWritable(QFileInfo(directory.absolutePath()))) {
        qWarning() << "not loading plugins from the world-writable folder" << directory.path();
        return;
    }
    directory.setFilter(QDir::Files);
    directory.setSorting(QDir::Unsorted);
    for (const QFileInfo& info : directory.entryInfoList())
        loadOne(info);
}
