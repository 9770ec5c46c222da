#pragma once

#include <sapla2/base.h>

#include <QByteArray>
#include <QString>

namespace sapla {

/// Why a write failed, for callers whose message tells the two cases apart.
struct WriteFailure
{
    enum class Stage {
        Open, ///< the target (or its temporary file) could not be opened for writing
        Write, ///< the bytes did not all reach the disk, or the new file could not replace the old
    };
    Stage stage = Stage::Write;
    /** The system's own words for the cause ("No space left on device", "File too large"). */
    QString cause;
};

/** Writes `content` to `path` atomically: the old file stays untouched until the new one is
    complete, and nothing is left behind on failure. The error names the file and the cause;
    `failure`, when given, also receives the stage and the bare cause. */
Valid WriteFileAtomically(
    const QString& path, const QByteArray& content, WriteFailure* failure = nullptr);

} // namespace sapla
