/*
 * Opens, refuses, reopens and closes logs in a complete replay mode and checks that all its parts
 * agree. A test writes a log to disk and opens it through openFile, the load dialog or the
 * recent-files menu. It then reads the outcome from the log info, data hub, canvas, table, player
 * and labels. Dialogs are answered from lists prepared beforehand and recorded, so answers have to
 * be queued before the call that asks. The last suffix and the recent files are stored settings
 * that can outlive a world, which is why tests that set the suffix remove it again.
 */
#include "replay_mode_fixture.h"
#include "replay_mode_tests.h"

#include "utils/transitions_model.h"
#include "widgets/transitions_widget.h"
#include "widgets/trees_widget.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

using namespace replaytest;

namespace {

// Reads just the entries above the first separator, which are the recent logs, newest first.
// Anything after the separator is left out of the comparisons.
QStringList MenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            break;
        texts << action->text();
    }
    return texts;
}

// Looks the button up by object name below the left panel. findChild gives null for an unknown
// name, so a button renamed in the UI has to be renamed here too.
QPushButton* Button(const ReplayWorld& w, const char* name)
{
    return w.mode->leftPanel()->findChild<QPushButton*>(QString::fromLatin1(name));
}

// A tree is identified by the path of its log plus its name: "/tmp/run.btlog" and "MainTree" give
// "/tmp/run.btlog/MainTree". Trees of the same name from two logs therefore stay apart.
TreeID Tree(const QString& path, const QString& name)
{
    return TreeID { path + "/" + name, name };
}

} // namespace

void TestReplayOpen::traceLogOpensThroughItsParser()
{
    ReplayWorld w;
    // The spies have to exist before the log is opened, as they record only signals emitted after
    // their construction.
    QSignalSpy pages(w.view, &ViewController::stateChanged);
    QSignalSpy rightPanel(w.view, &ViewController::rightPanelVisiblityChanged);
    const QString path = w.openRun();
    QVERIFY(!path.isEmpty());
    QVERIFY(w.prompts.warnings.empty());

    QVERIFY(w.mode->logInfo());
    QCOMPARE(w.mode->logInfo()->transitions.size(), kRun.size());
    const auto trees = w.data->trees();
    QVERIFY(trees.contains(Tree(path, "MainTree")));
    QVERIFY(trees.contains(Tree(path, "Patrol")));
    for (const auto& [id, tree] : trees) // stored with their hashes, as the editor's are
        QVERIFY(tree->hash != 0);
    QCOMPARE(w.mode->mainTreeName(), QString("MainTree"));

    // The list: the log's row with its trees (a tree file's subtree nodes name no full path,
    // so the trees are not nested).
    TreeModel* list = w.mode->treesWidget()->model();
    QCOMPARE(list->rootAddress(), path);
    const QModelIndex root = list->index(0, 0);
    QCOMPARE(list->rowCount(root), 2);
    QCOMPARE(list->index(0, 0, root).data().toString(), QString("MainTree"));
    QCOMPARE(list->index(1, 0, root).data().toString(), QString("Patrol"));

    // The main tree is on a canvas, at the run's start.
    GraphicsWidget* canvas = w.canvas();
    QVERIFY(canvas);
    QCOMPARE(canvas->loadedTree(), Tree(path, "MainTree"));
    QCOMPARE(ReplayWorld::canvasStatus(canvas, 5001), int(BT::RUNNING));
    QCOMPARE(ReplayWorld::canvasStatus(canvas, 5002), int(BT::RUNNING));
    QCOMPARE(ReplayWorld::canvasStatus(canvas, 5004), int(BT::IDLE));

    QVERIFY(!pages.isEmpty());
    // The last signal counts, since opening may pass through other states first. Page 1 goes with
    // a loaded log; closing returns to 0.
    QCOMPARE(pages.last().at(0).toInt(), 1);
    QVERIFY(!rightPanel.isEmpty());
    QCOMPARE(rightPanel.last().at(0).toBool(), true);
    QVERIFY(Button(w, "buttonClose")->isEnabled());
}

// Checks what is derived from the log on loading: the snapshots, the table rows and the player's
// range.
void TestReplayOpen::loadingBuildsSnapshotsAndTheTable()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    const auto& info = *w.mode->logInfo();
    QVERIFY(!info.snapshots.empty());
    // A snapshot at transition 0 means that there is one at or before any position in the log.
    QCOMPARE(info.snapshots.front().transition_index, std::int64_t(0));

    TransitionsModel* table = w.mode->transitionsWidget()->model();
    QVERIFY(table);
    // One row per transition, in log order. Column 1 is the node's name, column 2 the status it
    // leaves and column 3 the status it enters. The previous status is not recorded in a step; it
    // comes from the node's earlier transition.
    QCOMPARE(table->rowCount(), int(kRun.size()));
    // Row 2: go_home RUNNING -> SUCCESS; row 6: battery_check RUNNING -> FAILURE.
    QCOMPARE(table->data(table->index(2, 1), TransitionsModel::RawValueRole).toString(),
        QString("go_home"));
    QCOMPARE(table->data(table->index(2, 2), Qt::DisplayRole).toString(), QString("RUNNING"));
    QCOMPARE(table->data(table->index(2, 3), Qt::DisplayRole).toString(), QString("SUCCESS"));
    QCOMPARE(table->data(table->index(6, 1), TransitionsModel::RawValueRole).toString(),
        QString("battery_check"));
    QCOMPARE(table->data(table->index(6, 3), Qt::DisplayRole).toString(), QString("FAILURE"));
    // First sight of a node: its previous status is IDLE.
    QCOMPARE(table->data(table->index(0, 2), Qt::DisplayRole).toString(), QString("IDLE"));

    // The player has the log, over all of it.
    QCOMPARE(w.mode->player()->transitionsCount(), int(kRun.size()));
    // The first step lies at 5'000 µs and the duration is counted from there, so the log ends at
    // 1'005'000 µs.
    QCOMPARE(w.mode->player()->firstTimestamp(), Microseconds(5000));
    QCOMPARE(w.mode->player()->duration(), Microseconds(1'000'000));
}

// Offsets are in microseconds. 2'400'000'000 is 2'400 s, or forty minutes, and no longer fits a
// signed 32-bit number. 90'061'001'000 is 86'400 s plus 3'661.001 s, which gives one day and
// 01:01:01.001.
void TestReplayOpen::labelsShowCountDurationAndStart_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<quint64>("lastOffset");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<bool>("hasDate");
    QTest::newRow("relative times")
        << qint64(5000) << quint64(1'000'000) << "00:00:01.000" << false;
    QTest::newRow("forty minutes")
        << qint64(0) << quint64(2'400'000'000ULL) << "00:40:00.000" << false;
    QTest::newRow("a day and more")
        << qint64(0) << quint64(90'061'001'000ULL) << "1d, 01:01:01.001" << false;
    QTest::newRow("epoch microseconds")
        << qint64(1'700'000'000'000'000LL) << quint64(1'500'000) << "00:00:01.500" << true;
}

void TestReplayOpen::labelsShowCountDurationAndStart()
{
    QFETCH(qint64, first);
    QFETCH(quint64, lastOffset);
    QFETCH(QString, duration);
    QFETCH(bool, hasDate);
    ReplayWorld w;
    // Three steps give the count of 3, and only the first and last set the duration; the middle
    // one at 10 µs must not affect it.
    const std::vector<Step> run = { { 0, 5001, BT::RUNNING }, { 10, 5002, BT::RUNNING },
        { lastOffset, 5001, BT::SUCCESS } };
    const QString path = w.write("times.btlog", TraceLog(RunXml(), first, run));
    QVERIFY(w.mode->openFile(path));
    QCOMPARE(w.label("labelCount"), QString("3"));
    QCOMPARE(w.label("labelDuration"), duration);
    // Microseconds divided by 1000 give the milliseconds Qt expects. The date is formatted in
    // local time here too, so the test holds in any time zone. For small relative times the label
    // shows "-" instead of a date in 1970.
    const QString date = QDateTime::fromMSecsSinceEpoch(first / 1000)
                             .toString(QStringLiteral("[yyyy/MM/dd] HH:mm:ss"));
    QCOMPARE(w.label("labelFirstTime"), hasDate ? date : QString("-"));
}

void TestReplayOpen::refusedLogLeavesTheLoadedOneUntouched_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Valid bytes throughout the first three rows, so there the file name alone can be the reason
    // for refusing. The suffix is compared with its case: "BTLOG" is not "btlog".
    const QByteArray good = TraceLog(RunXml(), 0);
    QTest::newRow("unknown suffix")
        << "run.txt" << good << "The file extension [txt] is not recognized as a valid one";
    QTest::newRow("no suffix") << "runlog" << good
                               << "The file extension [] is not recognized as a valid one";
    QTest::newRow("suffix of another case")
        << "run.BTLOG" << good << "The file extension [BTLOG] is not recognized as a valid one";
    QTest::newRow("truncated header") << "cut.btlog" << good.left(24) << "Corrupted file";
    QByteArray protocol = good;
    // Overwrites one header byte, and the message has to name that value. The write detaches the
    // copy, so good itself stays unchanged.
    protocol[18] = 7;
    QTest::newRow("unknown protocol")
        << "proto.btlog" << protocol << "Not supporting protocol number [7]";
    // Header and record are well formed and only the XML breaks off, so the error has to come from
    // the XML step.
    QTest::newRow("broken XML") << "xml.btlog"
                                << fixtures::TraceHead("<root><BehaviorTree", 0)
            + fixtures::TraceRecord(0, 1, 1)
                                << "Error parsing the XML:\n";
}

// A file that cannot be read must be refused before anything of the current log is torn down. The
// log info and the canvas are compared by pointer, so reloading the same log would fail the test
// as well.
void TestReplayOpen::refusedLogLeavesTheLoadedOneUntouched()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    ReplayWorld w;
    const QString loaded = w.openRun();
    QVERIFY(!loaded.isEmpty());
    const auto info = w.mode->logInfo();
    GraphicsWidget* canvas = w.canvas();

    QVERIFY(!w.mode->openFile(w.write(name, bytes)));
    QCOMPARE(w.prompts.warnings.size(), size_t(1));
    const auto& box = w.prompts.warnings.front();
    QCOMPARE(box.title, QString("Error loading File"));
    // Only the beginning is compared, because the XML error goes on with details from the parser.
    QVERIFY2(box.text.startsWith(text), qPrintable(box.text));
    QVERIFY(!box.hasParent);

    // Nothing of the loaded log is lost.
    QCOMPARE(w.mode->logInfo(), info);
    QCOMPARE(w.mode->logInfo()->transitions.size(), kRun.size());
    QVERIFY(w.data->trees().contains(Tree(loaded, "MainTree")));
    QCOMPARE(w.canvas(), canvas);
    QCOMPARE(w.mode->transitionsWidget()->model()->rowCount(), int(kRun.size()));
    QCOMPARE(w.mode->player()->transitionsCount(), int(kRun.size()));
    // A refused file does not enter the recent list either.
    QCOMPARE(MenuTexts(w.mode->recentFilesMenu()), QStringList { loaded });
    QCOMPARE(w.label("labelCount"), QString::number(kRun.size()));
}

// Differs from a refused file: the log parses but holds no records, so openFile returns false and
// the log loaded before is gone too. The user gets an information box, not a warning.
void TestReplayOpen::logWithoutTransitionsEmptiesTheMode()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    QVERIFY(!w.mode->openFile(w.write("empty.btlog", fixtures::TraceHead(RunXml(), 0))));
    QCOMPARE(w.prompts.informations.size(), size_t(1));
    QCOMPARE(w.prompts.informations.front().title, QString("Empty log"));
    QCOMPARE(w.prompts.informations.front().text,
        QString("The file was parsed correctly, but it doesn't contain any transitions."));
    QVERIFY(!w.mode->logInfo());
    QVERIFY(w.data->trees().empty());
    QVERIFY(!w.canvas());
    QCOMPARE(w.label("labelCount"), QString("-"));
    QVERIFY(!Button(w, "buttonClose")->isEnabled());
}

// Here the log parses, but its tree cannot be taken over. Whatever was set up by then has to be
// undone, so no log, tree, canvas or recent entry remains.
void TestReplayOpen::rejectedTreeLeavesTheModeEmpty()
{
    ReplayWorld w;
    // A node without a model: the data hub asks its wizard, which the recorder cancels.
    const QByteArray xml = R"(<root KSTRN_format="4"><BehaviorTree ID="T">)"
                           R"(<Unheard _uid="1"/></BehaviorTree></root>)";
    const QString path = w.write("unknown.btlog", TraceLog(xml, 0, { { 0, 1, BT::RUNNING } }));
    // Has to come before the call. It also makes the message an expectation: the test fails if it
    // is never printed.
    QTest::ignoreMessage(QtDebugMsg, "treeNotReady");
    QVERIFY(!w.mode->openFile(path));
    QCOMPARE(w.prompts.wizardTexts.size(), 1);
    QVERIFY(!w.mode->logInfo());
    QVERIFY(w.data->trees().empty());
    QVERIFY(!w.canvas());
    QCOMPARE(w.mode->player()->transitionsCount(), 0);
    QVERIFY(MenuTexts(w.mode->recentFilesMenu()).isEmpty());
}

void TestReplayOpen::unorderedRecordsAreReplayedInTimeOrder()
{
    ReplayWorld w;
    // The offsets are added to the start of 1'000, giving 4'000, 2'000, 3'000 and 4'000 µs.
    // Sorted, the log runs from 2'000 to 4'000 µs, so its duration is 2'000 µs and is not counted
    // from the start time in the header. The two records at 4'000 need a stable sort to stay in
    // recorded order.
    const std::vector<Step> run = { { 3000, 5002, BT::SUCCESS }, { 1000, 5001, BT::RUNNING },
        { 2000, 5002, BT::RUNNING }, { 3000, 5001, BT::SUCCESS } };
    QVERIFY(w.mode->openFile(w.write("unordered.btlog", TraceLog(RunXml(), 1000, run))));
    const auto& ts = w.mode->logInfo()->transitions;
    QCOMPARE(ts.front().timestamp, Microseconds(2000));
    QCOMPARE(ts.back().timestamp, Microseconds(4000));
    // Records of one time keep their recorded order.
    QCOMPARE(ts[2].node_uid, std::uint16_t(5002));
    QCOMPARE(ts[3].node_uid, std::uint16_t(5001));
    QCOMPARE(w.mode->player()->duration(), Microseconds(2000));
    QCOMPARE(w.label("labelDuration"), QString("00:00:00.002"));
    // At the end every node holds its last status.
    w.mode->player()->seek(Microseconds(4000));
    QCOMPARE(int(w.mode->player()->currentStates().at(5002)), int(BT::SUCCESS));
    QCOMPARE(int(w.mode->player()->currentStates().at(5001)), int(BT::SUCCESS));
}

void TestReplayOpen::openDialogOffersTheFamilyUsedLast()
{
    ReplayWorld w;
    // With the default ("db3") and after a 4.x log the 4.x filter comes first.
    QVERIFY(w.mode->fileFilters().startsWith("BehaviorTree 4.x Logs ("));
    // The space after the pattern belongs to the check: it ends the pattern, so a longer suffix
    // that begins with btlog would not match.
    QVERIFY(w.mode->fileFilters().contains("*.btlog "));

    const QString path = w.write("dialog.btlog", TraceLog(RunXml(), 0));
    // One answer for two requests: the first load uses it up, and the second finds none and counts
    // as cancelled.
    w.prompts.openFileAnswers = { path };
    w.mode->onLoadRequested();
    QCOMPARE(w.prompts.openFiles.size(), size_t(1));
    QCOMPARE(w.prompts.openFiles.front().caption, QString("Log File"));
    QCOMPARE(w.prompts.openFiles.front().settingsKey, QString("Replay::LoadFile"));
    QCOMPARE(w.prompts.openFiles.front().filter, w.mode->fileFilters());
    QVERIFY(w.mode->logInfo());
    // A log opened through the dialog stores its suffix, without the dot. The stored value decides
    // which filter comes first next time.
    QCOMPARE(Keys::ReplayLastExtension.read(), QString("btlog"));

    // A cancelled dialog changes nothing.
    const auto info = w.mode->logInfo();
    w.mode->onLoadRequested();
    QCOMPARE(w.mode->logInfo(), info);

    // A 3.x suffix last: the 3.x filter first.
    Keys::ReplayLastExtension.write("fbl");
    QVERIFY(w.mode->fileFilters().startsWith("BehaviorTree 3.x Logs (*.fbl )"));
    // The setting is stored outside this world, so it is removed to keep it from reaching later
    // tests.
    Keys::ReplayLastExtension.remove();
}

void TestReplayOpen::recentLogsKeepTheTenNewest()
{
    ReplayWorld w;
    QStringList opened;
    // Eleven logs for ten places. Each is put in front, so opened runs from run10 down to run0,
    // and its first ten entries leave out run0.
    for (int i = 0; i < 11; ++i) {
        const QString path = w.openRun(QStringLiteral("run%1.btlog").arg(i));
        QVERIFY(!path.isEmpty());
        opened.prepend(path);
    }
    QMenu* menu = w.mode->recentFilesMenu();
    QCOMPARE(MenuTexts(menu), opened.mid(0, 10));
    QCOMPARE(Keys::ReplayRecentFiles.read(), opened.mid(0, 10));

    // The same log again: one entry, at the top, the only one with the shortcut.
    QVERIFY(w.mode->openFile(opened[4]));
    // opened[4] is run6, which is already listed, so it has to move to the top without pushing
    // another log out.
    const QStringList texts = MenuTexts(menu);
    QCOMPARE(texts.size(), 10);
    QCOMPARE(texts.front(), opened[4]);
    QCOMPARE(texts.count(opened[4]), 1);
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.front()->shortcut(), QKeySequence("Ctrl+Shift+R"));
    for (int i = 1; i < 10; ++i)
        QVERIFY(actions[i]->shortcut().isEmpty());
    QVERIFY(Button(w, "buttonRecent")->isEnabled());
    // The menu's own action is handed out for shortcuts, not the single entries.
    QCOMPARE(w.mode->shortcutActions(), QList<QAction*> { menu->menuAction() });
}

void TestReplayOpen::recentLogReopensWithoutTouchingTheLastSuffix()
{
    // The log lies in a folder of its own, so it is still there when the first world is gone.
    QTemporaryDir dir;
    const QString path = dir.filePath("again.btlog");
    QVERIFY(fixtures::WriteFile(path, TraceLog(RunXml(), 0)));
    {
        ReplayWorld first;
        QVERIFY(first.mode->openFile(path));
    }
    // Set to a suffix other than that of the log, so that an overwrite by the reopening would
    // show. Only the dialog's choice may change it.
    Keys::ReplayLastExtension.write("fbl");
    // A new mode reads the list back.
    ReplayWorld w(ReplayWorld::KeepSettings);
    QMenu* menu = w.mode->recentFilesMenu();
    QCOMPARE(MenuTexts(menu), QStringList { path });
    menu->actions().front()->trigger();
    QVERIFY(w.mode->logInfo());
    QCOMPARE(w.mode->logInfo()->transitions.size(), kRun.size());
    QCOMPARE(Keys::ReplayLastExtension.read(), QString("fbl"));
    Keys::ReplayLastExtension.remove();
}

// Clearing has to empty both the menu and the stored list; otherwise the entries would return with
// the next mode.
void TestReplayOpen::clearingRecentLogsDisablesTheButton()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    QVERIFY(!w.openRun("second.btlog").isEmpty());
    auto* clear = w.mode->findChild<QAction*>("actionClearRecentFiles");
    QVERIFY(clear);
    QCOMPARE(clear->text(), QString("Clear"));
    clear->trigger();
    QVERIFY(MenuTexts(w.mode->recentFilesMenu()).isEmpty());
    QVERIFY(Keys::ReplayRecentFiles.read().isEmpty());
    QVERIFY(!Button(w, "buttonRecent")->isEnabled());
    // The log itself stays.
    QVERIFY(w.mode->logInfo());
}

void TestReplayOpen::closeEmptiesEverything()
{
    ReplayWorld w;
    QVERIFY(!w.openRun().isEmpty());
    // Created after the log was opened, so it sees only the signals from closing.
    QSignalSpy pages(w.view, &ViewController::stateChanged);
    Button(w, "buttonClose")->click();
    QVERIFY(!w.mode->logInfo());
    QVERIFY(w.mode->mainTreeName().isEmpty());
    QVERIFY(w.data->trees().empty());
    QVERIFY(!w.canvas());
    QCOMPARE(w.mode->transitionsWidget()->model()->rowCount(), 0);
    QCOMPARE(w.mode->treesWidget()->model()->rowCount(), 0);
    QCOMPARE(w.mode->player()->transitionsCount(), 0);
    for (const char* label : { "labelCount", "labelFirstTime", "labelDuration" })
        QCOMPARE(w.label(label), QString("-"));
    QVERIFY(!Button(w, "buttonClose")->isEnabled());
    QCOMPARE(pages.last().at(0).toInt(), 0);
    // The built-in models are back.
    QVERIFY(w.data->findModel("Sequence"));
    // Closing resets the models as well: a model that the log brought along must not be offered
    // afterwards.
    QVERIFY(!w.data->findModel("MoveBase"));
}

void TestReplayOpen::sqlSessionIsAskedThroughThePrompts_data()
{
    QTest::addColumn<int>("answer");
    // The answer is an index into the offered sessions, and -1 is a cancelled prompt. Session 1
    // has one transition and session 2 has two, so the count shows which was loaded.
    QTest::addColumn<int>("transitions"); // 0: nothing opened
    QTest::newRow("first session") << 0 << 1;
    QTest::newRow("second session") << 1 << 2;
    QTest::newRow("cancelled") << -1 << 0;
}

void TestReplayOpen::sqlSessionIsAskedThroughThePrompts()
{
    QFETCH(int, answer);
    QFETCH(int, transitions);
    ReplayWorld w;
    const QString path = w.dir.filePath("two.sqll");
    // The first number of each transition row is its session. Answer 1 therefore picks session 2
    // with its two rows, and rows of the other session must not be mixed in.
    QVERIFY(fixtures::WriteSqlLog(path,
        { { 1, RunXml(), "2024-03-01T10:00:00" }, { 2, RunXml(), "2024-03-02T11:00:00" } },
        { { 1, 5001, 1, 10 }, { 2, 5001, 1, 20 }, { 2, 5001, 2, 30 } }));
    w.prompts.itemAnswers.push_back(answer);

    QCOMPARE(w.mode->openFile(path), transitions > 0);

    QCOMPARE(w.prompts.itemQuestions.size(), size_t(1));
    const PromptRecorder::Item& asked = w.prompts.itemQuestions[0];
    QCOMPARE(asked.title, QString("Choose session"));
    QCOMPARE(asked.label, QString("Select the time which the session started"));
    // The sessions are offered by start time, in file order. The list stands in parentheses
    // because the macro would otherwise split it at its commas.
    QCOMPARE(asked.items,
        (QStringList { QDateTime(QDate(2024, 3, 1), QTime(10, 0)).toString(Qt::TextDate),
            QDateTime(QDate(2024, 3, 2), QTime(11, 0)).toString(Qt::TextDate) }));
    QVERIFY(!asked.hasParent);
    if (transitions > 0) {
        QVERIFY(w.prompts.warnings.empty());
        QVERIFY(w.mode->logInfo());
        QCOMPARE(int(w.mode->logInfo()->transitions.size()), transitions);
    } else {
        // Cancelling takes the same way out as a failed load: openFile returns false, and the
        // reason appears in the usual warning.
        QCOMPARE(w.prompts.warningTitles(), QStringList { "Error loading File" });
        QCOMPARE(w.prompts.warnings[0].text, QString("Canceled by the user"));
        QVERIFY(!w.mode->logInfo());
    }
}
