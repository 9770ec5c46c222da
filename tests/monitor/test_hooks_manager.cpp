// The hooks registry, alone and against a fake executor.
#include "test_client_fixture.h"

#include "monitor/hooks_manager.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Tests the hook registry in two settings: disconnected, where a change takes effect locally, and
// connected, where it goes to a fake executor whose reply decides what the registry keeps. The
// registry is one shared instance, so a test first empties it, sets up its hooks and then attaches
// a Journal, which therefore holds just the signals of the step under test. The checks compare
// that journal, the registered uids and, when connected, the requests that the fake recorded.
// MakeHook builds the hooks but does not set their position, which keeps the default that Hook
// gives it.
Hook::Ptr MakeHook(
    std::uint16_t uid, Hook::Mode mode, bool once = false, BT::NodeStatus status = BT::SKIPPED)
{
    auto hook = std::make_shared<Hook>(uid);
    hook->mode = mode;
    hook->remove_when_done = once;
    hook->desired_status = status;
    return hook;
}

/// Every registry signal, in arrival order, as "added:5", "unlocked:5" and so on.
class Journal : public QObject
{
public:
    // Passing this as the context object ties each connection to the journal's life, so a journal
    // that goes out of scope at the end of a test gets no signals from the shared registry later
    // on. Attach it after the set-up steps, or their events show up in the first comparison.
    explicit Journal(HooksManager* hooks)
    {
        connect(
            hooks, &HooksManager::hookAdded, this, [this](sapla::UID uid) { note("added", uid); });
        connect(hooks, &HooksManager::hookRemoved, this,
            [this](sapla::UID uid) { note("removed", uid); });
        connect(hooks, &HooksManager::breakpointReached, this,
            [this](sapla::UID uid) { note("reached", uid); });
        connect(hooks, &HooksManager::breakpointUnlocked, this,
            [this](sapla::UID uid) { note("unlocked", uid); });
    }
    // Empties the list as it returns it, so each comparison sees just the events since the one
    // before.
    QStringList take() { return std::exchange(events, {}); }
    // Open to the tests because a polling check has to read the list again and again; take() would
    // empty it on the first look.
    QStringList events;

private:
    void note(const char* what, sapla::UID uid)
    {
        events.append(QString("%1:%2").arg(what).arg(uid));
    }
};

// Keeps the order of getHooks(), so a comparison checks the ascending uid order as well as which
// hooks are registered.
QList<sapla::UID> Uids(const std::vector<Hook::Ptr>& hooks)
{
    QList<sapla::UID> uids;
    for (const auto& hook : hooks)
        uids.append(hook->node_uid);
    return uids;
}

// Parsed rather than compared as text, so key order and spacing do not matter. A body that is not
// JSON makes parse() throw.
nlohmann::json Body(const sapla::testing::ReceivedRequest& request)
{
    return nlohmann::json::parse(request.body());
}

} // namespace

// Tests that need the executor call connectClient() before hooks() and then empty the registry
// themselves; the others go straight to hooks() and stay local.
class TestHooksManager : public ClientTest
{
    Q_OBJECT

    /** The registry, emptied (the client is disconnected between tests). */
    HooksManager* hooks()
    {
        HooksManager* registry = HooksManager::Instance();
        // While connected, removeAllHooks() is a request to the executor and could be refused, so
        // emptying the registry is then left to the test, which can place it before its faults,
        // counters and journal.
        if (!client()->isConnected())
            registry->removeAllHooks();
        return registry;
    }
    /** A registered breakpoint that the executor waits at. */
    Hook::Ptr waitingBreakpoint(std::uint16_t uid, bool once)
    {
        auto hook = MakeHook(uid, Hook::BREAKPOINT, once);
        // Goes to Instance() and not through hooks(), which would empty the registry when
        // disconnected and drop the breakpoints that a test has already set up.
        HooksManager::Instance()->addHook(hook);
        // Stands in for the executor's notification. The pointer returned is the registered object
        // itself, so a test can watch isWaiting change on it.
        HooksManager::Instance()->onBreakpointReached(uid);
        return hook;
    }

private slots:
    // Asking for an unknown uid gives a filled-in default hook, not null, with the uid and
    // position of the question.
    void defaultHookForUnknownUid()
    {
        auto* registry = hooks();
        const Hook::Ptr hook = registry->getHook(7, Hook::PRE);
        QVERIFY(hook);
        QCOMPARE(hook->enabled, true);
        QCOMPARE(hook->position, Hook::PRE);
        QCOMPARE(hook->node_uid, 7);
        QCOMPARE(hook->mode, Hook::UNDEFINED);
        QCOMPARE(hook->isWaiting, false);
        QCOMPARE(hook->remove_when_done, false);
        QCOMPARE(hook->desired_status, BT::SKIPPED);
        // The lookup must not register the default it hands out.
        QVERIFY(registry->getHooks().empty());
    }

    // One uid holds one hook: adding a second on uid 9 replaces the first and is announced as
    // another "added", with no "removed" in between.
    void addReplaceAndRemoveLocally()
    {
        auto* registry = hooks();
        Journal journal(registry);
        const auto first = MakeHook(9, Hook::BREAKPOINT);
        const auto second = MakeHook(9, Hook::REPLACE, false, BT::FAILURE);
        registry->addHook(MakeHook(4, Hook::REPLACE));
        registry->addHook(first);
        registry->addHook(second);
        QCOMPARE(journal.take(), (QStringList { "added:4", "added:9", "added:9" }));
        QCOMPARE(Uids(registry->getHooks()), (QList<sapla::UID> { 4, 9 }));
        // The registry keeps the very object; getHook hands out copies.
        QCOMPARE(registry->getHooks()[1], second);
        const Hook::Ptr copy = registry->getHook(9, Hook::PRE);
        // These compare shared pointers, so they tell whether it is the same object, not whether
        // the contents are equal.
        QVERIFY(copy != second);
        QCOMPARE(copy->desired_status, BT::FAILURE);
        // Changing the copy leaves the registered hook as it was; a changed hook has to go back
        // through addHook() to count.
        copy->mode = Hook::BREAKPOINT;
        QCOMPARE(registry->getHook(9, Hook::PRE)->mode, Hook::REPLACE);

        registry->removeHook(9);
        registry->removeHook(77); // none there: still announced
        QCOMPARE(journal.take(), (QStringList { "removed:9", "removed:77" }));
        QCOMPARE(Uids(registry->getHooks()), QList<sapla::UID> { 4 });
        // A null hook is ignored without a signal.
        registry->addHook(nullptr);
        QCOMPARE(journal.take(), QStringList());
    }

    // Being lowest counts only among waiting hooks. Uid 2 is lower but was never reached, and 12
    // was reached before 5, yet the answer is 5.
    void lockedBreakpointIsTheLowestWaitingUid()
    {
        auto* registry = hooks();
        // With nothing waiting the result carries an error text in place of a hook, so test it
        // before dereferencing.
        const auto none = registry->lockedBreakpoint();
        QVERIFY(!none);
        QCOMPARE(none.error(), std::string("No breakpoint is locked!"));
        registry->addHook(MakeHook(2, Hook::BREAKPOINT));
        waitingBreakpoint(12, false);
        const auto five = waitingBreakpoint(5, false);
        const auto locked = registry->lockedBreakpoint();
        QVERIFY(locked);
        QCOMPARE(*locked, five);
        QVERIFY(five->isWaiting);
    }

    // Only a breakpoint starts a wait when reached. Other modes need no answer, so a once-only
    // hook among them has done its work and is removed, while a repeating one stays without a
    // signal.
    void breakpointReachedByMode()
    {
        auto* registry = hooks();
        registry->addHook(MakeHook(1, Hook::REPLACE));
        registry->addHook(MakeHook(2, Hook::REPLACE, true));
        registry->addHook(MakeHook(3, Hook::BREAKPOINT));
        registry->addHook(MakeHook(4, Hook::UNDEFINED, true));
        Journal journal(registry);
        // Uid 99 has no hook and must pass without a signal. Uid 1 is silent as well, being a
        // replace hook that repeats.
        for (sapla::UID uid : { 1u, 2u, 3u, 4u, 99u })
            registry->onBreakpointReached(uid);
        QCOMPARE(journal.take(), (QStringList { "removed:2", "reached:3", "removed:4" }));
        QCOMPARE(Uids(registry->getHooks()), (QList<sapla::UID> { 1, 3 }));
        // The list is ordered by uid, so index 1 is the breakpoint on uid 3 and index 0 the
        // replace hook on uid 1.
        QVERIFY(registry->getHooks()[1]->isWaiting);
        QVERIFY(!registry->getHooks()[0]->isWaiting);
    }

    // The rows vary the hook that is put over a waiting breakpoint on uid 6. The wait passes to
    // the new hook only if that is a breakpoint too; otherwise nobody would be left to answer it
    // and it ends at once.
    void replacingAWaitingBreakpoint_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("once");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<bool>("waiting");
        QTest::newRow("breakpoint again keeps the wait")
            << int(Hook::BREAKPOINT) << false << QStringList { "added:6" } << true << true;
        QTest::newRow("replace ends the wait")
            << int(Hook::REPLACE) << false << QStringList { "added:6", "unlocked:6" } << true
            << false;
        // The order matters to listeners: the hook is announced, its wait ends, and only then does
        // it go, so "unlocked" still comes while the uid is known to them.
        QTest::newRow("once-only replace ends and removes")
            << int(Hook::REPLACE) << true << QStringList { "added:6", "unlocked:6", "removed:6" }
            << false << false;
        QTest::newRow("undefined ends the wait")
            << int(Hook::UNDEFINED) << false << QStringList { "added:6", "unlocked:6" } << true
            << false;
    }

    void replacingAWaitingBreakpoint()
    {
        QFETCH(int, mode);
        QFETCH(bool, once);
        auto* registry = hooks();
        waitingBreakpoint(6, false);
        Journal journal(registry);
        const auto replacement = MakeHook(6, static_cast<Hook::Mode>(mode), once);
        registry->addHook(replacement);
        QTEST(journal.take(), "events");
        // Uid 6 is the only one in use here, so a non-empty registry means that it is still
        // registered.
        QTEST(!registry->getHooks().empty(), "registered");
        // Read from the test's own pointer, which stays valid after the registry has dropped the
        // hook. A true value was carried over from the old hook, since this object was never
        // reported as reached.
        QTEST(replacement->isWaiting, "waiting");
    }

    void loadHooksReplacesTheSet()
    {
        auto* registry = hooks();
        registry->addHook(MakeHook(1, Hook::REPLACE));
        Journal journal(registry);
        // An empty set is not a request to clear: the load does nothing and the hook on uid 1
        // survives.
        registry->loadHooks({});
        QCOMPARE(Uids(registry->getHooks()), QList<sapla::UID> { 1 });
        QCOMPARE(journal.take(), QStringList());

        const auto later = MakeHook(8, Hook::REPLACE, true, BT::FAILURE);
        // Uid 8 appears twice on purpose. Both are announced in the order given, the later one
        // wins, and the result is sorted: 8, 3, 8 goes in and 3, 8 comes out.
        registry->loadHooks(
            { MakeHook(8, Hook::BREAKPOINT), MakeHook(3, Hook::BREAKPOINT), later });
        QCOMPARE(journal.take(), (QStringList { "removed:1", "added:8", "added:3", "added:8" }));
        QCOMPARE(Uids(registry->getHooks()), (QList<sapla::UID> { 3, 8 }));
        QCOMPARE(registry->getHooks()[1], later);
    }

    // The second argument set to true keeps a once-only hook: 3 stays and 4 goes, although they
    // are alike. Uid 5 is not once-only and stays even with false, and the unknown uid 50 raises
    // no signal.
    void onBreakpointUnlockedKeepsOrRemoves()
    {
        auto* registry = hooks();
        waitingBreakpoint(3, true);
        waitingBreakpoint(4, true);
        waitingBreakpoint(5, false);
        Journal journal(registry);
        registry->onBreakpointUnlocked(3, true);
        registry->onBreakpointUnlocked(4, false);
        registry->onBreakpointUnlocked(5, false);
        registry->onBreakpointUnlocked(50, false);
        QCOMPARE(journal.take(),
            (QStringList { "unlocked:3", "unlocked:4", "removed:4", "unlocked:5" }));
        QCOMPARE(Uids(registry->getHooks()), (QList<sapla::UID> { 3, 5 }));
    }

    // An answer needs a waiting breakpoint. Uid 3 is registered but was not reached, and 33 does
    // not exist; neither may raise a signal.
    void unlockWithoutWaitDoesNothing()
    {
        auto* registry = hooks();
        registry->addHook(MakeHook(3, Hook::BREAKPOINT));
        Journal journal(registry);
        registry->unlockBreakpoint(3, BT::SUCCESS);
        registry->unlockBreakpoint(33, BT::SUCCESS);
        QCOMPARE(journal.take(), QStringList());
    }

    // ---- Against the executor ----

    void connectedChangesGoToTheExecutor()
    {
        connectClient();
        auto* registry = hooks();
        registry->removeAllHooks();
        Journal journal(registry);
        // Cleared after connecting and emptying the registry, so that the counts below start from
        // zero.
        fake->clearRequests();
        const auto hook = MakeHook(21, Hook::REPLACE, true, BT::FAILURE);
        registry->addHook(hook);
        QCOMPARE(fake->count(HOOK_INSERT), 1);
        nlohmann::json expected;
        // The expected body comes from the hook's own serialiser, so this checks that the whole
        // hook is sent, not what its JSON looks like.
        hook->toJson(expected);
        QCOMPARE(Body(fake->requests().back()), expected);
        registry->removeHook(21);
        QCOMPARE(fake->count(HOOK_REMOVE), 1);
        // A removal sends just position and uid. The text can be compared exactly because
        // nlohmann::json writes object keys in alphabetical order.
        QCOMPARE(fake->requests().back().body(), std::string(R"({"position":0,"uid":21})"));
        QCOMPARE(journal.take(), (QStringList { "added:21", "removed:21" }));
        QVERIFY(registry->getHooks().empty());
    }

    // A refused replacement does not bring the earlier hook back: uid 30 is dropped altogether,
    // with a "removed" and no "added".
    void refusedInsertRemovesTheHook()
    {
        connectClient();
        auto* registry = hooks();
        registry->removeAllHooks();
        registry->addHook(MakeHook(30, Hook::BREAKPOINT));
        Journal journal(registry);
        // The last argument is how many requests the fault hits; later ones are answered normally
        // again.
        fake->setFault(HOOK_INSERT, Fault::ErrorFrame, 1);
        registry->addHook(MakeHook(30, Hook::REPLACE));
        QCOMPARE(journal.take(), QStringList { "removed:30" });
        QVERIFY(registry->getHooks().empty());
    }

    void lostReplyKeepsTheHook()
    {
        // A time-out is no refusal: the hook stays and the next connection sends it again.
        connectClient();
        auto* registry = hooks();
        registry->removeAllHooks();
        Journal journal(registry);
        fake->setFault(HOOK_INSERT, Fault::NoReply, 1);
        const auto hook = MakeHook(31, Hook::BREAKPOINT);
        registry->addHook(hook);
        QCOMPARE(journal.take(), QStringList { "added:31" });
        QCOMPARE(registry->getHooks().size(), std::size_t(1));
        QCOMPARE(registry->getHooks()[0], hook);
        // Disconnecting first makes the clean-up local. A hook left behind would be sent by the
        // next test that connects.
        client()->disconnect();
        registry->removeAllHooks();
    }

    // The registry drops hooks only once the executor has agreed, so after either refusal both
    // hooks are still there and no signal was raised.
    void refusedRemovalsChangeNothing()
    {
        connectClient();
        auto* registry = hooks();
        registry->removeAllHooks();
        registry->addHook(MakeHook(40, Hook::REPLACE));
        registry->addHook(MakeHook(41, Hook::REPLACE));
        Journal journal(registry);
        fake->setFault(HOOK_REMOVE, Fault::ErrorFrame, 1);
        registry->removeHook(40);
        fake->setFault(REMOVE_ALL_HOOKS, Fault::ErrorFrame, 1);
        registry->removeAllHooks();
        QCOMPARE(journal.take(), QStringList());
        QCOMPARE(Uids(registry->getHooks()), (QList<sapla::UID> { 40, 41 }));
        // The fault is used up, so this call succeeds and announces each hook by itself, in uid
        // order.
        registry->removeAllHooks();
        QCOMPARE(journal.take(), (QStringList { "removed:40", "removed:41" }));
    }

    // The answer is a copy with the chosen status and remove_when_done set to false, although the
    // registered hook is once-only. The registry itself removes the hook after the unlock.
    void onceOnlyBreakpointAnsweredWithSuccess()
    {
        connectClient();
        auto* registry = hooks();
        registry->removeAllHooks();
        const auto hook = waitingBreakpoint(50, true);
        Journal journal(registry);
        fake->clearRequests();
        registry->unlockBreakpoint(50, BT::SUCCESS);
        // The unlock is also the last request recorded, so removing the once-only hook afterwards
        // sends no request of its own.
        QCOMPARE(fake->count(BREAKPOINT_UNLOCK), 1);
        QCOMPARE(fake->requests().back().body(),
            std::string(
                R"({"desired_status":"SUCCESS","position":0,"remove_when_done":false,"uid":50})"));
        QCOMPARE(journal.take(), (QStringList { "unlocked:50", "removed:50" }));
        QVERIFY(registry->getHooks().empty());
        QCOMPARE(hook->desired_status, BT::SKIPPED); // the answer went out on a copy
    }

    // A refused answer leaves the breakpoint waiting, so that the user can answer again; the
    // second try gets through and ends the wait.
    void answerKeepsAHookWithoutOnce()
    {
        connectClient();
        auto* registry = hooks();
        registry->removeAllHooks();
        const auto hook = waitingBreakpoint(51, false);
        Journal journal(registry);
        fake->setFault(BREAKPOINT_UNLOCK, Fault::ErrorFrame, 1);
        registry->unlockBreakpoint(51, BT::FAILURE);
        QCOMPARE(journal.take(), QStringList());
        QVERIFY(hook->isWaiting);
        registry->unlockBreakpoint(51, BT::FAILURE);
        QCOMPARE(journal.take(), QStringList { "unlocked:51" });
        QVERIFY(!hook->isWaiting);
        QCOMPARE(hook->desired_status, BT::SKIPPED);
        QCOMPARE(registry->getHooks()[0], hook);
        registry->removeAllHooks();
    }

    void disconnectReleasesWaitingBreakpoints()
    {
        connectClient();
        auto* registry = hooks();
        registry->removeAllHooks();
        const auto hook = waitingBreakpoint(60, false);
        // Registered but not waiting, so the disconnect must raise no signal for it.
        registry->addHook(MakeHook(61, Hook::BREAKPOINT));
        Journal journal(registry);
        client()->disconnect();
        // The release may arrive through the event loop, hence the polling. It reads events
        // directly, since take() would lose what came in between two looks.
        QTRY_COMPARE_WITH_TIMEOUT(journal.events, QStringList { "unlocked:60" }, kWait);
        QVERIFY(!hook->isWaiting);
        // Losing the connection ends waits but keeps the hooks.
        QCOMPARE(Uids(registry->getHooks()), (QList<sapla::UID> { 60, 61 }));
        registry->removeAllHooks();
    }

    void notificationFromTheExecutorMarksTheWait()
    {
        connectClient();
        auto* registry = hooks();
        registry->removeAllHooks();
        const auto hook = MakeHook(70, Hook::BREAKPOINT);
        registry->addHook(hook);
        warmUpSubscriber(); // uid 1 has no hook: ignored
        QSignalSpy reached(registry, &HooksManager::breakpointReached);
        // The message carries the uid as text; the registry has to turn "70" into the number 70 to
        // find the hook.
        fake->publishBreakpoint("70");
        QTRY_COMPARE_WITH_TIMEOUT(reached.count(), 1, kWait);
        QCOMPARE(reached[0][0].value<sapla::UID>(), 70u);
        QVERIFY(hook->isWaiting);
        registry->removeAllHooks();
    }

    // A load sends one request to remove the old set and then one insert for each hook. A refused
    // insert does not stop the load: 83 is still added after 82 fails.
    void loadWhileConnectedSendsEachHook()
    {
        connectClient();
        auto* registry = hooks();
        registry->removeAllHooks();
        registry->addHook(MakeHook(80, Hook::REPLACE));
        fake->clearRequests();
        // The executor refuses the hook on uid 82 only.
        fake->setHandler(HOOK_INSERT,
            [](const sapla::testing::ReceivedRequest& request, sapla::testing::Reply good) {
                // The handler sees each insert and can pass on the fake's normal reply, so 81 and
                // 83 are accepted as usual.
                if (nlohmann::json::parse(request.body())["uid"] == 82)
                    return sapla::testing::Reply { { "error", "" } };
                return good;
            });
        Journal journal(registry);
        registry->loadHooks({ MakeHook(81, Hook::BREAKPOINT), MakeHook(82, Hook::BREAKPOINT),
            MakeHook(83, Hook::REPLACE) });
        QCOMPARE(fake->count(REMOVE_ALL_HOOKS), 1);
        QCOMPARE(fake->count(HOOK_INSERT), 3);
        // The refused hook shows up as "removed:82" without an "added:82" before it, so listeners
        // must cope with a removal they were not expecting.
        QCOMPARE(
            journal.take(), (QStringList { "removed:80", "added:81", "removed:82", "added:83" }));
        QCOMPARE(Uids(registry->getHooks()), (QList<sapla::UID> { 81, 83 }));
        registry->removeAllHooks();
    }
};

// Runs without a GUI application, as the registry needs only the event loop. The test class has
// Q_OBJECT in a .cpp file, so its moc output must be included below.
QTEST_GUILESS_MAIN(TestHooksManager)
#include "test_hooks_manager.moc"
