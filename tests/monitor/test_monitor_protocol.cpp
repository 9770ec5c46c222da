/*
 * Pins down the formats the monitor client exchanges with an executor: packed binary headers,
 * status and transition records, MessagePack blackboards and JSON hooks. No socket is involved;
 * the tests hand literal bytes or text to the protocol functions and compare the decoded values
 * and the error texts. Blackboard decoding is judged against the nlohmann library's own reader,
 * through two helpers that run both decoders on the same body. The final tests drive
 * StatusDecoder, which keeps its map between calls, so there the order of the decode calls is part
 * of what is tested.
 */
#include "sapla2/monitor_protocol.h"

#include <gtest/gtest.h>

#include <string>

using namespace sapla::Monitor;
using nlohmann::json;

namespace {

// Takes int rather than char so that values above 127, such as 0xFF, can stand in braces without a
// narrowing error; the cast then keeps the low eight bits. Zero bytes are kept as well, which a
// string built from a plain C literal would end at.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

} // namespace

// The id is written low byte first: 0x04030201 becomes 1, 2, 3, 4. Four distinct bytes make any
// other byte order show up, and the exact six bytes rule out padding between the fields.
TEST(MonitorHeader, RequestHeaderIsWrittenFieldByFieldInWireOrder)
{
    RequestHeader header;
    header.protocol = 2;
    header.type = STATUS;
    header.unique_id = 0x04030201;
    EXPECT_EQ(SerializeHeader(header), Bytes({ 2, 'S', 1, 2, 3, 4 }));
    EXPECT_EQ(DeserializeRequestHeader(SerializeHeader(header)), header);
}

// A reply header is the 6 bytes of the request header followed by the 16 of the tree id, 22 in
// all. The short inputs at the end, 21 and 5 bytes, are each one byte less than their header
// needs, so they test the exact bound.
TEST(MonitorHeader, ReplyHeaderRoundTripsAndRefusesShortInput)
{
    ReplyHeader header;
    header.request = RequestHeader(FULLTREE);
    header.request.protocol = 1;
    header.tree_id
        = { 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p' };
    const std::string wire = SerializeReplyHeader(header);
    ASSERT_EQ(wire.size(), kReplyHeaderSize);
    EXPECT_EQ(wire.substr(6), "abcdefghijklmnop");
    const ReplyHeader back = DeserializeReplyHeader(wire);
    EXPECT_EQ(back.request, header.request);
    EXPECT_EQ(back.tree_id, header.tree_id);
    EXPECT_THROW(DeserializeReplyHeader(wire.substr(0, 21)), std::out_of_range);
    EXPECT_THROW(DeserializeRequestHeader("12345"), std::out_of_range);
}

// Two headers of the same type must still differ in their id, because the id is what tells the
// reply to one request from the reply to another.
TEST(MonitorHeader, FreshHeadersCarryTheTypeAndDifferentIds)
{
    const RequestHeader a(BLACKBOARD), b(BLACKBOARD);
    EXPECT_EQ(a.type, BLACKBOARD);
    EXPECT_EQ(a.protocol, kProtocolID);
    EXPECT_NE(a.unique_id, b.unique_id);
}

// The prefixes start the error texts shown to the caller, as in "Fetch Status: truncated status
// record", so a changed word here changes those texts too. The type is printed as a char on
// failure because its value is the letter sent on the wire.
TEST(MonitorHeader, ErrorPrefixes)
{
    const std::vector<std::pair<RequestType, std::string>> table
        = { { FULLTREE, "Fetch FullTree" }, { STATUS, "Fetch Status" },
              { BLACKBOARD, "Fetch Blackboard" }, { GET_TRANSITIONS, "Fetch Transitions" },
              { HOOK_INSERT, "insertHook" }, { HOOK_REMOVE, "removeHook" },
              { BREAKPOINT_UNLOCK, "unlockHook" }, { REMOVE_ALL_HOOKS, "removeAllHooks" },
              { DISABLE_ALL_HOOKS, "disableAllHooks" }, { HOOKS_DUMP, "fetch hooks" } };
    for (const auto& [type, prefix] : table)
        EXPECT_EQ(ErrorPrefix(type), prefix) << char(type);
}

TEST(MonitorBodies, StatusLaterRecordWinsAndBytesPassUnchanged)
{
    // A status record is three bytes: the uid in two, low byte first, then the status. Both
    // records here name uid 7, with status 1 and then 3, so one entry remains and it holds
    // FAILURE.
    auto map = DecodeStatusBody(Bytes({ 7, 0, 1, 7, 0, 3 }));
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 1u);
    EXPECT_EQ(map->at(7), BT::FAILURE);

    // 0x34, 0x12 reads as uid 0x1234, which a swapped byte order would turn into 0x3412. The
    // status byte 200 must come through as it is: the decoder neither rejects nor maps a number it
    // has no name for.
    map = DecodeStatusBody(Bytes({ 0x34, 0x12, 12, 1, 0, 200 }));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->at(0x1234), BT::IDLE_FROM_SUCCESS);
    EXPECT_EQ(static_cast<int>(map->at(1)), 200);

    // An empty body holds zero records, which is a valid result and not an error.
    map = DecodeStatusBody("");
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->empty());
}

TEST(MonitorBodies, PartialRecordsAreRefused)
{
    // Four bytes are one whole status record and a stray byte; ten bytes are one whole nine-byte
    // transition and a stray byte. The complete first record does not save the body: it is refused
    // as a whole.
    EXPECT_EQ(
        DecodeStatusBody(Bytes({ 7, 0, 1, 7 })).error(), "Fetch Status: truncated status record");
    EXPECT_EQ(DecodeTransitionsBody(std::string(10, '\0')).error(),
        "Fetch Transitions: truncated transition record");
}

TEST(MonitorBodies, TransitionTimestampIs48BitsZeroExtended)
{
    // A transition is nine bytes, low byte first: six of timestamp, two of uid, one of status. The
    // first timestamp has its low byte and its fifth byte set, giving 1 + 2^32 = 4294967297, so a
    // 32-bit read would lose the upper part. The second is all 0xFF and must give 2^48 - 1; sign
    // extension would make it -1.
    auto transitions = DecodeTransitionsBody(
        Bytes({ 1, 0, 0, 0, 1, 0, 5, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 13 }));
    ASSERT_TRUE(transitions);
    ASSERT_EQ(transitions->size(), 2u);
    EXPECT_EQ((*transitions)[0].timestamp.count(), 4294967297LL);
    EXPECT_EQ((*transitions)[0].node_uid, 5);
    EXPECT_EQ((*transitions)[0].status, BT::SUCCESS);
    EXPECT_EQ((*transitions)[1].timestamp.count(), (1LL << 48) - 1);
    EXPECT_EQ((*transitions)[1].node_uid, 0x0101);
    EXPECT_EQ((*transitions)[1].status, BT::IDLE_FROM_FAILURE);
}

TEST(MonitorBlackboard, DecodesOneStrictValue)
{
    const json value = { { "MainTree", { { "speed", 1.5 }, { "name", "x" } } } };
    const auto bytes = json::to_msgpack(value);
    auto decoded = DecodeBlackboard(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, value);

    // 0xC0 is a complete MessagePack nil, so the extra byte is well formed by itself. It must be
    // refused all the same, since a body holds exactly one value.
    std::string extra(bytes.begin(), bytes.end());
    extra.push_back('\xC0');
    auto refused = DecodeBlackboard(extra);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("expected end of input"), std::string::npos) << refused.error();

    EXPECT_FALSE(DecodeBlackboard(""));
    EXPECT_FALSE(DecodeBlackboard(Bytes({ 0x81, 0x01, 0x02 }))); // integer key
}

/// What the library's own MessagePack reader makes of `body`: the value, or its message.
std::pair<json, std::string> LibraryDecode(const std::string& body)
{
    try {
        // The second argument asks for strict reading, in which bytes left over after the value
        // are an error. An empty message in the returned pair stands for success.
        return { json::from_msgpack(body, true), {} };
    } catch (const std::exception& e) {
        return { json(), e.what() };
    }
}

// Requires the same outcome from both decoders: equal values, or the same error text word for
// word. It returns void because the ASSERT macros need that, and a failed one leaves just this
// helper, so the loops that call it carry on with the next body.
void ExpectLikeTheLibrary(const std::string& body)
{
    const auto [value, error] = LibraryDecode(body);
    const auto decoded = DecodeBlackboard(body);
    ASSERT_EQ(decoded.has_value(), error.empty()) << error;
    if (decoded) {
        // A damaged float may be NaN, which equals nothing: then the bytes written back agree.
        EXPECT_TRUE(*decoded == value || json::to_msgpack(*decoded) == json::to_msgpack(value))
            << decoded->dump() << " / " << value.dump();
    } else
        EXPECT_EQ(decoded.error(), error);
}

TEST(MonitorBlackboard, EveryKindOfValueDecodesAsTheLibraryReadsIt)
{
    // MessagePack numbers are big-endian, unlike the status and transition records: 0xCD, 0x12,
    // 0x34 is 0x1234. Several values sit at the edge of their type, such as 0xCF with its top bit
    // set, which fits only an unsigned 64-bit integer. The body with three keys must come out as
    // {"a":2,"b":[3]}.
    const std::vector<std::string> bodies = {
        Bytes({ 0x7F }),
        Bytes({ 0xE0 }),
        Bytes({ 0xC0 }),
        Bytes({ 0xC2 }),
        Bytes({ 0xC3 }),
        Bytes({ 0xCC, 0xFF }),
        Bytes({ 0xCD, 0x12, 0x34 }),
        Bytes({ 0xCE, 0xFF, 0, 0, 1 }),
        Bytes({ 0xCF, 0x80, 0, 0, 0, 0, 0, 0, 1 }),
        Bytes({ 0xD0, 0x80 }),
        Bytes({ 0xD1, 0x80, 1 }),
        Bytes({ 0xD2, 0xFF, 0xFF, 0xFF, 0xFE }),
        Bytes({ 0xD3, 0x80, 0, 0, 0, 0, 0, 0, 0 }),
        Bytes({ 0xCA, 0x3F, 0xC0, 0, 0 }),
        Bytes({ 0xCB, 0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18 }),
        Bytes({ 0xA3, 'a', 'b', 'c' }),
        Bytes({ 0xD9, 2, 'h', 'i' }),
        Bytes({ 0xDA, 0, 1, 'x' }),
        Bytes({ 0xDB, 0, 0, 0, 1, 'y' }),
        Bytes({ 0xC4, 2, 1, 2 }),
        Bytes({ 0xC5, 0, 1, 9 }),
        Bytes({ 0xC6, 0, 0, 0, 0 }),
        Bytes({ 0xC7, 1, 0x05, 7 }),
        Bytes({ 0xC8, 0, 1, 0xFF, 7 }),
        Bytes({ 0xC9, 0, 0, 0, 1, 0x80, 7 }),
        Bytes({ 0xD4, 1, 2 }),
        Bytes({ 0xD5, 1, 2, 3 }),
        Bytes({ 0xD6, 1, 2, 3, 4, 5 }),
        Bytes({ 0xD7, 1, 1, 2, 3, 4, 5, 6, 7, 8 }),
        Bytes({ 0xD8, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }),
        Bytes({ 0x92, 1, 0x90 }),
        Bytes({ 0xDC, 0, 2, 1, 2 }),
        Bytes({ 0xDD, 0, 0, 0, 1, 0xC0 }),
        // keys out of order, and a repeated key whose later value wins
        Bytes({ 0x83, 0xA1, 'b', 1, 0xA1, 'a', 2, 0xA1, 'b', 0x91, 3 }),
        Bytes({ 0xDE, 0, 1, 0xA1, 'k', 0x80 }),
        Bytes({ 0xDF, 0, 0, 0, 1, 0xA0, 0xC3 }),
        // faults: truncated, a count larger than the body, a key that is no string, an unused
        // byte, bytes left over
        Bytes({}),
        Bytes({ 0xCD, 1 }),
        Bytes({ 0xA3, 'a' }),
        Bytes({ 0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 1 }),
        Bytes({ 0x81, 0x01, 0x02 }),
        Bytes({ 0xC1 }),
        Bytes({ 0x91, 0xC1 }),
        Bytes({ 0x01, 0x02 }),
        Bytes({ 0xC7, 5, 1, 2 }),
        Bytes({ 0xDF, 0, 0, 0, 2, 0xA1, 'a', 1 }),
    };
    for (const std::string& body : bodies) {
        // The failing assertion lies inside the helper, so without this trace a failure would not
        // tell which body caused it.
        SCOPED_TRACE(testing::PrintToString(body));
        ExpectLikeTheLibrary(body);
    }
}

// Starts from one valid board with many kinds of value and derives a large set of broken ones from
// it. Damage need not make a body invalid, so the helper compares successes as well as errors.
TEST(MonitorBlackboard, DamagedBlackboardsFailAsTheLibraryReadsThem)
{
    json entries = json::object();
    for (int i = 0; i < 20; ++i) {
        const std::string key = "entry_" + std::to_string(i);
        switch (i % 5) {
        case 0:
            // Runs through -10, -5, 0 and 5, so that both signs of integer are packed.
            entries[key] = i - 10;
            break;
        case 1:
            entries[key] = i * 0.25;
            break;
        case 2:
            entries[key] = "value of " + key;
            break;
        case 3:
            // These braces make an array, whereas those of the default case make an object,
            // because there every element is a pair that begins with a string.
            entries[key] = { i, "x", nullptr, true };
            break;
        default:
            entries[key] = { { "a", i }, { "b", json::binary({ 1, 2, 3 }, 4) } };
            break;
        }
    }
    const auto packed = json::to_msgpack(json { { "MainTree", entries } });
    const std::string body(packed.begin(), packed.end());
    // The undamaged body goes first; the loop over cuts stops one byte short of it and begins with
    // the empty body.
    ExpectLikeTheLibrary(body);
    // Every cut, and every byte replaced by a few others.
    for (std::size_t cut = 0; cut < body.size(); ++cut)
        ExpectLikeTheLibrary(body.substr(0, cut));
    for (std::size_t i = 0; i < body.size(); ++i) {
        // The replacements change the structure as well as the values: 0x91 opens an array of one,
        // 0xA5 a text of five bytes, 0xDD an array whose count is taken from the next four bytes,
        // and 0xC1 is the byte MessagePack leaves unused.
        for (int replacement : { 0x00, 0x7F, 0x91, 0xA5, 0xC1, 0xCB, 0xDD, 0xFF }) {
            std::string damaged = body;
            damaged[i] = static_cast<char>(replacement);
            SCOPED_TRACE(testing::Message() << "byte " << i << " = " << replacement);
            ExpectLikeTheLibrary(damaged);
        }
    }
}

TEST(MonitorBlackboard, DecodingIntoAnEarlierBoardGivesWhatAFreshDecodeGives)
{
    // Shapes that share parts with one another: members kept, dropped, added or of another
    // kind; arrays grown and shrunk; texts longer and shorter; keys out of order and repeated.
    const std::vector<json> values = {
        json::parse(R"({"T":{"a":1,"b":"a longer text value","c":[1,2,3],"d":{"x":1}}})"),
        json::parse(R"({"T":{"a":2,"b":"short","c":[1],"d":{"x":1,"y":[true]}}})"),
        json::parse(R"({"T":{"b":"x","c":[1,2,3,4,5],"e":null}})"),
        json::parse(R"({"T":{"a":[1],"b":{"z":"q"},"c":"now text"}})"),
        json::parse(R"({"U":{}})"),
        json::parse(R"([{"a":1},"x",2.5])"),
        json(7),
    };
    std::vector<std::string> bodies;
    for (const json& value : values) {
        const auto packed = json::to_msgpack(value);
        bodies.emplace_back(packed.begin(), packed.end());
    }
    // Written as raw bytes because a json object sorts its keys and holds each of them once, so
    // packing one could not produce this body.
    bodies.push_back(Bytes({ 0x83, 0xA1, 'b', 1, 0xA1, 'a', 2, 0xA1, 'b', 0x91, 3 }));
    for (const std::string& before : bodies) {
        for (const std::string& body : bodies) {
            // A fresh board is made for every pair, so the outcome depends on that one earlier
            // body alone. Each body also meets itself, the case in which nothing has to change.
            Blackboard board = *DecodeBlackboard(before);
            ASSERT_TRUE(DecodeBlackboardInto(body, board));
            EXPECT_EQ(board, *DecodeBlackboard(body)) << json::from_msgpack(before).dump();
        }
    }
    // A refused body leaves the board of no use, and says what the fresh decode says; the next
    // body decoded into it comes out whole.
    Blackboard board = *DecodeBlackboard(bodies[0]);
    // The last three bytes are the entry "x":1 inside "d". The cut therefore fails late, after
    // "a", "b" and "c" have been read, when the target board has already been worked on.
    const std::string cut = bodies[0].substr(0, bodies[0].size() - 3);
    const auto refused = DecodeBlackboardInto(cut, board);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), DecodeBlackboard(cut).error());
    ASSERT_TRUE(DecodeBlackboardInto(bodies[1], board));
    EXPECT_EQ(board, values[1]);
}

TEST(MonitorBlackboard, DeepNestingIsRefusedWithoutRecursingIntoIt)
{
    // 100 000 one-element arrays crash a recursive decoder.
    const auto deep = DecodeBlackboard(std::string(100000, '\x91') + '\x01');
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), "Fetch Blackboard: the blackboard is nested too deeply");

    // The limit is inclusive: exactly kMaxBlackboardDepth nested arrays still decode, and one more
    // is refused. The integer in the innermost array does not count as a level.
    EXPECT_TRUE(DecodeBlackboard(std::string(kMaxBlackboardDepth, '\x91') + '\x01'));
    EXPECT_FALSE(DecodeBlackboard(std::string(kMaxBlackboardDepth + 1, '\x91') + '\x01'));
}

TEST(MonitorHook, DefaultHookJsonHasSixSortedKeys)
{
    // Starting from a number shows that toJson replaces whatever the target held; setting a key on
    // a json number would throw.
    json j = 42;
    Hook(5).toJson(j);
    EXPECT_EQ(j.dump(),
        R"({"desired_status":"SKIPPED","enabled":true,"mode":2,"once":false,)"
        R"("position":0,"uid":5})");
}

// The text lacks "once" but has "mode", so the fields read before the gap change and the later one
// does not. A hook whose fromJson threw is thus partly overwritten, which a caller that keeps it
// must allow for.
TEST(MonitorHook, FromJsonReadsInOrderAndStopsAtTheFirstFailure)
{
    Hook hook;
    try {
        hook.fromJson(json::parse(R"({"enabled":false,"uid":9,"mode":1})"));
        FAIL() << "no exception";
    } catch (const json::out_of_range& e) {
        // 403 is the library's id for a key that was not found.
        EXPECT_EQ(e.id, 403);
        EXPECT_NE(std::string(e.what()).find("key 'once' not found"), std::string::npos);
    }
    EXPECT_FALSE(hook.enabled);
    EXPECT_EQ(hook.node_uid, 9);
    EXPECT_EQ(hook.mode, Hook::UNDEFINED); // read after "once"
}

TEST(MonitorHook, FromJsonErrorsAreTheLibrarys)
{
    // Fields are read in a fixed order, so each text needs valid values just up to the one at
    // fault. The last row has to supply five good fields before it reaches the status.
    const std::vector<std::pair<std::string, std::string>> table = {
        { "[1]", "cannot use at() with array" },
        { R"({"enabled":1})", "type must be boolean, but is number" },
        { R"({"enabled":true,"uid":"7"})", "type must be number, but is string" },
        { R"({"enabled":true,"uid":7,"once":true,"mode":0,"position":0,"desired_status":3})",
            "type must be string, but is number" },
    };
    for (const auto& [text, message] : table) {
        Hook hook;
        try {
            hook.fromJson(json::parse(text));
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << text;
        } catch (const json::exception& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

TEST(MonitorHook, FromJsonConvertsNumbersAndKeepsUnknownStatus)
{
    Hook hook;
    // Both fields are set away from their defaults first, so that the checks below can tell a kept
    // value from a reset one. The text has no key for isWaiting, and "DONE" names no status.
    hook.desired_status = BT::FAILURE;
    hook.isWaiting = true;
    hook.fromJson(json::parse(R"({"enabled":true,"uid":70000.9,"once":true,"mode":true,)"
                              R"("position":1e300,"desired_status":"DONE"})"));
    // 70000.9 loses its fraction and then wraps to 16 bits: 70000 - 65536 = 4464. In the same way
    // true becomes 1, which is REPLACE. For the position of 1e300 the test asks only that reading
    // it does not throw.
    EXPECT_EQ(hook.node_uid, 4464);
    EXPECT_EQ(hook.mode, Hook::REPLACE);
    EXPECT_TRUE(hook.remove_when_done);
    EXPECT_EQ(hook.desired_status, BT::FAILURE);
    EXPECT_TRUE(hook.isWaiting);

    hook.fromJson(json::parse(R"({"enabled":true,"uid":3,"once":false,"mode":7,"position":0,)"
                              R"("desired_status":"RUNNING"})"));
    EXPECT_EQ(static_cast<int>(hook.mode), 7);
    EXPECT_EQ(hook.desired_status, BT::RUNNING);
}

TEST(MonitorHook, RequestBodies)
{
    Hook hook(12);
    hook.position = Hook::POST;
    hook.remove_when_done = true;
    hook.desired_status = BT::SUCCESS;
    EXPECT_EQ(HookRemoveBody(hook), R"({"position":1,"uid":12})");
    // The argument false must win over the hook's own remove_when_done, which is true. This body
    // also spells the key out, while the hook's full JSON calls the same field "once".
    EXPECT_EQ(BreakpointUnlockBody(hook, false),
        R"({"desired_status":"SUCCESS","position":1,"remove_when_done":false,"uid":12})");
}

TEST(MonitorHook, HooksDumpLaterElementWins)
{
    // The two elements differ in position but share uid 4, and the uid alone is the key, so the
    // second replaces the first entirely.
    auto hooks = DecodeHooksDump(
        R"([{"enabled":true,"uid":4,"once":false,"mode":0,"position":0,"desired_status":"IDLE"},)"
        R"({"enabled":false,"uid":4,"once":true,"mode":1,"position":1,"desired_status":"FAILURE"}])");
    ASSERT_TRUE(hooks);
    ASSERT_EQ(hooks->size(), 1u);
    EXPECT_FALSE(hooks->at(4).enabled);
    EXPECT_EQ(hooks->at(4).desired_status, BT::FAILURE);
    // Valid JSON that is not an array and text that does not parse both come back as an error
    // result, not as an exception.
    EXPECT_FALSE(DecodeHooksDump("{}"));
    EXPECT_FALSE(DecodeHooksDump("[1"));
}

TEST(MonitorRecording, ReferenceTimeMustBeAPlainBoundedCount)
{
    // Transition timestamps of up to 48 bits are added to this count, so the bound leaves room for
    // them below INT64_MAX. Anything but digits is refused, including a trailing blank or a line
    // break, because the text ends up in a log header.
    const std::vector<std::pair<std::string, bool>> table = {
        { "0", true },
        { "1700000000000000", true },
        { "9223090561878065151", true }, // INT64_MAX - 2^48
        { "9223090561878065152", false },
        { "99999999999999999999", false },
        { "", false },
        { "-5", false },
        { "12 ", false },
        { "12\nFAKE", false },
    };
    for (const auto& [text, ok] : table)
        EXPECT_EQ(static_cast<bool>(CheckReferenceTime(text)), ok) << text;
}

TEST(MonitorBreakpoint, UidTextIsASigned32BitDecimal)
{
    // Parsing follows stoi: leading blanks and a sign are accepted, and reading stops at the first
    // character that is no digit. 70000 passes although uids have 16 bits, as the range here is
    // that of int; 2147483648 is one more than it holds.
    EXPECT_EQ(ParseBreakpointUid("70000").value(), 70000);
    EXPECT_EQ(ParseBreakpointUid("  -5xyz").value(), -5);
    EXPECT_EQ(ParseBreakpointUid("+12").value(), 12);
    EXPECT_FALSE(ParseBreakpointUid("abc"));
    EXPECT_FALSE(ParseBreakpointUid(""));
    EXPECT_FALSE(ParseBreakpointUid("2147483648"));
}

TEST(MonitorStatusDecoder, KeepsOnlyTheUidsOfTheLatestBody)
{
    StatusDecoder decoder;
    ASSERT_TRUE(decoder.decode(Bytes({ 1, 0, 1, 2, 0, 2 })));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(decoder.map(), (BT::NodeStatusMap { { 1, BT::RUNNING }, { 2, BT::SUCCESS } }));

    // Same nodes: statuses are overwritten.
    ASSERT_TRUE(decoder.decode(Bytes({ 1, 0, 3, 2, 0, 12 })));
    EXPECT_EQ(
        decoder.map(), (BT::NodeStatusMap { { 1, BT::FAILURE }, { 2, BT::IDLE_FROM_SUCCESS } }));

    // Other nodes: the map is rebuilt, without the old uids.
    ASSERT_TRUE(decoder.decode(Bytes({ 3, 0, 1, 3, 0, 4 })));
    EXPECT_EQ(decoder.map(), (BT::NodeStatusMap { { 3, BT::SKIPPED } }));
    // Uid 3 occurs twice in this body as in the one before, so the layout is unchanged and the
    // statuses are overwritten. The later record must win on this path too, leaving 0, which is
    // IDLE.
    ASSERT_TRUE(decoder.decode(Bytes({ 3, 0, 2, 3, 0, 0 })));
    EXPECT_EQ(decoder.map(), (BT::NodeStatusMap { { 3, BT::IDLE } }));

    // Two bytes are no whole record; the refused body must leave the previous map untouched.
    EXPECT_FALSE(decoder.decode(Bytes({ 3, 0 })));
    EXPECT_EQ(decoder.map(), (BT::NodeStatusMap { { 3, BT::IDLE } }));
    ASSERT_TRUE(decoder.decode(""));
    EXPECT_TRUE(decoder.map().empty());
}

TEST(MonitorStatusDecoder, SharedMapNeverChangesWhileHeld)
{
    StatusDecoder decoder;
    ASSERT_TRUE(decoder.decode(Bytes({ 1, 0, 1, 2, 0, 2 })));
    // Holding this pointer obliges the decoder to write its next body into another map.
    const auto held = decoder.shared();
    // Same uids (the in-place path) and other uids: the held map keeps its statuses.
    ASSERT_TRUE(decoder.decode(Bytes({ 1, 0, 3, 2, 0, 3 })));
    EXPECT_EQ(*held, (BT::NodeStatusMap { { 1, BT::RUNNING }, { 2, BT::SUCCESS } }));
    EXPECT_EQ(decoder.map(), (BT::NodeStatusMap { { 1, BT::FAILURE }, { 2, BT::FAILURE } }));
    const auto second = decoder.shared();
    EXPECT_NE(second.get(), held.get());
    ASSERT_TRUE(decoder.decode(Bytes({ 5, 0, 2 })));
    EXPECT_EQ(*second, (BT::NodeStatusMap { { 1, BT::FAILURE }, { 2, BT::FAILURE } }));
    EXPECT_EQ(decoder.map(), (BT::NodeStatusMap { { 5, BT::SUCCESS } }));

    // Once nobody holds it, the map is decoded into in place again.
    const BT::NodeStatusMap* current = decoder.shared().get();
    // The pointer from shared() was a temporary and is gone by now, so the decoder is the sole
    // owner and the address must stay the same.
    ASSERT_TRUE(decoder.decode(Bytes({ 5, 0, 1 })));
    EXPECT_EQ(decoder.shared().get(), current);
    EXPECT_EQ(decoder.map(), (BT::NodeStatusMap { { 5, BT::RUNNING } }));

    // An error leaves a held map and the current one as they were.
    const auto kept = decoder.shared();
    EXPECT_FALSE(decoder.decode(Bytes({ 5, 0 })));
    EXPECT_EQ(decoder.shared().get(), kept.get());
    EXPECT_EQ(*kept, (BT::NodeStatusMap { { 5, BT::RUNNING } }));
}

TEST(MonitorStatusDecoder, CopyDecodesIntoItsOwnMap)
{
    // regression: a copy kept the slots of the original and wrote the statuses into its map
    StatusDecoder original;
    ASSERT_TRUE(original.decode(Bytes({ 1, 0, 1, 2, 0, 2 })));
    // The next body has the same uids, so the copy takes the overwriting path at once, without a
    // rebuild that would hide slots still leading into the original's map.
    StatusDecoder copy = original;
    ASSERT_TRUE(copy.decode(Bytes({ 1, 0, 3, 2, 0, 3 })));
    EXPECT_EQ(copy.map(), (BT::NodeStatusMap { { 1, BT::FAILURE }, { 2, BT::FAILURE } }));
    EXPECT_EQ(original.map(), (BT::NodeStatusMap { { 1, BT::RUNNING }, { 2, BT::SUCCESS } }));

    StatusDecoder assigned;
    // Assignment is separate code from copy construction and needs the same independence.
    assigned = original;
    ASSERT_TRUE(assigned.decode(""));
    EXPECT_TRUE(assigned.map().empty());
    EXPECT_EQ(original.map().size(), 2u);
}
