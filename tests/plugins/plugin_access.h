#pragma once

// The log plug-ins as the program loads them: through RegisterPlugins on the build folder.

#include "log_parser_plugin.h"
#include "log_writer_plugin.h"

#include <QString>

/** Loads the plug-ins of the build folder once. */
void LoadBuiltPlugins();
/** The parser registered under `name`, or null. */
LogParser* Parser(const QString& name);
/** The writer registered under `name`, or null. */
LogWriter* Writer(const QString& name);
/** The root object of a plug-in library of the build folder, e.g. "libSqlLogParser.so". */
QObject* PluginObject(const QString& library);
