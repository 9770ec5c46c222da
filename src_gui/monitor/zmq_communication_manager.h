#pragma once

#include "plugin_host/preference_keys.h"
#include "sapla2/base.h"
#include "sapla2/bt_types.h"
#include "sapla2/logging.h"
#include "sapla2/monitor_protocol.h"

#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <zmq.hpp>
#include <zmq_addon.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

/// The client of an executor's monitor server: one request socket for the polling task and the
/// GUI's blocking requests, and one subscriber socket per connection for breakpoints.
class ZMQCommunicationManager : public QObject
{
    Q_OBJECT

public:
    enum State { Disconnected = 0, Connecting = 1, Connected = 2 };

    using Hook = sapla::Monitor::Hook;
    /// (tree XML, reference time text) of a running recording.
    using RecordingInfo = std::pair<QString, QString>;
    using HookMap = std::map<std::uint32_t, Hook>;

    /// The reply time-out preference, declared with the preferences that set it.
    static inline const QString& kTimeoutKey = Keys::MonitorTimeout.key;
    static inline const int& kDefaultTimeoutMs = Keys::MonitorTimeout.defaultValue;

    /** The process-wide client, created on first use on the GUI thread. */
    static ZMQCommunicationManager* Instance();
    ~ZMQCommunicationManager() override;

    /** Ends the connection like disconnect(), without delivering the pending signals. */
    void destroy();
    /** Opens a connection and starts its polling and subscriber tasks. */
    void connect(const QString& host, int port);
    /** Ends the connection on the user's behalf and waits for its polling task. */
    void disconnect();
    bool isConnected() const { return _connection_state == Connected; }
    State state() const { return _connection_state; }
    /** The reply time-out of later requests, in milliseconds. */
    void setTimeout(int timeout_ms);
    /** The stored time-out preference, clamped to the range the preferences offer: a GUI-thread
     *  request waits at most that long, whatever the settings file holds. */
    static int storedTimeout();
    int timeout() const { return _user_timeout; }
    QString getTreeXML() const;
    QString getConnectionAddress() const { return _server_address; }
    /** Protocol byte of the last FULLTREE reply, -1 before the first. */
    int serverProtocol() const { return _server_protocol; }
    /** The tree paths whose blackboards every polling cycle fetches; empty fetches none. */
    void setMonitoredBlackboards(const QStringList& treefullpaths);

    sapla::Valid insertHook(const Hook::Ptr& hook);
    sapla::Valid unlockBreakpoint(const Hook::Ptr& breakpoint, bool remove);
    sapla::Valid removeHook(const Hook::Ptr& hook);
    sapla::Valid removeAllHooks(bool ignoreConnectionState = false);
    sapla::Valid disableAllHooks();
    sapla::Expected<HookMap> fetchHooks();

    sapla::Expected<RecordingInfo> startLoggingFile();
    sapla::Expected<RecordingInfo> startLoggingLive();
    sapla::Valid stopLoggingFile();
    sapla::Valid stopLoggingLive();

    /** True when a request error means the server refused the request (as opposed to a
     *  transport failure such as a time-out, after which a retry may succeed). */
    static bool isRefusal(const std::string& error);

signals:
    void connectionStarted();
    void connected();
    void disconnected();
    void connectionFailed(QString error, bool reconnect);
    void statusReady(const BT::NodeStatusMap& statusMap);
    void blackboardReady(const sapla::Monitor::Blackboard& blackboard);
    void transitionRecorded(sapla::LogTransition transition);
    void breakpointReached(uint16_t uid);

private:
    struct Link;
    /// The first frames of a multipart message and how many frames it had.
    struct Frames
    {
        std::vector<zmq::message_t> parts;
        std::size_t count = 0;
        std::string_view view(std::size_t i) const { return parts[i].to_string_view(); }
    };

    ZMQCommunicationManager();
    static void shutdownAtExit();
    void endConnectionNow(bool process_events);

    // Tasks (zmq_communication_manager.cpp).
    sapla::Valid runPolling(Link& link);
    void endConnection(const std::shared_ptr<Link>& ended, const sapla::Valid& result);
    void sendFarewell();
    sapla::Valid runSubscriber(Link& link, zmq::socket_t& socket);
    sapla::Valid handleNotification(const Frames& message);
    void scheduleReconnect(const std::shared_ptr<Link>& ended);

    // Requests (zmq_requests.cpp).
    static std::optional<Frames> receiveFrames(zmq::socket_t& socket, std::size_t keep);
    std::unique_ptr<zmq::socket_t> makeRequestSocket();
    /// `sent`, when given, runs once the request is out, while the executor answers.
    sapla::Expected<Frames> sendRequest(std::vector<zmq::message_t>& reqMsg, bool abortable = true,
        const std::function<void()>& sent = {});
    sapla::Expected<Frames> exchange(sapla::Monitor::RequestType type,
        std::optional<std::string_view> body, bool needs_body, bool abortable = true,
        const std::function<void()>& sent = {});
    bool connectedForRequests() const;
    sapla::Valid hookRequest(
        sapla::Monitor::RequestType type, std::optional<std::string_view> body);
    sapla::Expected<RecordingInfo> startRecording();
    sapla::Valid stopRecording();
    sapla::Valid fetchTreeXML();
    sapla::Valid fetchStatusUpdate();
    /// Hands the last decoded statuses to the receivers on the GUI thread.
    void postStatus();
    sapla::Valid fetchBlackboard(const std::function<void()>& sent = {});
    sapla::Valid fetchLogTransitions();
    void clearRecording(); // zmq_recording.cpp

    QThreadPool _task_pool; ///< for the tasks the global pool has no free thread for
    zmq::context_t _zmq_context;
    QString _server_address;
    QString _subscribe_address;
    std::atomic<int> _server_protocol { -1 };
    std::unique_ptr<zmq::socket_t> _zmq_socket; ///< guarded by _request_mutex
    std::atomic<State> _connection_state { Disconnected };
    std::atomic<bool> _reconnect_flag { false };
    /// Set when a connection of the user's run starts (its tree request may be answered late,
    /// hooks follow once it is connected), cleared by a farewell the executor answered.
    std::atomic<bool> _farewell_owed { false };
    /// Farewells tried so far, so that an end knows whether its task said one.
    std::atomic<int> _farewells_tried { 0 };
    std::atomic<int> _user_timeout { kDefaultTimeoutMs };
    QMutex _request_mutex;
    QMutex _publisher_mutex;
    std::shared_ptr<Link> _link; ///< the current connection (GUI thread)
    QFuture<sapla::Valid> _connection_future;
    QFuture<sapla::Valid> _subscribe_future;
    mutable QMutex _tree_mutex; ///< the polling task of a new connection writes the XML
    QString _tree_xml_string;
    mutable QMutex _blackboard_mutex;
    QStringList _blackboard_tree_fullpaths;
    sapla::Monitor::TreeUniqueUUID _tree_uuid {};
    std::atomic<bool> _recording { false };
    QMutex _record_mutex; ///< guards the logging marks and the reference time
    bool _logging_file = false;
    bool _logging_live = false;
    QString _record_ref_time;
    // Decoding state, used by the polling task alone.
    sapla::Monitor::StatusDecoder _status_decoder;
    std::string _last_blackboard_body;
    /// The last board handed out, and the one before it; each is changed only while no one else
    /// holds it.
    std::shared_ptr<sapla::Monitor::Blackboard> _last_blackboard;
    std::shared_ptr<sapla::Monitor::Blackboard> _spare_blackboard;
};
