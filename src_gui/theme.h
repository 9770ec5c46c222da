#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <expected>

/// The largest theme document read or kept, in bytes. A theme is a few kilobytes; the bound
/// keeps a hostile file or a stored monster from taking the memory and the start-up time.
inline constexpr qint64 kMaxThemeBytes = qint64(1) << 20;

/// The theme that UpdateStyle put in place. The view hub hands `theme` and `json` to the node
/// widgets (which keep one style sheet per theme name) and then announces the new style.
struct AppliedStyle
{
    QString theme; ///< the chosen theme name, "dark", "light" or "custom"
    QString json; ///< the theme document now in effect
    QString error; ///< why the chosen document was not used; empty when it was
};

/** Sets the application style sheet and applies the theme named in the settings to the
    framework's style records and to TreeNodeStyle. A document that can't be applied as it is
    changes no colour: the previous theme stays in effect (the built-in dark one when none was
    applied yet), and the text is logged and shown to the user once. Never throws.
    `useResource` false reads the style files from the source tree instead of the resources. */
AppliedStyle UpdateStyle(bool useResource);

/** Empty when the theme document can be applied; otherwise what is wrong with it, naming the
    member. Every member of the built-in theme must be there with a value of its kind: an object,
    a colour (a text QColor parses, or [r, g, b] of integers 0 to 255; the widget palette also
    takes the rgb() and rgba() forms), a number or a bool. */
QString CheckThemeDocument(const QString& json_text);

/** The bytes of a theme file: a regular file of at most kMaxThemeBytes, checked before it is
    opened (a pipe would block the open); otherwise the text that refuses it. */
std::expected<QByteArray, QString> ReadThemeFile(const QString& path);

/** The document with every object and member that it lacks taken from the built-in theme it
    derives from ("dark" when its "theme" is "dark", light otherwise). What it has stays as it
    is, also a member of the wrong kind, which CheckThemeDocument then refuses. */
QJsonObject CompleteThemeDocument(QJsonObject document);

/** The folder read by UpdateStyle(false): the style files of the source tree. */
QString StyleSourceFolder();
