#pragma once

#include <sapla2/base.h>

#include <QByteArray>
#include <QString>

namespace sapla {

/** Writes `content` to `path` atomically: the old file stays untouched until the new one is
    complete, and nothing is left behind on failure. The error names the file and the cause. */
Valid WriteFileAtomically(const QString& path, const QByteArray& content);

} // namespace sapla
