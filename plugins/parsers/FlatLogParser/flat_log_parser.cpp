#include "flat_log_parser.h"

#include "flat_log_reader.h"
#include "log_parser_utils.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

/// Transition records decoded per read: a block that stays in the processor's caches.
constexpr std::size_t BlockRecords = 32 * 1024;

/** Reads up to `size` bytes, fewer only where the file ends (it may be cut short meanwhile). */
qint64 ReadUpTo(QFile& file, char* to, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(to + done, size - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

/** The FlatBuffer of the log is read whole and verified; the transitions after it are decoded a
 *  block at a time from one small buffer, so the file is never held in memory beside them. */
sapla::Valid ReadLog(QFile& file, std::string& xml, sapla::LogInfo& info)
{
    const auto size = static_cast<std::size_t>(file.size());
    // Nothing is read from a file too short to hold the prefix (a pipe or device shows 0).
    if (size < 4)
        return sapla::CheckFlatLogSize(0, size);
    char prefix[4];
    if (ReadUpTo(file, prefix, 4) != 4)
        return sapla::Unexpected("Log file is corrupted");
    const std::size_t header = qFromLittleEndian<std::uint32_t>(prefix);
    // A file too large to verify is judged by its size prefix alone, without reading the rest.
    if (auto ok = sapla::CheckFlatLogSize(header, size); !ok)
        return ok;

    QByteArray head(static_cast<qsizetype>(4 + header), Qt::Uninitialized);
    std::memcpy(head.data(), prefix, 4);
    if (ReadUpTo(file, head.data() + 4, static_cast<qint64>(header)) != static_cast<qint64>(header))
        return sapla::Unexpected("Log file is corrupted");
    if (auto ok = sapla::ReadFlatHead(head.constData(), header, xml, info); !ok)
        return ok;
    head = QByteArray();

    std::size_t left = (size - 4 - header) / sapla::FlatRecordSize;
    info.transitions.reserve(left);
    std::vector<char> block(std::min(left, BlockRecords) * sapla::FlatRecordSize);
    bool sorted = true;
    while (left > 0) {
        const std::size_t want = std::min(left, BlockRecords);
        const qint64 got
            = ReadUpTo(file, block.data(), static_cast<qint64>(want * sapla::FlatRecordSize));
        const std::size_t records = static_cast<std::size_t>(got) / sapla::FlatRecordSize;
        sorted &= sapla::AppendFlatTransitions(block.data(), records, info.transitions);
        if (records < want)
            break; // cut short while read: what was there is kept, as for any shorter file
        left -= want;
    }
    if (!sorted)
        sapla::SortByTime(info.transitions);
    return {};
}

} // namespace

sapla::Valid FlatLogParser::parse(const QString& filename)
{
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        return sapla::Unexpected("Can't open file");
    clear();
    _log_info->node_uids = std::make_shared<std::vector<std::uint16_t>>();

    std::string xml;
    sapla::Valid result;
    try {
        result = ReadLog(file, xml, *_log_info);
    } catch (const std::bad_alloc&) {
        result = sapla::Unexpected("Not enough memory to read the log");
    }
    if (!result) {
        clear();
        _log_info->node_uids = std::make_shared<std::vector<std::uint16_t>>();
        return result;
    }
    _tree_xml = QByteArray::fromStdString(xml);
    return {};
}
