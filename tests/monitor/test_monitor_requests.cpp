// Hook and recording requests, and breakpoint notifications, against a fake executor.
#include "test_client_fixture.h"

#include <QThreadPool>
#include <QtTest>

namespace {

using Op = std::function<sapla::Valid(ZMQCommunicationManager*)>;

// Builds a new hook on each call, so nothing done to one can affect the next. The position keeps
// its default, seen as 0 in the expected bodies, and remove_when_done is true so that the false
// passed to unlockBreakpoint can be told apart from it.
Hook::Ptr SampleHook()
{
    auto hook = std::make_shared<Hook>(12);
    hook->mode = Hook::BREAKPOINT;
    hook->remove_when_done = true;
    hook->desired_status = BT::FAILURE;
    return hook;
}

// One client call with what it must put on the wire. The call reduces every result to
// sapla::Valid, which lets one loop run operations of different return types; an empty body means
// the request has no second frame.
struct HookOp
{
    const char* name;
    RequestType type;
    Op call;
    std::string body; ///< expected request body
};

// The order matters: hookRequestErrors_data pairs these rows with its list of prefixes by index,
// and refers to the dump as number 5. A new row needs a prefix at the same place.
std::vector<HookOp> HookOps()
{
    nlohmann::json inserted;
    SampleHook()->toJson(inserted);
    return {
        { "insert", HOOK_INSERT, [](auto* c) { return c->insertHook(SampleHook()); },
            inserted.dump() },
        { "unlock", BREAKPOINT_UNLOCK,
            [](auto* c) { return c->unlockBreakpoint(SampleHook(), false); },
            R"({"desired_status":"FAILURE","position":0,"remove_when_done":false,"uid":12})" },
        { "remove", HOOK_REMOVE, [](auto* c) { return c->removeHook(SampleHook()); },
            R"({"position":0,"uid":12})" },
        { "remove all", REMOVE_ALL_HOOKS, [](auto* c) { return c->removeAllHooks(false); }, "" },
        { "disable all", DISABLE_ALL_HOOKS, [](auto* c) { return c->disableAllHooks(); }, "" },
        { "dump", HOOKS_DUMP,
            [](auto* c) -> sapla::Valid {
                // fetchHooks returns the hooks themselves, so its value is dropped here and only
                // an error is passed on.
                auto hooks = c->fetchHooks();
                if (!hooks)
                    return sapla::Unexpected(hooks.error());
                return {};
            },
            "" },
    };
}

} // namespace

// Each private slot is a test of its own, and a slot ending in _data supplies the rows for the
// slot it is named after. Polling and notifications run beside the test, so their effects are
// awaited with the QTRY macros, while the request calls return their result directly.
class TestMonitorRequests : public ClientTest
{
    Q_OBJECT

private slots:
    void hookRequestsSendTheirBodies()
    {
        connectClient();
        for (const HookOp& op : HookOps()) {
            const auto result = op.call(client());
            QVERIFY2(result, op.name);
            const auto requests = fake->requests();
            QCOMPARE(requests.back().type(), op.type);
            QCOMPARE(requests.back().body(), op.body);
            // The header is one frame and a body adds a second; an operation without a body must
            // not send an empty frame in its place.
            QCOMPARE(requests.back().frames.size(), op.body.empty() ? 1u : 2u);
        }
    }

    void hookRequestErrors_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("error");
        const auto ops = HookOps();
        // Same order as HookOps(), since both are indexed by i below.
        const QStringList prefixes = { "insertHook", "unlockHook", "removeHook", "removeAllHooks",
            "disableAllHooks", "fetch hooks" };
        for (int i = 0; i < static_cast<int>(ops.size()); ++i) {
            const QString name = ops[i].name;
            // An error frame carries the server's own text, which is passed on without a prefix. A
            // reply whose header does not match is the client's finding and gets the prefix of the
            // operation, as in "unlockHook: Wrong ReplyHeader".
            QTest::newRow(qPrintable(name + " error frame"))
                << i << Fault::ErrorFrame << "Server doesn't recognize the request";
            QTest::newRow(qPrintable(name + " wrong id"))
                << i << Fault::WrongId << prefixes[i] + ": Wrong ReplyHeader";
            QTest::newRow(qPrintable(name + " wrong tree"))
                << i << Fault::WrongTreeId << prefixes[i] + ": Wrong ReplyHeader";
            QTest::newRow(qPrintable(name + " no reply")) << i << Fault::NoReply << "Reply timeout";
        }
        // The dump is the one operation here whose reply must bring a body, so this row exists for
        // it alone.
        QTest::newRow("dump without body")
            << 5 << Fault::MissingBody << "fetch hooks: the reply has no body";
    }
    void hookRequestErrors()
    {
        QFETCH(int, op);
        QFETCH(Fault, fault);
        QFETCH(QString, error);
        const HookOp hookOp = HookOps()[op];
        connectClient();
        // Set after connecting, so the fault meets the operation under test. It is limited to one
        // use, which lets the repeated call at the end succeed.
        fake->setFault(hookOp.type, fault, 1);
        const auto result = hookOp.call(client());
        QVERIFY(!result);
        QCOMPARE(QString::fromStdString(result.error()), error);
        // A refusal means that a reply came but was an error or did not match. A timeout and a
        // missing body must not count as one.
        const bool refused
            = fault == Fault::ErrorFrame || fault == Fault::WrongId || fault == Fault::WrongTreeId;
        QCOMPARE(ZMQCommunicationManager::isRefusal(result.error()), refused);
        if (fault == Fault::NoReply) {
            // The socket still waits for the lost reply: the next polling request fails with the
            // library's text and the connection starts over, which sends the hooks again.
            QTRY_COMPARE_WITH_TIMEOUT(recorder->failures(),
                QStringList({ "failed:Operation cannot be accomplished in current state:true" }),
                kWait);
            QTRY_VERIFY_WITH_TIMEOUT(
                recorder->count("connected") >= 2 && client()->isConnected(), kWait);
            // The failure caused by the lost reply was expected and has been checked; clearing it
            // lets the final check cover only what comes afterwards.
            recorder->events.clear();
        }
        // Repeating the operation shows that the client is usable again after the fault.
        QVERIFY(hookOp.call(client()));
        QVERIFY(client()->isConnected());
        QCOMPARE(recorder->failures(), QStringList());
    }

    void hookRequestsNeedAConnection()
    {
        for (const HookOp& op : HookOps())
            QCOMPARE(op.call(client()).error(), "The server is not connected.");
        // Nor while the tree is still being fetched.
        fake->setFault(FULLTREE, Fault::NoReply);
        client()->connect("127.0.0.1", fake->port());
        // Waits until the tree request has reached the server, so the calls below are made while
        // its answer is outstanding.
        QVERIFY(fake->waitForRequests(FULLTREE, 1, 1s));
        for (const HookOp& op : HookOps())
            QCOMPARE(op.call(client()).error(), "The server is not connected.");
        QCOMPARE(client()->startLoggingFile().error(), "The server is not connected.");
        // The single request is the one for the tree: the rejected calls sent nothing.
        QCOMPARE(fake->requests().size(), 1u);
    }

    void fetchHooksDecodesTheDump()
    {
        fake->setHooksDump(
            R"([{"enabled":true,"uid":3,"once":false,"mode":1,"position":1,"desired_status":"SUCCESS"}])");
        connectClient();
        auto hooks = client()->fetchHooks();
        QVERIFY(hooks);
        QCOMPARE(hooks->size(), 1u);
        QCOMPARE(hooks->at(3).mode, Hook::REPLACE);
        QCOMPARE(hooks->at(3).desired_status, BT::SUCCESS);

        // "uid" is read right after "enabled", so it is the first key found missing. The library's
        // message must arrive as an error result.
        fake->setHooksDump(R"([{"enabled":true}])");
        QCOMPARE(
            QString::fromStdString(client()->fetchHooks().error()).contains("key 'uid' not found"),
            true);
    }

    // File and live log share one recording on the server. The first start sends "start" and the
    // second reuses its reference time; the first stop sends nothing and the last one sends
    // "stop". That is why the number of toggle requests goes 1, 1, 1, 2.
    void recordingIsSharedByFileAndLiveLog()
    {
        fake->setReferenceTime("1700000000123456");
        // The first timestamp is 2^40 + 1, which needs more than 32 bits, so a cut to 32 bits
        // would leave 1.
        fake->pushTransitions(FakeExecutor::TransitionBody(0x010000000001ULL, 5, 2)
            + FakeExecutor::TransitionBody(10, 6, 12));
        connectClient();
        const auto file = client()->startLoggingFile();
        QVERIFY(file);
        QCOMPARE(file->first, client()->getTreeXML());
        QCOMPARE(file->second, QString("1700000000123456"));
        QCOMPARE(fake->requests().back().body(), std::string("start"));

        const auto live = client()->startLoggingLive();
        QVERIFY(live);
        QCOMPARE(live->second, file->second);
        QCOMPARE(fake->count(TOGGLE_RECORDING), 1);

        QTRY_COMPARE_WITH_TIMEOUT(recorder->transitions.size(), 2, kWait);
        QCOMPARE(recorder->transitions[0].timestamp.count(), 0x010000000001LL);
        QCOMPARE(recorder->transitions[0].node_uid, 5);
        QCOMPARE(recorder->transitions[1].status, BT::IDLE_FROM_SUCCESS);

        QVERIFY(client()->stopLoggingFile());
        QCOMPARE(fake->count(TOGGLE_RECORDING), 1);
        QVERIFY(client()->stopLoggingLive());
        QCOMPARE(fake->count(TOGGLE_RECORDING), 2);
        QCOMPARE(fake->requests().back().body(), std::string("stop"));
        // The count is taken after the last stop and must stand still for a while, which shows
        // that polling for transitions has ended.
        const int polled = fake->count(GET_TRANSITIONS);
        QTest::qWait(250);
        QCOMPARE(fake->count(GET_TRANSITIONS), polled);
    }

    void referenceTimeIsValidated_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("noFrame");
        QTest::newRow("letters") << QByteArray("12ab") << false;
        QTest::newRow("newline") << QByteArray("12\nX") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // This is INT64_MAX, which fits the type but leaves no room for adding a 48-bit timestamp.
        QTest::newRow("too big") << QByteArray("9223372036854775807") << false;
        // An empty frame and a missing frame have the same text but different error messages,
        // hence the separate flag.
        QTest::newRow("no frame") << QByteArray() << true;
    }
    void referenceTimeIsValidated()
    {
        // regression: the reference text went into the log header unchecked
        QFETCH(QByteArray, text);
        QFETCH(bool, noFrame);
        fake->setReferenceTime(text.toStdString());
        if (noFrame)
            fake->setFault(TOGGLE_RECORDING, Fault::MissingBody, 1);
        connectClient();
        const auto started = client()->startLoggingFile();
        QVERIFY(!started);
        QCOMPARE(QString::fromStdString(started.error()),
            noFrame ? QString("The server sent no reference time.")
                    : QString("The server sent an invalid reference time."));
        // A start that was refused must not leave transition polling running.
        QTest::qWait(250);
        QCOMPARE(fake->count(GET_TRANSITIONS), 0);
    }

    void recordingErrorReplyClearsTheFlag()
    {
        fake->setFault(TOGGLE_RECORDING, Fault::ErrorFrame, 1);
        connectClient();
        QCOMPARE(client()->startLoggingLive().error(), "Server doesn't recognize the request");
        // Had the failed start left the recording marked as running, this call would succeed
        // without sending anything and the count would stay at 1.
        QVERIFY(client()->startLoggingLive()); // asks again
        QCOMPARE(fake->count(TOGGLE_RECORDING), 2);
    }

    void recordingEndsWithItsConnection()
    {
        // regression: a stale recording made the next connection poll transitions and reuse
        // the old reference time
        fake->setReferenceTime("111");
        connectClient();
        QVERIFY(client()->startLoggingFile());
        // An error reply to a status poll makes the client drop the connection and build a new
        // one, without the user having asked for it.
        fake->setFault(STATUS, Fault::ErrorFrame, 1);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("connected") >= 2, kWait);
        const int polled = fake->count(GET_TRANSITIONS);
        QTest::qWait(250);
        QCOMPARE(fake->count(GET_TRANSITIONS), polled);
        fake->setReferenceTime("222");
        // "222" shows that the start was sent again on the new connection; a remembered recording
        // would give "111".
        QCOMPARE(client()->startLoggingFile()->second, QString("222"));
    }

    void userDisconnectStopsTheRecording()
    {
        connectClient();
        QVERIFY(client()->startLoggingFile());
        client()->disconnect();
        // Read without waiting: "stop" must have been sent by the time disconnect() returns.
        const auto requests = fake->requests();
        QCOMPARE(requests.back().type(), TOGGLE_RECORDING);
        QCOMPARE(requests.back().body(), std::string("stop"));
        // Stopping a log whose recording has already ended counts as success.
        QVERIFY(client()->stopLoggingFile());
    }

    void breakpointsArriveThroughTheSubscriber()
    {
        connectClient();
        // A ZMQ publisher drops messages for a subscription that has not reached it yet, so
        // publishing waits until the subscriber is known to receive.
        warmUpSubscriber();
        fake->publishBreakpoint("42");
        fake->publishBreakpoint("70000");
        fake->publishBreakpoint(" -3 trailing");
        // Uids are reduced to 16 bits: 70000 - 65536 = 4464, and -3 + 65536 = 65533. Both are
        // still delivered, each with a line in the log.
        QTRY_COMPARE_WITH_TIMEOUT(breakpointsBut1(), QList<uint16_t>({ 42, 4464, 65533 }), kWait);
        QCOMPARE(MessageLog::count("outside 0..65535"), 2);
    }

    void malformedNotifications()
    {
        connectClient();
        warmUpSubscriber();
        std::string head(6, '\0');
        // The message type is the second byte of the header, after the protocol byte; the messages
        // below break the number of frames, the length of the header or the type.
        head[1] = 'N';
        fake->publish({ head, "5", "extra" });
        fake->publish({ head });
        fake->publish({ std::string("S", 1), "6" });
        fake->publish({ std::string("xS"), "7" });
        fake->publish({ std::string() });
        // A valid notification goes last and works as a marker: messages from one publisher arrive
        // in order, so once 8 is seen the malformed ones have been dealt with.
        fake->publishBreakpoint("8");
        QTRY_COMPARE_WITH_TIMEOUT(breakpointsBut1(), QList<uint16_t>({ 8 }), kWait);
        QCOMPARE(MessageLog::count("breakPoint wrong format"), 2);
    }

    void badUidEndsOnlyTheSubscriber()
    {
        connectClient();
        warmUpSubscriber();
        fake->publishBreakpoint("no digits");
        QTRY_VERIFY_WITH_TIMEOUT(MessageLog::count("ZMQ subscribe receive failed: ") == 1, kWait);
        // regression: the logged line carried quotes and a doubled blank around the text
        QVERIFY(MessageLog::take().contains("ZMQ subscribe receive failed: stoi"));
        fake->publishBreakpoint("9");
        // Waiting for at least two more status updates proves that polling goes on, and gives the
        // 9 time to arrive if the subscriber were still running.
        const int statuses = recorder->statuses.size();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->statuses.size() > statuses + 1, kWait);
        QVERIFY(client()->isConnected());
        QCOMPARE(breakpointsBut1(), QList<uint16_t>());
    }

    void aPoolOfOneThreadRunsBothTasks()
    {
        // regression: the subscriber blocked the pool's only thread waiting for the poller
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        // With a single thread, neither task may wait for the other to start. The global pool
        // serves the whole process, so the old limit is put back below.
        pool->setMaxThreadCount(1);
        connectClient();
        warmUpSubscriber();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->statuses.size() >= 2, kWait);
        client()->disconnect();
        pool->setMaxThreadCount(threads);
        QCOMPARE(recorder->count("disconnected"), 1);
    }

    void reconnectionsKeepOneSubscriberEach()
    {
        // regression: consecutive connections shared one subscriber socket
        connectClient();
        for (int i = 0; i < 3; ++i) {
            // Read before the fault is set, so a quick reconnection cannot be missed.
            const int connections = recorder->count("connected");
            fake->setFault(STATUS, Fault::ErrorFrame, 1);
            QTRY_VERIFY_WITH_TIMEOUT(recorder->count("connected") > connections, kWait);
        }
        recorder->breakpoints.clear();
        warmUpSubscriber();
        fake->publishBreakpoint("33");
        // The list must hold 33 exactly once; a subscriber left over from an earlier connection
        // would deliver it again.
        QTRY_COMPARE_WITH_TIMEOUT(breakpointsBut1(), QList<uint16_t>({ 33 }), kWait);
    }

    void destroyEndsTheConnectionWithoutDeliveringSignals()
    {
        connectClient();
        const int events = recorder->events.size();
        client()->destroy();
        QVERIFY(!client()->isConnected());
        // The signals are queued and need the event loop, which has not run since destroy() was
        // called. The connection state, in contrast, is already updated.
        QCOMPARE(recorder->events.size(), events); // still queued
        QTRY_COMPARE_WITH_TIMEOUT(recorder->events.last(), QString("disconnected"), kWait);
    }
};

// The main function made here has an event loop, which queued signals need, but requires no
// display. As the test class is declared in a source file, its moc output has to be included after
// it.
QTEST_GUILESS_MAIN(TestMonitorRequests)
#include "test_monitor_requests.moc"
