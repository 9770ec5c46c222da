#pragma once

#include <QDir>

/** Loads the log plug-ins found in `directory` into the parser and writer registries. */
void RegisterPlugins(QDir directory);
