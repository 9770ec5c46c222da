/*
 * Decodes a log made of a 4-byte little-endian length, a FlatBuffer of that length with the tree,
 * and fixed-size transition records up to the end. Sizes are checked first, then the FlatBuffer is
 * verified, and only then are its tree and the records read. ReadFlatLog runs these steps on a log
 * held in memory; the steps can also be called separately to read a file in blocks.
 */
#include "flat_log_reader.h"

#include "flat_log_generated.h"
#include "flat_tree.h"
#include "log_parser_utils.h"

#include <cstring>

namespace sapla {
namespace {

template <typename T> T readLittle(const char* p)
{
    // Every supported platform is little-endian, as the file is.
    T value;
    // Copying the bytes allows any address, whereas a cast pointer would need p to be aligned for
    // T.
    std::memcpy(&value, p, sizeof(T));
    return value;
}

} // namespace

Valid ReadFlatTree(const char* buffer, std::string& tree_xml, std::vector<std::uint16_t>& uids)
{
    const auto* log = Serialization::GetBehaviorTree(buffer);
    auto tree = flatlog::BuildLogTree(*log, uids);
    if (!tree)
        return Unexpected(tree.error());
    auto xml = flatlog::WriteLogTree(*tree);
    if (!xml)
        return Unexpected(xml.error());
    tree_xml = std::move(*xml);
    return {};
}

bool AppendFlatTransitions(
    const char* buffer, std::size_t count, std::vector<LogTransition>& transitions)
{
    return AppendRecords(transitions, count, [buffer](std::size_t i) {
        const char* p = buffer + i * FlatRecordSize;
        // Seconds are widened before multiplying: 5000 s is 5,000,000,000 µs, too much for 32
        // bits.
        const std::int64_t time = std::int64_t { readLittle<std::uint32_t>(p) } * 1'000'000
            + readLittle<std::uint32_t>(p + 4);
        return RawTransition { time, readLittle<std::uint16_t>(p + 8),
            static_cast<std::uint8_t>(p[11]) };
    });
}

void ReadFlatTransitions(
    const char* buffer, std::size_t count, std::vector<LogTransition>& transitions)
{
    if (!AppendFlatTransitions(buffer, count, transitions))
        SortByTime(transitions);
}

Valid CheckFlatLogSize(std::size_t header, std::size_t size)
{
    // Testing size < 4 first keeps size - 4 from wrapping around.
    if (size < 4 || header == 0 || size - 4 < header)
        return Unexpected("Log file is corrupted");
    // The verifier itself asserts on buffers past its maximum size.
    if (size > MaxFlatLogSize())
        return Unexpected("Flatbuffer verification failed");
    return {};
}

std::size_t MaxFlatLogSize()
{
    return 4 + FLATBUFFERS_MAX_BUFFER_SIZE - 1;
}

Valid ReadFlatHead(const char* data, std::size_t header, std::string& tree_xml, LogInfo& info)
{
    const auto* buffer = reinterpret_cast<const std::uint8_t*>(data + 4);
    flatbuffers::Verifier verifier(buffer, header);
    // Reading the tree follows offsets stored in the buffer, so verification has to come first.
    if (!Serialization::VerifyBehaviorTreeBuffer(verifier))
        return Unexpected("Flatbuffer verification failed");
    // The caller must have set node_uids, as it is dereferenced here.
    return ReadFlatTree(data + 4, tree_xml, *info.node_uids);
}

Valid ReadFlatLog(const char* data, std::size_t size, std::string& tree_xml, LogInfo& info)
{
    const std::size_t header = size < 4 ? 0 : readLittle<std::uint32_t>(data);
    if (auto ok = CheckFlatLogSize(header, size); !ok)
        return ok;
    if (auto ok = ReadFlatHead(data, header, tree_xml, info); !ok)
        return ok;
    // The division drops an incomplete last record: 30 bytes left give 2 records.
    ReadFlatTransitions(data + 4 + header, (size - 4 - header) / FlatRecordSize, info.transitions);
    return {};
}

} // namespace sapla
