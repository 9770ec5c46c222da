#include "trace_log_format.h"

#include "log_parser_utils.h"

#include <QtEndian>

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
const std::string Corrupted = "Corrupted file";

enum class Layout { Current, Legacy };

template <typename T> T readAt(const char* p)
{
    return qFromLittleEndian<T>(p);
}

// Finds the tree XML; `pos` is left on the byte after it.
Valid locateXml(QByteArrayView data, Layout& layout, qsizetype& pos, QByteArrayView& xml)
{
    const qsizetype size = data.size();
    if (size >= MagicSize && std::memcmp(data.data(), Magic, MagicSize) == 0) {
        layout = Layout::Current;
        const unsigned protocol = size > MagicSize ? static_cast<std::uint8_t>(data[MagicSize]) : 0;
        if (size <= MagicSize || protocol != 1)
            return Unexpected(fmt::format("Not supporting protocol number [{}]", protocol));
        if (size < MagicSize + 5)
            return Unexpected(Corrupted);
        const auto length = readAt<std::int32_t>(data.data() + MagicSize + 1);
        pos = MagicSize + 5;
        // Checked against what is left before anything is allocated.
        if (length < 0 || length > size - pos)
            return Unexpected(Corrupted);
        xml = data.sliced(pos, length);
        pos += length;
        return {};
    }
    layout = Layout::Legacy;
    if (size < MagicSize)
        return Unexpected(Corrupted);
    const auto length = readAt<std::uint32_t>(data.data());
    if (length < MagicSize - 4 || length > static_cast<std::uint64_t>(size - 4))
        return Unexpected(Corrupted);
    xml = data.sliced(4, length);
    pos = 4 + static_cast<qsizetype>(length);
    return {};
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

Valid readUids(QByteArrayView xml, std::vector<std::uint16_t>& uids)
{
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

void readRecords(const char* p, const char* end, Layout layout, std::int64_t first,
    std::vector<LogTransition>& out)
{
    if (layout == Layout::Current) {
        const auto count = static_cast<std::size_t>((end - p) / CurrentRecord);
        AppendTransitions(out, count, [p, first](std::size_t i) {
            // Bytes 0 to 7 of a record are the 48-bit time and the uid: one load for both.
            const char* r = p + i * CurrentRecord;
            const auto word = readAt<std::uint64_t>(r);
            return RawTransition { first + static_cast<std::int64_t>(word & Mask48),
                static_cast<std::uint16_t>(word >> 48), static_cast<std::uint8_t>(r[8]) };
        });
    } else {
        const auto count = static_cast<std::size_t>((end - p) / LegacyRecord);
        AppendTransitions(out, count, [p, first](std::size_t i) {
            const auto word = readAt<std::uint64_t>(p + i * LegacyRecord);
            return RawTransition { first + static_cast<std::int64_t>(word & Mask45),
                static_cast<std::uint16_t>((word >> 45) & 0xFFFF),
                static_cast<std::uint8_t>(word >> 61) };
        });
    }
}

} // namespace

Valid ReadTraceLog(QByteArrayView data, QByteArray& tree_xml, LogInfo& info)
{
    Layout layout = Layout::Current;
    qsizetype pos = 0;
    QByteArrayView xml;
    if (auto ok = locateXml(data, layout, pos, xml); !ok)
        return ok;
    tree_xml = xml.toByteArray();

    info.node_uids = std::make_shared<std::vector<std::uint16_t>>();
    if (auto ok = readUids(xml, *info.node_uids); !ok)
        return ok;

    if (data.size() - pos < 8)
        return {};
    const auto first = readAt<std::int64_t>(data.data() + pos);
    // Every offset must fit on top of the reference time; without records nothing is added.
    const bool current = layout == Layout::Current;
    const qsizetype record = current ? CurrentRecord : LegacyRecord;
    const auto max_offset = static_cast<std::int64_t>(current ? Mask48 : Mask45);
    if (data.size() - pos - 8 >= record
        && first > std::numeric_limits<std::int64_t>::max() - max_offset)
        return Unexpected(Corrupted);
    readRecords(data.data() + pos + 8, data.data() + data.size(), layout, first, info.transitions);
    return {};
}

} // namespace sapla
