#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <sapla2/base.h>
#include <sapla2/logging.h>

namespace sapla {

/** Reads a whole trace log (either layout) held in `data` into `tree_xml` and `info`. */
Valid ReadTraceLog(QByteArrayView data, QByteArray& tree_xml, LogInfo& info);

} // namespace sapla
