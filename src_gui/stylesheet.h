#pragma once

#include "plugin_host/settings_key.h"
#include "utils/tree_node_style.h"

#include <QString>

// Style-sheet templates and the theme documents of the canvases.
//
// A template opens with a palette block ("PALETTE START" ... "PALETTE END", one "key: value"
// per line) whose entries replace the "${key}" placeholders of the rules below it. A theme is
// one JSON document with the framework's three style objects, "BehaviorTreeNodeStyle" (status,
// comment and lock colours, read through TreeNodeStyle, see utils/tree_node_style.h) and
// "EmbeddedWidgetStyle" (the palette of the node-widget template).

namespace Keys {
/// The theme of the canvases: "dark", "light" or "custom" (written by the preferences).
inline const sapla::SettingsKey<QString> NodeEditorTheme { "Settings::node_editor_theme", "dark" };
} // namespace Keys

/// The folder of the compiled-in style files.
inline const QString kStyleResourcePrefix = QStringLiteral(":/resources");

/** The template expanded: the rules after its palette block, each with its first placeholder
    replaced. Throws std::runtime_error for an unclosed or unknown placeholder. */
QString ApplyPaletteToStyleSheet(QString stylesheet);

/** The node-widget template with its palette block filled from the theme's
    "EmbeddedWidgetStyle". Throws std::runtime_error when the theme has no such object. */
QString PaletteFromTemplate(const QString& json_text);
