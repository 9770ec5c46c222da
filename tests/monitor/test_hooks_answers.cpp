// Answers from the panel and the prompt reaching a fake executor, and the panel with the hooks
// file.
#include "hooks_widgets_fixture.h"

/// The road of an answer: a fake executor waits at breakpoints, the panel and the prompt answer.
class TestAnswersReachExecutor : public QObject
{
    Q_OBJECT

    ZMQCommunicationManager* client() { return ZMQCommunicationManager::Instance(); }

    /// The publisher drops what it sends before the subscription has reached it: publish a
    /// uid without a hook (the registry ignores it) until the client reports one.
    bool warmUpSubscriber()
    {
        // Context object of the connection below. The connection ends when this object goes out of
        // scope, so the lambda, which holds a reference to the local flag, can't run after the
        // function has returned.
        QObject receiver;
        bool arrived = false;
        // The flag is only ever raised: a notification with another uid leaves it as it is, so a
        // marker seen once stays seen.
        QObject::connect(client(), &ZMQCommunicationManager::breakpointReached, &receiver,
            [&arrived](uint16_t uid) { arrived |= uid == kMarkerUid; });
        // Up to 150 rounds of 20 ms, so about 3 seconds at most before giving up. The wait has to
        // be qWait and not a plain sleep, because it runs the event loop that lets queued signals
        // arrive.
        for (int i = 0; i < 150 && !arrived; ++i) {
            fake->publishBreakpoint(std::to_string(kMarkerUid));
            QTest::qWait(20);
        }
        QTest::qWait(50); // late copies of the marker arrive before the test's breakpoints
        return arrived;
    }

    /** The executor stops at `uid`: one notification, reported by the registry. */
    bool reach(std::uint16_t uid)
    {
        // The spy has to exist before the breakpoint is published, or a quick notification would
        // be missed.
        QSignalSpy reached(HooksManager::Instance(), &HooksManager::breakpointReached);
        fake->publishBreakpoint(std::to_string(uid));
        // wait() reports only signals that come after it was called, so the spy is also checked
        // for one that came earlier. The uid of the last notification must match: a report for
        // another uid makes this return false.
        return (reached.wait(kWait) || !reached.isEmpty())
            && reached.last().at(0).value<sapla::UID>() == uid;
    }

    // Must stay a uid that no test of this class hooks (they use 4, 9 and 12). Otherwise late
    // markers would count as reached breakpoints.
    static constexpr std::uint16_t kMarkerUid = 1;

    // Bodies of the unlock requests in the order in which the fake executor lists them, so index 0
    // is the first answer. Other request types, such as the hook inserts, are skipped. A body that
    // isn't JSON makes parse() throw.
    std::vector<nlohmann::json> unlockBodies() const
    {
        std::vector<nlohmann::json> bodies;
        for (const auto& request : fake->requests()) {
            if (request.type() == sapla::Monitor::BREAKPOINT_UNLOCK)
                bodies.push_back(nlohmann::json::parse(request.body()));
        }
        return bodies;
    }

    // Made anew for each test in init() and released at the end of cleanup(), so request counts
    // and faults don't carry over.
    std::unique_ptr<FakeExecutor> fake;

private slots:
    // The order matters: the registry is emptied first, the executor must exist before its port
    // can be asked for, and the warm-up needs a connected client. A failed check here makes Qt
    // Test skip the test function itself.
    void init()
    {
        EmptyRegistry();
        fake = std::make_unique<FakeExecutor>();
        client()->setTimeout(1000);
        // Created before connect() so that a signal sent during that call is recorded too. The
        // check below accepts it either way.
        QSignalSpy connected(client(), &ZMQCommunicationManager::connected);
        client()->connect("127.0.0.1", fake->port());
        QVERIFY(connected.wait(kWait) || !connected.isEmpty());
        QVERIFY(client()->isConnected());
        QVERIFY(warmUpSubscriber());
    }

    // The client is reached through Instance() and used again by the next test, so it has to be
    // fully disconnected while the fake executor still exists. The executor goes last.
    void cleanup()
    {
        client()->disconnect();
        QTRY_VERIFY(!client()->isConnected());
        EmptyRegistry();
        fake.reset();
    }

    // Two breakpoints wait at once. The panel shows the one reached last (9), and answering it
    // brings back the earlier one (4) instead of disarming the panel.
    void panelAnswersAndReArmsForTheOtherWait()
    {
        HooksManager* hooks = HooksManager::Instance();
        Panel panel;
        Wire(panel.widget, *hooks);
        hooks->addHook(MakeHook(4, Hook::BREAKPOINT));
        hooks->addHook(MakeHook(9, Hook::BREAKPOINT));
        // Each addHook() reaches the executor as one insert request, through the connection made
        // in init().
        QCOMPARE(fake->count(sapla::Monitor::HOOK_INSERT), 2);
        QCOMPARE(panel.rows(), 2);

        QVERIFY(reach(4));
        QVERIFY(reach(9));
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(9));

        QTest::mouseClick(panel.button("buttonSuccess"), Qt::LeftButton);
        // Read straight after the click without running the event loop: the request must have been
        // recorded by the time the click has been handled.
        auto bodies = unlockBodies();
        QCOMPARE(bodies.size(), size_t(1));
        QCOMPARE(bodies[0]["uid"].get<int>(), 9);
        QCOMPARE(bodies[0]["desired_status"].get<std::string>(), std::string("SUCCESS"));
        // The executor still waits at 4: the panel answers that one now.
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(4));
        QVERIFY(panel.answerFrame()->isEnabled());
        // Rows follow the order of adding, so row 0 is uid 4 and row 1 is uid 9. The mark has
        // moved from the answered row to the one still waiting.
        QVERIFY(panel.marked(0) && !panel.marked(1));

        // Continue is an answer as well: it unlocks with SKIPPED, where the success button sends
        // SUCCESS.
        QTest::mouseClick(panel.button("buttonContinue"), Qt::LeftButton);
        bodies = unlockBodies();
        QCOMPARE(bodies.size(), size_t(2));
        QCOMPARE(bodies[1]["uid"].get<int>(), 4);
        QCOMPARE(bodies[1]["desired_status"].get<std::string>(), std::string("SKIPPED"));
        QVERIFY(!panel.widget.lockedBreakpoint());
        QVERIFY(!panel.answerFrame()->isEnabled());
        QCOMPARE(panel.rows(), 2); // both hooks wait again next time
    }

    void promptAnswersTheBreakpointBesideItsNode()
    {
        HooksManager* hooks = HooksManager::Instance();
        Panel panel;
        Wire(panel.widget, *hooks);
        hooks->addHook(MakeHook(12, Hook::BREAKPOINT, true));
        QVERIFY(reach(12));

        // The canvas styling keeps the waiting uid on the prompt and answers with it.
        GraphicsHookPrompt prompt;
        // Stored as an unsigned dynamic property and read back with toUInt() when the button is
        // pressed. The property must be set before that, since a missing one would read as 0.
        prompt.setProperty("uid", 12u);
        QObject::connect(&prompt, &GraphicsHookPrompt::failureSelected, hooks, [&prompt, hooks] {
            hooks->unlockBreakpoint(prompt.property("uid").toUInt(), BT::FAILURE);
        });
        prompt.show();
        // The window has to be on screen before the simulated click, or the button might not
        // receive it.
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        QTest::mouseClick(prompt.findChild<QPushButton*>("promptFailure"), Qt::LeftButton);

        const auto bodies = unlockBodies();
        QCOMPARE(bodies.size(), size_t(1));
        QCOMPARE(bodies[0]["uid"].get<int>(), 12);
        QCOMPARE(bodies[0]["desired_status"].get<std::string>(), std::string("FAILURE"));
        // The flag in the answer is false even though the hook goes away afterwards: the removal
        // checked below doesn't depend on this field.
        QCOMPARE(bodies[0]["remove_when_done"].get<bool>(), false);
        // Once only: the hook is gone, and the panel with it.
        QVERIFY(hooks->getHooks().empty());
        QCOMPARE(panel.rows(), 0);
        QVERIFY(!panel.answerFrame()->isEnabled());
    }

    void refusedAnswerKeepsThePanelArmed()
    {
        HooksManager* hooks = HooksManager::Instance();
        Panel panel;
        Wire(panel.widget, *hooks);
        hooks->addHook(MakeHook(4, Hook::BREAKPOINT));
        QVERIFY(reach(4));
        // Set only after the hook was inserted and reached, and only for unlock requests, so the
        // earlier steps run undisturbed.
        fake->setFault(sapla::Monitor::BREAKPOINT_UNLOCK, sapla::testing::Fault::ErrorFrame);
        QTest::mouseClick(panel.button("buttonFailure"), Qt::LeftButton);
        // The request did reach the executor and was refused there. The panel therefore still
        // holds uid 4 and keeps its row marked, so the user can answer again.
        QCOMPARE(fake->count(sapla::Monitor::BREAKPOINT_UNLOCK), 1);
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(4));
        QVERIFY(panel.marked(0));
    }
};

// ---------------------------------------------------------------------------------------------

/// Saving and loading the panel's hooks through the hooks file, as the monitor mode wires it.
class TestHooksPanelFiles : public QObject
{
    Q_OBJECT

private slots:
    // No executor is started for this class. Only the shared registry has to be emptied, so that
    // hooks of an earlier test don't show up.
    void init() { EmptyRegistry(); }

    void saveThenLoadGivesTheSameRows()
    {
        CanvasWorld world;
        QVERIFY(world.load());
        HooksManager* hooks = HooksManager::Instance();
        Panel panel;
        // The third argument supplies the trees from which the rows take their names. Without it a
        // row reads "?/?", as in refusedFileLeavesThePanel().
        Wire(panel.widget, *hooks, world.data.get());
        const QTemporaryDir dir;
        const QString path = dir.filePath("kitchen.bthooks");
        QObject::connect(
            &panel.widget, &HooksWidget::saveHooksRequest, &panel.widget, [&](const QString& file) {
                HooksFile::save(file, *hooks, *world.data, &panel.widget);
            });
        QObject::connect(
            &panel.widget, &HooksWidget::loadHooksRequest, &panel.widget, [&](const QString& file) {
                // load() hands over each row through the callback, with the tree and node names.
                // The panel adds it from there.
                HooksFile::load(
                    file, *hooks,
                    [&](const Hook::Ptr& hook, const QString& tree, const QString& node) {
                        panel.widget.addHook(*hook, tree, node);
                    },
                    &panel.widget);
            });

        // Uid 9 is added before 4 on purpose: the panel keeps this order (row 0 is CloseDoor),
        // while the saved file must list 4 first.
        hooks->addHook(MakeHook(9, Hook::REPLACE, true, BT::FAILURE));
        hooks->addHook(MakeHook(4, Hook::BREAKPOINT));
        QCOMPARE(panel.rows(), 2);
        QCOMPARE(panel.text(0), QStringLiteral("Kitchen/CloseDoor"));

        // The answer to the file dialog has to be queued before the click, because the dialog is
        // asked for while the click is handled.
        world.prompts.saveFileAnswers.push_back(path);
        panel.button("buttonSaveHooks")->click();
        QVERIFY(world.prompts.warnings.empty());
        const auto saved = nlohmann::json::parse(ReadWholeFile(path).toStdString());
        QCOMPARE(saved["Hooks"].size(), size_t(2));
        QCOMPARE(saved["Hooks"][0]["hook"]["uid"].get<int>(), 4); // ascending uid
        QCOMPARE(saved["Hooks"][0]["nodeName"].get<std::string>(), std::string("OpenDoor"));
        QCOMPARE(saved["Hooks"][1]["treeName"].get<std::string>(), std::string("Kitchen"));

        panel.button("buttonRemoveAll")->click();
        QCOMPARE(panel.rows(), 0);
        QVERIFY(!panel.button("buttonRemoveAll")->isEnabled());

        world.prompts.openFileAnswers.push_back(path);
        panel.button("buttonLoadHooks")->click();
        QVERIFY(world.prompts.warnings.empty());
        QCOMPARE(panel.rows(), 2);
        // Sorted so that the check doesn't depend on the order in which loading fills the panel.
        QStringList rows { panel.text(0), panel.text(1) };
        rows.sort();
        QCOMPARE(rows, (QStringList { "Kitchen/CloseDoor", "Kitchen/OpenDoor" }));
        QCOMPARE(hooks->getHooks().size(), size_t(2));
        QCOMPARE(hooks->getHook(9, Hook::PRE)->desired_status, BT::FAILURE);
        QVERIFY(panel.button("buttonRemoveAll")->isEnabled());
    }

    void refusedFileLeavesThePanel()
    {
        HooksManager* hooks = HooksManager::Instance();
        // Has to live across the load() call, since it collects the warning that is checked
        // afterwards.
        PromptRecorder prompts;
        Panel panel;
        Wire(panel.widget, *hooks);
        hooks->addHook(MakeHook(4, Hook::BREAKPOINT));
        QCOMPARE(panel.rows(), 1);
        const bool loaded = HooksFile::load(
            TestData("monitor/hooks/mode_seven.bthooks"), *hooks,
            [&](const Hook::Ptr& hook, const QString& tree, const QString& node) {
                panel.widget.addHook(*hook, tree, node);
            },
            &panel.widget);
        QVERIFY(!loaded);
        QCOMPARE(prompts.warnings.size(), size_t(1));
        QCOMPARE(prompts.warnings[0].title, QStringLiteral("Error reading file"));
        QCOMPARE(panel.rows(), 1);
        // The old row is still there. It has no names because Wire() got no tree data in this
        // test.
        QCOMPARE(panel.text(0), QStringLiteral("?/?"));
    }
};

// Hands the test objects over to the caller as owned QObjects. A further test class in this place
// has to be added to the list, or it won't run with them.
std::vector<std::unique_ptr<QObject>> HookAnswerTests()
{
    return sapla_test::Make<TestAnswersReachExecutor, TestHooksPanelFiles>();
}

#include "test_hooks_answers.moc"
