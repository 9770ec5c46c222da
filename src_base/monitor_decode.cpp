// Decoding of the reply bodies of the monitor protocol. Everything here reads peer data, so
// sizes are checked before any byte is read and nesting is bounded.
#include "sapla2/monitor_protocol.h"

#include <atomic>

namespace sapla::Monitor {

namespace {

using Json = nlohmann::json;

/// Builds the document like the library's own decoder but refuses nesting beyond a limit, since
/// the MessagePack reader recurses once per level.
class BoundedSax
{
public:
    // The false keeps the library's builder from throwing on parse errors; they arrive at
    // parse_error instead. The result is held by reference and must outlive this object.
    BoundedSax(Json& result, int max_depth)
        : _dom(result, false)
        , _max_depth(max_depth)
    {
    }

    bool null() { return _dom.null(); }
    bool boolean(bool v) { return _dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return _dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return _dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s)
    {
        return _dom.number_float(v, s);
    }
    bool string(Json::string_t& v) { return _dom.string(v); }
    bool binary(Json::binary_t& v) { return _dom.binary(v); }
    bool key(Json::string_t& v) { return _dom.key(v); }
    bool start_object(std::size_t n) { return enter() && _dom.start_object(n); }
    bool end_object()
    {
        // Closing gives the level back, so siblings don't add up: [[],[]] reaches depth 2, not 3.
        --_depth;
        return _dom.end_object();
    }
    bool start_array(std::size_t n) { return enter() && _dom.start_array(n); }
    bool end_array()
    {
        --_depth;
        return _dom.end_array();
    }
    // Keeps the text for the caller and returns false, which ends the parse.
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& ex)
    {
        _error = ex.what();
        return false;
    }

    const std::string& error() const { return _error; }

private:
    // Runs before the builder opens the container, and false stops the reader from going deeper.
    // With a limit of 2, [[1]] passes and [[[1]]] stops at its third bracket.
    bool enter()
    {
        if (++_depth <= _max_depth)
            return true;
        _error = "Fetch Blackboard: the blackboard is nested too deeply";
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> _dom;
    int _max_depth = 0;
    int _depth = 0;
    std::string _error;
};

} // namespace

// Decodes into a fresh map on each call; StatusDecoder is the variant that reuses its map between
// replies. A uid listed twice keeps its last status, and an empty body gives an empty map.
Expected<BT::NodeStatusMap> DecodeStatusBody(std::string_view body)
{
    if (body.size() % kStatusRecordSize != 0)
        return Unexpected("Fetch Status: truncated status record");
    BT::NodeStatusMap map;
    map.reserve(body.size() / kStatusRecordSize);
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    for (std::size_t offset = 0; offset < body.size(); offset += kStatusRecordSize) {
        // The uid is stored low byte first: bytes 44 and 1 give 44 + 256 = 300.
        const auto uid = static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
        // Every status byte goes on unchanged; NodeStatus holds 32 bits, so none is out of range.
        map.insert_or_assign(uid, static_cast<BT::NodeStatus>(bytes[offset + 2]));
    }
    return map;
}

StatusDecoder::StatusDecoder()
    : _map(std::make_shared<BT::NodeStatusMap>())
{
}

StatusDecoder::StatusDecoder(const StatusDecoder& other)
{
    *this = other;
}

StatusDecoder& StatusDecoder::operator=(const StatusDecoder& other)
{
    if (this == &other)
        return *this;
    // The slots point into a map; a copy points its own into its own map.
    _map = std::make_shared<BT::NodeStatusMap>(other.map());
    // Bytes 2i and 2i + 1 of _uids hold the uid of slot i, which is enough to find each slot again
    // in the new map.
    _uids = other._uids;
    _slots.resize(other._slots.size());
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        const auto uid = static_cast<std::uint16_t>(static_cast<unsigned char>(_uids[2 * i])
            | (static_cast<unsigned char>(_uids[2 * i + 1]) << 8));
        _slots[i] = &(*_map)[uid];
    }
    return *this;
}

// A decoder without a map reads as an empty one. The reference holds only until the next decode or
// assignment, which may change or replace the map.
const BT::NodeStatusMap& StatusDecoder::map() const
{
    static const BT::NodeStatusMap empty;
    return _map ? *_map : empty;
}

// Remembers the uids of the last reply and where each status lives, so a reply with the same uids
// in the same order only overwrites statuses, with no hash look-ups. A body of the wrong length is
// refused before anything changes, leaving the previous map in place.
Valid StatusDecoder::decode(std::string_view body)
{
    if (body.size() % kStatusRecordSize != 0)
        return Unexpected("Fetch Status: truncated status record");
    if (!_map || _map.use_count() > 1) {
        // Someone still reads the last map: decode into a new one, from scratch.
        _map = std::make_shared<BT::NodeStatusMap>();
        // The old slots point into the map left to its reader and must not be written again. With
        // none left, sameUids rejects any body that has records, and the slots are rebuilt.
        _uids.clear();
        _slots.clear();
    } else {
        // The other holders have let go; what they read happened before they did.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    BT::NodeStatusMap& map = *_map;
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    const std::size_t records = body.size() / kStatusRecordSize;
    if (!sameUids(body)) {
        // Clearing drops uids the new reply no longer lists. It also invalidates every slot, so
        // all of them are set again below.
        map.clear();
        map.reserve(records);
        _uids.resize(records * 2);
        _slots.resize(records);
        for (std::size_t i = 0; i < records; ++i) {
            const unsigned char* record = bytes + i * kStatusRecordSize;
            _uids[2 * i] = static_cast<char>(record[0]);
            _uids[2 * i + 1] = static_cast<char>(record[1]);
            const auto uid = static_cast<std::uint16_t>(record[0] | (record[1] << 8));
            // Values of an unordered_map keep their address when it rehashes.
            _slots[i] = &map[uid];
        }
    }
    // A repeated uid has one slot for both records, so the later status wins.
    for (std::size_t i = 0; i < records; ++i)
        *_slots[i] = static_cast<BT::NodeStatus>(bytes[i * kStatusRecordSize + 2]);
    return {};
}

// Compares raw uid bytes and ignores statuses. Order matters because slots go by record position:
// uids 1, 2 followed by 2, 1 count as different. The count is checked first, which keeps the reads
// of _uids in range.
bool StatusDecoder::sameUids(std::string_view body) const
{
    const std::size_t records = body.size() / kStatusRecordSize;
    if (records != _slots.size())
        return false;
    for (std::size_t i = 0; i < records; ++i) {
        if (body[i * kStatusRecordSize] != _uids[2 * i]
            || body[i * kStatusRecordSize + 1] != _uids[2 * i + 1])
            return false;
    }
    return true;
}

// Keeps the records in the order received, without sorting by time or dropping repeats. An empty
// body gives an empty list.
Expected<std::vector<LogTransition>> DecodeTransitionsBody(std::string_view body)
{
    if (body.size() % kTransitionRecordSize != 0)
        return Unexpected("Fetch Transitions: truncated transition record");
    std::vector<LogTransition> transitions;
    transitions.reserve(body.size() / kTransitionRecordSize);
    for (std::size_t offset = 0; offset < body.size(); offset += kTransitionRecordSize) {
        std::uint64_t stamp = 0;
        // Gathers a 6-byte time, low byte first: 1, 2, 0, 0, 0, 0 gives 1 + 2 * 256 = 513. Each
        // byte is widened to 64 bits before the shift, which reaches 40 and would overrun a 32-bit
        // int.
        for (std::size_t i = 0; i < 6; ++i)
            stamp |= static_cast<std::uint64_t>(static_cast<unsigned char>(body[offset + i]))
                << (8 * i);
        std::uint16_t uid = 0;
        std::uint8_t status = 0;
        // The inner call reads the uid, and its result is the offset at which the outer call reads
        // the status.
        Deserialize(body.data(), Deserialize(body.data(), offset + 6, uid), status);
        // Six bytes stay below 2^48, so the signed time can't turn negative.
        transitions.push_back({ Microseconds(static_cast<std::int64_t>(stamp)), uid,
            static_cast<BT::NodeStatus>(status) });
    }
    return transitions;
}

// Failures take two routes to the same error result: the handler returns false for malformed or
// too deeply nested data, and exceptions from the library are caught. A partly built document is
// never returned.
Expected<Blackboard> DecodeBlackboard(std::string_view body)
{
    Blackboard result;
    BoundedSax sax(result, kMaxBlackboardDepth);
    try {
        const auto* first = reinterpret_cast<const std::uint8_t*>(body.data());
        // The last argument makes bytes left over after the document an error.
        if (!Json::sax_parse(
                first, first + body.size(), &sax, Json::input_format_t::msgpack, true)) {
            return Unexpected(
                sax.error().empty() ? std::string("Fetch Blackboard: invalid data") : sax.error());
        }
    } catch (const std::exception& e) {
        return Unexpected(e.what());
    }
    return result;
}

// Reads JSON text, unlike the MessagePack blackboard. It is all or nothing: an exception from one
// element discards the hooks already read. When two hooks name the same node, the later one
// replaces the earlier.
Expected<std::map<std::uint32_t, Hook>> DecodeHooksDump(std::string_view body)
{
    try {
        const Json json = Json::parse(body);
        // Looping over a JSON object would visit its values, so without this check an object of
        // hooks would pass for a list.
        if (!json.is_array())
            return Unexpected("fetch hooks: the reply is not a list of hooks");
        std::map<std::uint32_t, Hook> hooks;
        for (const Json& element : json) {
            Hook hook;
            hook.fromJson(element);
            hooks.insert_or_assign(hook.node_uid, hook);
        }
        return hooks;
    } catch (const std::exception& e) {
        return Unexpected(e.what());
    }
}

} // namespace sapla::Monitor
