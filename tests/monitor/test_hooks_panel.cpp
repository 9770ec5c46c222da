// The hooks panel: rows, buttons, marks, answers, dialogs and tool tips.
#include "hooks_widgets_fixture.h"
#include "linearity.h"

// Drives the hooks panel as its user and its owner would: hooks, removals and reached breakpoints
// go in through its methods, clicks go to its buttons, and signal spies catch what it asks for.
// The panel does not act on its own requests; rows change when its methods are called. Most tests
// use the panel alone, while those that call Wire() let the shared registry feed it, which shows
// how both sides keep step. A reached breakpoint arms the answer buttons, and an unlock disarms
// them unless another breakpoint still waits in the registry.
class TestHooksPanel : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. The auto-zoom choice is kept in QSettings and the
    // registry is shared, so both would otherwise leak from one test into the next.
    void init()
    {
        QSettings().clear();
        EmptyRegistry();
    }

    // Only a replace hook shows its status, and any status other than success reads as "Force
    // Failure", as the skipped row shows. All other modes, a value outside the enum included, read
    // as "Interactive" whatever their status.
    void rowTextAndToolTip_data()
    {
        QTest::addColumn<Hook::Mode>("mode");
        QTest::addColumn<BT::NodeStatus>("status");
        QTest::addColumn<bool>("once");
        QTest::addColumn<QString>("modeText");
        QTest::addColumn<QString>("repeat");
        QTest::newRow("breakpoint once") << Hook::BREAKPOINT << BT::SKIPPED << true << "Interactive"
                                         << "Once";
        QTest::newRow("force success once")
            << Hook::REPLACE << BT::SUCCESS << true << "Force Success"
            << "Once";
        QTest::newRow("force failure always")
            << Hook::REPLACE << BT::FAILURE << false << "Force Failure"
            << "Always";
        QTest::newRow("replace with skipped")
            << Hook::REPLACE << BT::SKIPPED << false << "Force Failure"
            << "Always";
        QTest::newRow("undefined") << Hook::UNDEFINED << BT::SUCCESS << false << "Interactive"
                                   << "Always";
        QTest::newRow("unknown mode") << Hook::Mode(7) << BT::SUCCESS << true << "Interactive"
                                      << "Once";
    }

    void rowTextAndToolTip()
    {
        QFETCH(Hook::Mode, mode);
        QFETCH(BT::NodeStatus, status);
        QFETCH(bool, once);
        QFETCH(QString, modeText);
        QFETCH(QString, repeat);
        Panel panel;
        // The hook is a temporary that is gone after this statement, so the checks below read what
        // the panel has stored for itself.
        panel.widget.addHook(*MakeHook(12, mode, once, status), "MainTree", "Sequence1");
        QCOMPARE(panel.rows(), 1);
        QCOMPARE(panel.text(0), QStringLiteral("MainTree/Sequence1"));
        QCOMPARE(panel.uid(0), sapla::UID(12));
        // Both values go in with a single arg() call, so a % sign inside the first could not be
        // taken for a place marker of the second.
        QCOMPARE(panel.index(0).data(Qt::ToolTipRole).toString(),
            QString("MainTree/Sequence1\nuid: 12\nMode:%1\nRepeat:%2").arg(modeText, repeat));
        QVERIFY(!(panel.widget.model()->flags(panel.index(0)) & Qt::ItemIsEditable));
    }

    // Rows are keyed by uid, not by name. Adding uid 3 again changes its text and tool tip but
    // neither its place nor the row of uid 5.
    void addingTwiceUpdatesTheRowInPlace()
    {
        Panel panel;
        panel.widget.addHook(*MakeHook(3, Hook::BREAKPOINT), "T", "N");
        panel.widget.addHook(*MakeHook(5, Hook::BREAKPOINT), "T", "Other");
        panel.widget.addHook(*MakeHook(3, Hook::REPLACE, true, BT::SUCCESS), "Tree2", "Renamed");
        QCOMPARE(panel.rows(), 2);
        QCOMPARE(panel.uid(0), sapla::UID(3));
        QCOMPARE(panel.text(0), QStringLiteral("Tree2/Renamed"));
        QCOMPARE(panel.index(0).data(Qt::ToolTipRole).toString(),
            QStringLiteral("Tree2/Renamed\nuid: 3\nMode:Force Success\nRepeat:Once"));
        QCOMPARE(panel.uid(1), sapla::UID(5));
    }

    // "Remove all" follows whether there are rows, "remove selection" whether something is
    // selected. Each must be updated on every path that changes rows: add, remove and clear.
    void removeButtonsFollowRowsAndSelection()
    {
        PromptRecorder prompts;
        Panel panel;
        QPushButton* removeSelection = panel.button("buttonRemoveSelection");
        QPushButton* removeAll = panel.button("buttonRemoveAll");
        QVERIFY(!removeSelection->isEnabled());
        QVERIFY(!removeAll->isEnabled());

        panel.widget.addHook(*MakeHook(3, Hook::BREAKPOINT), "T", "A");
        panel.widget.addHook(*MakeHook(5, Hook::BREAKPOINT), "T", "B");
        QVERIFY(removeAll->isEnabled());
        QVERIFY(!removeSelection->isEnabled());
        // Row 1 holds uid 5, since rows stand in the order in which they were added.
        panel.table()->selectRow(1);
        QVERIFY(removeSelection->isEnabled());

        // The buttons only ask; rows go when the registry says so.
        QSignalSpy removeOne(&panel.widget, &HooksWidget::removeHookRequested);
        QSignalSpy removeEvery(&panel.widget, &HooksWidget::removeAllHooksRequested);
        removeSelection->click();
        QCOMPARE(removeOne.count(), 1);
        QCOMPARE(removeOne.at(0).at(0).value<sapla::UID>(), sapla::UID(5));
        QCOMPARE(panel.rows(), 2);
        removeAll->click();
        QCOMPARE(removeEvery.count(), 1);
        QCOMPARE(panel.rows(), 2);
        // Neither button puts up a question or a warning; the request goes out straight away.
        QVERIFY(prompts.warnings.empty() && prompts.questions.empty());

        panel.widget.removeHook(77); // no such row
        QCOMPARE(panel.rows(), 2);
        panel.widget.removeHook(5);
        QCOMPARE(panel.rows(), 1);
        // The view may move the selection to the row left; the button follows whatever it is.
        QCOMPARE(removeSelection->isEnabled(), panel.table()->selectionModel()->hasSelection());
        // Sets a known state after the removal: a row is left but none is selected, so just one of
        // the buttons may be enabled.
        panel.table()->clearSelection();
        QVERIFY(!removeSelection->isEnabled());
        QVERIFY(removeAll->isEnabled());
        panel.widget.removeHook(3);
        QCOMPARE(panel.rows(), 0);
        QVERIFY(!removeAll->isEnabled());

        panel.widget.addHook(*MakeHook(8, Hook::BREAKPOINT), "T", "C");
        QVERIFY(removeAll->isEnabled());
        // clear() empties the table by another way than removeHook(), so the button state is
        // checked for it separately.
        panel.widget.clear();
        QCOMPARE(panel.rows(), 0);
        QVERIFY(!removeAll->isEnabled());
    }

    // The panel holds one lock, the uid that the answer buttons refer to, but can mark several
    // rows. The latest breakpoint takes the lock and the earlier marks stay.
    void reachedBreakpointMarksAndArms()
    {
        Panel panel;
        panel.widget.addHook(*MakeHook(3, Hook::BREAKPOINT), "T", "A");
        panel.widget.addHook(*MakeHook(5, Hook::BREAKPOINT), "T", "B");
        QVERIFY(!panel.answerFrame()->isEnabled());
        QVERIFY(!panel.widget.lockedBreakpoint());
        QSignalSpy focus(&panel.widget, &HooksWidget::focusOnNodeRequested);

        panel.widget.onBreakpointReached(5);
        QVERIFY(panel.marked(1));
        QVERIFY(!panel.marked(0));
        QVERIFY(panel.answerFrame()->isEnabled());
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(5));
        QCOMPARE(focus.count(), 1);
        QCOMPARE(focus.at(0).at(0).value<sapla::UID>(), sapla::UID(5));

        // A second one before the answer moves the lock and marks its row too.
        panel.widget.onBreakpointReached(3);
        QVERIFY(panel.marked(0) && panel.marked(1));
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(3));

        // The call takes no uid and clears every mark and the lock. No registry is wired here, so
        // nothing arms the panel again.
        panel.widget.onBreakpointUnlocked();
        QVERIFY(!panel.marked(0) && !panel.marked(1));
        QVERIFY(!panel.answerFrame()->isEnabled());
        QVERIFY(!panel.widget.lockedBreakpoint());

        // Disarmed, the buttons send nothing.
        QSignalSpy pushed(&panel.widget, &HooksWidget::breakpointButtonPushed);
        // The button is inside the disabled frame and therefore disabled too, so the click must
        // have no effect.
        QTest::mouseClick(panel.button("buttonContinue"), Qt::LeftButton);
        QCOMPARE(pushed.count(), 0);
    }

    // "Continue" answers with SKIPPED, the status MakeHook also uses by default; the other two
    // force the result that they name.
    void answerButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<BT::NodeStatus>("status");
        QTest::newRow("continue") << "buttonContinue" << BT::SKIPPED;
        QTest::newRow("success") << "buttonSuccess" << BT::SUCCESS;
        QTest::newRow("failure") << "buttonFailure" << BT::FAILURE;
    }

    void answerButtons()
    {
        QFETCH(QString, button);
        QFETCH(BT::NodeStatus, status);
        Panel panel;
        panel.widget.addHook(*MakeHook(9, Hook::BREAKPOINT), "T", "N");
        // Without this the answer frame is disabled and the click below would send nothing.
        panel.widget.onBreakpointReached(9);
        QSignalSpy pushed(&panel.widget, &HooksWidget::breakpointButtonPushed);
        QTest::mouseClick(panel.button(qPrintable(button)), Qt::LeftButton);
        QCOMPARE(pushed.count(), 1);
        // The signal carries the locked uid and not the selected row; nothing has been selected
        // here.
        QCOMPARE(pushed.at(0).at(0).value<sapla::UID>(), sapla::UID(9));
        QCOMPARE(pushed.at(0).at(1).value<BT::NodeStatus>(), status);
    }

    // The application's style sheet pads every push button; the 24 px answer buttons once
    // showed only a sliver of their letters.
    void answerLettersFitInTheirButtons_data() { answerButtons_data(); }

    void answerLettersFitInTheirButtons()
    {
        QFETCH(QString, button);
        // Applies the application's style sheet to the whole process, so it has to be taken off
        // again before the test ends.
        UpdateStyle(true);
        Panel panel;
        panel.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel.widget));
        QPushButton* answer = panel.button(qPrintable(button));
        QCOMPARE(answer->size(), QSize(24, 24));
        QStyleOptionButton option;
        option.initFrom(answer);
        // initFrom() copies state, size and font from the widget but not its text, which the style
        // may need for the layout.
        option.text = answer->text();
        // The area that the style leaves for the label once borders and padding are taken off. On
        // a 24 px button, 8 px of padding on each side would leave 8 px at most.
        const QRect contents
            = answer->style()->subElementRect(QStyle::SE_PushButtonContents, &option, answer);
        // Measured while the style sheet is still on, since it can change the font.
        const int letter = answer->fontMetrics().horizontalAdvance(answer->text());
        // Done ahead of the check, because a failing QVERIFY2 returns at once and would leave the
        // style on for later tests.
        qApp->setStyleSheet(QString());
        QVERIFY2(contents.width() >= letter,
            qPrintable(QString("%1 px for a %2 px letter").arg(contents.width()).arg(letter)));
    }

    // A flat toggle looks the same on and off unless its checked state is drawn.
    void autoZoomShowsWhetherItIsOn()
    {
        UpdateStyle(true);
        Panel panel;
        panel.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel.widget));
        QPushButton* zoom = panel.button("buttonAutoZoom");
        zoom->setChecked(true);
        // Both pictures are taken of the same button under the same style, so a difference in
        // pixels comes from the checked state.
        const QImage on = zoom->grab().toImage();
        zoom->setChecked(false);
        const QImage off = zoom->grab().toImage();
        qApp->setStyleSheet(QString());
        QVERIFY(on != off);
    }

    // The executor waits whether or not the panel knows the node, so a uid without a row must
    // still arm the buttons and ask for focus. Otherwise nobody could answer it from here.
    void breakpointWithoutRowStillArms()
    {
        Panel panel;
        QSignalSpy focus(&panel.widget, &HooksWidget::focusOnNodeRequested);
        panel.widget.onBreakpointReached(42);
        QVERIFY(panel.answerFrame()->isEnabled());
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(42));
        QCOMPARE(focus.count(), 1);
    }

    void autoZoomOffSurvivesRestart()
    {
        {
            Panel panel;
            QPushButton* zoom = panel.button("buttonAutoZoom");
            // On is the default: init() has cleared the settings, so no stored value is in play.
            QVERIFY(zoom->isChecked());
            zoom->click();
            QVERIFY(!zoom->isChecked());
            QSignalSpy focus(&panel.widget, &HooksWidget::focusOnNodeRequested);
            panel.widget.onBreakpointReached(4);
            // Auto-zoom governs just the jump to the node. The answer buttons are armed all the
            // same.
            QCOMPARE(focus.count(), 0);
            QVERIFY(panel.answerFrame()->isEnabled());
        }
        QCOMPARE(QSettings().value("HooksWidget::autozoom").toBool(), false);
        // A new panel, built after the first has been destroyed, has nothing but the stored
        // setting to go by.
        Panel again;
        QVERIFY(!again.button("buttonAutoZoom")->isChecked());
        QSignalSpy focus(&again.widget, &HooksWidget::focusOnNodeRequested);
        again.widget.onBreakpointReached(4);
        QCOMPARE(focus.count(), 0);
    }

    void doubleClickFocusesTheNode()
    {
        Panel panel;
        panel.widget.addHook(*MakeHook(3, Hook::BREAKPOINT), "T", "A");
        panel.widget.addHook(*MakeHook(5, Hook::REPLACE), "T", "B");
        panel.widget.resize(398, 328);
        panel.widget.show();
        // The rows have a reliable position on screen only once the window is laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&panel.widget));
        QSignalSpy focus(&panel.widget, &HooksWidget::focusOnNodeRequested);
        // visualRect() is in viewport coordinates, which is why the mouse events go to the
        // viewport and not to the table.
        const QPoint at = panel.table()->visualRect(panel.index(1)).center();
        // A double click is a press, a release and a second press that the platform reports
        // as a double click.
        QTest::mouseClick(panel.table()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(panel.table()->viewport(), Qt::LeftButton, {}, at);
        // One request for the whole gesture: the single click before the double click must not ask
        // for focus as well. The hook is a replace hook, so focusing is not limited to
        // breakpoints.
        QCOMPARE(focus.count(), 1);
        QCOMPARE(focus.at(0).at(0).value<sapla::UID>(), sapla::UID(5));
    }

    void fileDialogsAskAndCancel()
    {
        PromptRecorder prompts;
        Panel panel;
        QSignalSpy load(&panel.widget, &HooksWidget::loadHooksRequest);
        QSignalSpy save(&panel.widget, &HooksWidget::saveHooksRequest);

        // No answer is queued in the recorder yet, so the dialog comes back as cancelled and the
        // panel must send no request.
        panel.button("buttonLoadHooks")->click(); // cancelled
        panel.button("buttonSaveHooks")->click(); // cancelled
        QCOMPARE(load.count() + save.count(), 0);

        prompts.openFileAnswers.push_back("/tmp/in.bthooks");
        prompts.saveFileAnswers.push_back("/tmp/out.bthooks");
        panel.button("buttonLoadHooks")->click();
        panel.button("buttonSaveHooks")->click();
        QCOMPARE(load.count(), 1);
        QCOMPARE(load.at(0).at(0).toString(), QStringLiteral("/tmp/in.bthooks"));
        QCOMPARE(save.count(), 1);
        QCOMPARE(save.at(0).at(0).toString(), QStringLiteral("/tmp/out.bthooks"));

        // Two of each, because the recorder also notes the cancelled dialogs. Index 0 is therefore
        // the cancelled one, which was set up like the one that was answered.
        QCOMPARE(prompts.openFiles.size(), size_t(2));
        QCOMPARE(prompts.openFiles[0].caption, QStringLiteral("Load Hooks"));
        QCOMPARE(prompts.openFiles[0].filter, QStringLiteral(".bthooks JSON file (*.bthooks)"));
        QCOMPARE(prompts.openFiles[0].settingsKey, QStringLiteral("HooksWidget::Hooks"));
        QCOMPARE(prompts.saveFiles.size(), size_t(2));
        QCOMPARE(prompts.saveFiles[0].caption, QStringLiteral("Save Hooks"));
        QCOMPARE(prompts.saveFiles[0].filter, QStringLiteral(".bthooks JSON file (*.bthooks)"));
        QCOMPARE(prompts.saveFiles[0].settingsKey, QStringLiteral("HooksWidget::Hooks"));
        // The suffix is given without a dot, unlike the pattern in the filter.
        QCOMPARE(prompts.saveFiles[0].suffix, QStringLiteral("bthooks"));
    }

    // Tree and node names come from the other side and may look like markup. Qt shows a tool tip
    // as rich text when its text looks like HTML, so the names must be escaped there, while the
    // table shows them as they are.
    void peerNamesShowAsPlainText()
    {
        Panel panel;
        panel.widget.addHook(*MakeHook(6, Hook::BREAKPOINT), "<b>Tree</b>", "<img src=x>");
        QCOMPARE(panel.text(0), QStringLiteral("<b>Tree</b>/<img src=x>"));
        panel.widget.resize(398, 328);
        panel.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel.widget));
        QWidget* viewport = panel.table()->viewport();
        const QPoint at = panel.table()->visualRect(panel.index(0)).center();
        // Sending the help event by hand brings up the tool tip without a real mouse pointer and
        // its hover delay.
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        const QString shown = QToolTip::text();
        QVERIFY2(shown.contains("&lt;img src=x&gt;"), qPrintable(shown));
        QVERIFY(!shown.contains("<img"));
        // The panel's own lines must still be there beside the escaped name.
        QVERIFY(shown.contains("Mode:Interactive"));
        // The tool tip is shared by the whole application and could still be visible in a later
        // test.
        QToolTip::hideText();
    }

    void unlockReArmsForAnotherWaitingBreakpoint()
    {
        // Two breakpoints wait; removing the later one must leave the first answerable.
        HooksManager* hooks = EmptyRegistry();
        Panel panel;
        // From here on the panel follows the registry's signals, so the calls below go to the
        // registry and the rows appear through it.
        Wire(panel.widget, *hooks);
        hooks->addHook(MakeHook(4, Hook::BREAKPOINT));
        hooks->addHook(MakeHook(9, Hook::BREAKPOINT));
        hooks->onBreakpointReached(4);
        hooks->onBreakpointReached(9);
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(9));

        // Removing the locked hook unlocks the panel, which clears its marks. It must then look
        // for another waiting breakpoint in the registry and find 4, which was reached before 9
        // and never answered.
        hooks->removeHook(9);
        QCOMPARE(panel.rows(), 1);
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(4));
        QVERIFY(panel.answerFrame()->isEnabled());
        QVERIFY(panel.marked(0));

        // Now nobody waits any more, so the same path has to end with the panel disarmed.
        hooks->removeHook(4);
        QVERIFY(!panel.widget.lockedBreakpoint());
        QVERIFY(!panel.answerFrame()->isEnabled());
    }

    void loadingManyHooksTakesLinearTime()
    {
        // regression: every add and removal looked through every row, and a load removes the
        // registered hooks and adds them again (10,000 hooks took 10 s)
        HooksManager* hooks = HooksManager::Instance();
        // One measured run for a given number of hooks. It includes building the panel, two loads
        // and the final removal of all rows, so a slow step in any of them shows in the time.
        const auto load = [hooks](int count) {
            EmptyRegistry();
            Panel panel;
            Wire(panel.widget, *hooks);
            panel.widget.resize(398, 328);
            panel.widget.show();
            for (int pass = 0; pass < 2; ++pass) { // a file loaded, then loaded again
                std::vector<Hook::Ptr> loaded;
                for (int i = 0; i < count; ++i) {
                    // Uids start at 1 and are 16 bits wide, so a run must stay below 65,536 hooks
                    // or they would wrap and share rows.
                    loaded.push_back(MakeHook(std::uint16_t(i + 1), Hook::BREAKPOINT));
                    // Gives each row its name before the registry is loaded. In the second pass
                    // the rows exist already, so this updates them in place, and the load then
                    // removes and adds all hooks again.
                    panel.widget.addHook(*loaded.back(), "Tree", QStringLiteral("n%1").arg(i));
                }
                hooks->loadHooks(std::move(loaded));
                // Lets the view do the layout and painting it has put off, so that this work is
                // part of the measured time.
                QCoreApplication::processEvents();
            }
            // A failing check here leaves just the lambda; the test is still marked as failed, but
            // the measuring goes on.
            QCOMPARE(panel.rows(), count);
            QCOMPARE(panel.uid(count - 1), sapla::UID(count));
            // The panel is still wired, so emptying the registry also takes out its rows one by
            // one and is timed with the rest.
            EmptyRegistry();
        };
        // The table's own header still does a little bookkeeping over all rows at each removed
        // one (Qt 6.4); the floor leaves room for it, far below the walks this test catches.
        const LinearityResult result = MeasureLinearity(load, 1000, 60);
        QVERIFY2(result.linear, qPrintable(result.text()));
        // Prints the figures on success as well, so a slow drift can be seen before the check
        // fails.
        qInfo("%s", qPrintable(result.text()));
    }

    // A mark means that the executor is waiting at that node now, not that the hook is a
    // breakpoint or forces a result, so the two replace hooks stay plain.
    void onlyTheWaitingRowIsMarked()
    {
        Panel panel;
        panel.widget.addHook(*MakeHook(4, Hook::BREAKPOINT), "Kitchen", "OpenDoor");
        panel.widget.addHook(
            *MakeHook(9, Hook::REPLACE, true, BT::FAILURE), "Kitchen", "CloseDoor");
        panel.widget.addHook(*MakeHook(12, Hook::REPLACE, false, BT::SUCCESS), "Kitchen", "Wash");
        panel.widget.onBreakpointReached(4);
        panel.widget.resize(398, 328);
        panel.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel.widget));
        QVERIFY(panel.marked(0) && !panel.marked(1) && !panel.marked(2));
        // Re-adding the waiting hook (the registry's refresh) keeps its mark.
        panel.widget.addHook(*MakeHook(4, Hook::BREAKPOINT), "Kitchen", "OpenDoor");
        QVERIFY(panel.marked(0));
        QVERIFY(panel.table()->verticalHeader()->isHidden());
        // Saves a picture for people to look at; it checks nothing by itself.
        SaveScreenshot(panel.widget, "hooks_panel");
    }
};

// Hands the tests to the caller, who owns them through the unique_ptr and runs them. There is no
// main() here, in contrast to the registry tests.
std::vector<std::unique_ptr<QObject>> HooksPanelTests()
{
    return sapla_test::Make<TestHooksPanel>();
}

#include "test_hooks_panel.moc"
