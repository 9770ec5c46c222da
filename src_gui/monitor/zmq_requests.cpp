// The requests of the monitor client: one exchange at a time on the request socket.
#include "zmq_communication_manager.h"

#include <QElapsedTimer>
#include <QMutexLocker>

using namespace sapla::Monitor;

namespace {

// Requests run in lockstep on one socket: exchange() builds a header and optional body,
// sendRequest() makes the round trip under _request_mutex, and exchange() checks the reply header
// before a caller decodes the body. fetchTreeXML() has to succeed first, because it stores the
// tree id that later replies are compared with. Hook requests also need a live connection unless
// the caller waives that check. Failures, including exceptions of the socket library during a
// round trip, come back as error values.
constexpr int kSocketTimeoutMs = 100;
const char* const kNotConnected = "The server is not connected.";

// The message owns a copy of the bytes, so a temporary such as the serialized header may be
// passed.
zmq::message_t Frame(std::string_view bytes)
{
    return zmq::message_t(bytes.data(), bytes.size());
}

} // namespace

// An empty result means the receive time-out passed; other socket errors throw. The first frame is
// kept whatever `keep` says, and `count` includes dropped frames: four frames with keep = 2 give
// two parts and a count of 4. Check `count` before calling view(1).
std::optional<ZMQCommunicationManager::Frames> ZMQCommunicationManager::receiveFrames(
    zmq::socket_t& socket, std::size_t keep)
{
    zmq::message_t part;
    if (!socket.recv(part))
        return std::nullopt;
    // Every part of a message arrives at once; only the first ones are kept, so a peer cannot
    // pile up frames.
    Frames frames;
    bool more = part.more();
    frames.parts.push_back(std::move(part));
    frames.count = 1;
    // The surplus parts must still be read, or the next receive would take them for the start of a
    // new message.
    while (more) {
        zmq::message_t next;
        (void)socket.recv(next);
        more = next.more();
        if (++frames.count <= keep)
            frames.parts.push_back(std::move(next));
    }
    return frames;
}

std::unique_ptr<zmq::socket_t> ZMQCommunicationManager::makeRequestSocket()
{
    auto socket = std::make_unique<zmq::socket_t>(_zmq_context, zmq::socket_type::req);
    // Without lingering, closing the socket drops unsent messages instead of holding up the end of
    // the context.
    socket->set(zmq::sockopt::linger, 0);
    socket->set(zmq::sockopt::sndtimeo, kSocketTimeoutMs);
    socket->set(zmq::sockopt::rcvtimeo, kSocketTimeoutMs);
    socket->set(zmq::sockopt::maxmsgsize, kMaxMessageSize);
    socket->connect(_server_address.toStdString());
    return socket;
}

sapla::Expected<ZMQCommunicationManager::Frames> ZMQCommunicationManager::sendRequest(
    std::vector<zmq::message_t>& reqMsg, bool abortable, const std::function<void()>& sent)
{
    QMutexLocker lock(&_request_mutex);
    if (!_zmq_socket)
        return sapla::Unexpected(kNotConnected);
    // A request that ends without its reply leaves the socket waiting for that reply, so the
    // next request fails and the connection starts over with fresh sockets (and re-sent hooks).
    QElapsedTimer clock;
    clock.start();
    try {
        if (!zmq::send_multipart(*_zmq_socket, reqMsg))
            return sapla::Unexpected("Request timeout");
        // Runs with _request_mutex held, so the callback must not make a request itself.
        if (sent)
            sent();
        // Each pass waits up to 100 ms, then checks for an abort and the time-out. With a time-out
        // of 250 ms, the passes end near 100, 200 and 300 ms, and the third reports the time-out.
        for (;;) {
            if (auto reply = receiveFrames(*_zmq_socket, 2)) {
                if (reply->view(0) == "error")
                    return sapla::Unexpected("Server doesn't recognize the request");
                return std::move(*reply);
            }
            if (abortable && _connection_state == Disconnected) {
                // Without a socket, later requests fail at once as not connected instead of
                // waiting.
                _zmq_socket.reset();
                return sapla::Unexpected("Aborted");
            }
            if (clock.elapsed() > _user_timeout)
                return sapla::Unexpected("Reply timeout");
        }
    } catch (const zmq::error_t& e) {
        return sapla::Unexpected(e.what());
    }
}

// Recording replies are returned without the header checks, so startRecording() checks the frame
// count itself. For other types, needs_body guarantees that view(1) exists.
sapla::Expected<ZMQCommunicationManager::Frames> ZMQCommunicationManager::exchange(RequestType type,
    std::optional<std::string_view> body, bool needs_body, bool abortable,
    const std::function<void()>& sent)
{
    const RequestHeader header(type);
    std::vector<zmq::message_t> request;
    request.push_back(Frame(SerializeHeader(header)));
    if (body)
        request.push_back(Frame(*body));
    auto reply = sendRequest(request, abortable, sent);
    if (!reply || type == TOGGLE_RECORDING)
        return reply;

    const std::string wrong = ErrorPrefix(type) + ": Wrong ReplyHeader";
    if (reply->view(0).size() < kReplyHeaderSize)
        return sapla::Unexpected(wrong);
    const ReplyHeader answer = DeserializeReplyHeader(reply->view(0));
    if (answer.request.unique_id != header.unique_id || answer.request.type != header.type)
        return sapla::Unexpected(wrong);
    // A FULLTREE reply brings the tree id, so it has nothing to match yet. For other requests a
    // different id means the executor now runs another tree, and the reply must not be decoded
    // against the old one.
    if (type != FULLTREE && answer.tree_id != _tree_uuid)
        return sapla::Unexpected(wrong);
    if (needs_body && reply->count < 2)
        return sapla::Unexpected(ErrorPrefix(type) + ": the reply has no body");
    return reply;
}

// Matches the texts built in sendRequest() and exchange(), so a change of wording there must be
// made here too. Time-outs, aborts and a missing body give false.
bool ZMQCommunicationManager::isRefusal(const std::string& error)
{
    return error == "Server doesn't recognize the request"
        || error.ends_with(": Wrong ReplyHeader");
}

sapla::Valid ZMQCommunicationManager::fetchTreeXML()
{
    auto reply = exchange(FULLTREE, std::nullopt, false);
    if (!reply)
        return sapla::Unexpected(reply.error());
    const ReplyHeader answer = DeserializeReplyHeader(reply->view(0));
    // Stored before the compatibility check, so the protocol of a refused server can still be
    // read; the tree id and XML change only after the checks pass.
    _server_protocol = answer.request.protocol;
    if (answer.request.protocol > kProtocolID) {
        return sapla::Unexpected(
            "Not compatible with server protocol " + std::to_string(answer.request.protocol));
    }
    if (reply->count < 2)
        return sapla::Unexpected("Fetch FullTree: the reply has no body");
    _tree_uuid = answer.tree_id;
    const std::string_view xml = reply->view(1);
    const QString text = QString::fromUtf8(xml.data(), static_cast<qsizetype>(xml.size()));
    QMutexLocker lock(&_tree_mutex);
    _tree_xml_string = text;
    return {};
}

sapla::Valid ZMQCommunicationManager::fetchStatusUpdate()
{
    auto reply = exchange(STATUS, std::nullopt, true);
    if (!reply)
        return sapla::Unexpected(reply.error());
    return _status_decoder.decode(reply->view(1));
}

void ZMQCommunicationManager::postStatus()
{
    // One queued call per cycle that emits on the GUI thread, where the receivers live: a
    // queued signal would copy the map once per receiver.
    QMetaObject::invokeMethod(
        this, [this, map = _status_decoder.shared()]() { emit statusReady(*map); },
        Qt::QueuedConnection);
}

// With no monitored paths this succeeds without a request, and `sent` is not called.
sapla::Valid ZMQCommunicationManager::fetchBlackboard(const std::function<void()>& sent)
{
    QStringList paths;
    {
        // Copying the list keeps the mutex free during the round trip.
        QMutexLocker lock(&_blackboard_mutex);
        paths = _blackboard_tree_fullpaths;
    }
    if (paths.isEmpty())
        return {};
    // Paths "a" and "b" travel as "a;b". The array is named because the request body is a view
    // into it.
    const QByteArray body = paths.join(";").toUtf8();
    auto reply
        = exchange(BLACKBOARD, std::string_view(body.constData(), body.size()), true, true, sent);
    if (!reply)
        return sapla::Unexpected(reply.error());
    // Blackboards often stay the same between polls; the same bytes decode to the same value.
    const std::string_view bytes = reply->view(1);
    // After a failed decode there is no last board, so even identical bytes are decoded again.
    const bool changed = !_last_blackboard || bytes != _last_blackboard_body;
    if (changed) {
        // The board before the last one is decoded into again once no receiver holds it, which
        // keeps the members that did not change; nothing is freed before the hand-over.
        std::shared_ptr<Blackboard> next;
        // A count of one means that no queued call still shares the board, so it can be
        // overwritten.
        if (_spare_blackboard && _spare_blackboard.use_count() == 1) {
            // What the receivers read happened before they let go.
            std::atomic_thread_fence(std::memory_order_acquire);
            next = std::move(_spare_blackboard);
        } else {
            next = std::make_shared<Blackboard>();
        }
        if (auto decoded = DecodeBlackboardInto(bytes, *next); !decoded) {
            _last_blackboard.reset();
            return decoded;
        }
        // If A was the last board and B is new, B becomes the last and A the spare. An older spare
        // still held by a queued call lives on until that call lets go.
        _spare_blackboard = std::exchange(_last_blackboard, std::move(next));
    }
    // Emitted on the GUI thread, as the statuses are: the receivers get the kept value itself,
    // which stays as it is while they hold it.
    QMetaObject::invokeMethod(
        this,
        [this, board = std::shared_ptr<const Blackboard>(_last_blackboard)]() {
            emit blackboardReady(*board);
        },
        Qt::QueuedConnection);
    if (changed)
        _last_blackboard_body.assign(bytes);
    return {};
}

// The whole body is decoded before the first signal, so a malformed reply emits no transitions.
// The signals follow the order of the reply.
sapla::Valid ZMQCommunicationManager::fetchLogTransitions()
{
    auto reply = exchange(GET_TRANSITIONS, std::nullopt, true);
    if (!reply)
        return sapla::Unexpected(reply.error());
    auto transitions = DecodeTransitionsBody(reply->view(1));
    if (!transitions)
        return sapla::Unexpected(transitions.error());
    for (const sapla::LogTransition& transition : *transitions)
        emit transitionRecorded(transition);
    return {};
}

QString ZMQCommunicationManager::getTreeXML() const
{
    QMutexLocker lock(&_tree_mutex);
    return _tree_xml_string;
}

// The state alone is not enough: once the polling task has ended, requests are refused even if the
// state still reads Connected.
bool ZMQCommunicationManager::connectedForRequests() const
{
    return _connection_state == Connected && _connection_future.isRunning();
}

sapla::Valid ZMQCommunicationManager::hookRequest(
    RequestType type, std::optional<std::string_view> body)
{
    if (!connectedForRequests())
        return sapla::Unexpected(kNotConnected);
    auto reply = exchange(type, body, false);
    if (!reply)
        return sapla::Unexpected(reply.error());
    return {};
}

sapla::Valid ZMQCommunicationManager::insertHook(const Hook::Ptr& hook)
{
    if (!hook)
        return sapla::Unexpected("insertHook: no hook");
    nlohmann::json json;
    hook->toJson(json);
    // The dumped string is a temporary that lives until hookRequest() returns, which covers the
    // view passed to it.
    return hookRequest(HOOK_INSERT, json.dump());
}

sapla::Valid ZMQCommunicationManager::unlockBreakpoint(const Hook::Ptr& breakpoint, bool remove)
{
    if (!breakpoint)
        return sapla::Unexpected("unlockHook: no hook");
    return hookRequest(BREAKPOINT_UNLOCK, BreakpointUnlockBody(*breakpoint, remove));
}

sapla::Valid ZMQCommunicationManager::removeHook(const Hook::Ptr& hook)
{
    if (!hook)
        return sapla::Unexpected("removeHook: no hook");
    return hookRequest(HOOK_REMOVE, HookRemoveBody(*hook));
}

// Ignoring the state lets the request out whenever a socket exists. It remains abortable: in state
// Disconnected it gets one receive wait of up to 100 ms before it ends as "Aborted".
sapla::Valid ZMQCommunicationManager::removeAllHooks(bool ignoreConnectionState)
{
    if (!ignoreConnectionState)
        return hookRequest(REMOVE_ALL_HOOKS, std::nullopt);
    auto reply = exchange(REMOVE_ALL_HOOKS, std::nullopt, false);
    if (!reply)
        return sapla::Unexpected(reply.error());
    return {};
}

sapla::Valid ZMQCommunicationManager::disableAllHooks()
{
    return hookRequest(DISABLE_ALL_HOOKS, std::nullopt);
}

// Goes to exchange() directly because hookRequest() discards the reply, whose body is needed here.
sapla::Expected<ZMQCommunicationManager::HookMap> ZMQCommunicationManager::fetchHooks()
{
    if (!connectedForRequests())
        return sapla::Unexpected(kNotConnected);
    auto reply = exchange(HOOKS_DUMP, std::nullopt, true);
    if (!reply)
        return sapla::Unexpected(reply.error());
    return DecodeHooksDump(reply->view(1));
}
