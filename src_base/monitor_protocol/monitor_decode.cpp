// Decoding of the reply bodies of the monitor protocol. Everything here reads peer data, so
// sizes are checked before any byte is read and nesting is bounded.
#include "sapla2/monitor_protocol.h"

#include "sapla2/json_reader.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <type_traits>

namespace sapla::Monitor {

namespace {

using Json = nlohmann::json;

/// Decodes MessagePack straight into the document, giving what the library's reader and DOM
/// builder give, without their byte-by-byte reads and the copies of every key and string.
/// Fails on anything unusual; the caller then runs the library's reader for its exact message.
class DirectMsgpack
{
public:
    explicit DirectMsgpack(std::string_view body)
        : _p(reinterpret_cast<const unsigned char*>(body.data()))
        , _end(_p + body.size())
    {
    }

    /** One value taking every byte, nested at most kMaxBlackboardDepth deep. */
    bool decode(Json& out) { return value(out, 0) && _p == _end; }

private:
    std::size_t left() const { return static_cast<std::size_t>(_end - _p); }

    /** A big-endian number of the type's size. */
    template <class T> bool number(T& out)
    {
        using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
                std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        if (left() < sizeof(T))
            return false;
        U bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits = static_cast<U>((static_cast<std::uint64_t>(bits) << 8) | _p[i]);
        _p += sizeof(T);
        out = std::bit_cast<T>(bits);
        return true;
    }

    template <class T> bool length(std::size_t& out)
    {
        T n {};
        if (!number(n))
            return false;
        out = n;
        return true;
    }

    bool text(std::size_t n, Json::string_t& out)
    {
        if (left() < n)
            return false;
        out.assign(reinterpret_cast<const char*>(_p), n);
        _p += n;
        return true;
    }

    bool string(std::size_t n, Json& out)
    {
        if (out.is_string())
            return text(n, *out.get_ptr<Json::string_t*>());
        Json::string_t s;
        if (!text(n, s))
            return false;
        out = std::move(s);
        return true;
    }

    /** The length of a string that starts at `lead`, a map key or a value. */
    bool stringLength(unsigned lead, std::size_t& n)
    {
        if (lead >= 0xA0 && lead <= 0xBF) {
            n = lead & 0x1Fu;
            return true;
        }
        switch (lead) {
        case 0xD9:
            return length<std::uint8_t>(n);
        case 0xDA:
            return length<std::uint16_t>(n);
        case 0xDB:
            return length<std::uint32_t>(n);
        default:
            return false;
        }
    }

    bool binary(std::size_t n, Json& out, bool ext, std::int8_t subtype = 0)
    {
        if (left() < n)
            return false;
        Json::binary_t::container_type bytes(_p, _p + n);
        _p += n;
        out = ext ? Json::binary(std::move(bytes), static_cast<std::uint8_t>(subtype))
                  : Json::binary(std::move(bytes));
        return true;
    }

    bool extension(std::size_t n, Json& out)
    {
        std::int8_t subtype = 0;
        return number(subtype) && binary(n, out, true, subtype);
    }

    template <class T> bool extension(Json& out)
    {
        std::size_t n = 0;
        std::int8_t subtype = 0;
        return length<T>(n) && number(subtype) && binary(n, out, true, subtype);
    }

    bool array(std::size_t n, Json& out, int depth)
    {
        if (depth >= kMaxBlackboardDepth)
            return false;
        if (!out.is_array())
            out = Json::array();
        auto& items = *out.get_ptr<Json::array_t*>();
        // Each element takes a byte at least: a count beyond the bytes left cannot be met, and
        // refusing it here bounds what all open levels reserve together by the body's size.
        if (n > left())
            return false;
        if (items.size() > n)
            items.resize(n);
        items.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (!value(i < items.size() ? items[i] : items.emplace_back(), depth + 1))
                return false;
        }
        return true;
    }

    bool object(std::size_t n, Json& out, int depth)
    {
        if (depth >= kMaxBlackboardDepth)
            return false;
        if (!out.is_object())
            out = Json::object();
        auto& members = *out.get_ptr<Json::object_t*>();
        // Decoding into the value of an earlier body keeps the members whose keys come again in
        // the same order and drops the others from the first difference on.
        auto kept = members.begin();
        Json::string_t key;
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t size = 0;
            if (_p == _end || !stringLength(*_p++, size) || left() < size)
                return false;
            const std::string_view name(reinterpret_cast<const char*>(_p), size);
            _p += size;
            if (kept != members.end() && kept->first == name) {
                if (!value(kept->second, depth + 1))
                    return false;
                ++kept;
                continue;
            }
            kept = members.erase(kept, members.end());
            // Keys usually come sorted; a repeated key takes the later value.
            key.assign(name);
            const auto it = members.try_emplace(members.end(), std::move(key));
            if (!value(it->second, depth + 1))
                return false;
            key.clear();
        }
        members.erase(kept, members.end());
        return true;
    }

    bool value(Json& out, int depth)
    {
        if (_p == _end)
            return false;
        const unsigned lead = *_p++;
        if (lead <= 0x7F) {
            out = static_cast<Json::number_unsigned_t>(lead);
            return true;
        }
        if (lead >= 0xE0) {
            out = static_cast<Json::number_integer_t>(static_cast<std::int8_t>(lead));
            return true;
        }
        if (lead <= 0x8F)
            return object(lead & 0x0Fu, out, depth);
        if (lead <= 0x9F)
            return array(lead & 0x0Fu, out, depth);
        std::size_t n = 0;
        switch (lead) {
        case 0xC0:
            out = nullptr;
            return true;
        case 0xC2:
            out = false;
            return true;
        case 0xC3:
            out = true;
            return true;
        case 0xC4:
            return length<std::uint8_t>(n) && binary(n, out, false);
        case 0xC5:
            return length<std::uint16_t>(n) && binary(n, out, false);
        case 0xC6:
            return length<std::uint32_t>(n) && binary(n, out, false);
        case 0xC7:
            return extension<std::uint8_t>(out);
        case 0xC8:
            return extension<std::uint16_t>(out);
        case 0xC9:
            return extension<std::uint32_t>(out);
        case 0xCA:
            return scalar<float, Json::number_float_t>(out);
        case 0xCB:
            return scalar<double, Json::number_float_t>(out);
        case 0xCC:
            return scalar<std::uint8_t, Json::number_unsigned_t>(out);
        case 0xCD:
            return scalar<std::uint16_t, Json::number_unsigned_t>(out);
        case 0xCE:
            return scalar<std::uint32_t, Json::number_unsigned_t>(out);
        case 0xCF:
            return scalar<std::uint64_t, Json::number_unsigned_t>(out);
        case 0xD0:
            return scalar<std::int8_t, Json::number_integer_t>(out);
        case 0xD1:
            return scalar<std::int16_t, Json::number_integer_t>(out);
        case 0xD2:
            return scalar<std::int32_t, Json::number_integer_t>(out);
        case 0xD3:
            return scalar<std::int64_t, Json::number_integer_t>(out);
        case 0xD4:
            return extension(1, out);
        case 0xD5:
            return extension(2, out);
        case 0xD6:
            return extension(4, out);
        case 0xD7:
            return extension(8, out);
        case 0xD8:
            return extension(16, out);
        case 0xD9:
        case 0xDA:
        case 0xDB:
            return stringLength(lead, n) && string(n, out);
        case 0xDC:
            return length<std::uint16_t>(n) && array(n, out, depth);
        case 0xDD:
            return length<std::uint32_t>(n) && array(n, out, depth);
        case 0xDE:
            return length<std::uint16_t>(n) && object(n, out, depth);
        case 0xDF:
            return length<std::uint32_t>(n) && object(n, out, depth);
        default:
            if (lead >= 0xA0 && lead <= 0xBF)
                return string(lead & 0x1Fu, out);
            return false; // 0xC1 is never used
        }
    }

    template <class Wire, class Stored> bool scalar(Json& out)
    {
        Wire v {};
        if (!number(v))
            return false;
        out = static_cast<Stored>(v);
        return true;
    }

    const unsigned char* _p;
    const unsigned char* _end;
};

/** The library's own MessagePack reader, bounded in depth: for what the direct decoder refuses,
 *  which it may still accept, and for its exact message where it does not. */
Expected<Blackboard> ReadWithLibrary(std::string_view body)
{
    auto read = ReadJson(body, kMaxBlackboardDepth, JsonEncoding::MessagePack);
    if (read)
        return std::move(*read);
    if (read.error().tooDeep)
        return Unexpected("Fetch Blackboard: the blackboard is nested too deeply");
    return Unexpected(read.error().message.empty() ? std::string("Fetch Blackboard: invalid data")
                                                   : read.error().message);
}

} // namespace

Expected<BT::NodeStatusMap> DecodeStatusBody(std::string_view body)
{
    if (body.size() % kStatusRecordSize != 0)
        return Unexpected("Fetch Status: truncated status record");
    BT::NodeStatusMap map;
    map.reserve(body.size() / kStatusRecordSize);
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    for (std::size_t offset = 0; offset < body.size(); offset += kStatusRecordSize) {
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
    _uids = other._uids;
    _slots.resize(other._slots.size());
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        const auto uid = static_cast<std::uint16_t>(static_cast<unsigned char>(_uids[2 * i])
            | (static_cast<unsigned char>(_uids[2 * i + 1]) << 8));
        _slots[i] = &(*_map)[uid];
    }
    return *this;
}

const BT::NodeStatusMap& StatusDecoder::map() const
{
    static const BT::NodeStatusMap empty;
    return _map ? *_map : empty;
}

Valid StatusDecoder::decode(std::string_view body)
{
    if (body.size() % kStatusRecordSize != 0)
        return Unexpected("Fetch Status: truncated status record");
    if (!_map || _map.use_count() > 1) {
        // Someone still reads the last map: decode into a new one, from scratch.
        _map = std::make_shared<BT::NodeStatusMap>();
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

Expected<std::vector<LogTransition>> DecodeTransitionsBody(std::string_view body)
{
    if (body.size() % kTransitionRecordSize != 0)
        return Unexpected("Fetch Transitions: truncated transition record");
    std::vector<LogTransition> transitions;
    transitions.reserve(body.size() / kTransitionRecordSize);
    for (std::size_t offset = 0; offset < body.size(); offset += kTransitionRecordSize) {
        std::uint64_t stamp = 0;
        for (std::size_t i = 0; i < 6; ++i)
            stamp |= static_cast<std::uint64_t>(static_cast<unsigned char>(body[offset + i]))
                << (8 * i);
        std::uint16_t uid = 0;
        std::uint8_t status = 0;
        Deserialize(body.data(), Deserialize(body.data(), offset + 6, uid), status);
        transitions.push_back({ Microseconds(static_cast<std::int64_t>(stamp)), uid,
            static_cast<BT::NodeStatus>(status) });
    }
    return transitions;
}

Valid DecodeBlackboardInto(std::string_view body, Blackboard& board)
{
    try {
        if (DirectMsgpack(body).decode(board))
            return {};
    } catch (const std::exception&) {
        // The library's reader below says what went wrong.
    }
    auto decoded = ReadWithLibrary(body);
    if (!decoded)
        return Unexpected(decoded.error());
    board = std::move(*decoded);
    return {};
}

Expected<Blackboard> DecodeBlackboard(std::string_view body)
{
    Blackboard board;
    if (auto decoded = DecodeBlackboardInto(body, board); !decoded)
        return Unexpected(decoded.error());
    return board;
}

Expected<std::map<std::uint32_t, Hook>> DecodeHooksDump(std::string_view body)
{
    try {
        const Json json = Json::parse(body);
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
