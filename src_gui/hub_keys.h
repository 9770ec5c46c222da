#pragma once

#include "plugin_host/settings_key.h"

/// Settings the hub's canvas and data share with the preferences and the main window.
namespace Keys {

/// The format generation the program works in; written by the main window and the
/// preferences, read at start and by the widgets that differ per generation.
inline const sapla::SettingsKey<int> FormatGeneration { QStringLiteral("Sapla::format"), 4 };

/// How node widgets show their ports and conditions.
inline const sapla::SettingsKey<bool> PortsShow { "Settings::ports_show", true };
inline const sapla::SettingsKey<bool> MultirowPorts { "Settings::multirow_ports", true };
inline const sapla::SettingsKey<bool> MultirowAdaptive { "Settings::multirow_adaptive", true };
inline const sapla::SettingsKey<bool> PrepostShow { "Settings::prepost_show", true };

} // namespace Keys
