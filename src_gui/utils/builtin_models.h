#pragma once

#include <sapla2/base.h>
#include <sapla2/bt_types.h>
#include <sapla2/models.h>

#include <QString>

/** The resource path of the built-in model list of a format generation. */
QString BuiltinModelsPath(BT::BTFormat format);

/** Reads the <TreeNodesModel> block of the XML file at `path` into a new library; each model
    is marked Builtin when `modelsAreBuiltin`. Errors name the file or the bad model. */
sapla::Expected<sapla::NodeModelLibrary> LoadModelsFromFile(
    const QString& path, bool modelsAreBuiltin);

/** The built-in models of a format generation, each marked Builtin. */
sapla::Expected<sapla::NodeModelLibrary> LoadBuiltinModels(BT::BTFormat format);
