#pragma once

#include <QJsonObject>
#include <QString>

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

/** Empty when the theme document can be applied; otherwise what is wrong with it. */
QString CheckThemeDocument(const QString& json_text);

/** The document with every object and member that it lacks, or that holds something other
    than an object where an object belongs, taken from the built-in theme it derives from ("dark"
    when its "theme" is "dark", light otherwise). What it has stays as it is. */
QJsonObject CompleteThemeDocument(QJsonObject document);

/** The folder read by UpdateStyle(false): the style files of the source tree. */
QString StyleSourceFolder();
