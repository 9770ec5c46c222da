/*
 * Answers monitor requests over ZeroMQ from data the test sets. A worker thread runs loop(), which
 * takes requests through serve(), sends delayed replies that have come due and publishes queued
 * messages. For each request serve() builds a correct reply, lets a fault rule spoil it and then
 * gives a handler the last word. Test threads reach the worker only through members guarded by
 * _mutex. The sockets belong to the worker from start() until stop() has joined it, so binding and
 * closing happen only while it is not running.
 */
#include "fake_executor.h"

#include <stdexcept>

namespace sapla::testing {

using namespace Monitor;
using namespace std::chrono_literals;

namespace {

// The uids 1 and 2 match the status records the constructor sets up.
const char* const kDefaultTree = R"(<?xml version="1.0"?>
<root KSTRN_format="4" main_tree_to_execute="MainTree">
  <BehaviorTree ID="MainTree">
    <Sequence _uid="1">
      <AlwaysSuccess _uid="2"/>
    </Sequence>
  </BehaviorTree>
</root>
)";

// After binding to a wildcard port the endpoint holds the port actually chosen, and it is the text
// after the last colon.
int PortOf(zmq::socket_t& socket)
{
    const std::string endpoint = socket.get(zmq::sockopt::last_endpoint);
    return std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
}

// Every frame but the last carries the "more" flag, so the peer receives them as one multipart
// message. An empty list sends nothing.
void SendFrames(zmq::socket_t& socket, const std::vector<std::string>& frames)
{
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto flags
            = i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::dontwait;
        (void)socket.send(zmq::buffer(frames[i]), flags);
    }
}

// Fills in only the protocol and type bytes; the rest of the header stays zero, since this message
// answers no request.
std::vector<std::string> BreakpointFrames(const std::string& uid_text)
{
    std::string head(kRequestHeaderSize, '\0');
    Serialize(head.data(), 0, kProtocolID);
    Serialize(head.data(), 1, BREAKPOINT_REACHED);
    return { head, uid_text };
}

} // namespace

FakeExecutor::FakeExecutor()
    : _tree_xml(kDefaultTree)
{
    const std::string id = "fake-tree-id-001";
    // std::copy does not check the length of the target, so the id's 16 characters have to fit the
    // array.
    std::copy(id.begin(), id.end(), _tree_id.begin());
    _status_body = StatusBody({ { 1, 1 }, { 2, 2 } });
    _blackboard_body = std::string("\x80", 1); // an empty map
    // The sockets have to exist before the thread starts, because loop() uses them at once. The
    // data above needs no lock for the same reason: nobody else is running yet.
    bind(false);
    start();
}

FakeExecutor::~FakeExecutor()
{
    // The thread has to be joined here. _thread is declared before the mutex and the data, so left
    // to itself it would be joined only after they were destroyed.
    stop();
}

// Looks for two neighbouring ports: if the system hands out 40000, the publisher needs 40001. Each
// attempt uses new sockets, so a router whose neighbour was taken is closed again before the next
// try. With same_ports the old pair is retried for about a second, 100 times 10 ms.
void FakeExecutor::bind(bool same_ports)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto router = std::make_unique<zmq::socket_t>(_context, zmq::socket_type::router);
        auto publisher = std::make_unique<zmq::socket_t>(_context, zmq::socket_type::pub);
        // With no linger time, unsent messages are dropped on close and cannot hold up the
        // shutdown of the context.
        router->set(zmq::sockopt::linger, 0);
        publisher->set(zmq::sockopt::linger, 0);
        try {
            if (same_ports) {
                router->bind("tcp://127.0.0.1:" + std::to_string(_port));
            } else {
                router->bind("tcp://127.0.0.1:*");
                _port = PortOf(*router);
                // The publisher needs the next port, and 65535 is the highest there is.
                if (_port > 65534)
                    continue;
            }
            publisher->bind("tcp://127.0.0.1:" + std::to_string(_port + 1));
        } catch (const zmq::error_t&) {
            if (same_ports)
                std::this_thread::sleep_for(10ms); // the old listener may still be closing
            continue;
        }
        // The members change only once both binds have succeeded.
        _router = std::move(router);
        _publisher = std::move(publisher);
        return;
    }
    throw std::runtime_error("FakeExecutor: no free pair of loopback ports");
}

void FakeExecutor::start()
{
    _thread = std::jthread([this](std::stop_token token) { loop(token); });
}

// The join comes before the sockets are closed, since ZeroMQ sockets must not be used by two
// threads at once. A second call does nothing, and _port is kept so restart() can bind it again.
void FakeExecutor::stop()
{
    if (_thread.joinable()) {
        _thread.request_stop();
        _thread.join();
    }
    _router.reset();
    _publisher.reset();
}

void FakeExecutor::restart()
{
    stop();
    {
        std::lock_guard lock(_mutex);
        // Delayed replies are addressed to connections of the old router and would be of no use on
        // the new one. Tree data, faults, counts and queued publications survive the restart.
        _pending.clear();
    }
    bind(true);
    start();
}

void FakeExecutor::loop(std::stop_token token)
{
    while (!token.stop_requested()) {
        zmq::pollitem_t items[] = { { static_cast<void*>(*_router), 0, ZMQ_POLLIN, 0 } };
        // The 1 ms timeout bounds how long a stop request, a due reply or a queued publication
        // waits when no request arrives.
        zmq::poll(items, 1, 1ms);
        if (items[0].revents & ZMQ_POLLIN)
            serve(*_router);
        // Messages are moved out under the lock and sent after it is released, so test threads do
        // not wait for socket work.
        std::vector<std::vector<std::string>> due, published;
        {
            std::lock_guard lock(_mutex);
            const auto now = std::chrono::steady_clock::now();
            for (auto it = _pending.begin(); it != _pending.end();) {
                if (it->due <= now) {
                    due.push_back(std::move(it->frames));
                    it = _pending.erase(it);
                } else {
                    ++it;
                }
            }
            published.assign(_to_publish.begin(), _to_publish.end());
            _to_publish.clear();
        }
        for (const auto& frames : due)
            SendFrames(*_router, frames);
        for (const auto& frames : published)
            SendFrames(*_publisher, frames);
    }
}

// Takes all waiting requests without blocking and returns when the queue is empty.
void FakeExecutor::serve(zmq::socket_t& router)
{
    for (;;) {
        std::vector<zmq::message_t> parts;
        if (!zmq::recv_multipart(router, std::back_inserter(parts), zmq::recv_flags::dontwait))
            return;
        // A REQ client's message arrives as routing id, empty delimiter and at least one request
        // frame.
        if (parts.size() < 3)
            continue; // not a REQ envelope
        ReceivedRequest request;
        for (std::size_t i = 2; i < parts.size(); ++i)
            request.frames.push_back(parts[i].to_string());
        // A shorter first frame leaves the header unset; type() then yields UNDEFINED and the good
        // reply becomes an error frame.
        if (request.frames[0].size() >= kRequestHeaderSize)
            request.header = DeserializeRequestHeader(request.frames[0]);

        Reply reply;
        Handler handler;
        {
            std::lock_guard lock(_mutex);
            if (_keep_requests)
                _requests.push_back(request);
            // Counted even when requests are not kept, so count() and waitForRequests() work
            // either way.
            ++_counts[request.type()];
            reply = goodReply(request);
            reply = applyFault(request, std::move(reply));
            if (auto it = _handlers.find(request.type()); it != _handlers.end())
                handler = it->second;
        }
        // Waiters wake before the reply is sent, so a satisfied waitForRequests() does not mean
        // the client has its answer.
        _request_arrived.notify_all();
        if (handler)
            reply = handler(request, std::move(reply));
        if (!reply.send)
            continue;
        // The routing id leads the router to the right client, and the empty frame is the
        // delimiter a REQ socket expects.
        std::vector<std::string> frames { parts[0].to_string(), std::string() };
        frames.insert(frames.end(), reply.frames.begin(), reply.frames.end());
        // A delayed reply is parked for loop() instead of sleeping here, so other requests are
        // still answered meanwhile.
        if (reply.delay > 0ms) {
            std::lock_guard lock(_mutex);
            _pending.push_back(
                { std::chrono::steady_clock::now() + reply.delay, std::move(frames) });
        } else {
            SendFrames(router, frames);
        }
    }
}

// Echoes the request's header so the client can match the reply, but with the protocol number the
// test set. Called with _mutex held.
std::string FakeExecutor::replyHeader(const RequestHeader& request)
{
    ReplyHeader header;
    header.request = request;
    header.request.protocol = _protocol;
    header.tree_id = _tree_id;
    return SerializeReplyHeader(header);
}

// Called with _mutex held, since it reads the test's data and takes a body off the transitions
// queue.
Reply FakeExecutor::goodReply(const ReceivedRequest& request)
{
    if (!request.header)
        return { { "error" } };
    const std::string head = replyHeader(*request.header);
    switch (request.type()) {
    case FULLTREE:
        return { { head, _tree_xml } };
    case STATUS:
        return { { head, _status_body } };
    case BLACKBOARD:
        return { { head, _blackboard_body } };
    case GET_TRANSITIONS: {
        std::string body;
        // Each request uses up one queued body; with an empty queue the reply still has a body
        // frame, of length zero.
        if (!_transitions.empty()) {
            body = std::move(_transitions.front());
            _transitions.pop_front();
        }
        return { { head, body } };
    }
    case TOGGLE_RECORDING:
        // Only a start is answered with the reference time; any other body gets the header alone.
        if (request.body() == "start")
            return { { head, _reference_time } };
        return { { head } };
    case HOOKS_DUMP:
        return { { head, _hooks_dump } };
    case HOOK_INSERT:
    case HOOK_REMOVE:
    case BREAKPOINT_UNLOCK:
    case REMOVE_ALL_HOOKS:
    case DISABLE_ALL_HOOKS:
        return { { head } };
    default:
        return { { "error" } };
    }
}

// Called with _mutex held, because it counts down the rule. With times = 2 the first two requests
// are spoiled and the third gets the good reply; a negative count never runs out.
Reply FakeExecutor::applyFault(const ReceivedRequest& request, Reply reply)
{
    auto it = _faults.find(request.type());
    if (it == _faults.end() || it->second.times == 0)
        return reply;
    FaultRule& rule = it->second;
    if (rule.times > 0)
        --rule.times;
    std::string& head = reply.frames[0];
    // The reply may be the short error frame instead of a header, and then the byte offsets below
    // would not apply.
    const bool has_header = head.size() == kReplyHeaderSize;
    switch (rule.fault) {
    case Fault::None:
        break;
    case Fault::NoReply:
        reply.send = false;
        break;
    case Fault::LateReply:
        reply.delay = rule.delay;
        break;
    case Fault::ErrorFrame:
        reply.frames = { "error", "ignored" };
        break;
    case Fault::WrongType:
        // Flipping a bit always yields a different value, whatever the byte was.
        if (has_header)
            head[1] = static_cast<char>(head[1] ^ 0x20);
        break;
    case Fault::WrongId:
        if (has_header)
            head[2] = static_cast<char>(head[2] ^ 0x01);
        break;
    case Fault::WrongTreeId:
        // Offset 21 is the last byte of the header, where the tree id ends.
        if (has_header)
            head[21] = static_cast<char>(head[21] ^ 0x01);
        break;
    case Fault::ShortHeader:
        head.resize(kReplyHeaderSize - 1);
        break;
    case Fault::MissingBody:
        reply.frames.resize(1);
        break;
    case Fault::TruncatedBody:
        if (reply.frames.size() > 1 && !reply.frames[1].empty())
            reply.frames[1].pop_back();
        break;
    case Fault::OversizedBody:
        // Resizing to two frames gives a body even to replies that normally consist of a header
        // only.
        reply.frames.resize(2);
        reply.frames[1].assign(static_cast<std::size_t>(kMaxMessageSize) + 1, '\0');
        break;
    }
    return reply;
}

void FakeExecutor::setTreeXml(std::string xml)
{
    std::lock_guard lock(_mutex);
    _tree_xml = std::move(xml);
}

void FakeExecutor::setTreeId(const TreeUniqueUUID& id)
{
    std::lock_guard lock(_mutex);
    _tree_id = id;
}

void FakeExecutor::setProtocol(std::uint8_t protocol)
{
    std::lock_guard lock(_mutex);
    _protocol = protocol;
}

void FakeExecutor::setStatusBody(std::string body)
{
    std::lock_guard lock(_mutex);
    _status_body = std::move(body);
}

void FakeExecutor::setBlackboardBody(std::string body)
{
    std::lock_guard lock(_mutex);
    _blackboard_body = std::move(body);
}

void FakeExecutor::pushTransitions(std::string body)
{
    std::lock_guard lock(_mutex);
    _transitions.push_back(std::move(body));
}

void FakeExecutor::setReferenceTime(std::string text)
{
    std::lock_guard lock(_mutex);
    _reference_time = std::move(text);
}

void FakeExecutor::setHooksDump(std::string json)
{
    std::lock_guard lock(_mutex);
    _hooks_dump = std::move(json);
}

// Replaces any earlier rule for the type, including its remaining count.
void FakeExecutor::setFault(
    RequestType type, Fault fault, int times, std::chrono::milliseconds delay)
{
    std::lock_guard lock(_mutex);
    _faults[type] = { fault, times, delay };
}

// Setting an empty handler switches it off again, because serve() calls only a non-empty one.
void FakeExecutor::setHandler(RequestType type, Handler handler)
{
    std::lock_guard lock(_mutex);
    _handlers[type] = std::move(handler);
}

// Removes the handlers as well as the fault rules.
void FakeExecutor::clearFaults()
{
    std::lock_guard lock(_mutex);
    _faults.clear();
    _handlers.clear();
}

// Returns a copy, so the caller can go through it while the worker keeps adding requests.
std::vector<ReceivedRequest> FakeExecutor::requests() const
{
    std::lock_guard lock(_mutex);
    return _requests;
}

int FakeExecutor::count(RequestType type) const
{
    std::lock_guard lock(_mutex);
    auto it = _counts.find(type);
    return it == _counts.end() ? 0 : it->second;
}

// The counts restart too, so a later waitForRequests() counts from zero.
void FakeExecutor::clearRequests()
{
    std::lock_guard lock(_mutex);
    _requests.clear();
    _counts.clear();
}

void FakeExecutor::setKeepRequests(bool keep)
{
    std::lock_guard lock(_mutex);
    _keep_requests = keep;
}

// Requests that arrived before the call count as well, so it may return at once. Returns false if
// the timeout passes first.
bool FakeExecutor::waitForRequests(RequestType type, int n, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(_mutex);
    return _request_arrived.wait_for(lock, timeout, [&] {
        auto it = _counts.find(type);
        return it != _counts.end() && it->second >= n;
    });
}

// Only queues the message; the worker sends it in its next pass, since the publisher socket is the
// worker's.
void FakeExecutor::publish(std::vector<std::string> frames)
{
    std::lock_guard lock(_mutex);
    _to_publish.push_back(std::move(frames));
}

void FakeExecutor::publishBreakpoint(const std::string& uid_text)
{
    publish(BreakpointFrames(uid_text));
}

// Packs the uid and status of each node one after the other. Serialize() returns the offset behind
// what it wrote, so the inner call tells the outer one where the status goes.
std::string FakeExecutor::StatusBody(const std::vector<std::pair<std::uint16_t, std::uint8_t>>& s)
{
    std::string body(s.size() * kStatusRecordSize, '\0');
    std::size_t offset = 0;
    for (const auto& [uid, status] : s)
        offset = Serialize(body.data(), Serialize(body.data(), offset, uid), status);
    return body;
}

// The time stamp takes six bytes, lowest first, and bits above the 48th are dropped. A stamp of
// 700000, or 0x0AAE60, becomes 60 AE 0A 00 00 00, followed by uid and status from offset 6.
std::string FakeExecutor::TransitionBody(
    std::uint64_t stamp, std::uint16_t uid, std::uint8_t status)
{
    std::string body(kTransitionRecordSize, '\0');
    for (std::size_t i = 0; i < 6; ++i)
        body[i] = static_cast<char>((stamp >> (8 * i)) & 0xFFu);
    Serialize(body.data(), Serialize(body.data(), 6, uid), status);
    return body;
}

} // namespace sapla::testing
