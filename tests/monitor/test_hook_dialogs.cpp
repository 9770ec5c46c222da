// The hook dialog and the breakpoint prompt beside a node.
#include "hooks_widgets_fixture.h"

// Tests NodeHookConfig through the object names of its buttons: what it preselects for a given
// hook, what OK writes back into that hook, and that Cancel writes nothing. Renaming a button in
// the dialog's form breaks these lookups.
class TestHookDialog : public QObject
{
    Q_OBJECT

    template <typename T> static T* child(QWidget* dialog, const char* name)
    {
        return dialog->findChild<T*>(name);
    }
    // QAbstractButton is the common base of radio buttons and check boxes, so one helper reads
    // both. The name must exist, because the result of the lookup is dereferenced.
    static bool checked(QWidget* dialog, const char* name)
    {
        return child<QAbstractButton>(dialog, name)->isChecked();
    }

private slots:
    void presetsFromHook_data()
    {
        QTest::addColumn<Hook::Mode>("mode");
        QTest::addColumn<BT::NodeStatus>("status");
        QTest::addColumn<bool>("once");
        QTest::addColumn<QString>("modeButton");
        QTest::addColumn<QString>("resultButton");
        QTest::newRow("no hook") << Hook::UNDEFINED << BT::SKIPPED << false << "rbNone"
                                 << "rbSuccess";
        // The status counts only for REPLACE: this hook carries FAILURE, yet rbSuccess is expected
        // to be preselected because its mode is BREAKPOINT.
        QTest::newRow("breakpoint once")
            << Hook::BREAKPOINT << BT::FAILURE << true << "rbBreakpoint"
            << "rbSuccess";
        QTest::newRow("force failure once")
            << Hook::REPLACE << BT::FAILURE << true << "rbReplaceNode"
            << "rbFailure";
        QTest::newRow("force success") << Hook::REPLACE << BT::SUCCESS << false << "rbReplaceNode"
                                       << "rbSuccess";
        // Only FAILURE preselects rbFailure; SKIPPED has no button of its own and falls to
        // rbSuccess.
        QTest::newRow("replace with skipped")
            << Hook::REPLACE << BT::SKIPPED << false << "rbReplaceNode"
            << "rbSuccess";
        QTest::newRow("unknown mode") << Hook::Mode(7) << BT::FAILURE << false << "rbNone"
                                      << "rbSuccess";
    }

    void presetsFromHook()
    {
        QFETCH(Hook::Mode, mode);
        QFETCH(BT::NodeStatus, status);
        QFETCH(bool, once);
        QFETCH(QString, modeButton);
        QFETCH(QString, resultButton);
        NodeHookConfig dialog(MakeHook(7, mode, once, status));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Hook Config"));
        QVERIFY(checked(&dialog, qPrintable(modeButton)));
        QVERIFY(checked(&dialog, qPrintable(resultButton)));
        QCOMPARE(checked(&dialog, "checkBoxOnce"), once);
        // The result buttons can be used only while the node is being replaced. isEnabled() is
        // also false when a parent is disabled, so the check holds whether the dialog disables the
        // buttons or a box around them.
        QCOMPARE(child<QWidget>(&dialog, "rbSuccess")->isEnabled(), modeButton == "rbReplaceNode");
        QCOMPARE(child<QWidget>(&dialog, "rbFailure")->isEnabled(), modeButton == "rbReplaceNode");
    }

    void resultGroupFollowsReplace()
    {
        NodeHookConfig dialog(MakeHook(7, Hook::UNDEFINED));
        auto* success = child<QRadioButton>(&dialog, "rbSuccess");
        QVERIFY(!success->isEnabled());
        // click() acts like a user's click and runs the dialog's own reaction, so the test needs
        // no shown window. The second click, on rbBreakpoint, proves that the result buttons are
        // disabled again and not just enabled once.
        child<QRadioButton>(&dialog, "rbReplaceNode")->click();
        QVERIFY(success->isEnabled());
        child<QRadioButton>(&dialog, "rbBreakpoint")->click();
        QVERIFY(!success->isEnabled());
    }

    void acceptWritesTheHook_data()
    {
        // The first three columns build the hook, the next three say what is clicked, and the last
        // three give the hook expected after OK. toggleOnce is a click and not a value, so the
        // expected flag is once flipped: true with a toggle ends as false.
        QTest::addColumn<Hook::Mode>("mode");
        QTest::addColumn<BT::NodeStatus>("status");
        QTest::addColumn<bool>("once");
        QTest::addColumn<QString>("modeButton"); // empty: left as it is
        QTest::addColumn<QString>("resultButton");
        QTest::addColumn<bool>("toggleOnce");
        QTest::addColumn<Hook::Mode>("newMode");
        QTest::addColumn<BT::NodeStatus>("newStatus");
        QTest::addColumn<bool>("newOnce");
        QTest::newRow("unchanged no hook")
            << Hook::UNDEFINED << BT::SKIPPED << false << ""
            << "" << false << Hook::UNDEFINED << BT::SKIPPED << false;
        // Choosing a breakpoint must not write a status, so SKIPPED survives although rbSuccess is
        // preselected in the dialog.
        QTest::newRow("breakpoint once")
            << Hook::UNDEFINED << BT::SKIPPED << false << "rbBreakpoint"
            << "" << true << Hook::BREAKPOINT << BT::SKIPPED << true;
        // No result button is clicked here. The preselected rbSuccess is what turns SKIPPED into
        // SUCCESS when the hook is accepted.
        QTest::newRow("force success") << Hook::UNDEFINED << BT::SKIPPED << false << "rbReplaceNode"
                                       << "" << false << Hook::REPLACE << BT::SUCCESS << false;
        QTest::newRow("force failure once")
            << Hook::BREAKPOINT << BT::SKIPPED << false << "rbReplaceNode"
            << "rbFailure" << true << Hook::REPLACE << BT::FAILURE << true;
        QTest::newRow("failure to always") << Hook::REPLACE << BT::FAILURE << true << ""
                                           << "" << true << Hook::REPLACE << BT::FAILURE << false;
        QTest::newRow("breakpoint keeps the forced failure")
            << Hook::REPLACE << BT::FAILURE << false << "rbBreakpoint"
            << "" << false << Hook::BREAKPOINT << BT::FAILURE << false;
        // Only the mode changes to UNDEFINED; SUCCESS and the once flag stay in the hook as they
        // were.
        QTest::newRow("none keeps status and once")
            << Hook::REPLACE << BT::SUCCESS << true << "rbNone"
            << "" << false << Hook::UNDEFINED << BT::SUCCESS << true;
    }

    void acceptWritesTheHook()
    {
        QFETCH(Hook::Mode, mode);
        QFETCH(BT::NodeStatus, status);
        QFETCH(bool, once);
        QFETCH(QString, modeButton);
        QFETCH(QString, resultButton);
        QFETCH(bool, toggleOnce);
        QFETCH(Hook::Mode, newMode);
        QFETCH(BT::NodeStatus, newStatus);
        QFETCH(bool, newOnce);

        Hook::Ptr hook = MakeHook(77, mode, once, status);
        // These three fields have no control in the test table. They are set before the dialog is
        // built and compared after OK, to show that accepting leaves them alone.
        hook->position = Hook::POST;
        hook->enabled = false;
        hook->isWaiting = true;
        NodeHookConfig dialog(hook);
        // The real road: a modal dialog, clicked through and closed with OK.
        ModalDriver driver({ ModalDriver::on<NodeHookConfig>([&](NodeHookConfig* d) {
            // The mode has to be clicked before the result. In "force failure once" the hook
            // starts as BREAKPOINT, so rbFailure is disabled until rbReplaceNode is chosen, and
            // click() does nothing on a disabled button.
            if (!modeButton.isEmpty())
                child<QRadioButton>(d, qPrintable(modeButton))->click();
            if (!resultButton.isEmpty())
                child<QRadioButton>(d, qPrintable(resultButton))->click();
            if (toggleOnce)
                child<QCheckBox>(d, "checkBoxOnce")->click();
            // The data tag makes the picture's name differ per row, with spaces replaced:
            // "breakpoint once" becomes hook_dialog_breakpoint_once.
            SaveScreenshot(*d, "hook_dialog_" + QString(QTest::currentDataTag()).replace(' ', '_'));
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        }) });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(driver.finished());

        QCOMPARE(hook->mode, newMode);
        QCOMPARE(hook->desired_status, newStatus);
        QCOMPARE(hook->remove_when_done, newOnce);
        // Never the dialog's to change.
        QCOMPARE(hook->position, Hook::POST);
        QCOMPARE(hook->enabled, false);
        QCOMPARE(hook->node_uid, std::uint16_t(77));
        QCOMPARE(hook->isWaiting, true);
    }

    void cancelLeavesTheHook()
    {
        Hook::Ptr hook = MakeHook(7, Hook::REPLACE, true, BT::FAILURE);
        NodeHookConfig dialog(hook);
        // The driver has to exist before exec(), which blocks until the dialog closes. Both a mode
        // and the once box are changed first, so a dialog that wrote to the hook on each click,
        // and not on OK, would fail the comparisons below.
        ModalDriver driver({ ModalDriver::on<NodeHookConfig>([](NodeHookConfig* d) {
            child<QRadioButton>(d, "rbBreakpoint")->click();
            child<QCheckBox>(d, "checkBoxOnce")->click();
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        }) });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(driver.finished());
        QCOMPARE(hook->mode, Hook::REPLACE);
        QCOMPARE(hook->desired_status, BT::FAILURE);
        QCOMPARE(hook->remove_when_done, true);
    }

    void acceptedNoHookRemovesThroughTheRegistry()
    {
        // The monitor mode's use: a copy from the registry, edited, then stored or removed.
        HooksManager* hooks = EmptyRegistry();
        // The registry was emptied first, so this hook is the only one and getHooks().front()
        // below must be it.
        hooks->addHook(MakeHook(5, Hook::BREAKPOINT));
        Hook::Ptr copy = hooks->getHook(5, Hook::PRE);
        NodeHookConfig dialog(copy);
        QVERIFY(checked(&dialog, "rbBreakpoint"));
        child<QRadioButton>(&dialog, "rbNone")->click();
        // Called directly instead of through exec(), so no modal loop starts and no driver is
        // needed.
        dialog.accept();
        QCOMPARE(copy->mode, Hook::UNDEFINED);
        QCOMPARE(hooks->getHooks().front()->mode, Hook::BREAKPOINT); // a copy was edited
        // Created after addHook() and just before the removal. The count is compared without
        // waiting, so removeHook() must emit the signal before it returns.
        QSignalSpy removed(hooks, &HooksManager::hookRemoved);
        hooks->removeHook(copy->node_uid);
        QCOMPARE(removed.count(), 1);
        QVERIFY(hooks->getHooks().empty());
    }
};

// ---------------------------------------------------------------------------------------------

class TestHookPrompt : public QObject
{
    Q_OBJECT

    static QList<QPushButton*> Buttons(GraphicsHookPrompt& prompt)
    {
        // The tests index this list, so its order is fixed: 0 continue, 1 failure, 2 success. The
        // same order is expected on screen, top to bottom or left to right.
        return { prompt.findChild<QPushButton*>("promptContinue"),
            prompt.findChild<QPushButton*>("promptFailure"),
            prompt.findChild<QPushButton*>("promptSuccess") };
    }
    static QBoxLayout* ButtonLayout(GraphicsHookPrompt& prompt)
    {
        // Reaches the layout through the first button's parent, whichever way the buttons run.
        // QBoxLayout covers rows and columns alike, and direction() tells them apart.
        return qobject_cast<QBoxLayout*>(Buttons(prompt).front()->parentWidget()->layout());
    }

private slots:
    void newPromptIsAColumn()
    {
        GraphicsHookPrompt prompt;
        prompt.show();
        // Positions and sizes are only meaningful once the layout has been applied, so the
        // comparisons of y() and height() wait for the window.
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        QCOMPARE(prompt.buttonsOrientation(), Qt::Vertical);
        const auto buttons = Buttons(prompt);
        QCOMPARE(buttons[0]->text(), QStringLiteral("Continue"));
        QCOMPARE(buttons[1]->text(), QStringLiteral("FAILURE"));
        QCOMPARE(buttons[2]->text(), QStringLiteral("SUCCESS"));
        // A property that was never set reads as false, so this fails if one of the buttons lacks
        // it.
        for (QPushButton* button : buttons)
            QVERIFY(button->property("small").toBool());
        QCOMPARE(ButtonLayout(prompt)->direction(), QBoxLayout::TopToBottom);
        QVERIFY(buttons[0]->y() < buttons[1]->y() && buttons[1]->y() < buttons[2]->y());
        QVERIFY(prompt.height() >= 3 * buttons[0]->height());
        SaveScreenshot(prompt, "hook_prompt_vertical");
    }

    void sameOrientationChangesNothing()
    {
        GraphicsHookPrompt prompt;
        // The layout's pointer and the prompt's size are kept to show that asking for the current
        // orientation leaves both as they are.
        QBoxLayout* before = ButtonLayout(prompt);
        const QSize size = prompt.size();
        prompt.setButtonsOrientation(Qt::Vertical);
        QCOMPARE(ButtonLayout(prompt), before);
        QCOMPARE(prompt.size(), size);
    }

    void horizontalKeepsTheOrder()
    {
        GraphicsHookPrompt prompt;
        prompt.show();
        prompt.setButtonsOrientation(Qt::Horizontal);
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        QCOMPARE(prompt.buttonsOrientation(), Qt::Horizontal);
        QCOMPARE(ButtonLayout(prompt)->direction(), QBoxLayout::LeftToRight);
        // Exactly three items: buttons left out, or added twice when the direction changes, would
        // show here.
        QCOMPARE(ButtonLayout(prompt)->count(), 3);
        const auto buttons = Buttons(prompt);
        QVERIFY(buttons[0]->x() < buttons[1]->x() && buttons[1]->x() < buttons[2]->x());
        QVERIFY(prompt.width() >= buttons[0]->width() + buttons[1]->width() + buttons[2]->width());
        // Less than two button heights leaves room for one row only, so the buttons cannot still
        // be stacked.
        QVERIFY(prompt.height() < 2 * buttons[0]->height());
        SaveScreenshot(prompt, "hook_prompt_horizontal");
        // Back to a column: the prompt shrinks to the buttons again.
        prompt.setButtonsOrientation(Qt::Vertical);
        // Checked without waiting, so the setter has to resize the prompt at once. With buttons 80
        // wide, the row needed at least 240; the column must come out below 160, which a prompt
        // that kept its old width would not.
        QVERIFY(prompt.height() >= 3 * buttons[0]->height());
        QVERIFY(prompt.width() < buttons[0]->width() + buttons[1]->width());
    }

    void buttonsEmitTheirSignal_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("signal"); // 0 continue, 1 failure, 2 success
        QTest::newRow("continue") << 0 << 0;
        QTest::newRow("failure") << 1 << 1;
        QTest::newRow("success") << 2 << 2;
    }

    void buttonsEmitTheirSignal()
    {
        QFETCH(int, button);
        QFETCH(int, signal);
        GraphicsHookPrompt prompt;
        // The order of the spies matches the signal numbers of the data table, so the index of a
        // spy is the number of its signal.
        QSignalSpy spies[] = { QSignalSpy(&prompt, &GraphicsHookPrompt::continueSelected),
            QSignalSpy(&prompt, &GraphicsHookPrompt::failureSelected),
            QSignalSpy(&prompt, &GraphicsHookPrompt::successSelected) };
        QTest::mouseClick(Buttons(prompt)[button], Qt::LeftButton);
        // Checks all three spies, so a button that also emits a neighbour's signal fails too. For
        // "failure" the counts must be 0, 1, 0.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(spies[i].count(), i == signal ? 1 : 0);
    }
};

std::vector<std::unique_ptr<QObject>> HookDialogTests()
{
    return sapla_test::Make<TestHookDialog, TestHookPrompt>();
}

#include "test_hook_dialogs.moc"
