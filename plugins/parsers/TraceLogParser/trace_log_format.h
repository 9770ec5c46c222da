#pragma once

#include <QByteArray>
#include <QIODevice>

#include <sapla2/base.h>
#include <sapla2/logging.h>

namespace sapla {

/** Reads a whole trace log (either layout) from the start of `in`, sequentially, into `tree_xml`
 *  and `info`, reading no more than `in.size()` bytes; lengths are checked against that size
 *  before anything is allocated, and a file that ends early (even while it is read) reads as
 *  the shorter file. */
Valid ReadTraceLog(QIODevice& in, QByteArray& tree_xml, LogInfo& info);

} // namespace sapla
