#pragma once

#include <sapla2/bt_types.h>

#include <QString>

/** The resource path of the built-in model list of a format generation. */
QString BuiltinModelsPath(BT::BTFormat format);
