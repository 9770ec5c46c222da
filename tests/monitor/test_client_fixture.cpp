/*
 * Runs each client test against a new fake executor and a new recorder, while the client stays the
 * same process-wide instance from test to test. That is why init() sets the time-out again and
 * empties the log, and cleanup() disconnects before the recorder and the executor are destroyed.
 * Logged messages go into one list behind a mutex, since the handler can be called from any
 * thread.
 */
#include "test_client_fixture.h"

#include <QSettings>

#include <algorithm>

namespace {

QMutex g_log_mutex;
QStringList g_log;
QtMessageHandler g_previous = nullptr;

// The inner block frees the mutex before the previous handler runs, so slow output there does not
// hold up other threads that log. Debug messages are kept in the list but not passed on.
void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        QMutexLocker lock(&g_log_mutex);
        g_log.append(text);
    }
    if (type != QtDebugMsg && g_previous)
        g_previous(type, context, text);
}

} // namespace

void MessageLog::install()
{
    g_previous = qInstallMessageHandler(&Capture);
}

QStringList MessageLog::take()
{
    QMutexLocker lock(&g_log_mutex);
    return std::exchange(g_log, {});
}

int MessageLog::count(const QString& text)
{
    QMutexLocker lock(&g_log_mutex);
    return static_cast<int>(std::count_if(
        g_log.begin(), g_log.end(), [&](const QString& m) { return m.contains(text); }));
}

void ClientTest::initTestCase()
{
    MessageLog::install();
    // The client reads its time-out once, when it is created.
    QSettings().setValue(ZMQCommunicationManager::kTimeoutKey, kTimeoutMs);
    QCOMPARE(client()->timeout(), kTimeoutMs);
    QCOMPARE(client()->serverProtocol(), -1);
    QVERIFY(client()->getConnectionAddress().isEmpty());
}

void ClientTest::init()
{
    fake = std::make_unique<FakeExecutor>();
    recorder = std::make_unique<Recorder>(client());
    client()->setTimeout(kTimeoutMs);
    MessageLog::take();
}

void ClientTest::cleanup()
{
    client()->disconnect();
    QVERIFY(!recorder->wrong_thread);
    recorder.reset();
    fake.reset();
    QTest::qWait(60); // lets a scheduled reconnection check run and find nothing to do
}

void ClientTest::connectClient()
{
    client()->connect("127.0.0.1", fake->port());
    QTRY_VERIFY_WITH_TIMEOUT(recorder->count("connected") >= 1, kWait);
}

void ClientTest::warmUpSubscriber()
{
    for (int i = 0; i < 150 && !recorder->breakpoints.contains(1); ++i) {
        fake->publishBreakpoint("1");
        QTest::qWait(20);
    }
    QVERIFY(recorder->breakpoints.contains(1));
}

QList<uint16_t> ClientTest::breakpointsBut1() const
{
    QList<uint16_t> list = recorder->breakpoints;
    list.removeAll(1);
    return list;
}
