#pragma once

#include "sapla2/base.h"
#include "sapla2/bt_types.h"
#include "sapla2/logging.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sapla::Monitor {

/// The protocol this client speaks; servers up to this number are accepted.
inline constexpr std::uint8_t kProtocolID = 2;

/// Largest message either socket accepts. A bigger one makes the library drop the link instead
/// of buffering it.
inline constexpr std::int64_t kMaxMessageSize = 64LL * 1024 * 1024;
/// Deepest nesting of arrays and maps a blackboard may have; the decoder recurses per level.
inline constexpr int kMaxBlackboardDepth = 128;

inline constexpr std::size_t kRequestHeaderSize = 6;
inline constexpr std::size_t kReplyHeaderSize = 22;
inline constexpr std::size_t kStatusRecordSize = 3;
inline constexpr std::size_t kTransitionRecordSize = 9;

/// The type byte of a request (and of a subscriber notification); the values are ASCII codes.
enum RequestType : std::uint8_t {
    FULLTREE = 'T',
    STATUS = 'S',
    BLACKBOARD = 'B',
    HOOK_INSERT = 'I',
    HOOK_REMOVE = 'R',
    BREAKPOINT_REACHED = 'N',
    BREAKPOINT_UNLOCK = 'U',
    REMOVE_ALL_HOOKS = 'A',
    DISABLE_ALL_HOOKS = 'X',
    HOOKS_DUMP = 'D',
    TOGGLE_RECORDING = 'r',
    GET_TRANSITIONS = 't',
    UNDEFINED = 0,
};

/// Opaque id of the tree an executor runs; compared byte for byte.
using TreeUniqueUUID = std::array<char, 16>;

/// The blackboards of one BLACKBOARD reply, laid out as the server chose.
using Blackboard = nlohmann::json;

struct RequestHeader
{
    std::uint32_t unique_id = 0;
    std::uint8_t protocol = kProtocolID;
    RequestType type = UNDEFINED;

    RequestHeader() = default;
    /** A header of the given type with a fresh random id. */
    explicit RequestHeader(RequestType type);

    bool operator==(const RequestHeader&) const = default;
};

struct ReplyHeader
{
    RequestHeader request;
    TreeUniqueUUID tree_id {};
};

namespace detail {
template <typename T> struct WireBits
{
    using type = std::make_unsigned_t<T>;
};
template <typename T>
requires std::is_enum_v<T>
struct WireBits<T>
{
    using type = std::make_unsigned_t<std::underlying_type_t<T>>;
};
} // namespace detail

/** Writes `value` least significant byte first at `offset`; returns the offset behind it. */
template <typename T> std::size_t Serialize(char* buffer, std::size_t offset, const T& value)
{
    if constexpr (std::is_same_v<T, TreeUniqueUUID>) {
        for (std::size_t i = 0; i < value.size(); ++i)
            buffer[offset + i] = value[i];
        return offset + value.size();
    } else {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>);
        using U = typename detail::WireBits<T>::type;
        const auto bits = static_cast<U>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            buffer[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFFu);
        return offset + sizeof(T);
    }
}

/** Reads `value` least significant byte first from `offset`; returns the offset behind it. */
template <typename T> std::size_t Deserialize(const char* buffer, std::size_t offset, T& value)
{
    if constexpr (std::is_same_v<T, TreeUniqueUUID>) {
        for (std::size_t i = 0; i < value.size(); ++i)
            value[i] = buffer[offset + i];
        return offset + value.size();
    } else {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>);
        using U = typename detail::WireBits<T>::type;
        U bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<U>(
                static_cast<U>(static_cast<unsigned char>(buffer[offset + i])) << (8 * i));
        value = static_cast<T>(bits);
        return offset + sizeof(T);
    }
}

/** The 6 wire bytes of a request header: protocol, type, unique id. */
std::string SerializeHeader(const RequestHeader& header);
/** The 22 wire bytes of a reply header (what a server sends). */
std::string SerializeReplyHeader(const ReplyHeader& header);
/** A request header from the first 6 bytes; throws std::out_of_range when there are fewer. */
RequestHeader DeserializeRequestHeader(std::string_view buffer);
/** A reply header from the first 22 bytes; throws std::out_of_range when there are fewer. */
ReplyHeader DeserializeReplyHeader(std::string_view buffer);

/** The text that stands before ": Wrong ReplyHeader" for a request type. */
std::string ErrorPrefix(RequestType type);

/// A breakpoint or a replacement on one node.
struct Hook
{
    using Ptr = std::shared_ptr<Hook>;

    enum Position : int { PRE = 0, POST = 1 };
    enum Mode : int { BREAKPOINT = 0, REPLACE = 1, UNDEFINED = 2 };

    bool enabled = true;
    Position position = PRE;
    std::uint16_t node_uid = 0;
    Mode mode = UNDEFINED;
    bool isWaiting = false; ///< kept by the client only, never serialised
    bool remove_when_done = false;
    BT::NodeStatus desired_status = BT::SKIPPED;

    Hook() = default;
    explicit Hook(std::uint16_t uid)
        : node_uid(uid)
    {
    }

    /** Replaces `json` with the hook's six-key object. */
    void toJson(nlohmann::json& json) const;
    /** Reads the six keys in a fixed order; throws the JSON library's exception on the first
     *  failure, keeping the fields read before it. */
    void fromJson(const nlohmann::json& json);
};

/** The HOOK_REMOVE body: {"position","uid"}, compact. */
std::string HookRemoveBody(const Hook& hook);
/** The BREAKPOINT_UNLOCK body; "remove_when_done" is `remove`, not the hook's field. */
std::string BreakpointUnlockBody(const Hook& hook, bool remove);

/** A STATUS body as a status map (later records win); refuses a partial record. */
Expected<BT::NodeStatusMap> DecodeStatusBody(std::string_view body);

/// Decodes STATUS bodies into a map it keeps. A body that lists the same uids in the same order
/// as the previous one (the usual case while one tree runs) only overwrites the statuses, with
/// no allocation; any other body rebuilds the map.
/// The map can be handed to other threads without a copy (shared()): while anyone still holds
/// it, the next body is decoded into a fresh map, so a map once shared never changes.
class StatusDecoder
{
public:
    StatusDecoder();
    /// A copy has its own map, so it must not keep the other decoder's slots.
    StatusDecoder(const StatusDecoder& other);
    StatusDecoder& operator=(const StatusDecoder& other);
    StatusDecoder(StatusDecoder&&) noexcept = default;
    StatusDecoder& operator=(StatusDecoder&&) noexcept = default;

    /** Decodes `body` like DecodeStatusBody; on an error the map is left as it was. */
    Valid decode(std::string_view body);
    const BT::NodeStatusMap& map() const;
    /** The current map, which stays as it is for as long as it is held. */
    std::shared_ptr<const BT::NodeStatusMap> shared() const { return _map; }

private:
    bool sameUids(std::string_view body) const;

    std::shared_ptr<BT::NodeStatusMap> _map; ///< null only in a moved-from decoder
    std::string _uids; ///< the uid bytes of the last body, two per record
    std::vector<BT::NodeStatus*> _slots; ///< the map value of each record of the last body
};
/** A GET_TRANSITIONS body in body order; refuses a partial record. */
Expected<std::vector<LogTransition>> DecodeTransitionsBody(std::string_view body);
/** One MessagePack value taking every byte, nested at most kMaxBlackboardDepth deep. */
Expected<Blackboard> DecodeBlackboard(std::string_view body);
/** As DecodeBlackboard, into `board`, keeping the parts of its value (members, elements, text)
 *  that the new one has in the same place. On an error `board` holds no useful value. */
Valid DecodeBlackboardInto(std::string_view body, Blackboard& board);
/** A HOOKS_DUMP body: uid to hook, a later element replacing an earlier one. */
Expected<std::map<std::uint32_t, Hook>> DecodeHooksDump(std::string_view body);
/** The reference time of a recording if it is a plain decimal count of microseconds that
 *  leaves room for every 48-bit relative timestamp; an error otherwise. */
Valid CheckReferenceTime(std::string_view text);
/** The uid text of a breakpoint notification read as a base-10 signed 32-bit integer (leading
 *  blanks and a sign allowed, anything after the digits ignored). */
Expected<std::int32_t> ParseBreakpointUid(std::string_view text);

} // namespace sapla::Monitor
