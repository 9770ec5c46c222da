#include "save_file.h"

#include <QSaveFile>

namespace sapla {

namespace {

/** Writes every byte and flushes them out of the device's buffer. A write that the system cuts
    short reports no cause; writing on from the cut either goes on or meets the refusal, in the
    system's own words. */
bool WriteAll(QSaveFile& file, const QByteArray& content)
{
    qint64 done = 0;
    while (done < content.size()) {
        const qint64 written = file.write(content.constData() + done, content.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    // commit() flushes too, but neither reports a failed last flush nor keeps the cut temporary
    // file from replacing the old one: flush here and look.
    for (;;) {
        const qint64 pending = file.bytesToWrite();
        if (file.flush())
            return file.error() == QFileDevice::NoError;
        const qint64 left = file.bytesToWrite();
        if (left == 0 || left >= pending)
            return false;
    }
}

} // namespace

Valid WriteFileAtomically(const QString& path, const QByteArray& content, WriteFailure* failure)
{
    QSaveFile file(path);
    const auto failed = [&](WriteFailure::Stage stage, const QString& cause) {
        if (failure)
            *failure = { stage, cause };
        return Unexpected(QStringLiteral("Can't write %1: %2").arg(path, cause).toStdString());
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed(WriteFailure::Stage::Open, file.errorString());
    if (!WriteAll(file, content)) {
        // Read before cancelling, which puts its own words in place of the cause.
        const QString cause = file.errorString();
        file.cancelWriting(); // the temporary file goes with the device
        return failed(WriteFailure::Stage::Write, cause);
    }
    if (!file.commit() || file.error() != QFileDevice::NoError)
        return failed(WriteFailure::Stage::Write, file.errorString());
    return {};
}

} // namespace sapla
