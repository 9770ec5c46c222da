/*
 * Builds and reads the fixed-size headers and JSON bodies of the monitor protocol, and checks
 * short text values sent by the server. A request header gets a random id on construction, is
 * written field by field into a byte string, and is read back in the same field order. A reply
 * header is a request header followed by a tree id, so its functions build on the request ones.
 * Malformed headers and hook objects raise exceptions, while the text checks return an error
 * value.
 */
#include "sapla2/monitor_protocol.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>

namespace sapla::Monitor {

namespace {

std::uint32_t FreshUniqueId()
{
    // random_device may be a file handle: open it once and never use it from two threads at once.
    static std::mutex mutex;
    static std::random_device device;
    std::uint32_t seed = 0;
    {
        std::lock_guard lock(mutex);
        seed = device();
    }
    // The generator is local to the call, so only the draw of the seed needs the lock.
    std::mt19937 generator(seed);
    return std::uniform_int_distribution<std::uint32_t>(0, 0xFFFFFFFFu)(generator);
}

/// A number of a hook object as the JSON library converts it, without the undefined behaviour
/// of casting a huge floating value to an integer.
std::int64_t NumberAt(const nlohmann::json& json, const char* key)
{
    const nlohmann::json& value = json.at(key);
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isnan(d))
            return 0;
        constexpr double limit = 9.2e18;
        // The limit lies just inside the 64-bit range, which ends near 9.22e18, so the cast is
        // defined even for infinity. The fraction is dropped towards zero: 3.9 gives 3 and -3.9
        // gives -3.
        return static_cast<std::int64_t>(std::trunc(std::clamp(d, -limit, limit)));
    }
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned())
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    return value.get<std::int64_t>(); // raises "type must be number, but is ..." for the rest
}

} // namespace

RequestHeader::RequestHeader(RequestType type)
    : unique_id(FreshUniqueId())
    , type(type)
{
}

std::string SerializeHeader(const RequestHeader& header)
{
    // Serialize writes through a bare pointer, so the buffer has its full size beforehand. Each
    // call returns the offset for the next field.
    std::string buffer(kRequestHeaderSize, '\0');
    std::size_t offset = Serialize(buffer.data(), 0, header.protocol);
    offset = Serialize(buffer.data(), offset, header.type);
    Serialize(buffer.data(), offset, header.unique_id);
    return buffer;
}

std::string SerializeReplyHeader(const ReplyHeader& header)
{
    std::string buffer = SerializeHeader(header.request);
    buffer.resize(kReplyHeaderSize);
    Serialize(buffer.data(), kRequestHeaderSize, header.tree_id);
    return buffer;
}

RequestHeader DeserializeRequestHeader(std::string_view buffer)
{
    // Deserialize gets no buffer length, so this one check covers all three reads. Longer input is
    // accepted, which lets a whole reply header be passed in.
    if (buffer.size() < kRequestHeaderSize)
        throw std::out_of_range("request header too short");
    RequestHeader header;
    std::size_t offset = Deserialize(buffer.data(), 0, header.protocol);
    offset = Deserialize(buffer.data(), offset, header.type);
    Deserialize(buffer.data(), offset, header.unique_id);
    return header;
}

ReplyHeader DeserializeReplyHeader(std::string_view buffer)
{
    if (buffer.size() < kReplyHeaderSize)
        throw std::out_of_range("reply header too short");
    ReplyHeader header;
    header.request = DeserializeRequestHeader(buffer);
    Deserialize(buffer.data(), kRequestHeaderSize, header.tree_id);
    return header;
}

// The decoders of reply bodies spell the same prefixes out in their own messages, so a change here
// must be repeated there.
std::string ErrorPrefix(RequestType type)
{
    switch (type) {
    case FULLTREE:
        return "Fetch FullTree";
    case STATUS:
        return "Fetch Status";
    case BLACKBOARD:
        return "Fetch Blackboard";
    case GET_TRANSITIONS:
        return "Fetch Transitions";
    case HOOK_INSERT:
        return "insertHook";
    case HOOK_REMOVE:
        return "removeHook";
    case BREAKPOINT_UNLOCK:
        return "unlockHook";
    case REMOVE_ALL_HOOKS:
        return "removeAllHooks";
    case DISABLE_ALL_HOOKS:
        return "disableAllHooks";
    case HOOKS_DUMP:
        return "fetch hooks";
    case TOGGLE_RECORDING:
        return "Toggle Recording";
    default:
        return "Request";
    }
}

void Hook::toJson(nlohmann::json& json) const
{
    // A waiting status (11..13) is never a hook's result; write the default rather than null.
    const char* status = BT::toStr(desired_status);
    json = nlohmann::json::object();
    json["enabled"] = enabled;
    json["uid"] = static_cast<unsigned>(node_uid);
    json["mode"] = static_cast<int>(mode);
    json["once"] = remove_when_done;
    json["desired_status"] = status ? status : "SKIPPED";
    json["position"] = static_cast<int>(position);
}

// Fields are assigned one by one, so a missing key or wrong type throws with the earlier fields
// already changed. DecodeHooksDump reads into a fresh Hook and turns the exception into an error.
void Hook::fromJson(const nlohmann::json& json)
{
    enabled = json.at("enabled").get<bool>();
    node_uid = static_cast<std::uint16_t>(NumberAt(json, "uid"));
    remove_when_done = json.at("once").get<bool>();
    mode = static_cast<Mode>(static_cast<int>(NumberAt(json, "mode")));
    position = static_cast<Position>(static_cast<int>(NumberAt(json, "position")));
    BT::fromString(json.at("desired_status").get<std::string>(), desired_status);
}

std::string HookRemoveBody(const Hook& hook)
{
    nlohmann::json json;
    json["uid"] = static_cast<unsigned>(hook.node_uid);
    json["position"] = static_cast<int>(hook.position);
    return json.dump();
}

// The flag sent is the argument, not the hook's own remove_when_done, and its key differs from the
// "once" that toJson writes.
std::string BreakpointUnlockBody(const Hook& hook, bool remove)
{
    const char* status = BT::toStr(hook.desired_status);
    nlohmann::json json;
    json["uid"] = static_cast<unsigned>(hook.node_uid);
    json["desired_status"] = status ? status : "SKIPPED";
    json["position"] = static_cast<int>(hook.position);
    json["remove_when_done"] = remove;
    return json.dump();
}

Valid CheckReferenceTime(std::string_view text)
{
    // Every 48-bit relative timestamp must still fit when added to it.
    constexpr std::uint64_t limit = std::numeric_limits<std::int64_t>::max() - (1ULL << 48);
    // Nineteen digits stay below 1e19, which an unsigned 64-bit value can hold, so the loop below
    // cannot overflow.
    if (text.empty() || text.size() > 19)
        return Unexpected("The server sent an invalid reference time.");
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return Unexpected("The server sent an invalid reference time.");
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The length check alone is not enough: 9223372036854775807 has 19 digits but leaves no room
    // for a timestamp.
    if (value > limit)
        return Unexpected("The server sent an invalid reference time.");
    return {};
}

Expected<std::int32_t> ParseBreakpointUid(std::string_view text)
{
    try {
        // Text without a leading number, or a number beyond int, makes stoi throw, and the
        // exception's text becomes the error.
        return std::stoi(std::string(text), nullptr, 10);
    } catch (const std::exception& e) {
        return Unexpected(e.what());
    }
}

} // namespace sapla::Monitor
