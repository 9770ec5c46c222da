// The first byte picks the reader, the rest is the frame as it came off the wire. Beside not
// crashing, each reader is held to what the client relies on.
#include "sapla2/monitor_protocol.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

using namespace sapla::Monitor;

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void ReplyHeaderFrame(std::string_view frame)
{
    try {
        const ReplyHeader header = DeserializeReplyHeader(frame);
        Check(frame.size() >= kReplyHeaderSize);
        Check(SerializeReplyHeader(header) == frame.substr(0, kReplyHeaderSize));
    } catch (const std::out_of_range&) {
        Check(frame.size() < kReplyHeaderSize);
    }
}

/// The decoder that keeps its map between replies must always agree with a fresh decode, also
/// when the second body lists the same uids as the first.
void StatusFrames(std::string_view data)
{
    const std::size_t split = data.empty() ? 0 : static_cast<unsigned char>(data[0]) % data.size();
    const std::string_view first = data.substr(0, split);
    const std::string_view second = data.substr(split);
    StatusDecoder decoder;
    for (std::string_view body : { first, second, first, first }) {
        const auto fresh = DecodeStatusBody(body);
        const auto kept = decoder.decode(body);
        Check(fresh.has_value() == kept.has_value());
        Check(fresh.has_value() == (body.size() % kStatusRecordSize == 0));
        if (fresh)
            Check(*fresh == decoder.map());
    }
    // A copy decodes into its own map and leaves the original alone.
    const BT::NodeStatusMap before = decoder.map();
    StatusDecoder copy = decoder;
    if (copy.decode(second))
        Check(copy.map() == *DecodeStatusBody(second));
    Check(decoder.map() == before);
}

void TransitionsFrame(std::string_view body)
{
    const auto transitions = DecodeTransitionsBody(body);
    Check(transitions.has_value() == (body.size() % kTransitionRecordSize == 0));
    if (!transitions)
        return;
    Check(transitions->size() == body.size() / kTransitionRecordSize);
    for (const sapla::LogTransition& t : *transitions)
        Check(t.timestamp.count() >= 0 && t.timestamp.count() < (std::int64_t(1) << 48));
}

void BlackboardFrame(std::string_view body)
{
    const auto blackboard = DecodeBlackboard(body);
    if (!blackboard) {
        Check(!blackboard.error().empty());
        return;
    }
    // What was accepted once is accepted again in the library's own encoding.
    const std::vector<std::uint8_t> again = nlohmann::json::to_msgpack(*blackboard);
    Check(DecodeBlackboard(
        std::string_view(reinterpret_cast<const char*>(again.data()), again.size()))
              .has_value());
}

/// Decoding into the board of an earlier body gives what a fresh decode gives, or the same
/// refusal. NaN equals nothing, so the values are compared as the bytes they encode to.
void BlackboardFrames(std::string_view data)
{
    const std::size_t split = data.empty() ? 0 : static_cast<unsigned char>(data[0]) % data.size();
    const std::string_view first = data.substr(0, split);
    const std::string_view second = data.substr(split);
    Blackboard board;
    for (std::string_view body : { first, second, first }) {
        const auto fresh = DecodeBlackboard(body);
        const auto into = DecodeBlackboardInto(body, board);
        Check(fresh.has_value() == into.has_value());
        if (!fresh) {
            Check(fresh.error() == into.error());
            continue;
        }
        Check(nlohmann::json::to_msgpack(*fresh) == nlohmann::json::to_msgpack(board));
    }
}

void HooksFrame(std::string_view body)
{
    const auto hooks = DecodeHooksDump(body);
    if (!hooks) {
        Check(!hooks.error().empty());
        return;
    }
    for (const auto& [uid, hook] : *hooks) {
        Check(uid == hook.node_uid);
        nlohmann::json json;
        hook.toJson(json);
        Check(json.size() == 6);
    }
}

void TextFrames(std::string_view text)
{
    if (CheckReferenceTime(text)) {
        Check(!text.empty() && text.size() <= 19);
        for (char c : text)
            Check(c >= '0' && c <= '9');
    }
    (void)ParseBreakpointUid(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view frame(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        ReplyHeaderFrame(frame);
        break;
    case 1:
        StatusFrames(frame);
        break;
    case 2:
        TransitionsFrame(frame);
        break;
    case 3:
        BlackboardFrame(frame);
        BlackboardFrames(frame);
        break;
    case 4:
        HooksFrame(frame);
        break;
    default:
        TextFrames(frame);
        break;
    }
    return 0;
}
