#include "trace_log_format.h"

#include "log_parser_utils.h"

#include <QtEndian>

#include <sapla2/xml_parsing.h>

#include <fmt/format.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace sapla {
namespace {

constexpr char Magic[] = "KSTRN4-FileLogger2";
constexpr qsizetype MagicSize = sizeof(Magic) - 1;
constexpr qsizetype CurrentRecord = 9;
constexpr qsizetype LegacyRecord = 8;
constexpr std::uint64_t Mask45 = (std::uint64_t { 1 } << 45) - 1;
constexpr std::uint64_t Mask48 = (std::uint64_t { 1 } << 48) - 1;
constexpr qsizetype ChunkRecords = 64 * 1024;
const std::string Corrupted = "Corrupted file";

enum class Layout { Current, Legacy };

template <typename T> T readAt(const char* p)
{
    return qFromLittleEndian<T>(p);
}

// Reads the tree XML, checking every length against what the file holds before anything is
// allocated; the device is left on the byte after the XML, whose end `pos` gives.
Valid readXml(QIODevice& in, qint64 size, Layout& layout, qint64& pos, QByteArray& xml)
{
    const QByteArray head = in.read(MagicSize);
    if (head.size() == MagicSize && std::memcmp(head.data(), Magic, MagicSize) == 0) {
        layout = Layout::Current;
        const QByteArray byte = in.read(1);
        const unsigned protocol = byte.size() == 1 ? static_cast<std::uint8_t>(byte[0]) : 0;
        if (byte.size() != 1 || protocol != 1)
            return Unexpected(fmt::format("Not supporting protocol number [{}]", protocol));
        const QByteArray field = in.read(4);
        if (field.size() < 4)
            return Unexpected(Corrupted);
        const auto length = readAt<std::int32_t>(field.data());
        pos = MagicSize + 5;
        if (length < 0 || length > size - pos)
            return Unexpected(Corrupted);
        xml = in.read(length);
        pos += length;
        return xml.size() == length ? Valid {} : Unexpected(Corrupted);
    }
    layout = Layout::Legacy;
    if (head.size() < MagicSize)
        return Unexpected(Corrupted);
    // Bytes 4 to 17 of the head are the start of the XML.
    const auto length = readAt<std::uint32_t>(head.data());
    if (length < MagicSize - 4 || static_cast<qint64>(length) > size - 4)
        return Unexpected(Corrupted);
    xml = head.sliced(4);
    xml += in.read(static_cast<qint64>(length) - (MagicSize - 4));
    pos = 4 + static_cast<qint64>(length);
    return xml.size() == static_cast<qsizetype>(length) ? Valid {} : Unexpected(Corrupted);
}

Valid appendUid(const char* text, std::vector<std::uint16_t>& uids)
{
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || value < std::numeric_limits<std::int32_t>::min()
        || value > std::numeric_limits<std::int32_t>::max())
        return Unexpected(fmt::format("Invalid node uid \"{}\" in the XML", text));
    uids.push_back(static_cast<std::uint16_t>(value));
    return {};
}

// Pre-order over the element and everything below it, without recursion.
Valid collectUids(const tinyxml2::XMLElement* top, std::vector<std::uint16_t>& uids)
{
    std::vector<const tinyxml2::XMLElement*> stack { top };
    while (!stack.empty()) {
        const auto* element = stack.back();
        stack.pop_back();
        if (const char* uid = element->Attribute("_uid")) {
            if (auto ok = appendUid(uid, uids); !ok)
                return ok;
        }
        const std::size_t first_child = stack.size();
        for (auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
            stack.push_back(child);
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first_child), stack.end());
    }
    return {};
}

Valid readUids(const QByteArray& xml, std::vector<std::uint16_t>& uids)
{
    // The XML library's parse is quadratic in an element's attributes: bounded first.
    if (auto ok
        = CheckAttributeCounts(std::string_view(xml.data(), static_cast<std::size_t>(xml.size())));
        !ok)
        return ok;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(xml.data(), static_cast<std::size_t>(xml.size())) != tinyxml2::XML_SUCCESS)
        return Unexpected(fmt::format("Error parsing the XML:\n{}", doc.ErrorStr()));
    const auto* root = doc.RootElement();
    if (!root)
        return {};
    for (auto* tree = root->FirstChildElement("BehaviorTree"); tree;
         tree = tree->NextSiblingElement("BehaviorTree")) {
        if (auto ok = collectUids(tree, uids); !ok)
            return ok;
    }
    return {};
}

// Decodes the whole records at `p`; false when they broke the time order of `out`.
bool decodeRecords(const char* p, std::size_t count, Layout layout, std::int64_t first,
    std::vector<LogTransition>& out)
{
    if (layout == Layout::Current) {
        return AppendRecords(out, count, [p, first](std::size_t i) {
            // Bytes 0 to 7 of a record are the 48-bit time and the uid: one load for both.
            const char* r = p + i * CurrentRecord;
            const auto word = readAt<std::uint64_t>(r);
            return RawTransition { first + static_cast<std::int64_t>(word & Mask48),
                static_cast<std::uint16_t>(word >> 48), static_cast<std::uint8_t>(r[8]) };
        });
    }
    return AppendRecords(out, count, [p, first](std::size_t i) {
        const auto word = readAt<std::uint64_t>(p + i * LegacyRecord);
        return RawTransition { first + static_cast<std::int64_t>(word & Mask45),
            static_cast<std::uint16_t>((word >> 45) & 0xFFFF),
            static_cast<std::uint8_t>(word >> 61) };
    });
}

// Reads the `remaining` bytes of records (fewer when the file ends early; never more, even from
// a device without an end) through one small buffer that stays in the cache, so the file is
// never held in memory whole; a trailing partial record is left over.
void readRecords(QIODevice& in, qint64 remaining, Layout layout, std::int64_t first,
    std::vector<LogTransition>& out)
{
    const qsizetype record = layout == Layout::Current ? CurrentRecord : LegacyRecord;
    out.reserve(out.size() + static_cast<std::size_t>(remaining / record));
    QByteArray chunk(ChunkRecords * record, Qt::Uninitialized);
    qsizetype held = 0; // bytes of a record cut by the previous read
    bool ordered = true;
    while (remaining > 0) {
        const qint64 got
            = in.read(chunk.data() + held, std::min<qint64>(chunk.size() - held, remaining));
        if (got <= 0)
            break;
        remaining -= got;
        held += static_cast<qsizetype>(got);
        const qsizetype count = held / record;
        ordered &= decodeRecords(
            chunk.constData(), static_cast<std::size_t>(count), layout, first, out);
        const qsizetype used = count * record;
        std::memmove(chunk.data(), chunk.constData() + used, static_cast<std::size_t>(held - used));
        held -= used;
    }
    if (!ordered)
        SortByTime(out);
}

} // namespace

Valid ReadTraceLog(QIODevice& in, QByteArray& tree_xml, LogInfo& info)
{
    const qint64 size = in.size();
    Layout layout = Layout::Current;
    qint64 pos = 0;
    if (auto ok = readXml(in, size, layout, pos, tree_xml); !ok)
        return ok;

    info.node_uids = std::make_shared<std::vector<std::uint16_t>>();
    if (auto ok = readUids(tree_xml, *info.node_uids); !ok)
        return ok;

    const QByteArray reference = in.read(8);
    if (reference.size() < 8)
        return {};
    const auto first = readAt<std::int64_t>(reference.data());
    // Every offset must fit on top of the reference time; without records nothing is added.
    const bool current = layout == Layout::Current;
    const qsizetype record = current ? CurrentRecord : LegacyRecord;
    const auto max_offset = static_cast<std::int64_t>(current ? Mask48 : Mask45);
    const qint64 remaining = std::max<qint64>(size - pos - 8, 0);
    if (remaining >= record && first > std::numeric_limits<std::int64_t>::max() - max_offset)
        return Unexpected(Corrupted);
    readRecords(in, remaining, layout, first, info.transitions);
    return {};
}

} // namespace sapla
