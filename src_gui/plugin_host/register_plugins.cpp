#include "plugin_host/register_plugins.h"

#include "log_parser_plugin.h"
#include "log_writer_plugin.h"
#include "plugin_host/plugins_registry.h"
#include "plugin_host/preference_keys.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <QSettings>

namespace {

const QString& LoggerKey = Keys::MonitorCurrentLogger.key;

// Someone besides the owner may replace such a file, or put one into such a folder; loading it
// would run their code.
bool othersMayWrite(const QFileInfo& info)
{
    return info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther);
}

// The real file behind a listed entry (every symbolic link resolved) when it may be loaded: a
// regular file that only its owner may write, in a folder that only its owner may write.
QString trustedFile(const QFileInfo& listed)
{
    const QString real = listed.canonicalFilePath(); // empty for a dangling link
    if (real.isEmpty())
        return {};
    const QFileInfo file(real);
    if (!file.isFile() || file.size() == 0)
        return {};
    if (othersMayWrite(file) || othersMayWrite(QFileInfo(file.absolutePath()))) {
        qWarning().noquote() << "not loading the plugin" << listed.fileName()
                             << "that others may replace:" << real;
        return {};
    }
    return real;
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
    if (!QLibrary::isLibrary(info.fileName()))
        return;
    // An empty file cannot be mapped for its metadata, and the loader would complain about it.
    // The file checked is the file loaded: the loader gets the resolved path.
    const QString path = trustedFile(info);
    if (path.isEmpty())
        return;
    QPluginLoader loader(path);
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
    // The folder as listed may be a link: the real one is what others could write into.
    const QString real = directory.canonicalPath();
    if (real.isEmpty())
        return;
    if (othersMayWrite(QFileInfo(real))) {
        qWarning() << "not loading plugins from the folder others may write to" << directory.path();
        return;
    }
    directory.setFilter(QDir::Files);
    directory.setSorting(QDir::Unsorted);
    for (const QFileInfo& info : directory.entryInfoList())
        loadOne(info);
}
