/*
 * Registers the plug-ins of the build folder with the host and looks them up by name, which needs
 * LoadBuiltPlugins first.
 */
#include "plugin_access.h"
#include "test_paths.h"

#include "plugin_host/plugins_registry.h"
#include "plugin_host/register_plugins.h"

#include <QDir>
#include <QPluginLoader>

void LoadBuiltPlugins()
{
    static bool loaded = false;
    if (!loaded)
        RegisterPlugins(QDir(QString::fromUtf8(sapla::test::BinDir())));
    loaded = true;
}

LogParser* Parser(const QString& name)
{
    return PluginRegistry<LogParser>::instance().get(name).get();
}

LogWriter* Writer(const QString& name)
{
    return PluginRegistry<LogWriter>::instance().get(name).get();
}

// The temporary loader does not unload the library when it is destroyed, so the returned object
// stays usable.
QObject* PluginObject(const QString& library)
{
    // The loader hands out the one root instance that the host registered.
    return QPluginLoader(QDir(QString::fromUtf8(sapla::test::BinDir())).filePath(library))
        .instance();
}
