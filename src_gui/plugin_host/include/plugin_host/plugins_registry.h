#pragma once

#include <QString>

#include <map>
#include <memory>

/// The loaded plug-ins of one interface, by name. The pointers do not own their plug-ins: each
/// is the root instance of a library that stays loaded until the process ends.
template <typename T> class PluginRegistry
{
public:
    using Map = std::map<QString, std::shared_ptr<T>>;

    /** The single registry of T. */
    static PluginRegistry& instance()
    {
        static PluginRegistry registry;
        return registry;
    }

    /** Adds the plug-in unless the name is taken; the first registration keeps the name. */
    bool registerPlugin(QString name, std::shared_ptr<T> plugin)
    {
        return _plugins.try_emplace(std::move(name), std::move(plugin)).second;
    }

    /** Every plug-in, in case-sensitive name order. */
    const Map& registered() const { return _plugins; }

    /** The plug-in registered under `name`, or null. */
    std::shared_ptr<T> get(QString name) const
    {
        const auto it = _plugins.find(name);
        return it == _plugins.end() ? nullptr : it->second;
    }

private:
    PluginRegistry() = default;

    Map _plugins;
};
