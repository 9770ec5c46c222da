/*
 * Builds the resource path from the format's integer value: 4 gives
 * ":/resources/builtin_nodes_v4.xml".
 */
#include "builtin_models.h"

QString BuiltinModelsPath(BT::BTFormat format)
{
    return QStringLiteral(":/resources/builtin_nodes_v%1.xml").arg(int(format));
}
