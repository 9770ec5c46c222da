#pragma once

#include "plugin_host/settings_key.h"

#include <QMap>
#include <QString>

namespace BT {
// Keys of the theme's "BehaviorTreeNodeStyle" object.
inline const QString CommentColor = QStringLiteral("CommentColor");
inline const QString LockedBackground = QStringLiteral("LockedBackground");
inline const QString RunningColor = QStringLiteral("RunningColor");
inline const QString SuccessColor = QStringLiteral("SuccessColor");
inline const QString FailureColor = QStringLiteral("FailureColor");
} // namespace BT

namespace Keys {
/// The JSON text of the user's own theme, "custom".
inline const sapla::SettingsKey<QString> UserCustomStyle { "Settings::user_custom_style", {} };
} // namespace Keys

/// The behavior-tree colours of the current theme, shared by the canvas and its node widgets.
class TreeNodeStyle
{
public:
    /** The one instance of the process. */
    static TreeNodeStyle& Global();

    /** Stores the theme's "BehaviorTreeNodeStyle" colours; keys the theme lacks keep their
        earlier value. Throws std::runtime_error("Error in JSON file") when the object is
        missing or empty, leaving the colours as they were. */
    void loadJSON(const QString& json_text);
    /** The colour text stored under `key`, or an empty text. */
    QString param(const QString& key) const { return _params.value(key); }

private:
    TreeNodeStyle() = default;

    QMap<QString, QString> _params;
};

/** The JSON text of a theme: "custom" from the settings, the built-in "dark" and "light" files
    from the folder `prefix`; other names and an empty custom text give "dark". Empty when the
    file can't be read. */
QString ThemeJsonText(QString theme, QString prefix);
