#pragma once

#include "fake_executor.h"
#include "monitor/zmq_communication_manager.h"

#include <QMutex>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <chrono>
#include <memory>

using namespace sapla::Monitor;
using sapla::testing::FakeExecutor;
using sapla::testing::Fault;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(sapla::testing::Fault)

inline constexpr int kTimeoutMs = 200;
inline constexpr int kWait = 3000;

/// Receives every client signal the way the program does: in the GUI thread, queued from the
/// tasks. Each arrival is noted in order.
class Recorder : public QObject
{
    Q_OBJECT

public:
    explicit Recorder(ZMQCommunicationManager* client)
    {
        using C = ZMQCommunicationManager;
        QObject::connect(client, &C::connectionStarted, this, [this] { note("started"); });
        QObject::connect(client, &C::connected, this, [this] { note("connected"); });
        QObject::connect(client, &C::disconnected, this, [this] { note("disconnected"); });
        QObject::connect(client, &C::connectionFailed, this, [this](QString error, bool again) {
            note(QString("failed:%1:%2").arg(error, again ? "true" : "false"));
            deliveries.append("failed");
        });
        QObject::connect(client, &C::statusReady, this, [this](BT::NodeStatusMap map) {
            statuses.append(map);
            deliveries.append("status");
            checkThread();
        });
        QObject::connect(client, &C::blackboardReady, this, [this](sapla::Monitor::Blackboard b) {
            blackboards.append(b);
            deliveries.append("blackboard");
            checkThread();
        });
        QObject::connect(client, &C::transitionRecorded, this, [this](sapla::LogTransition t) {
            transitions.append(t);
            checkThread();
        });
        QObject::connect(client, &C::breakpointReached, this, [this](uint16_t uid) {
            breakpoints.append(uid);
            checkThread();
        });
    }

    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& e : events)
            n += e.startsWith(prefix) ? 1 : 0;
        return n;
    }
    QStringList failures() const { return events.filter(QRegularExpression("^failed:")); }

    QStringList events;
    /// "status", "blackboard" and "failed" in the order they arrived.
    QStringList deliveries;
    QList<BT::NodeStatusMap> statuses;
    QList<sapla::Monitor::Blackboard> blackboards;
    QList<sapla::LogTransition> transitions;
    QList<uint16_t> breakpoints;
    bool wrong_thread = false;

private:
    void note(const QString& event)
    {
        events.append(event);
        checkThread();
    }
    void checkThread() { wrong_thread |= QThread::currentThread() != thread(); }
};

/// Messages logged by the client, from any thread.
class MessageLog
{
public:
    static void install();
    static QStringList take();
    static int count(const QString& text);
};

/// A fresh fake executor and recorder per test; the client is the one process-wide instance.
class ClientTest : public QObject
{
    Q_OBJECT

protected:
    ZMQCommunicationManager* client() { return ZMQCommunicationManager::Instance(); }
    void connectClient();
    /// The publisher drops what it sends before the subscription has reached it: publish a
    /// marker (uid 1) until one arrives. breakpointsBut1() leaves the markers out.
    void warmUpSubscriber();
    QList<uint16_t> breakpointsBut1() const;

    std::unique_ptr<FakeExecutor> fake;
    std::unique_ptr<Recorder> recorder;

private slots:
    void initTestCase();
    void init();
    void cleanup();
};
