#pragma once

#include "sapla2/monitor_protocol.h"

#include <zmq.hpp>
#include <zmq_addon.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sapla::testing {

/// One request as the executor received it.
struct ReceivedRequest
{
    std::vector<std::string> frames;
    std::optional<Monitor::RequestHeader> header; ///< when frame 0 has 6 bytes or more
    Monitor::RequestType type() const { return header ? header->type : Monitor::UNDEFINED; }
    std::string body() const { return frames.size() > 1 ? frames[1] : std::string(); }
};

/// What the executor sends back for one request.
struct Reply
{
    std::vector<std::string> frames;
    std::chrono::milliseconds delay { 0 };
    bool send = true;
};

/// Ways to answer a request wrongly.
enum class Fault {
    None,
    NoReply,
    LateReply, ///< the good reply, after the fault's delay
    ErrorFrame, ///< "error" plus a second frame
    WrongType, ///< type byte of the reply header changed
    WrongId, ///< unique id of the reply header changed
    WrongTreeId, ///< one byte of the tree id changed
    ShortHeader, ///< a reply header of 21 bytes
    MissingBody, ///< the header alone
    TruncatedBody, ///< the body without its last byte
    OversizedBody, ///< a body one byte over the client's message limit
};

/// A stand-in for an executor's monitor server on loopback: a reply socket on a free port and
/// a publisher on the next one. Each request type is answered with the data the test set, or
/// wrongly on command. Runs its sockets on a thread of its own.
class FakeExecutor
{
public:
    using Handler = std::function<Reply(const ReceivedRequest& request, Reply good)>;

    FakeExecutor();
    ~FakeExecutor();
    FakeExecutor(const FakeExecutor&) = delete;
    FakeExecutor& operator=(const FakeExecutor&) = delete;

    int port() const { return _port; }

    void setTreeXml(std::string xml);
    void setTreeId(const Monitor::TreeUniqueUUID& id);
    void setProtocol(std::uint8_t protocol);
    void setStatusBody(std::string body);
    void setBlackboardBody(std::string body);
    /** The next GET_TRANSITIONS reply carries this body; later ones are empty until the next. */
    void pushTransitions(std::string body);
    void setReferenceTime(std::string text);
    void setHooksDump(std::string json);

    /** Misbehave on `times` requests of the type (-1: on all of them). */
    void setFault(Monitor::RequestType type, Fault fault, int times = -1,
        std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    /** Answers requests of the type through `handler`, which receives the good reply. */
    void setHandler(Monitor::RequestType type, Handler handler);
    void clearFaults();

    std::vector<ReceivedRequest> requests() const;
    int count(Monitor::RequestType type) const;
    void clearRequests();
    void setKeepRequests(bool keep);
    /** Waits until `n` requests of the type have arrived in all. */
    bool waitForRequests(Monitor::RequestType type, int n, std::chrono::milliseconds timeout);

    void publish(std::vector<std::string> frames);
    void publishBreakpoint(const std::string& uid_text);

    /** Closes both sockets and binds the same ports again, as a restarted executor does. */
    void restart();

    static std::string StatusBody(const std::vector<std::pair<std::uint16_t, std::uint8_t>>& s);
    static std::string TransitionBody(std::uint64_t stamp, std::uint16_t uid, std::uint8_t status);

private:
    struct FaultRule
    {
        Fault fault = Fault::None;
        int times = -1;
        std::chrono::milliseconds delay { 0 };
    };
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        std::vector<std::string> frames; ///< routing id, delimiter, reply frames
    };

    void bind(bool same_ports);
    void start();
    void stop();
    void loop(std::stop_token token);
    void serve(zmq::socket_t& router);
    Reply goodReply(const ReceivedRequest& request);
    Reply applyFault(const ReceivedRequest& request, Reply reply);
    std::string replyHeader(const Monitor::RequestHeader& request);

    zmq::context_t _context;
    std::unique_ptr<zmq::socket_t> _router;
    std::unique_ptr<zmq::socket_t> _publisher;
    int _port = 0;
    std::jthread _thread;

    mutable std::mutex _mutex;
    std::condition_variable _request_arrived;
    std::string _tree_xml;
    Monitor::TreeUniqueUUID _tree_id {};
    std::uint8_t _protocol = Monitor::kProtocolID;
    std::string _status_body;
    std::string _blackboard_body;
    std::deque<std::string> _transitions;
    std::string _reference_time = "1700000000000000";
    std::string _hooks_dump = "[]";
    std::map<Monitor::RequestType, FaultRule> _faults;
    std::map<Monitor::RequestType, Handler> _handlers;
    std::vector<ReceivedRequest> _requests;
    std::map<Monitor::RequestType, int> _counts;
    bool _keep_requests = true;
    std::vector<Pending> _pending;
    std::deque<std::vector<std::string>> _to_publish;
};

} // namespace sapla::testing
