// The hooks panel, the hook dialog, the breakpoint prompt and the node decoration as real
// widgets offscreen; answers travel through the hooks registry to a fake executor.
#include "fake_executor.h"
#include "fixtures.h"
#include "modal_driver.h"
#include "prompt_recorder.h"
#include "test_main.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "data_controller.h"
#include "monitor/hooks_file.h"
#include "monitor/hooks_manager.h"
#include "monitor/widgets/graphics_hook_prompt.h"
#include "monitor/widgets/hook_decoration.h"
#include "monitor/widgets/hooks_widget.h"
#include "monitor/widgets/node_hook_config.h"
#include "monitor/zmq_communication_manager.h"
#include "view_controller.h"
#include "widgets/node_widget.h"
#include "widgets/split_widget.h"

#include <nlohmann/json.hpp>

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

using sapla::Monitor::Hook;
using sapla::testing::FakeExecutor;
using namespace std::chrono_literals;

// Makes both enums storable in a QVariant. The tests need that in two places: addColumn and QFETCH
// carry them through the data tables, and value<BT::NodeStatus>() reads one back from a recorded
// signal argument. The macro has to stand outside every namespace and before the first such use.
Q_DECLARE_METATYPE(Hook::Mode)
Q_DECLARE_METATYPE(BT::NodeStatus)

namespace {

// Milliseconds, used as the upper limit for QSignalSpy::wait. The wait ends as soon as the signal
// comes, so only a failing run spends the full five seconds.
constexpr int kWait = 5000;

// Every call makes a new hook, so no two tests share one. The fields not named here keep whatever
// the Hook constructor gives them. The defaults describe a repeating hook with status SKIPPED,
// which is enough for the breakpoint cases.
Hook::Ptr MakeHook(
    std::uint16_t uid, Hook::Mode mode, bool once = false, BT::NodeStatus status = BT::SKIPPED)
{
    auto hook = std::make_shared<Hook>(uid);
    hook->mode = mode;
    hook->remove_when_done = once;
    hook->desired_status = status;
    return hook;
}

/// The hooks panel with handles on its form.
struct Panel
{
    HooksWidget widget;

    // The string must equal the object name set in the form. findChild returns null for an unknown
    // name, so a widget renamed there has to be renamed in these tests too.
    QPushButton* button(const char* name) { return widget.findChild<QPushButton*>(name); }
    QFrame* answerFrame() { return widget.findChild<QFrame*>("breakpointButtonsFrame"); }
    QTableView* table() { return widget.findChild<QTableView*>("tableView"); }
    int rows() { return widget.model()->rowCount(); }
    QModelIndex index(int row) { return widget.model()->index(row, 0); }
    QString text(int row) { return index(row).data().toString(); }
    // The uid travels in the row's UserRole data, apart from the visible text, so rows can be told
    // apart even when tree and node names are equal.
    sapla::UID uid(int row) { return index(row).data(Qt::UserRole).toUInt(); }
    // A waiting row carries a red QColor as its decoration. A row without a decoration yields an
    // invalid QColor, which is not equal to red, so the test reads false for it instead of
    // failing.
    bool marked(int row) { return index(row).data(Qt::DecorationRole).value<QColor>() == Qt::red; }
};

/// Connects the panel and the registry as the monitor mode does; rows are named after the
/// data hub's trees, or "?" when it has none.
void Wire(HooksWidget& panel, HooksManager& hooks, const DataController* data = nullptr)
{
    // The panel is the context object, so the connection ends with the panel although the registry
    // singleton lives on. The lambda keeps the data pointer as it is: the hub has to outlive the
    // panel, or at least the last hookAdded.
    QObject::connect(
        &hooks, &HooksManager::hookAdded, &panel, [&panel, &hooks, data](sapla::UID uid) {
            QString tree = "?";
            QString node = "?";
            if (data) {
                // With a data hub, a uid that belongs to none of its trees gets no row at all.
                // Without a hub the row is still made and reads "?/?".
                const auto found = data->getNodeWithUID(uid);
                if (!found)
                    return;
                tree = found->first.treeName;
                node = QString::fromStdString(found->second);
            }
            // The panel is given what the registry holds at this moment, so the hook must already
            // be stored when hookAdded is emitted. The same signal serves new and changed hooks,
            // because addHook updates an existing row.
            panel.addHook(*hooks.getHook(uid, Hook::PRE), tree, node);
        });
    // Closes the circle for removals: the panel's buttons only emit requests, the registry removes
    // the hook, and this signal is what takes the row out.
    QObject::connect(&hooks, &HooksManager::hookRemoved, &panel, &HooksWidget::removeHook);
    QObject::connect(
        &hooks, &HooksManager::breakpointReached, &panel, &HooksWidget::onBreakpointReached);
    // The uid is dropped because the panel's slot takes none: it clears the lock and all marks
    // together. If another breakpoint still waits, the panel has to be armed again after this
    // call.
    QObject::connect(&hooks, &HooksManager::breakpointUnlocked, &panel,
        [&panel](sapla::UID) { panel.onBreakpointUnlocked(); });
    QObject::connect(
        &panel, &HooksWidget::breakpointButtonPushed, &hooks, &HooksManager::unlockBreakpoint);
    QObject::connect(&panel, &HooksWidget::removeHookRequested, &hooks, &HooksManager::removeHook);
    QObject::connect(
        &panel, &HooksWidget::removeAllHooksRequested, &hooks, &HooksManager::removeAllHooks);
}

/** The registry, emptied while not connected. */
HooksManager* EmptyRegistry()
{
    // The registry is one object for the whole test program, so hooks left by one test would turn
    // up in the next. That is why the init functions call this first.
    HooksManager* hooks = HooksManager::Instance();
    // While a connection is up the hooks are left alone. A caller that needs an empty registry
    // after talking to an executor must disconnect first, as the cleanup of the executor tests
    // does.
    if (!ZMQCommunicationManager::Instance()->isConnected())
        hooks->removeAllHooks();
    return hooks;
}

/** Saves a picture of `widget` when SAPLA_SHOTS names a folder. */
void Shot(QWidget& widget, const QString& name)
{
    // Unset and empty count the same: no picture is taken. The folder has to exist already, since
    // saving a pixmap creates none, and the result of the save is ignored so that pictures never
    // decide whether a test passes.
    const QString folder = qEnvironmentVariable("SAPLA_SHOTS");
    if (!folder.isEmpty())
        widget.grab().save(folder + "/" + name + ".png");
}

} // namespace

// ---------------------------------------------------------------------------------------------

class TestHooksPanel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so every case
    // starts from the same state.
    void init()
    {
        // The panel stores its auto zoom choice in QSettings. Without the clearing, the test that
        // switches it off would change what later panels do when a breakpoint is reached.
        QSettings().clear();
        EmptyRegistry();
    }

    // Each row gives a hook and the two words its tool tip must contain. The status matters only
    // for REPLACE; the other modes read "Interactive" whatever the status is.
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
        // Of the statuses tried with REPLACE, only SUCCESS reads "Force Success". SKIPPED falls on
        // the failure side, and the dialog and decoration tests below have a row for the same
        // pair.
        QTest::newRow("replace with skipped")
            << Hook::REPLACE << BT::SKIPPED << false << "Force Failure"
            << "Always";
        QTest::newRow("undefined") << Hook::UNDEFINED << BT::SUCCESS << false << "Interactive"
                                   << "Always";
        // A number cast into the enum stands for a mode the panel has no text for. It must fall
        // back to "Interactive" and still show the repeat setting correctly.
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
        panel.widget.addHook(*MakeHook(12, mode, once, status), "MainTree", "Sequence1");
        QCOMPARE(panel.rows(), 1);
        QCOMPARE(panel.text(0), QStringLiteral("MainTree/Sequence1"));
        QCOMPARE(panel.uid(0), sapla::UID(12));
        // For the first data row the expected text becomes "MainTree/Sequence1", "uid: 12",
        // "Mode:Interactive" and "Repeat:Once" on four lines. The comparison is exact, so a
        // changed space or line break in the panel fails here.
        QCOMPARE(panel.index(0).data(Qt::ToolTipRole).toString(),
            QString("MainTree/Sequence1\nuid: 12\nMode:%1\nRepeat:%2").arg(modeText, repeat));
        // An editable row would open an editor on a double click, the gesture that is meant to
        // focus the node.
        QVERIFY(!(panel.widget.model()->flags(panel.index(0)) & Qt::ItemIsEditable));
    }

    // Rows are keyed by uid, not by name. Adding 3, 5 and then 3 again must leave two rows, with
    // uid 3 still first but showing the new name, mode and repeat.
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

    void removeButtonsFollowRowsAndSelection()
    {
        // Stands in for the message boxes and file dialogs. Here it proves a negative: neither
        // remove button may put a warning or a question in front of the user.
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
        // Row 1 holds uid 5, the second hook added, and that is the uid the removal request must
        // carry.
        panel.table()->selectRow(1);
        QVERIFY(removeSelection->isEnabled());

        // The buttons only ask; rows go when the registry says so.
        QSignalSpy removeOne(&panel.widget, &HooksWidget::removeHookRequested);
        QSignalSpy removeEvery(&panel.widget, &HooksWidget::removeAllHooksRequested);
        // The panel is not wired to a registry in this test, so nothing answers the request and
        // the row count has to stay at two. A panel that removed rows by itself would fail here.
        removeSelection->click();
        QCOMPARE(removeOne.count(), 1);
        QCOMPARE(removeOne.at(0).at(0).value<sapla::UID>(), sapla::UID(5));
        QCOMPARE(panel.rows(), 2);
        removeAll->click();
        QCOMPARE(removeEvery.count(), 1);
        QCOMPARE(panel.rows(), 2);
        QVERIFY(prompts.warnings.empty() && prompts.questions.empty());

        panel.widget.removeHook(77); // no such row
        QCOMPARE(panel.rows(), 2);
        panel.widget.removeHook(5);
        QCOMPARE(panel.rows(), 1);
        // The view may move the selection to the row left; the button follows whatever it is.
        QCOMPARE(removeSelection->isEnabled(), panel.table()->selectionModel()->hasSelection());
        panel.table()->clearSelection();
        QVERIFY(!removeSelection->isEnabled());
        QVERIFY(removeAll->isEnabled());
        // Taking out the last row must also disable the button for removing all, since its state
        // follows the row count and not the clicks.
        panel.widget.removeHook(3);
        QCOMPARE(panel.rows(), 0);
        QVERIFY(!removeAll->isEnabled());

        // clear() is a second way to an empty panel and has to leave the buttons in the same state
        // as removing the last row did.
        panel.widget.addHook(*MakeHook(8, Hook::BREAKPOINT), "T", "C");
        QVERIFY(removeAll->isEnabled());
        panel.widget.clear();
        QCOMPARE(panel.rows(), 0);
        QVERIFY(!removeAll->isEnabled());
    }

    void reachedBreakpointMarksAndArms()
    {
        Panel panel;
        panel.widget.addHook(*MakeHook(3, Hook::BREAKPOINT), "T", "A");
        panel.widget.addHook(*MakeHook(5, Hook::BREAKPOINT), "T", "B");
        QVERIFY(!panel.answerFrame()->isEnabled());
        QVERIFY(!panel.widget.lockedBreakpoint());
        QSignalSpy focus(&panel.widget, &HooksWidget::focusOnNodeRequested);

        // One call must do four things: mark the row of uid 5, enable the answer buttons, remember
        // 5 as the locked breakpoint and ask for the node to be brought into view.
        panel.widget.onBreakpointReached(5);
        QVERIFY(panel.marked(1));
        QVERIFY(!panel.marked(0));
        QVERIFY(panel.answerFrame()->isEnabled());
        // QCOMPARE wants the same type on both sides, so the expected uid is wrapped in an
        // optional.
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(5));
        QCOMPARE(focus.count(), 1);
        QCOMPARE(focus.at(0).at(0).value<sapla::UID>(), sapla::UID(5));

        // A second one before the answer moves the lock and marks its row too.
        panel.widget.onBreakpointReached(3);
        QVERIFY(panel.marked(0) && panel.marked(1));
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(3));

        // Unlocking names no uid. Both marks disappear even though only 3 was the current lock, so
        // after this call the panel knows of no waiting breakpoint.
        panel.widget.onBreakpointUnlocked();
        QVERIFY(!panel.marked(0) && !panel.marked(1));
        QVERIFY(!panel.answerFrame()->isEnabled());
        QVERIFY(!panel.widget.lockedBreakpoint());

        // Disarmed, the buttons send nothing.
        QSignalSpy pushed(&panel.widget, &HooksWidget::breakpointButtonPushed);
        // The simulated click goes through normal event delivery, where a disabled widget drops
        // mouse input. The button is disabled because its surrounding frame is.
        QTest::mouseClick(panel.button("buttonContinue"), Qt::LeftButton);
        QCOMPARE(pushed.count(), 0);
    }

    // Continue is sent as SKIPPED, so that status here means that the node runs normally. The
    // other two buttons force the result they name.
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
        // The uid in the answer comes from the lock, not from the selected row. No row is selected
        // here, and the signal must still carry 9.
        panel.widget.onBreakpointReached(9);
        QSignalSpy pushed(&panel.widget, &HooksWidget::breakpointButtonPushed);
        QTest::mouseClick(panel.button(qPrintable(button)), Qt::LeftButton);
        QCOMPARE(pushed.count(), 1);
        QCOMPARE(pushed.at(0).at(0).value<sapla::UID>(), sapla::UID(9));
        QCOMPARE(pushed.at(0).at(1).value<BT::NodeStatus>(), status);
    }

    // A breakpoint can be reported for a uid the panel has no row for. There is nothing to mark,
    // but the executor is waiting all the same, so the buttons must be armed and the focus
    // requested.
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
            // The inner block ends the first panel's life before the stored value is read and a
            // second panel is built, which is what a restart amounts to for this setting.
            Panel panel;
            QPushButton* zoom = panel.button("buttonAutoZoom");
            QVERIFY(zoom->isChecked());
            zoom->click();
            QVERIFY(!zoom->isChecked());
            QSignalSpy focus(&panel.widget, &HooksWidget::focusOnNodeRequested);
            // Auto zoom governs only the focus request. The breakpoint still arms the answer
            // buttons with it switched off.
            panel.widget.onBreakpointReached(4);
            QCOMPARE(focus.count(), 0);
            QVERIFY(panel.answerFrame()->isEnabled());
        }
        QCOMPARE(QSettings().value("HooksWidget::autozoom").toBool(), false);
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
        // Row positions are only dependable once the table has been laid out, so the panel is
        // shown and exposed before visualRect is asked.
        panel.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel.widget));
        QSignalSpy focus(&panel.widget, &HooksWidget::focusOnNodeRequested);
        // visualRect gives viewport coordinates, which is why the clicks below go to the viewport
        // and not to the table itself.
        const QPoint at = panel.table()->visualRect(panel.index(1)).center();
        // A double click is a press, a release and a second press that the platform reports
        // as a double click.
        QTest::mouseClick(panel.table()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(panel.table()->viewport(), Qt::LeftButton, {}, at);
        // Exactly one request for the whole sequence: the plain click before the double click must
        // not ask for the focus on its own.
        QCOMPARE(focus.count(), 1);
        QCOMPARE(focus.at(0).at(0).value<sapla::UID>(), sapla::UID(5));
    }

    void fileDialogsAskAndCancel()
    {
        // With no answers queued, the recorder's file dialogs return as cancelled. The first two
        // clicks rely on that, and the answers pushed later are used up one per dialog.
        PromptRecorder prompts;
        Panel panel;
        QSignalSpy load(&panel.widget, &HooksWidget::loadHooksRequest);
        QSignalSpy save(&panel.widget, &HooksWidget::saveHooksRequest);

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

        // The cancelled dialogs are recorded as well, so there are two of each kind, and index 0
        // below looks at the cancelled one.
        QCOMPARE(prompts.openFiles.size(), size_t(2));
        QCOMPARE(prompts.openFiles[0].caption, QStringLiteral("Load Hooks"));
        QCOMPARE(prompts.openFiles[0].filter, QStringLiteral(".bthooks JSON file (*.bthooks)"));
        // Loading and saving use the same settings key. The check on the save dialog below must
        // name the same string, or the two dialogs would no longer share what is stored under it.
        QCOMPARE(prompts.openFiles[0].settingsKey, QStringLiteral("HooksWidget::Hooks"));
        QCOMPARE(prompts.saveFiles.size(), size_t(2));
        QCOMPARE(prompts.saveFiles[0].caption, QStringLiteral("Save Hooks"));
        QCOMPARE(prompts.saveFiles[0].filter, QStringLiteral(".bthooks JSON file (*.bthooks)"));
        QCOMPARE(prompts.saveFiles[0].settingsKey, QStringLiteral("HooksWidget::Hooks"));
        QCOMPARE(prompts.saveFiles[0].suffix, QStringLiteral("bthooks"));
    }

    void peerNamesShowAsPlainText()
    {
        Panel panel;
        // Tree and node names come from outside the program and may look like markup. The row's
        // data keeps them unchanged, while the tool tip has to escape them, because Qt would
        // otherwise show such text as rich text.
        panel.widget.addHook(*MakeHook(6, Hook::BREAKPOINT), "<b>Tree</b>", "<img src=x>");
        QCOMPARE(panel.text(0), QStringLiteral("<b>Tree</b>/<img src=x>"));
        panel.widget.resize(398, 328);
        panel.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel.widget));
        QWidget* viewport = panel.table()->viewport();
        const QPoint at = panel.table()->visualRect(panel.index(0)).center();
        // The help event is what Qt sends after the mouse has rested on a widget. Sending it
        // directly avoids moving a real pointer and waiting for the hover delay.
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        const QString shown = QToolTip::text();
        QVERIFY2(shown.contains("&lt;img src=x&gt;"), qPrintable(shown));
        QVERIFY(!shown.contains("<img"));
        QVERIFY(shown.contains("Mode:Interactive"));
        // The tool tip belongs to the application and not to this panel, so it is hidden before
        // the next test can see it.
        QToolTip::hideText();
    }

    void unlockReArmsForAnotherWaitingBreakpoint()
    {
        // Two breakpoints wait; removing the later one must leave the first answerable.
        HooksManager* hooks = EmptyRegistry();
        Panel panel;
        // Wiring comes before the first addHook because the panel learns of hooks only through
        // signals. Hooks added earlier would get no rows.
        Wire(panel.widget, *hooks);
        hooks->addHook(MakeHook(4, Hook::BREAKPOINT));
        hooks->addHook(MakeHook(9, Hook::BREAKPOINT));
        // Called directly on the registry, without a connection, in the place of an executor's
        // notification. The second call moves the lock from 4 to 9 while 4 goes on waiting.
        hooks->onBreakpointReached(4);
        hooks->onBreakpointReached(9);
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(9));

        hooks->removeHook(9);
        QCOMPARE(panel.rows(), 1);
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(4));
        QVERIFY(panel.answerFrame()->isEnabled());
        QVERIFY(panel.marked(0));

        // Now nothing waits any more, so the removal must also clear the lock. A lock left on a
        // removed uid would offer buttons for a hook that is gone.
        hooks->removeHook(4);
        QVERIFY(!panel.widget.lockedBreakpoint());
        QVERIFY(!panel.answerFrame()->isEnabled());
    }

    void onlyTheWaitingRowIsMarked()
    {
        Panel panel;
        // The three rows cover a breakpoint and both forced results, so the picture taken at the
        // end shows each kind of row, with only the first one waiting.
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
        Shot(panel.widget, "hooks_panel");
    }
};

// ---------------------------------------------------------------------------------------------

class TestHookDialog : public QObject
{
    Q_OBJECT

    template <typename T> static T* child(QWidget* dialog, const char* name)
    {
        return dialog->findChild<T*>(name);
    }
    static bool checked(QWidget* dialog, const char* name)
    {
        // QAbstractButton is the common base of radio buttons and check boxes, so one helper reads
        // both.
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
        // The stored status is FAILURE, yet the success button is preselected: a stored failure
        // only counts when the mode is REPLACE. The same holds for the unknown mode, which also
        // falls back to "rbNone".
        QTest::newRow("breakpoint once")
            << Hook::BREAKPOINT << BT::FAILURE << true << "rbBreakpoint"
            << "rbSuccess";
        QTest::newRow("force failure once")
            << Hook::REPLACE << BT::FAILURE << true << "rbReplaceNode"
            << "rbFailure";
        QTest::newRow("force success") << Hook::REPLACE << BT::SUCCESS << false << "rbReplaceNode"
                                       << "rbSuccess";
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
        // The two result buttons can be used only while replacing is chosen, so the expected state
        // is worked out from the mode button instead of having its own column.
        QCOMPARE(child<QWidget>(&dialog, "rbSuccess")->isEnabled(), modeButton == "rbReplaceNode");
        QCOMPARE(child<QWidget>(&dialog, "rbFailure")->isEnabled(), modeButton == "rbReplaceNode");
    }

    void resultGroupFollowsReplace()
    {
        // The previous test checks the state the dialog starts with. This one checks that it
        // follows later clicks in both directions, on for replace and off for breakpoint.
        NodeHookConfig dialog(MakeHook(7, Hook::UNDEFINED));
        auto* success = child<QRadioButton>(&dialog, "rbSuccess");
        QVERIFY(!success->isEnabled());
        child<QRadioButton>(&dialog, "rbReplaceNode")->click();
        QVERIFY(success->isEnabled());
        child<QRadioButton>(&dialog, "rbBreakpoint")->click();
        QVERIFY(!success->isEnabled());
    }

    // The first three columns are the hook before the dialog, the next three what the user does,
    // the last three the hook after OK. The toggle flips the box relative to its start and does
    // not name a final value.
    void acceptWritesTheHook_data()
    {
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
        QTest::newRow("breakpoint once")
            << Hook::UNDEFINED << BT::SKIPPED << false << "rbBreakpoint"
            << "" << true << Hook::BREAKPOINT << BT::SKIPPED << true;
        // No result button is clicked here. The dialog opened with success preselected because the
        // stored status was SKIPPED, so choosing replace alone must already write SUCCESS.
        QTest::newRow("force success") << Hook::UNDEFINED << BT::SKIPPED << false << "rbReplaceNode"
                                       << "" << false << Hook::REPLACE << BT::SUCCESS << false;
        QTest::newRow("force failure once")
            << Hook::BREAKPOINT << BT::SKIPPED << false << "rbReplaceNode"
            << "rbFailure" << true << Hook::REPLACE << BT::FAILURE << true;
        // The box starts checked, so the one toggle turns "once" into "always", while mode and
        // status are written back unchanged.
        QTest::newRow("failure to always") << Hook::REPLACE << BT::FAILURE << true << ""
                                           << "" << true << Hook::REPLACE << BT::FAILURE << false;
        // Status is only written together with REPLACE. Switching to a breakpoint leaves the
        // earlier FAILURE in the hook, although the breakpoint makes no use of it in the dialog.
        QTest::newRow("breakpoint keeps the forced failure")
            << Hook::REPLACE << BT::FAILURE << false << "rbBreakpoint"
            << "" << false << Hook::BREAKPOINT << BT::FAILURE << false;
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
        // Position, enabled and waiting state have no control in the dialog. They get definite
        // values here so that the checks after OK can show that accepting did not overwrite them.
        hook->position = Hook::POST;
        hook->enabled = false;
        hook->isWaiting = true;
        NodeHookConfig dialog(hook);
        // The real road: a modal dialog, clicked through and closed with OK.
        ModalDriver driver({ ModalDriver::on<NodeHookConfig>([&](NodeHookConfig* d) {
            // The mode goes first, because the result buttons are disabled until replace is chosen
            // and a click on a disabled button does nothing. In "force failure once" the dialog
            // opens as a breakpoint, so the reverse order would lose the failure.
            if (!modeButton.isEmpty())
                child<QRadioButton>(d, qPrintable(modeButton))->click();
            if (!resultButton.isEmpty())
                child<QRadioButton>(d, qPrintable(resultButton))->click();
            if (toggleOnce)
                child<QCheckBox>(d, "checkBoxOnce")->click();
            // The row's tag becomes part of the file name with its spaces replaced, for example
            // "hook_dialog_force_failure_once", so the rows do not overwrite each other's
            // pictures.
            Shot(*d, "hook_dialog_" + QString(QTest::currentDataTag()).replace(' ', '_'));
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        }) });
        // exec() blocks in its own event loop until the dialog closes, so the driver with the
        // clicks has to exist before this line.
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
        // Every field the dialog can write has a value that the clicks below would change. If the
        // controls wrote to the hook at once, and not only on OK, Cancel would leave traces here.
        Hook::Ptr hook = MakeHook(7, Hook::REPLACE, true, BT::FAILURE);
        NodeHookConfig dialog(hook);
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
        hooks->addHook(MakeHook(5, Hook::BREAKPOINT));
        // getHook hands out a copy, so editing it in the dialog cannot change the registry behind
        // its back. The result has to be stored or removed explicitly.
        Hook::Ptr copy = hooks->getHook(5, Hook::PRE);
        NodeHookConfig dialog(copy);
        QVERIFY(checked(&dialog, "rbBreakpoint"));
        child<QRadioButton>(&dialog, "rbNone")->click();
        // Accepting without exec() is enough here, since only the writing into the hook matters
        // and not the modal loop.
        dialog.accept();
        QCOMPARE(copy->mode, Hook::UNDEFINED);
        QCOMPARE(hooks->getHooks().front()->mode, Hook::BREAKPOINT); // a copy was edited
        QSignalSpy removed(hooks, &HooksManager::hookRemoved);
        // The dialog merely sets the mode to UNDEFINED. Turning that into a removal is the
        // caller's job, and the uid for it comes from the edited copy.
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
        // The order continue, failure, success is relied on throughout this class: the tests use
        // the indexes 0, 1 and 2, and the expected positions on screen follow the same order.
        return { prompt.findChild<QPushButton*>("promptContinue"),
            prompt.findChild<QPushButton*>("promptFailure"),
            prompt.findChild<QPushButton*>("promptSuccess") };
    }
    static QBoxLayout* ButtonLayout(GraphicsHookPrompt& prompt)
    {
        // The layout is looked up anew on each call, through the widget that holds the buttons.
        // The result is null if that layout is not a box layout.
        return qobject_cast<QBoxLayout*>(Buttons(prompt).front()->parentWidget()->layout());
    }

private slots:
    void newPromptIsAColumn()
    {
        GraphicsHookPrompt prompt;
        prompt.show();
        // The positions and heights compared below are only meaningful after the prompt has been
        // shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        QCOMPARE(prompt.buttonsOrientation(), Qt::Vertical);
        const auto buttons = Buttons(prompt);
        QCOMPARE(buttons[0]->text(), QStringLiteral("Continue"));
        QCOMPARE(buttons[1]->text(), QStringLiteral("FAILURE"));
        QCOMPARE(buttons[2]->text(), QStringLiteral("SUCCESS"));
        for (QPushButton* button : buttons)
            QVERIFY(button->property("small").toBool());
        QCOMPARE(ButtonLayout(prompt)->direction(), QBoxLayout::TopToBottom);
        // Only the order is checked, not exact pixels, since sizes depend on style and font.
        QVERIFY(buttons[0]->y() < buttons[1]->y() && buttons[1]->y() < buttons[2]->y());
        QVERIFY(prompt.height() >= 3 * buttons[0]->height());
        Shot(prompt, "hook_prompt_vertical");
    }

    void sameOrientationChangesNothing()
    {
        GraphicsHookPrompt prompt;
        // The pointer and the size are taken before the call. A prompt that rebuilt its layout for
        // an orientation it already has would differ in at least one of the two.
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
        // The orientation is changed after show(), so this covers a prompt that is already on
        // screen.
        prompt.setButtonsOrientation(Qt::Horizontal);
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        QCOMPARE(prompt.buttonsOrientation(), Qt::Horizontal);
        QCOMPARE(ButtonLayout(prompt)->direction(), QBoxLayout::LeftToRight);
        // Still exactly three items: a change of direction must neither lose a button nor leave an
        // extra entry such as a spacer in the layout.
        QCOMPARE(ButtonLayout(prompt)->count(), 3);
        const auto buttons = Buttons(prompt);
        QVERIFY(buttons[0]->x() < buttons[1]->x() && buttons[1]->x() < buttons[2]->x());
        QVERIFY(prompt.width() >= buttons[0]->width() + buttons[1]->width() + buttons[2]->width());
        // Less than two button heights proves a single row. Together with the width check above,
        // it rules out a prompt that kept the height of its former column.
        QVERIFY(prompt.height() < 2 * buttons[0]->height());
        Shot(prompt, "hook_prompt_horizontal");
        // Back to a column: the prompt shrinks to the buttons again.
        prompt.setButtonsOrientation(Qt::Vertical);
        QVERIFY(prompt.height() >= 3 * buttons[0]->height());
        // Narrower than two buttons side by side: the width of the row must not be left over after
        // going back to the column.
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
        // The array order is continue, failure, success, matching the numbers in the signal
        // column. The spies cannot be copied; each is built in place inside the array, which C++17
        // allows.
        QSignalSpy spies[] = { QSignalSpy(&prompt, &GraphicsHookPrompt::continueSelected),
            QSignalSpy(&prompt, &GraphicsHookPrompt::failureSelected),
            QSignalSpy(&prompt, &GraphicsHookPrompt::successSelected) };
        QTest::mouseClick(Buttons(prompt)[button], Qt::LeftButton);
        // All three counts are checked, so a button that also sends a neighbour's signal fails
        // too. For button 1 the expected counts are 0, 1 and 0.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(spies[i].count(), i == signal ? 1 : 0);
    }
};

// ---------------------------------------------------------------------------------------------

/// A window with both hubs and the kitchen tree on a canvas, as the monitor loads it.
struct CanvasWorld
{
    CanvasWorld()
    {
        window = std::make_unique<QWidget>();
        // The data hub is made and initialised before the view, which gets a pointer to it and
        // must be destroyed first.
        data = std::make_unique<DataController>(window.get());
        data->init();
        view = new ViewController(data.get(), window.get());
        view->setModeFlags(ModeFlags(AllLocked | AllNormalStyle | AllConfigable | ReorderOnStyle));
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(view->graphicViews());
        window->resize(900, 600);
        window->show();
    }
    ~CanvasWorld()
    {
        // Teardown runs against the order of construction: the view goes while the data hub it
        // points to still exists, then the hub, then the window. Were the window deleted first, it
        // would take along any QObject still parented to it.
        view->clear();
        delete view;
        data.reset();
        window.reset();
    }

    bool load()
    {
        const auto document
            = data->loadTreeFile(TestData("monitor/kitchen_tree.xml"), ModelMerge::Force);
        // A file that was read but contains no trees counts as a failure as well, so no test goes
        // on with an empty canvas.
        if (!document || !document->treesRead)
            return false;
        // Trees are stored under the id that tree() builds from their name. Asking the view for a
        // tree must use the same helper, otherwise the ids do not match.
        for (auto it = document->trees.cbegin(); it != document->trees.cend(); ++it)
            data->insertTree(tree(it.key()), it.value());
        return true;
    }
    static TreeID tree(const QString& name) { return { "tcp://127.0.0.1:5555/" + name, name }; }

    /** The decoration icon of the node with that uid on the current canvas. */
    QWidget* decorationOf(sapla::UID uid) const
    {
        // Only the canvas currently shown is searched, so a tree has to be requested from the view
        // first. Without one the answer is null, the same as for a uid that is not found.
        GraphicsWidget* canvas = view->splitWidget()->currentView();
        if (!canvas)
            return nullptr;
        auto* model = canvas->graphModel();
        for (QtNodes::NodeId id : model->thisTreeNodeIds()) {
            const auto* info = model->getNodeInfo(id);
            // Nodes without an instance carry no uid from the executor and are passed over; the
            // others are compared by uid.
            if (!info || !info->instance || info->instance->uid != uid)
                continue;
            // The one plain 16-pixel square without a button is the decoration.
            for (QWidget* child : info->widget->findChildren<QWidget*>()) {
                // findChildren also returns objects of derived classes, such as labels. Comparing
                // the meta object leaves only plain QWidgets. The fixed 16 by 16 size has to stay
                // in step with the node widget, as nothing else identifies the icon.
                if (child->minimumSize() == QSize(16, 16) && child->maximumSize() == QSize(16, 16)
                    && child->metaObject() == &QWidget::staticMetaObject
                    && !child->findChild<QPushButton*>())
                    return child;
            }
        }
        return nullptr;
    }

    /** What the monitor mode announces for the hook of `uid`. */
    void announce(sapla::UID uid)
    {
        // This is also called after a hook has been removed. It relies on getHook returning a
        // usable hook for a uid that is not registered, whose decoration then has an empty icon
        // and tool tip.
        const HookDecoration decoration
            = HookDecoration::of(*HooksManager::Instance()->getHook(uid, Hook::PRE));
        emit view->nodeDecorationUpdated(uid, decoration.iconPath, decoration.toolTip);
    }

    // Declared first, so it is built before and destroyed after everything else here. Dialogs
    // asked for during setup or teardown reach the recorder as well.
    PromptRecorder prompts;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<DataController> data;
    // Owned by this struct and deleted by hand in the destructor, because it has to go before the
    // data hub.
    ViewController* view = nullptr;
};

// Covers the decoration in three steps: the choice of icon and text for a hook, the icon files
// themselves, and the result on a real canvas, where the registry and the view's signal work
// together.
class TestHookDecoration : public QObject
{
    Q_OBJECT

private slots:
    void init() { EmptyRegistry(); }

    void iconAndToolTipOfEachMode_data()
    {
        QTest::addColumn<Hook::Mode>("mode");
        QTest::addColumn<BT::NodeStatus>("status");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("breakpoint")
            << Hook::BREAKPOINT << BT::FAILURE << ":/resources/icons_svg/bell.svg"
            << "Breakpoint";
        QTest::newRow("force success")
            << Hook::REPLACE << BT::SUCCESS << ":/resources/icons_svg/check-circled.svg"
            << "Force Success";
        QTest::newRow("force failure")
            << Hook::REPLACE << BT::FAILURE << ":/resources/icons_svg/cross-circled.svg"
            << "Force Failure";
        // As in the panel, a replacement with a status other than SUCCESS is shown as a forced
        // failure.
        QTest::newRow("replace with skipped")
            << Hook::REPLACE << BT::SKIPPED << ":/resources/icons_svg/cross-circled.svg"
            << "Force Failure";
        // Empty texts are the agreed way to say "no decoration": the last test of this class
        // expects the icon to be hidden after they are announced.
        QTest::newRow("no hook") << Hook::UNDEFINED << BT::SUCCESS << ""
                                 << "";
        QTest::newRow("unknown mode") << Hook::Mode(7) << BT::SUCCESS << ""
                                      << "";
    }

    void iconAndToolTipOfEachMode()
    {
        QFETCH(Hook::Mode, mode);
        QFETCH(BT::NodeStatus, status);
        QFETCH(QString, icon);
        QFETCH(QString, toolTip);
        const HookDecoration decoration = HookDecoration::of(*MakeHook(3, mode, false, status));
        QCOMPARE(decoration.iconPath, icon);
        QCOMPARE(decoration.toolTip, toolTip);
    }

    void iconsAreCompiledInAndTintable_data()
    {
        QTest::addColumn<QString>("path");
        // The first three are the decoration icons, taken from the constants the program uses; the
        // others are written out. The path doubles as the row's tag, so a missing icon is named in
        // the test output.
        for (const char* path : { HookDecoration::kBreakpointIcon, HookDecoration::kSuccessIcon,
                 HookDecoration::kFailureIcon, ":/resources/icons_svg/folder_open.svg",
                 ":/resources/icons_svg/save.svg", ":/resources/icons_svg/delete_bin.svg",
                 ":/resources/icons_svg/delete_x.svg", ":/resources/icons_svg/getfrom.svg" })
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void iconsAreCompiledInAndTintable()
    {
        QFETCH(QString, path);
        // The leading colon makes this a path into Qt's compiled-in resources. Opening fails if
        // the icon was left out of the resource file, wherever the test is run from.
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray svg = file.readAll();
        // Built from a QByteArray, the renderer parses the content itself. A QString argument
        // would be taken as a file name.
        QVERIFY(QSvgRenderer(svg).isValid());
        if (path.contains("bell") || path.contains("circled"))
            QVERIFY(svg.contains("#000000")); // the node widget tints this colour red
    }

    void hookedNodesAreDecoratedAndUndecorated()
    {
        CanvasWorld world;
        QVERIFY(world.load());
        QVERIFY(QTest::qWaitForWindowExposed(world.window.get()));
        // decorationOf looks at the current canvas only, so the tree must be shown before the
        // icons can be found.
        world.view->onTreeShowRequested(CanvasWorld::tree("Kitchen"));
        QWidget* icon = world.decorationOf(4);
        QWidget* other = world.decorationOf(9);
        QVERIFY(icon && other);
        // isHidden() asks whether the widget itself was hidden, whatever its parents do. The
        // visible state is checked separately further down, since that also depends on the canvas.
        QVERIFY(icon->isHidden() && other->isHidden());

        HooksManager* hooks = HooksManager::Instance();
        // The registry comes first, then the announcement, because announce() reads the hook back
        // from the registry. The other way round, it would announce an undecorated node.
        hooks->addHook(MakeHook(4, Hook::BREAKPOINT));
        world.announce(4);
        icon = world.decorationOf(4);
        QVERIFY(!icon->isHidden());
        QVERIFY(icon->toolTip().contains("Breakpoint"));
        QVERIFY(world.decorationOf(9)->isHidden());
        QTRY_VERIFY(icon->isVisible());
        // Looks for a single pure red pixel. The icons are drawn in black and tinted; pixels on an
        // edge may be blended, but one fully covered pixel is enough, and the loops stop at the
        // first.
        const QImage image = icon->grab().toImage();
        bool red = false;
        for (int x = 0; x < image.width() && !red; ++x) {
            for (int y = 0; y < image.height() && !red; ++y)
                red = image.pixelColor(x, y) == QColor(Qt::red);
        }
        QVERIFY(red);

        hooks->addHook(MakeHook(9, Hook::REPLACE, true, BT::SUCCESS));
        world.announce(9);
        QVERIFY(world.decorationOf(9)->toolTip().contains("Force Success"));
        QVERIFY(!world.decorationOf(9)->isHidden());
        // Adding a hook for a uid that already has one replaces it. The second announcement must
        // therefore swap the text from success to failure on the same node.
        hooks->addHook(MakeHook(9, Hook::REPLACE, true, BT::FAILURE));
        world.announce(9);
        QVERIFY(world.decorationOf(9)->toolTip().contains("Force Failure"));
        QTest::qWait(50);
        if (GraphicsWidget* canvas = world.view->splitWidget()->currentView())
            Shot(*canvas, "decorated_nodes");

        // Removed: the mode announces empty texts and the icon goes.
        hooks->removeHook(4);
        world.announce(4);
        QVERIFY(world.decorationOf(4)->isHidden());
        QVERIFY(!world.decorationOf(9)->isHidden());
    }
};

// ---------------------------------------------------------------------------------------------

/// The road of an answer: a fake executor waits at breakpoints, the panel and the prompt answer.
class TestAnswersReachExecutor : public QObject
{
    Q_OBJECT

    ZMQCommunicationManager* client() { return ZMQCommunicationManager::Instance(); }

    /// The publisher drops what it sends before the subscription has reached it: publish a
    /// uid without a hook (the registry ignores it) until the client reports one.
    bool warmUpSubscriber()
    {
        // Serves only as the context of the connection. When the function returns it is destroyed,
        // and with it the connection to the local flag, which would otherwise outlive its
        // variable.
        QObject receiver;
        bool arrived = false;
        QObject::connect(client(), &ZMQCommunicationManager::breakpointReached, &receiver,
            [&arrived](uint16_t uid) { arrived |= uid == kMarkerUid; });
        // Up to 150 attempts with 20 ms between them, so about three seconds before giving up. The
        // flag is only ever set by the marker and stays set, so another uid arriving later cannot
        // undo it.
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
        // The spy is set up before publishing so that a quick notification is not missed. The
        // second half of the condition accepts a signal that came before the waiting began, and
        // the last recorded uid must be the one published.
        QSignalSpy reached(HooksManager::Instance(), &HooksManager::breakpointReached);
        fake->publishBreakpoint(std::to_string(uid));
        return (reached.wait(kWait) || !reached.isEmpty())
            && reached.last().at(0).value<sapla::UID>() == uid;
    }

    // No test in this class may add a hook with this uid. Late markers would then pass for real
    // breakpoints and move the panel's lock.
    static constexpr std::uint16_t kMarkerUid = 1;

    std::vector<nlohmann::json> unlockBodies() const
    {
        // Keeps only the unlock requests, in the order in which the executor recorded them. Hook
        // insertions and other requests are skipped, so index 0 is the first answer given.
        std::vector<nlohmann::json> bodies;
        for (const auto& request : fake->requests()) {
            if (request.type() == sapla::Monitor::BREAKPOINT_UNLOCK)
                bodies.push_back(nlohmann::json::parse(request.body()));
        }
        return bodies;
    }

    // Replaced for every test, so the request counts always start at zero.
    std::unique_ptr<FakeExecutor> fake;

private slots:
    void init()
    {
        // Must run before the connection is made, as the registry is left untouched while
        // connected.
        EmptyRegistry();
        fake = std::make_unique<FakeExecutor>();
        client()->setTimeout(1000);
        // The spy exists before connect() is called, so it also catches a signal sent during that
        // call. The check after the wait accepts this case.
        QSignalSpy connected(client(), &ZMQCommunicationManager::connected);
        client()->connect("127.0.0.1", fake->port());
        QVERIFY(connected.wait(kWait) || !connected.isEmpty());
        QVERIFY(client()->isConnected());
        // Without this, the first breakpoint of a test could be lost before the subscription is in
        // place. If it fails, the test function itself is not run.
        QVERIFY(warmUpSubscriber());
    }

    void cleanup()
    {
        // The order matters: the registry can only be emptied once the client has really
        // disconnected, and the executor goes last so that the client does not lose its peer while
        // it is still connected.
        client()->disconnect();
        QTRY_VERIFY(!client()->isConnected());
        EmptyRegistry();
        fake.reset();
    }

    void panelAnswersAndReArmsForTheOtherWait()
    {
        HooksManager* hooks = HooksManager::Instance();
        Panel panel;
        Wire(panel.widget, *hooks);
        hooks->addHook(MakeHook(4, Hook::BREAKPOINT));
        hooks->addHook(MakeHook(9, Hook::BREAKPOINT));
        // Read straight after the two calls without waiting: with a connection up, adding a hook
        // sends it to the executor before addHook returns.
        QCOMPARE(fake->count(sapla::Monitor::HOOK_INSERT), 2);
        QCOMPARE(panel.rows(), 2);

        QVERIFY(reach(4));
        QVERIFY(reach(9));
        // The later notification holds the lock, so the next answer goes to 9 although 4 has
        // waited longer.
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(9));

        QTest::mouseClick(panel.button("buttonSuccess"), Qt::LeftButton);
        // The click runs through the panel's signal into the registry and on to the executor, so
        // the request is already recorded here and no wait is needed.
        auto bodies = unlockBodies();
        QCOMPARE(bodies.size(), size_t(1));
        QCOMPARE(bodies[0]["uid"].get<int>(), 9);
        QCOMPARE(bodies[0]["desired_status"].get<std::string>(), std::string("SUCCESS"));
        // The executor still waits at 4: the panel answers that one now.
        QCOMPARE(panel.widget.lockedBreakpoint(), std::optional<sapla::UID>(4));
        QVERIFY(panel.answerFrame()->isEnabled());
        QVERIFY(panel.marked(0) && !panel.marked(1));

        // The second answer goes to 4 because the panel was armed again by itself. The continue
        // button travels as "SKIPPED" in the message.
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
        // A hook for one use only, so the answer must also remove it. The panel tests above answer
        // repeating hooks, which stay.
        hooks->addHook(MakeHook(12, Hook::BREAKPOINT, true));
        QVERIFY(reach(12));

        // The canvas styling keeps the waiting uid on the prompt and answers with it.
        GraphicsHookPrompt prompt;
        // Stored as an unsigned value and read back with toUInt() in the handler. The prompt
        // itself knows nothing of uids; its signals carry none, so this property is the only link
        // to the breakpoint.
        prompt.setProperty("uid", 12u);
        QObject::connect(&prompt, &GraphicsHookPrompt::failureSelected, hooks, [&prompt, hooks] {
            // The answer goes to the registry without passing through the panel. The panel follows
            // only because of the registry's signals, as the last checks of this test show.
            hooks->unlockBreakpoint(prompt.property("uid").toUInt(), BT::FAILURE);
        });
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        QTest::mouseClick(prompt.findChild<QPushButton*>("promptFailure"), Qt::LeftButton);

        const auto bodies = unlockBodies();
        QCOMPARE(bodies.size(), size_t(1));
        QCOMPARE(bodies[0]["uid"].get<int>(), 12);
        QCOMPARE(bodies[0]["desired_status"].get<std::string>(), std::string("FAILURE"));
        // The message says false even though the hook was for one use. The removal shows up in the
        // registry instead, which is empty afterwards.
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
        // Set after the breakpoint has been reached, so only the answer meets the error reply and
        // not the setup before it.
        fake->setFault(sapla::Monitor::BREAKPOINT_UNLOCK, sapla::testing::Fault::ErrorFrame);
        QTest::mouseClick(panel.button("buttonFailure"), Qt::LeftButton);
        // The request did get to the executor once, but it was refused. The registry must then not
        // report an unlock, so lock and mark stay and the user can answer again.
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
    void init() { EmptyRegistry(); }

    void saveThenLoadGivesTheSameRows()
    {
        CanvasWorld world;
        QVERIFY(world.load());
        HooksManager* hooks = HooksManager::Instance();
        Panel panel;
        // With the data hub given, rows get their names from the kitchen tree: uid 9 becomes
        // "Kitchen/CloseDoor" and uid 4 "Kitchen/OpenDoor".
        Wire(panel.widget, *hooks, world.data.get());
        const QTemporaryDir dir;
        const QString path = dir.filePath("kitchen.bthooks");
        QObject::connect(
            &panel.widget, &HooksWidget::saveHooksRequest, &panel.widget, [&](const QString& file) {
                HooksFile::save(file, *hooks, *world.data, &panel.widget);
            });
        // The callback passes on the names found with each hook. A row for the same uid may
        // already exist through the registry's signal; since addHook updates in place, each uid
        // still has one row.
        QObject::connect(
            &panel.widget, &HooksWidget::loadHooksRequest, &panel.widget, [&](const QString& file) {
                HooksFile::load(
                    file, *hooks,
                    [&](const Hook::Ptr& hook, const QString& tree, const QString& node) {
                        panel.widget.addHook(*hook, tree, node);
                    },
                    &panel.widget);
            });

        // Added as 9 and then 4, so the panel's order differs from the file's. The checks on the
        // saved file would not notice a missing sort if the hooks were added in ascending order.
        hooks->addHook(MakeHook(9, Hook::REPLACE, true, BT::FAILURE));
        hooks->addHook(MakeHook(4, Hook::BREAKPOINT));
        QCOMPARE(panel.rows(), 2);
        QCOMPARE(panel.text(0), QStringLiteral("Kitchen/CloseDoor"));

        // The recorder inside CanvasWorld is the one in force here, so the answers are queued
        // there. The path must be pushed before the click, or the dialog counts as cancelled.
        world.prompts.saveFileAnswers.push_back(path);
        panel.button("buttonSaveHooks")->click();
        QVERIFY(world.prompts.warnings.empty());
        const auto saved = nlohmann::json::parse(ReadWholeFile(path).toStdString());
        QCOMPARE(saved["Hooks"].size(), size_t(2));
        QCOMPARE(saved["Hooks"][0]["hook"]["uid"].get<int>(), 4); // ascending uid
        QCOMPARE(saved["Hooks"][0]["nodeName"].get<std::string>(), std::string("OpenDoor"));
        QCOMPARE(saved["Hooks"][1]["treeName"].get<std::string>(), std::string("Kitchen"));

        // Goes through the registry, so both registry and panel are empty before loading. Whatever
        // appears afterwards can only come from the file.
        panel.button("buttonRemoveAll")->click();
        QCOMPARE(panel.rows(), 0);
        QVERIFY(!panel.button("buttonRemoveAll")->isEnabled());

        world.prompts.openFileAnswers.push_back(path);
        panel.button("buttonLoadHooks")->click();
        QVERIFY(world.prompts.warnings.empty());
        QCOMPARE(panel.rows(), 2);
        QStringList rows { panel.text(0), panel.text(1) };
        // The order of rows after loading is not part of what is promised, so the texts are sorted
        // before comparing.
        rows.sort();
        // The extra parentheses keep the comma inside the braces from being read as another macro
        // argument.
        QCOMPARE(rows, (QStringList { "Kitchen/CloseDoor", "Kitchen/OpenDoor" }));
        QCOMPARE(hooks->getHooks().size(), size_t(2));
        QCOMPARE(hooks->getHook(9, Hook::PRE)->desired_status, BT::FAILURE);
        QVERIFY(panel.button("buttonRemoveAll")->isEnabled());
    }

    void refusedFileLeavesThePanel()
    {
        HooksManager* hooks = HooksManager::Instance();
        PromptRecorder prompts;
        Panel panel;
        // Wired without a data hub, so the existing row reads "?/?". The last check uses that text
        // to show that the refused file did not rename the row.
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
        // Exactly one warning, and a false result: the whole file is refused with one message, and
        // the hook already in the panel stays.
        QCOMPARE(prompts.warnings.size(), size_t(1));
        QCOMPARE(prompts.warnings[0].title, QStringLiteral("Error reading file"));
        QCOMPARE(panel.rows(), 1);
        QCOMPARE(panel.text(0), QStringLiteral("?/?"));
    }
};

// A new test class has to be added to this list. The .moc include below is needed because the
// Q_OBJECT classes are declared in this source file and not in a header.
SAPLA_QT_TEST_MAIN(TestHooksPanel, TestHookDialog, TestHookPrompt, TestHookDecoration,
    TestAnswersReachExecutor, TestHooksPanelFiles)
#include "test_hooks_widgets.moc"
