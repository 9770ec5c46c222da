#pragma once

#include "plugin_host/settings_key.h"

#include <QString>

// Preferences whose owners sit above the hub (the editor and the monitor) or in the plug-in
// host: the preferences dialog writes them and cannot include their headers, so each is
// declared here once and its owner reads this declaration.

namespace Keys {
/// Whether the editor loads the <include> files of a file it opens: "ask", "always" or "never".
inline const sapla::SettingsKey<QString> AutoloadIncludes { "Settings::autoload_includes", "ask" };
/// Tree files are printed with one attribute per line.
inline const sapla::SettingsKey<bool> IndentXML { "Settings::indent_XML", true };
/// Tree files are written in the old element syntax (<Action ID="..."/>).
inline const sapla::SettingsKey<bool> OldXML { "Settings::old_XML", false };
/// Empty port values are left out of tree files even when the port has no default.
inline const sapla::SettingsKey<bool> OmitEmpty { "Settings::omit_empty", false };
/// The monitor client's reply time-out, in milliseconds.
inline const sapla::SettingsKey<int> MonitorTimeout { "Settings::monitor_timeout", 500 };
/// The range of that time-out the preferences offer; a stored value outside it is clamped.
inline constexpr int kMonitorTimeoutMinMs = 100;
inline constexpr int kMonitorTimeoutMaxMs = 5000;
/// The name of the log writer that records monitored runs; the plug-in host stores the first
/// writer's name when the key is absent.
inline const sapla::SettingsKey<QString> MonitorCurrentLogger { "Settings::monitor_current_logger",
    {} };
} // namespace Keys
