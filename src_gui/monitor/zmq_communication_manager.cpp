#include "zmq_communication_manager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPromise>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <utility>

namespace {

constexpr int kPollPeriodMs = 100;
constexpr int kDrainPeriodMs = 30;
constexpr int kReconnectDelayMs = 50;
// A flooding publisher must not keep the subscriber from noticing the end of its connection.
constexpr int kMaxNotificationsPerDrain = 1000;

ZMQCommunicationManager* g_instance = nullptr;

/// One line, without the quotes and the separating blank that streaming adds.
void LogSubscribeFailure(const std::string& error)
{
    qDebug().noquote() << "ZMQ subscribe receive failed: " + QString::fromStdString(error);
}

/// Runs `task` on the global pool when it has a free thread, else on the client's own pool.
/// The two tasks of a connection wait for each other, so neither may sit queued behind the
/// other in a pool that is small or busy.
QFuture<sapla::Valid> StartTask(QThreadPool& fallback, std::function<sapla::Valid()> task,
    std::function<void(const sapla::Valid&)> continuation = {})
{
    auto promise = std::make_shared<QPromise<sapla::Valid>>();
    QFuture<sapla::Valid> future = promise->future();
    promise->start();
    QRunnable* runnable = QRunnable::create(
        [promise, task = std::move(task), continuation = std::move(continuation)]() {
            const sapla::Valid result = task();
            if (continuation)
                continuation(result);
            promise->addResult(result);
            promise->finish();
        });
    if (!QThreadPool::globalInstance()->tryStart(runnable))
        fallback.start(runnable);
    return future;
}

} // namespace

/// The state one connection's two tasks share. The subscriber waits for `up` or `ended`, both
/// set under `mutex`, so a wake-up given before it waits is not lost.
struct ZMQCommunicationManager::Link
{
    QString host;
    int port = 0;
    QMutex mutex;
    QWaitCondition condition;
    bool up = false;
    std::atomic<bool> ended { false };

    void mark(bool connection_up)
    {
        QMutexLocker lock(&mutex);
        if (connection_up)
            up = true;
        else
            ended = true;
        condition.wakeAll();
    }
};

ZMQCommunicationManager* ZMQCommunicationManager::Instance()
{
    static ZMQCommunicationManager instance;
    return &instance;
}

ZMQCommunicationManager::ZMQCommunicationManager()
{
    qRegisterMetaType<BT::NodeStatusMap>("BT::NodeStatusMap");
    qRegisterMetaType<sapla::Monitor::Blackboard>("sapla::Monitor::Blackboard");
    qRegisterMetaType<sapla::LogTransition>("sapla::LogTransition");
    qRegisterMetaType<uint16_t>("uint16_t");
    // Room for both tasks of a connection and for a subscriber of the previous one to finish.
    _task_pool.setMaxThreadCount(4);
    _user_timeout = storedTimeout();
    g_instance = this;
    // The application waits for the global pool when it is destroyed; end the tasks before.
    qAddPostRoutine(&ZMQCommunicationManager::shutdownAtExit);
}

ZMQCommunicationManager::~ZMQCommunicationManager()
{
    endConnectionNow(false);
    _connection_future.waitForFinished();
    _subscribe_future.waitForFinished();
    QMutexLocker lock(&_request_mutex);
    _zmq_socket.reset();
    g_instance = nullptr;
}

void ZMQCommunicationManager::shutdownAtExit()
{
    if (g_instance) {
        g_instance->endConnectionNow(false);
        g_instance->_connection_future.waitForFinished();
        g_instance->_subscribe_future.waitForFinished();
    }
}

void ZMQCommunicationManager::destroy()
{
    // Called while the monitor mode is being destroyed: its slots must not run now.
    endConnectionNow(false);
}

void ZMQCommunicationManager::disconnect()
{
    endConnectionNow(true);
}

void ZMQCommunicationManager::endConnectionNow(bool process_events)
{
    _reconnect_flag = false;
    const bool was_running = _connection_state != Disconnected;
    _connection_state = Disconnected;
    const int farewells = _farewells_tried;
    _connection_future.waitForFinished();
    // The ending task says farewell itself (before its recording is cleared). One that ended
    // before it saw the flag cleared (a reconnection between two connections, or one just
    // failing) did not, and neither did an end whose farewell went unanswered: the executor may
    // still hold hooks of the run, or take them from a tree request it answers late.
    if (_farewell_owed && _farewells_tried == farewells) {
        sendFarewell();
        QMutexLocker lock(&_request_mutex);
        _zmq_socket.reset();
    }
    if (!was_running)
        return;
    if (process_events)
        QCoreApplication::processEvents();
    QMutexLocker lock(&_blackboard_mutex);
    _blackboard_tree_fullpaths.clear();
}

void ZMQCommunicationManager::setTimeout(int timeout_ms)
{
    _user_timeout = timeout_ms;
}

int ZMQCommunicationManager::storedTimeout()
{
    return std::clamp(
        Keys::MonitorTimeout.read(), Keys::kMonitorTimeoutMinMs, Keys::kMonitorTimeoutMaxMs);
}

void ZMQCommunicationManager::setMonitoredBlackboards(const QStringList& treefullpaths)
{
    QMutexLocker lock(&_blackboard_mutex);
    _blackboard_tree_fullpaths = treefullpaths;
}

void ZMQCommunicationManager::connect(const QString& host, int port)
{
    if (_connection_state == Connected || _connection_future.isRunning())
        return;
    // The library keeps only 16 bits of a port, and the subscriber uses the next one.
    if (port < 1 || port > 65534) {
        emit connectionFailed(QString("The port %1 is outside 1 to 65534.").arg(port), false);
        return;
    }
    _reconnect_flag = true;
    // From the first request on, the executor may act for this run: a tree request it answers
    // after the user gave up leaves it monitored, and hooks follow as soon as it is connected.
    _farewell_owed = true;
    std::unique_ptr<zmq::socket_t> subscriber;
    {
        QMutexLocker lock(&_request_mutex);
        _server_address = QString("tcp://%1:%2").arg(host, QString::number(port));
        _subscribe_address = QString("tcp://%1:%2").arg(host, QString::number(port + 1));
        try {
            _zmq_socket = makeRequestSocket();
            subscriber = std::make_unique<zmq::socket_t>(_zmq_context, zmq::socket_type::sub);
            subscriber->set(zmq::sockopt::linger, 0);
            subscriber->set(zmq::sockopt::maxmsgsize, sapla::Monitor::kMaxMessageSize);
            subscriber->set(zmq::sockopt::subscribe, "");
            subscriber->set(zmq::sockopt::rcvtimeo, 1);
            subscriber->connect(_subscribe_address.toStdString());
        } catch (const zmq::error_t& e) {
            _zmq_socket.reset();
            subscriber.reset();
            lock.unlock();
            emit connectionFailed(QString::fromUtf8(e.what()), false);
            return;
        }
    }
    emit connectionStarted();

    auto link = std::make_shared<Link>();
    link->host = host;
    link->port = port;
    _link = link;
    _connection_state = Connecting;

    // Each subscriber task owns its socket, so consecutive connections never share one.
    std::shared_ptr<zmq::socket_t> socket(std::move(subscriber));
    _subscribe_future = StartTask(_task_pool, [this, link, socket]() mutable {
        QMutexLocker publisher(&_publisher_mutex);
        const sapla::Valid result = runSubscriber(*link, *socket);
        socket.reset();
        return result;
    });
    _connection_future = StartTask(
        _task_pool, [this, link]() { return runPolling(*link); },
        [this, link](const sapla::Valid& r) { endConnection(link, r); });
}

sapla::Valid ZMQCommunicationManager::runPolling(Link& link)
{
    if (auto tree = fetchTreeXML(); !tree)
        return tree;
    if (_connection_state == Disconnected)
        return sapla::Unexpected("Aborted");
    {
        QMutexLocker lock(&_blackboard_mutex);
        _blackboard_tree_fullpaths.clear();
    }
    State expected = Connecting;
    if (!_connection_state.compare_exchange_strong(expected, Connected))
        return sapla::Unexpected("Aborted");
    emit connected();
    link.mark(true);

    while (_connection_state == Connected) {
        QThread::msleep(kPollPeriodMs);
        if (_connection_state != Connected)
            break;
        if (auto r = fetchStatusUpdate(); !r)
            return r;
        // The statuses are handed over once the BLACKBOARD request is out, so that the hand-over
        // to the GUI thread overlaps the executor's answer; at once when there is no request.
        bool posted = false;
        const auto post = [this, &posted] {
            if (!std::exchange(posted, true))
                postStatus();
        };
        const sapla::Valid board = fetchBlackboard(post);
        post();
        if (!board)
            return board;
        if (_recording) {
            if (auto r = fetchLogTransitions(); !r)
                return r;
        }
    }
    return {};
}

void ZMQCommunicationManager::endConnection(
    const std::shared_ptr<Link>& ended, const sapla::Valid& result)
{
    Link& link = *ended;
    // A user's disconnect must not leave the executor waiting at a breakpoint, whatever the
    // request in flight did to the socket, and also when it ends a connection that had not got
    // as far as Connected.
    if (!_reconnect_flag && _farewell_owed)
        sendFarewell();
    if (!result) {
        qDebug().noquote() << QString::fromStdString(result.error());
        emit connectionFailed(QString::fromStdString(result.error()), _reconnect_flag);
    }
    {
        QMutexLocker lock(&_request_mutex);
        _zmq_socket.reset();
    }
    // A recording does not outlive its connection: the next one starts its own.
    clearRecording();
    _connection_state = Disconnected;
    emit disconnected();
    qDebug() << "socket disconnected";
    link.mark(false);
    scheduleReconnect(ended);
}

void ZMQCommunicationManager::sendFarewell()
{
    using namespace sapla::Monitor;
    ++_farewells_tried;
    {
        // A fresh socket: the one of the ended connection may be waiting for a lost reply.
        QMutexLocker lock(&_request_mutex);
        try {
            _zmq_socket = makeRequestSocket();
        } catch (const zmq::error_t&) {
            return;
        }
    }
    // Any answer, also a refusal, tells that the executor got it; without one the farewell is
    // still owed and the next end of the user's tries again.
    const auto reply = exchange(REMOVE_ALL_HOOKS, std::nullopt, false, false);
    if (!reply && !isRefusal(reply.error()))
        return;
    _farewell_owed = false;
    if (!reply)
        return;
    if (_recording && _server_protocol >= 2)
        (void)exchange(TOGGLE_RECORDING, std::string_view("stop"), false, false);
}

void ZMQCommunicationManager::scheduleReconnect(const std::shared_ptr<Link>& ended)
{
    QMetaObject::invokeMethod(
        this,
        [this, ended]() {
            QTimer::singleShot(kReconnectDelayMs, this, [this, ended]() {
                // Only for the connection that ended: the user may have started another one.
                if (!_reconnect_flag || _link != ended)
                    return;
                // Its task may still be handing over its result.
                _connection_future.waitForFinished();
                connect(ended->host, ended->port);
            });
        },
        Qt::QueuedConnection);
}

sapla::Valid ZMQCommunicationManager::runSubscriber(Link& link, zmq::socket_t& socket)
{
    {
        QMutexLocker lock(&link.mutex);
        while (!link.up && !link.ended)
            link.condition.wait(&link.mutex);
    }
    try {
        while (_connection_state == Connected && !link.ended) {
            QThread::msleep(kDrainPeriodMs);
            for (int i = 0; i < kMaxNotificationsPerDrain; ++i) {
                if (_connection_state != Connected || link.ended)
                    break;
                auto message = receiveFrames(socket, 2);
                if (!message)
                    break;
                if (auto handled = handleNotification(*message); !handled) {
                    LogSubscribeFailure(handled.error());
                    return handled;
                }
            }
        }
    } catch (const std::exception& e) {
        LogSubscribeFailure(e.what());
        return sapla::Unexpected(e.what());
    }
    qDebug() << "subscribe finished";
    return {};
}

sapla::Valid ZMQCommunicationManager::handleNotification(const Frames& message)
{
    const std::string_view head = message.view(0);
    if (head.size() < 2 || static_cast<std::uint8_t>(head[1]) != sapla::Monitor::BREAKPOINT_REACHED)
        return {};
    if (message.count != 2) {
        qWarning() << "breakPoint wrong format";
        return {};
    }
    auto uid = sapla::Monitor::ParseBreakpointUid(message.view(1));
    if (!uid)
        return sapla::Unexpected(uid.error());
    if (*uid < 0 || *uid > 0xFFFF)
        qWarning() << "breakpoint uid" << *uid << "is outside 0..65535; using its low 16 bits";
    emit breakpointReached(static_cast<uint16_t>(*uid));
    return {};
}
