// The monitor client against a fake executor on loopback.
#include "test_client_fixture.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QtTest>

// Drives the monitor client over real loopback sockets and checks two sides of each exchange: the
// signals that the recorder stores in order, and the requests that the fake executor counts by
// type. A test usually bends one kind of reply with setFault, connects or disconnects, and
// compares both records. Failures are recorded as "failed:text:flag", where the flag is true when
// the client goes on to reconnect by itself and false when it stays down. Many checks compare
// exact counts or the first event, so they depend on starting with a fresh recorder, fake and
// client.
class TestMonitorClient : public ClientTest
{
    Q_OBJECT

private slots:
    void connectFetchesTheTreeAndPollsStatus()
    {
        connectClient();
        QCOMPARE(recorder->events.first(), QString("started"));
        QVERIFY(client()->isConnected());
        QCOMPARE(client()->getTreeXML().left(5), QString("<?xml"));
        QCOMPARE(client()->getConnectionAddress(), QString("tcp://127.0.0.1:%1").arg(fake->port()));
        QCOMPARE(client()->serverProtocol(), 2);
        // Two status deliveries show that polling repeats; one alone could come from a single
        // fetch after connecting.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->statuses.size() >= 2, kWait);
        QCOMPARE(recorder->statuses.first().at(2), BT::SUCCESS);
        // Without blackboard paths or a recording, a cycle is STATUS alone.
        QCOMPARE(fake->count(BLACKBOARD), 0);
        QCOMPARE(fake->count(GET_TRANSITIONS), 0);
        // The tree is asked for once per connection, so the polls in between must not fetch it
        // again.
        QCOMPARE(fake->count(FULLTREE), 1);
    }

    void connectWhileConnectedDoesNothing()
    {
        connectClient();
        const int events = recorder->events.size();
        client()->connect("127.0.0.1", fake->port());
        // The event loop runs for 50 ms so that a signal queued by the second connect would be
        // recorded before the counts are compared.
        QTest::qWait(50);
        QCOMPARE(recorder->events.size(), events);
        QCOMPARE(fake->count(FULLTREE), 1);
    }

    void blackboardsArePolledForTheChosenTrees()
    {
        // nlohmann reads a list of pairs that start with a string as an object, so this is
        // {"MainTree": {"goal": 3}} and not nested arrays.
        const nlohmann::json board = { { "MainTree", { { "goal", 3 } } } };
        const auto bytes = nlohmann::json::to_msgpack(board);
        fake->setBlackboardBody(std::string(bytes.begin(), bytes.end()));
        connectClient();
        client()->setMonitoredBlackboards({ "MainTree", "Sub/Tree" });
        QTRY_VERIFY_WITH_TIMEOUT(!recorder->blackboards.isEmpty(), kWait);
        QCOMPARE(recorder->blackboards.first(), board);
        // The wait above has already seen a blackboard arrive, so at least one BLACKBOARD request
        // is in this list and the loop cannot pass by finding none. The chosen trees travel
        // together in one body, joined by a semicolon.
        for (const auto& request : fake->requests()) {
            if (request.type() == BLACKBOARD)
                QCOMPARE(QString::fromStdString(request.body()), QString("MainTree;Sub/Tree"));
        }
    }

    void eachPollsStatusesComeBeforeItsBlackboard()
    {
        // Also the poll whose BLACKBOARD request fails hands its statuses over first.
        connectClient();
        client()->setMonitoredBlackboards({ "MainTree" });
        QTRY_VERIFY_WITH_TIMEOUT(recorder->blackboards.size() >= 3, kWait);
        // The count of 1 limits the fault to a single reply. Three blackboards have been delivered
        // by then, so good polls precede the failing one.
        fake->setFault(BLACKBOARD, Fault::MissingBody, 1);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("failed") >= 1, kWait);
        const QStringList d = recorder->deliveries;
        const int first = d.indexOf("blackboard");
        const int failed = d.indexOf("failed");
        // indexOf gives -1 when an entry is missing. Requiring first to be at least 1 also keeps
        // d[first - 1] inside the list.
        QVERIFY2(first >= 1 && failed > first, qPrintable(d.join(' ')));
        // Polls made before the trees were chosen leave extra "status" entries, so the walk begins
        // at the one just before the first blackboard. With status, status, blackboard, status,
        // blackboard, status, blackboard, status, failed, first is 2 and failed is 8; i takes 1, 3
        // and 5 and stops at 7.
        for (int i = first - 1; i < failed - 1; i += 2) {
            QCOMPARE(d[i], QString("status"));
            QCOMPARE(d[i + 1], QString("blackboard"));
        }
        // The last status belongs to the failing poll and has no blackboard after it; in the
        // example above it is d[7].
        QCOMPARE(d[failed - 1], QString("status"));
    }

    void userDisconnectRemovesHooksAndDoesNotReconnect()
    {
        connectClient();
        // The checks that follow do not wait, so disconnect() has to deliver its signal and get
        // the farewell, REMOVE_ALL_HOOKS, to the executor before it returns.
        client()->disconnect();
        QCOMPARE(recorder->count("disconnected"), 1);
        QCOMPARE(recorder->failures(), QStringList());
        QVERIFY(!client()->isConnected());
        QCOMPARE(fake->count(REMOVE_ALL_HOOKS), 1);
        // Gives a reconnection that was wrongly left scheduled the time to show up as a second
        // "started".
        QTest::qWait(150);
        QCOMPARE(recorder->count("started"), 1);

        // A second disconnect has nothing left to end.
        const int events = recorder->events.size();
        client()->disconnect();
        QCOMPARE(recorder->events.size(), events);
    }

    void connectRightAfterADisconnect()
    {
        // regression: the reconnection check of the ended connection waited for the new one
        connectClient();
        client()->disconnect();
        client()->connect("127.0.0.1", fake->port());
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("connected") == 2, kWait);
        // Leaves room for a leftover check of the first connection to fire. The final count of two
        // "started" then shows that it neither ended the new connection nor opened a third.
        QTest::qWait(100);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->statuses.size() >= 3, kWait);
        QCOMPARE(recorder->count("started"), 2);
    }

    void disconnectDuringARequestStillRemovesHooks()
    {
        // regression: a request aborted by the user left the executor at its breakpoints
        connectClient();
        // The fault is set before the count is read, so the request waited for below is sure to
        // meet it. Read the other way round, the extra request could be one that was still
        // answered, and the disconnect would not fall into a pending request.
        fake->setFault(STATUS, Fault::NoReply);
        const int statuses = fake->count(STATUS);
        QVERIFY(fake->waitForRequests(STATUS, statuses + 1, 1s));
        client()->disconnect();
        // Ending a pending request is reported as a failure, but with the flag false, as the user
        // asked for it and no reconnection may follow.
        QCOMPARE(recorder->failures(), QStringList({ "failed:Aborted:false" }));
        QCOMPARE(recorder->events.last(), QString("disconnected"));
        QCOMPARE(fake->count(REMOVE_ALL_HOOKS), 1);
    }

    void disconnectWhileConnectingAborts()
    {
        fake->setFault(FULLTREE, Fault::NoReply);
        client()->connect("127.0.0.1", fake->port());
        QVERIFY(fake->waitForRequests(FULLTREE, 1, 1s));
        client()->disconnect();
        QCOMPARE(
            recorder->events, QStringList({ "started", "failed:Aborted:false", "disconnected" }));
        // The executor may still answer the tree request and act for the run: it is told.
        QCOMPARE(fake->count(REMOVE_ALL_HOOKS), 1);
        QTest::qWait(150);
        QCOMPARE(recorder->count("started"), 1);
    }

    void abortWhileTheTreeIsDelayedSaysFarewell()
    {
        // regression: a connection that never reached Connected ended without a farewell
        client()->setTimeout(1500); // the tree request is still waited for at the disconnect
        // The times must keep their order: the disconnect comes after about 300 ms, the client
        // would give up at 1500 ms and the tree would arrive at 2000 ms. The request is therefore
        // still open when the state is checked and the connection is ended.
        fake->setFault(FULLTREE, Fault::LateReply, 1, 2000ms);
        client()->connect("127.0.0.1", fake->port());
        QTest::qWait(300);
        QCOMPARE(client()->state(), ZMQCommunicationManager::Connecting);
        client()->disconnect();
        QCOMPARE(fake->count(REMOVE_ALL_HOOKS), 1);
        QCOMPARE(recorder->events.last(), QString("disconnected"));
        QTest::qWait(150);
        QCOMPARE(recorder->count("started"), 1);
    }

    void unansweredFarewellIsTriedAtTheNextEnd()
    {
        // regression: the farewell's mark was cleared before it was sent, so one that timed out
        // was never tried again
        connectClient();
        fake->setFault(REMOVE_ALL_HOOKS, Fault::NoReply, 1);
        QElapsedTimer clock;
        clock.start();
        client()->disconnect();
        QVERIFY(clock.elapsed() >= kTimeoutMs); // the normal time-out, not one short slice
        // The fake counts a request when it arrives, answered or not, so the farewell that timed
        // out is already counted here.
        QCOMPARE(fake->count(REMOVE_ALL_HOOKS), 1);
        // There is no connection left to end, yet this call sends the farewell again because the
        // first one was not answered. The fault was good for one reply only, so this one succeeds.
        client()->disconnect();
        QCOMPARE(fake->count(REMOVE_ALL_HOOKS), 2);
        // Answered now: a further end has nothing left to say.
        client()->disconnect();
        QCOMPARE(fake->count(REMOVE_ALL_HOOKS), 2);
    }

    void storedTimeoutIsClampedToThePreferencesRange_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("used");
        QTest::newRow("largest int") << QVariant(2147483647) << 5000;
        QTest::newRow("just above") << QVariant(5001) << 5000;
        QTest::newRow("upper end") << QVariant(5000) << 5000;
        QTest::newRow("inside") << QVariant(700) << 700;
        QTest::newRow("lower end") << QVariant(100) << 100;
        QTest::newRow("below") << QVariant(50) << 100;
        QTest::newRow("zero") << QVariant(0) << 100;
        // Written as a subtraction because 2147483648 does not fit a 32-bit int, so a plain
        // -2147483648 would not have the type int.
        QTest::newRow("negative") << QVariant(-2147483647 - 1) << 100;
        // An invalid QVariant stands for a key that is not stored at all. It gives the default of
        // 500, not the lower end of 100 that a stored zero gives.
        QTest::newRow("absent") << QVariant() << 500;
    }

    void storedTimeoutIsClampedToThePreferencesRange()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, used);
        // The absent row has to remove the key, since an earlier row or the fixture may have left
        // a value in it.
        if (stored.isValid())
            QSettings().setValue(ZMQCommunicationManager::kTimeoutKey, stored);
        else
            QSettings().remove(ZMQCommunicationManager::kTimeoutKey);
        QCOMPARE(ZMQCommunicationManager::storedTimeout(), used);
        // Puts the short time-out back, because later tests measure elapsed time against
        // kTimeoutMs.
        QSettings().setValue(ZMQCommunicationManager::kTimeoutKey, kTimeoutMs);
    }

    void nothingListeningRetriesUntilDisconnect()
    {
        // The port is read first because fake is null after the reset.
        const int port = fake->port();
        fake.reset();
        QElapsedTimer clock;
        clock.start();
        // ZeroMQ lets a socket connect to an address where nobody listens, so the attempt starts
        // normally and the missing executor shows only as a reply that never comes.
        client()->connect("127.0.0.1", port);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("started") >= 2, kWait);
        QVERIFY(clock.elapsed() >= kTimeoutMs);
        QCOMPARE(recorder->events.mid(0, 4),
            QStringList({ "started", "failed:Reply timeout:true", "disconnected", "started" }));
        client()->disconnect();
        QTest::qWait(150);
        // The count is taken after a short pause, and the next wait is longer than a whole
        // time-out. An attempt still running would fail in that time and could start another,
        // which would raise the count.
        const int started = recorder->count("started");
        QTest::qWait(kTimeoutMs + 200);
        QCOMPARE(recorder->count("started"), started);
    }

    void replyTimeoutComesFromTheSetting()
    {
        fake->setFault(FULLTREE, Fault::NoReply);
        QElapsedTimer clock;
        clock.start();
        client()->connect("127.0.0.1", fake->port());
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("failed") >= 1, kWait);
        const qint64 elapsed = clock.elapsed();
        // The lower bound shows that the client waited the full time-out, the upper one that it
        // took the stored value and not a longer one. The 250 ms are slack for scheduling.
        QVERIFY2(elapsed >= kTimeoutMs && elapsed < kTimeoutMs + 250,
            qPrintable(QString::number(elapsed)));
        QCOMPARE(recorder->failures().first(), QString("failed:Reply timeout:true"));
    }

    void zeroTimeoutFailsAfterOneSlice()
    {
        client()->setTimeout(0);
        // The reply does come, but after 150 ms, so the failure shows that a time-out of zero
        // neither waits without end nor holds on until a late answer.
        fake->setFault(FULLTREE, Fault::LateReply, 1, 150ms);
        client()->connect("127.0.0.1", fake->port());
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("failed") >= 1, kWait);
        QCOMPARE(recorder->failures().first(), QString("failed:Reply timeout:true"));
    }

    void lateReplyWithinTheTimeoutConnects()
    {
        // This needs kTimeoutMs to stay clearly above 120, or the late reply would count as a
        // time-out.
        fake->setFault(FULLTREE, Fault::LateReply, 1, 120ms);
        connectClient();
        QCOMPARE(recorder->failures(), QStringList());
    }

    void serverProtocol_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << 0 << true;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2") << 2 << true;
        QTest::newRow("3") << 3 << false;
        // The version travels as one unsigned byte. Read as signed, 200 would become -56 and slip
        // under an upper limit of 2.
        QTest::newRow("200") << 200 << false;
    }
    void serverProtocol()
    {
        QFETCH(int, protocol);
        QFETCH(bool, accepted);
        fake->setProtocol(static_cast<std::uint8_t>(protocol));
        client()->connect("127.0.0.1", fake->port());
        if (accepted) {
            QTRY_VERIFY_WITH_TIMEOUT(recorder->count("connected") == 1, kWait);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(recorder->count("failed") >= 1, kWait);
            QCOMPARE(recorder->failures().first(),
                QString("failed:Not compatible with server protocol %1:true").arg(protocol));
            QCOMPARE(recorder->count("connected"), 0);
        }
        // Checked for both outcomes: the client has to keep the version it was told even when it
        // refuses the connection because of it.
        QCOMPARE(client()->serverProtocol(), protocol);
    }

    void recordingNeedsProtocol2()
    {
        fake->setProtocol(1);
        connectClient();
        // The refusal comes from the client itself; the count below shows that no request reached
        // the executor.
        QCOMPARE(client()->startLoggingFile().error(), "This server doesn't support recording.");
        QCOMPARE(fake->count(TOGGLE_RECORDING), 0);
        // Stopping when nothing is being recorded counts as success and sends nothing either.
        QVERIFY(client()->stopLoggingFile());
        QCOMPARE(fake->count(TOGGLE_RECORDING), 0);
    }

    void malformedReplies_data()
    {
        // The request type is carried as an int and cast back in the test, whereas Fault is used
        // as a column type directly.
        QTest::addColumn<int>("type");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("error");
        const auto row = [](const char* name, RequestType type, Fault fault, const char* error) {
            QTest::newRow(name) << static_cast<int>(type) << fault << QString(error);
        };
        row("status error frame", STATUS, Fault::ErrorFrame,
            "Server doesn't recognize the request");
        row("status wrong type", STATUS, Fault::WrongType, "Fetch Status: Wrong ReplyHeader");
        row("status wrong id", STATUS, Fault::WrongId, "Fetch Status: Wrong ReplyHeader");
        row("status wrong tree", STATUS, Fault::WrongTreeId, "Fetch Status: Wrong ReplyHeader");
        row("status short header", STATUS, Fault::ShortHeader, "Fetch Status: Wrong ReplyHeader");
        row("status no body", STATUS, Fault::MissingBody, "Fetch Status: the reply has no body");
        row("status truncated", STATUS, Fault::TruncatedBody,
            "Fetch Status: truncated status record");
        row("status no reply", STATUS, Fault::NoReply, "Reply timeout");
        // regression: an unbounded frame was buffered whole
        row("status oversized", STATUS, Fault::OversizedBody, "Reply timeout");
        row("tree error frame", FULLTREE, Fault::ErrorFrame,
            "Server doesn't recognize the request");
        row("tree wrong id", FULLTREE, Fault::WrongId, "Fetch FullTree: Wrong ReplyHeader");
        row("tree wrong type", FULLTREE, Fault::WrongType, "Fetch FullTree: Wrong ReplyHeader");
        row("tree short header", FULLTREE, Fault::ShortHeader, "Fetch FullTree: Wrong ReplyHeader");
        row("tree no body", FULLTREE, Fault::MissingBody, "Fetch FullTree: the reply has no body");
        row("blackboard wrong tree", BLACKBOARD, Fault::WrongTreeId,
            "Fetch Blackboard: Wrong ReplyHeader");
        row("blackboard no body", BLACKBOARD, Fault::MissingBody,
            "Fetch Blackboard: the reply has no body");
    }
    void malformedReplies()
    {
        QFETCH(int, type);
        QFETCH(Fault, fault);
        QFETCH(QString, error);
        // The fault is in place before connecting, so it hits the first request of its type. For
        // FULLTREE that is before "connected" is reached, for STATUS it is the first poll. Later
        // replies are good again, which the reconnection at the end relies on.
        fake->setFault(static_cast<RequestType>(type), fault, 1);
        client()->connect("127.0.0.1", fake->port());
        if (type == BLACKBOARD) {
            // Every connection starts without blackboards.
            QTRY_VERIFY_WITH_TIMEOUT(recorder->count("connected") == 1, kWait);
            client()->setMonitoredBlackboards({ "MainTree" });
        }
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("failed") >= 1, kWait);
        QCOMPARE(recorder->failures().first(), QString("failed:%1:true").arg(error));
        // The fault was a one-off: the automatic reconnection gets through.
        QTRY_VERIFY_WITH_TIMEOUT(
            client()->isConnected() && recorder->count("connected") >= 1, kWait);
    }

    void blackboardBodies_data()
    {
        // The rows cover three ways to be rejected: bytes left over after a complete value, a key
        // that is not a string, which a JSON object cannot hold, and nesting beyond the decoder's
        // limit.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("trailing byte") << QByteArray("\x80\xc0", 2) << "expected end of input";
        QTest::newRow("integer key") << QByteArray("\x81\x01\x02", 3) << "parse error";
        // regression: deep nesting overflowed the decoder's stack
        QTest::newRow("deep") << QByteArray(200000, '\x91') << "nested too deeply";
    }
    void blackboardBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        fake->setBlackboardBody(body.toStdString());
        connectClient();
        client()->setMonitoredBlackboards({ "MainTree" });
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("failed") >= 1, kWait);
        QVERIFY2(
            recorder->failures().first().contains(error), qPrintable(recorder->failures().first()));
        // A body that fails to decode must not be handed on, not even in part.
        QVERIFY(recorder->blackboards.isEmpty());
    }

    void treeIdOfAFullTreeReplyIsAccepted()
    {
        // The same fault ends the connection on a STATUS or BLACKBOARD reply, as the
        // malformedReplies rows show. On the tree reply it must be accepted, and the polls after
        // it must work too.
        fake->setFault(FULLTREE, Fault::WrongTreeId, 1);
        connectClient();
        QTRY_VERIFY_WITH_TIMEOUT(!recorder->statuses.isEmpty(), kWait);
        QVERIFY(client()->isConnected());
    }

    void portsOutsideTheRangeAreRefused_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("error");
        QTest::newRow("0") << 0 << "The port 0 is outside 1 to 65534.";
        // The upper limit is one below the highest TCP port, so 65535 is refused although it is a
        // valid port number.
        QTest::newRow("65535") << 65535 << "The port 65535 is outside 1 to 65534.";
        QTest::newRow("99999") << 99999 << "The port 99999 is outside 1 to 65534.";
    }
    void portsOutsideTheRangeAreRefused()
    {
        QFETCH(int, port);
        QFETCH(QString, error);
        client()->connect("127.0.0.1", port);
        // The whole list is compared without waiting: the refusal is reported inside connect(),
        // and no "started" or "disconnected" goes with it.
        QCOMPARE(recorder->events, QStringList({ QString("failed:%1:false").arg(error) }));
        QCOMPARE(client()->state(), ZMQCommunicationManager::Disconnected);
    }

    void hostsAreJudgedByTheMessagingLibrary_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("error"); // empty: the library takes the endpoint
        QTest::newRow("space") << "a b"
                               << "Invalid argument";
        QTest::newRow("slash") << "a/b"
                               << "Invalid argument";
        QTest::newRow("wildcard") << "*"
                                  << "Invalid argument";
        // regression: the client refused these itself, with a text of its own
        QTest::newRow("source;destination") << "127.0.0.1;127.0.0.1"
                                            << "";
        QTest::newRow("unbracketed :") << "a:1"
                                       << "";
        QTest::newRow("empty host") << ""
                                    << "";
    }
    void hostsAreJudgedByTheMessagingLibrary()
    {
        QFETCH(QString, host);
        QFETCH(QString, error);
        client()->connect(host, fake->port());
        if (error.isEmpty()) {
            // value(0) yields an empty string when nothing was recorded, so the comparison fails
            // cleanly where an index would assert.
            QCOMPARE(recorder->events.value(0), QString("started"));
            QCOMPARE(client()->getConnectionAddress(),
                QString("tcp://%1:%2").arg(host).arg(fake->port()));
        } else {
            QCOMPARE(recorder->events, QStringList({ QString("failed:%1:false").arg(error) }));
            QCOMPARE(client()->state(), ZMQCommunicationManager::Disconnected);
        }
    }

    void disconnectWhileReconnectingRemovesHooks()
    {
        // regression: the end of a reconnection that had not reached Connected said no
        // farewell, so the executor stayed at its breakpoints
        connectClient();
        // Set before the STATUS fault, because that fault is what breaks the connection, and the
        // reconnection must already find the tree delayed.
        fake->setFault(FULLTREE, Fault::LateReply, -1, 2000ms); // the next tree comes late
        fake->setFault(STATUS, Fault::NoReply);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("started") >= 2, kWait);
        // The first tree request came from connectClient(), so the second one belongs to the
        // reconnection and is still unanswered at the disconnect.
        QVERIFY(fake->waitForRequests(FULLTREE, 2, 1s));
        QCOMPARE(client()->state(), ZMQCommunicationManager::Connecting);
        client()->disconnect();
        // An earlier "failed" from the unanswered status is in the list as well, hence last().
        QCOMPARE(recorder->failures().last(), QString("failed:Aborted:false"));
        QCOMPARE(fake->count(REMOVE_ALL_HOOKS), 1);
        QTest::qWait(150);
        QCOMPARE(recorder->count("started"), 2);
        QCOMPARE(fake->count(REMOVE_ALL_HOOKS), 1);
    }

    void disconnectBetweenTwoConnectionsRemovesHooks()
    {
        // regression: right after a "Reply timeout" no task runs until the next attempt, and a
        // disconnect then sent nothing at all
        connectClient();
        fake->setFault(STATUS, Fault::NoReply);
        // Waiting for "disconnected" stops the test in the gap after the failed connection and
        // before the next attempt, which the state check confirms.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("disconnected") == 1, kWait);
        QCOMPARE(client()->state(), ZMQCommunicationManager::Disconnected);
        fake->clearFaults();
        client()->disconnect();
        QCOMPARE(fake->count(REMOVE_ALL_HOOKS), 1);
        QTest::qWait(150);
        // The disconnect must also cancel the attempt that was already due, so no second "started"
        // may appear.
        QCOMPARE(recorder->count("started"), 1);
    }

    void bracketedIpv6HostConnects()
    {
        client()->connect("[::1]", fake->port());
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("started") == 1, kWait);
        client()->disconnect(); // the fake listens on IPv4 only
    }

    void serverRestartReconnects()
    {
        connectClient();
        warmUpSubscriber();
        // The sixteen characters give the restarted executor another tree id, so it does not look
        // like the one the client was connected to.
        fake->setTreeId(
            { 'r', 'e', 's', 't', 'a', 'r', 't', 'e', 'd', '-', 't', 'r', 'e', 'e', '0', '1' });
        fake->restart();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count("connected") >= 2, kWait);
        // Exactly one failure means that the first reconnection succeeded. Its text is left open,
        // since the restart may show as a time-out or as a wrong header; only the reconnect flag
        // is fixed.
        QCOMPARE(recorder->failures().size(), 1);
        QVERIFY(recorder->failures().first().endsWith(":true"));
        // The new connection's subscriber receives breakpoints.
        recorder->breakpoints.clear();
        // ZeroMQ drops what is published before a subscription has taken effect, so the new
        // subscriber has to be warmed up again before the breakpoint is sent.
        warmUpSubscriber();
        fake->publishBreakpoint("77");
        QTRY_COMPARE_WITH_TIMEOUT(breakpointsBut1(), QList<uint16_t>({ 77 }), kWait);
    }
};

// Runs the tests under a QCoreApplication: the waits need an event loop but no display. The moc
// include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestMonitorClient)
#include "test_monitor_client.moc"
