/*
 * Streams a run to disk in a little-endian binary form: startLogging writes the header,
 * appendTransition adds fixed-size records, and stopLogging flushes, closes and reports. All three
 * share the open file and the text of the first failed write, so a record that can't be written
 * raises no error at once; it surfaces when recording stops. Records that arrive while no file is
 * open are dropped.
 */
#include "trace_log_writer.h"

#include <QtEndian>

#include <array>

namespace {

constexpr char Magic[] = "KSTRN4-FileLogger2";
// sizeof counts the terminating zero, which stays out of the file: 18 characters are written, not
// 19.
constexpr qint64 MagicSize = sizeof(Magic) - 1;
constexpr char Protocol = 1;
// Record times keep 48 bits, so 2^48 microseconds wraps to 0.
constexpr std::uint64_t Mask48 = (std::uint64_t { 1 } << 48) - 1;

template <typename T> std::array<char, sizeof(T)> littleEndian(T value)
{
    std::array<char, sizeof(T)> bytes {};
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

TraceLogWriter::~TraceLogWriter()
{
    _file.close();
}

sapla::Valid TraceLogWriter::startLogging(
    QString filepath, QString xml_tree_definition, QString first_timestamp)
{
    // QFile must be closed before its name changes; a recording still running ends here.
    _file.close();
    _write_error.clear();
    _file.setFileName(filepath);
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return sapla::Unexpected("Can't open file in write mode");

    const QByteArray xml = xml_tree_definition.toUtf8();
    bool ok = false;
    const qint64 reference = first_timestamp.toLongLong(&ok, 10); // 0 when not a number
    // Counts UTF-8 bytes, not characters: a single é adds 2.
    const auto length = littleEndian<std::uint32_t>(static_cast<std::uint32_t>(xml.size()));
    const auto time = littleEndian<qint64>(ok ? reference : 0);

    write(Magic, MagicSize);
    write(&Protocol, 1);
    write(length.data(), length.size());
    write(xml.constData(), xml.size());
    write(time.data(), time.size());
    if (!_write_error.isEmpty()) {
        const std::string error = _write_error.toStdString();
        _file.close();
        return sapla::Unexpected(error);
    }
    return {};
}

void TraceLogWriter::appendTransition(
    Microseconds timestamp, BT::NodeStatus status, std::uint16_t node_uid)
{
    if (!_file.isOpen())
        return;
    std::array<char, 9> record {};
    const auto time = static_cast<std::uint64_t>(timestamp.count()) & Mask48;
    // The low 4 bytes come first, then the high 2: 0x010203040506 is stored as 06 05 04 03 02 01.
    qToLittleEndian(static_cast<std::uint32_t>(time), record.data());
    qToLittleEndian(static_cast<std::uint16_t>(time >> 32), record.data() + 4);
    qToLittleEndian(node_uid, record.data() + 6);
    record[8] = static_cast<char>(static_cast<std::uint8_t>(status));
    write(record.data(), record.size());
}

sapla::Valid TraceLogWriter::stopLogging()
{
    if (!_file.isOpen())
        return {};
    // Buffered data may fail only at this flush; an earlier error is kept, being the first.
    if (!_file.flush() && _write_error.isEmpty())
        _write_error = QStringLiteral("Error writing the log file: %1").arg(_file.errorString());
    _file.close();
    if (_write_error.isEmpty())
        return {};
    const std::string error = _write_error.toStdString();
    _write_error.clear();
    return sapla::Unexpected(error);
}

bool TraceLogWriter::write(const char* data, qint64 size)
{
    if (_file.write(data, size) == size)
        return true;
    if (_write_error.isEmpty())
        _write_error = QStringLiteral("Error writing the log file: %1").arg(_file.errorString());
    return false;
}
