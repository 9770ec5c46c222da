/*
 * Drives the project panel the way a user would, through its context menus, its in-place editor
 * and drag and drop, and checks the signals, prompts and rows that come out. Each test starts from
 * a panel with known files, puts signal spies and, where a dialog may appear, a prompt recorder in
 * place, and then performs the action. That order matters: a spy counts only what is emitted while
 * it exists, so it comes after the setup calls it should ignore and before the action. Many menu
 * entries only ask for something by signal, so several tests also check that the rows have not
 * changed yet. The table-driven tests take their inputs and expected counts from the function of
 * the same name ending in _data.
 */
#include "test_classes.h"

#include "canvas/split_tab_widget.h"
#include "panel_helpers.h"
#include "prompt_recorder.h"
#include "widgets/project_tree_model.h"

#include <QDataStream>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QtEndian>

#include <memory>

namespace {

// The editor the view has open; closed ones linger until their deferred deletion.
QLineEdit* OpenEditor(QWidget* viewport)
{
    for (QLineEdit* edit : viewport->findChildren<QLineEdit*>()) {
        if (edit->isVisible())
            return edit;
    }
    // Null means that no editor is open yet. TypeIntoEditor relies on this and keeps asking until
    // it gets one.
    return nullptr;
}

using Role = ProjectWidget::DataRole;

const QString kA = QStringLiteral("/data/a.xml");
const QString kB = QStringLiteral("/data/b.xml");
// The ":/" prefix is Qt's resource path. The tests use it for a file that was never saved: its
// Reload is disabled, and its Save carries the same flag as "Save as...".
const QString kNew = QStringLiteral(":/resources/untitled_1.xml");

/// A shown panel holding a.xml (Main, Sub) and b.xml (Other).
struct ShownPanel : Panel
{
    ShownPanel()
    {
        widget.resize(280, 420);
        // The panel has to be on screen before an editor is looked for, because isVisible() is
        // true only when all parents are shown too.
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // The expected counts in the tests rest on these rows. Removing a.xml, for example, must
        // give two treeRemoved signals, one for Main and one for Sub.
        widget.onFileLoaded(kA, { "Main", "Sub" });
        widget.onFileLoaded(kB, { "Other" });
    }
};

// Types into the in-place editor of the view and commits it with Return, as a user would.
void TypeIntoEditor(Panel& panel, const QString& text)
{
    // On a busy machine the editor may open after the menu has closed.
    QLineEdit* editor = nullptr;
    // Each poll runs the event loop, which lets a pending editor open. The assignment inside the
    // condition keeps the pointer found by the last poll for the lines below.
    QTRY_VERIFY((editor = OpenEditor(panel.view()->viewport())) != nullptr);
    // With everything selected, the typed text replaces the old name instead of being added to it.
    // An empty text needs Backspace, because keyClicks with an empty string sends no key and the
    // old name would stay.
    editor->selectAll();
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Backspace);
    else
        QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits queued
}

// mimeData() hands a newly allocated object to its caller, so it is wrapped at once. The index
// must come from the proxy, as panel.at() gives it in these tests, because the proxy builds the
// data.
std::unique_ptr<QMimeData> DragOf(Panel& panel, const QModelIndex& index)
{
    return std::unique_ptr<QMimeData>(panel.proxy()->mimeData({ index }));
}

// Drops as the view does after a drag of `dragged` onto `target`, and removes the dragged row
// when the drop succeeded (the view's move).
bool DropOnto(Panel& panel, const QModelIndex& dragged, const QModelIndex& target)
{
    // The data is made before anything moves, so it describes the dragged row as it was when the
    // drag began.
    std::unique_ptr<QMimeData> mime = DragOf(panel, dragged);
    // Row and column -1 mean a drop on the target row itself, not between its children. The
    // question comes first, as in a real drag, and a refusal here ends the drop before the model
    // is touched.
    if (!panel.proxy()->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, target))
        return false;
    // The drop adds a row elsewhere in the same model. A persistent index follows the dragged row
    // through such changes, while a plain one might point to another row by the time of the
    // removal.
    const QPersistentModelIndex source(dragged);
    if (!panel.proxy()->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, target))
        return false;
    // This is reached only after an accepted drop, so a refused one leaves the source row in its
    // file.
    panel.proxy()->removeRow(source.row(), source.parent());
    return true;
}

} // namespace

void TestProjectMenus::noMenuOutsideRows()
{
    ShownPanel panel;
    PromptRecorder prompts;
    // An invalid index stands for the empty area below the rows, and an empty list means that no
    // entry was offered.
    const auto entries = RunMenu(panel, QModelIndex());
    QVERIFY(entries.empty());
}

void TestProjectMenus::projectMenuWithoutPath()
{
    ShownPanel panel;
    auto entries = RunMenu(panel, panel.at());
    QCOMPARE(Texts(entries),
        QStringList({ "Rename", "Add New File", "Add File", "-", "Reload", "Clear" }));
    // Files are loaded and Clear is still disabled, so its state does not depend on whether the
    // project has rows.
    QVERIFY(!EnabledOf(entries, "Reload"));
    QVERIFY(!EnabledOf(entries, "Clear"));
    // Entries without text, the separators, need no icon. The text passed to QVERIFY2 names the
    // entry that fails.
    for (const MenuEntry& entry : entries)
        QVERIFY2(entry.text.isEmpty() || entry.hasIcon, qPrintable(entry.text));

    // An unsaved change is enough to enable Clear, even without a project path.
    panel.widget.setProjectChanged(true);
    // The returned list describes one opening of the menu, so the menu has to be opened again to
    // see the new state.
    entries = RunMenu(panel, panel.at());
    QVERIFY(EnabledOf(entries, "Clear"));
    QSignalSpy close(&panel.widget, &ProjectWidget::projectCloseRequest);
    RunMenu(panel, panel.at(), "Clear");
    QCOMPARE(close.size(), 1);
}

void TestProjectMenus::projectMenuWithPath()
{
    ShownPanel panel;
    panel.widget.setProjectPath("/p/x.btproj");
    const auto entries = RunMenu(panel, panel.at());
    // With a path the last entry reads "Close" instead of "Clear", and it is enabled without any
    // change. Both entries emit projectCloseRequest.
    QCOMPARE(Texts(entries),
        QStringList({ "Rename", "Add New File", "Add File", "-", "Reload", "Close" }));
    QVERIFY(EnabledOf(entries, "Reload"));
    QVERIFY(EnabledOf(entries, "Close"));

    QSignalSpy reload(&panel.widget, &ProjectWidget::projectReloadRequest);
    QSignalSpy empty(&panel.widget, &ProjectWidget::addEmptyFileRequested);
    QSignalSpy add(&panel.widget, &ProjectWidget::addFileRequested);
    QSignalSpy close(&panel.widget, &ProjectWidget::projectCloseRequest);
    // The counts are compared only after all four choices. An entry that also emitted the signal
    // of another one would push that count to 2 and fail.
    RunMenu(panel, panel.at(), "Reload");
    RunMenu(panel, panel.at(), "Add New File");
    RunMenu(panel, panel.at(), "Add File");
    RunMenu(panel, panel.at(), "Close");
    QCOMPARE(reload.size(), 1);
    QCOMPARE(empty.size(), 1);
    QCOMPARE(add.size(), 1);
    QCOMPARE(close.size(), 1);
}

// The column "shown" is what both the row and projectName() must give after the edit, and
// "renamed" is the number of projectRenamed signals. Typing nothing, for example, must bring back
// "Project" with 0 signals.
void TestProjectMenus::projectRenameInPlace_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("renamed");
    QTest::newRow("new name") << "Robots"
                              << "Robots" << 1;
    QTest::newRow("empty restores") << ""
                                    << "Project" << 0;
    QTest::newRow("same name") << "Project"
                               << "Project" << 0;
}

void TestProjectMenus::projectRenameInPlace()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, renamed);
    ShownPanel panel;
    QSignalSpy spy(&panel.widget, &ProjectWidget::projectRenamed);
    RunMenu(panel, panel.at(), "Rename");
    TypeIntoEditor(panel, typed);
    // This is the displayed text, which would end in " *" for a changed project. The plain name
    // therefore also shows that renaming alone does not set the changed mark.
    QCOMPARE(panel.at().data().toString(), shown);
    QCOMPARE(panel.widget.projectName(), shown);
    QCOMPARE(spy.size(), renamed);
    // The count doubles as a condition: with 0 signals there is no first element to read.
    if (renamed)
        QCOMPARE(spy.at(0).at(0).toString(), typed);
}

// The column "save" covers both Save and "Save as...", which are enabled and disabled together. An
// invalid tree blocks only these two, and a file that was never saved loses only Reload.
void TestProjectMenus::fileMenuEntries_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("invalidTree");
    QTest::addColumn<bool>("reload");
    QTest::addColumn<bool>("save");
    QTest::newRow("saved file") << kA << false << true << true;
    QTest::newRow("invalid tree") << kA << true << true << false;
    QTest::newRow("new file") << kNew << false << false << true;
    QTest::newRow("file without trees") << "/data/empty.xml" << false << true << true;
}

void TestProjectMenus::fileMenuEntries()
{
    QFETCH(QString, file);
    QFETCH(bool, invalidTree);
    QFETCH(bool, reload);
    QFETCH(bool, save);
    ShownPanel panel;
    // Only files that ShownPanel has not loaded are added here. kA is already there, while
    // empty.xml gets a row with no trees under it.
    if (file == kNew)
        panel.widget.onFileLoaded(kNew, { "Untitled" });
    else if (!panel.widget.fileItem(file))
        panel.widget.onFileLoaded(file, {});
    // One invalid tree is enough to block saving the whole file, although Main stays valid.
    if (invalidTree)
        panel.widget.onValidationChanged({ file, "Sub" }, false);
    const auto entries = RunMenu(panel, panel.at(file));
    QCOMPARE(Texts(entries),
        QStringList({ "Add New Tree", "-", "Reload", "Save", "Save as...", "-", "Show XML preview",
            "Remove from Project" }));
    // Reload is enabled for a file without changes too, unlike the Reload of a tree.
    QCOMPARE(EnabledOf(entries, "Reload"), reload);
    QCOMPARE(EnabledOf(entries, "Save"), save);
    QCOMPARE(EnabledOf(entries, "Save as..."), save);
    QVERIFY(EnabledOf(entries, "Add New Tree"));
    QVERIFY(EnabledOf(entries, "Show XML preview"));
    for (const MenuEntry& entry : entries)
        QVERIFY2(entry.text.isEmpty() || entry.hasIcon, qPrintable(entry.text));
}

void TestProjectMenus::fileMenuSaveSignals()
{
    ShownPanel panel;
    panel.widget.onFileLoaded(kNew, { "Untitled" });
    QSignalSpy save(&panel.widget, &ProjectWidget::fileSaveRequest);
    QSignalSpy preview(&panel.widget, &ProjectWidget::showXMLPreview);
    RunMenu(panel, panel.at(kA), "Save");
    RunMenu(panel, panel.at(kA), "Save as...");
    RunMenu(panel, panel.at(kNew), "Save");
    RunMenu(panel, panel.at(kA), "Show XML preview");
    QCOMPARE(save.size(), 3);
    // A spy entry is the list of all arguments of one emission, so a single comparison covers the
    // path and the flag.
    QCOMPARE(save.at(0), QVariantList({ kA, false }));
    QCOMPARE(save.at(1), QVariantList({ kA, true }));
    // A new file has no place on disk yet, so plain Save sends true for it, just as "Save as..."
    // does for a.xml.
    QCOMPARE(save.at(2), QVariantList({ kNew, true }));
    QCOMPARE(preview.size(), 1);
    QCOMPARE(preview.at(0).at(0).toString(), kA);
}

// An optional without a value stands for a cancelled dialog, and an empty string for one accepted
// with nothing typed. They are different answers, but neither may lead to a request.
void TestProjectMenus::addNewTreeAsksForAName_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<int>("requests");
    QTest::newRow("name") << std::optional<QString>("Patrol") << 1;
    QTest::newRow("empty") << std::optional<QString>("") << 0;
    QTest::newRow("cancelled") << std::optional<QString>() << 0;
}

void TestProjectMenus::addNewTreeAsksForAName()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(int, requests);
    ShownPanel panel;
    PromptRecorder prompts;
    // The answer has to be queued before the menu runs, because the question is asked while the
    // entry is being handled.
    prompts.textAnswers.push_back(answer);
    QSignalSpy add(&panel.widget, &ProjectWidget::treeAddRequested);
    QSignalSpy state(&panel.widget, &ProjectWidget::fileStateChanged);
    RunMenu(panel, panel.at(kA), "Add New Tree");
    // Exactly one question is expected in every case, so an empty answer does not make the panel
    // ask again.
    QCOMPARE(prompts.textQuestions.size(), size_t(1));
    QCOMPARE(prompts.textQuestions[0].title, QStringLiteral("New Behavior Tree"));
    QCOMPARE(prompts.textQuestions[0].label, QStringLiteral("Name:"));
    QVERIFY(prompts.textQuestions[0].text.isEmpty());
    QCOMPARE(add.size(), requests);
    // Each request comes with one fileStateChanged for the file, and an empty or cancelled answer
    // must not report a change either.
    QCOMPARE(state.size(), requests);
    if (requests) {
        QCOMPARE(add.at(0).at(0).value<TreeID>(), TreeID({ kA, "Patrol" }));
        QCOMPARE(state.at(0).at(0).toString(), kA);
    }
    // The panel only asks: the row comes when the editor calls addTree.
    QCOMPARE(panel.widget.fileItem(kA)->rowCount(), 2);
}

// The unchanged rows queue No and still expect the action to happen. That shows the answer was
// never asked for: if it had been, No would have stopped the action.
void TestProjectMenus::reloadAndRemoveAskOnlyWhenChanged_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("acts");
    QTest::newRow("reload unchanged") << "Reload" << false << QMessageBox::No << true;
    QTest::newRow("reload changed, yes") << "Reload" << true << QMessageBox::Yes << true;
    QTest::newRow("reload changed, no") << "Reload" << true << QMessageBox::No << false;
    QTest::newRow("remove unchanged") << "Remove from Project" << false << QMessageBox::No << true;
    QTest::newRow("remove changed, yes")
        << "Remove from Project" << true << QMessageBox::Yes << true;
    QTest::newRow("remove changed, no")
        << "Remove from Project" << true << QMessageBox::No << false;
}

void TestProjectMenus::reloadAndRemoveAskOnlyWhenChanged()
{
    QFETCH(QString, entry);
    QFETCH(bool, changed);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, acts);
    ShownPanel panel;
    PromptRecorder prompts;
    prompts.warningAnswers.push_back(answer);
    // The mark is set before the spies exist, so anything it emits stays out of the counts below.
    panel.widget.setFileChanged(kA, changed);
    QSignalSpy reload(&panel.widget, &ProjectWidget::fileReloadRequest);
    QSignalSpy removedTree(&panel.widget, &ProjectWidget::treeRemoved);
    QSignalSpy removedFile(&panel.widget, &ProjectWidget::fileRemoved);
    QSignalSpy state(&panel.widget, &ProjectWidget::fileStateChanged);

    RunMenu(panel, panel.at(kA), entry);
    QCOMPARE(prompts.warnings.size(), size_t(changed ? 1 : 0));
    if (changed) {
        QCOMPARE(prompts.warnings[0].title, QStringLiteral("The file is not saved!"));
        QCOMPARE(prompts.warnings[0].text,
            QStringLiteral("If you continue, unsaved changes will be lost!\nAre you sure?"));
        QCOMPARE(prompts.warnings[0].buttons, QMessageBox::Yes | QMessageBox::No);
        // With No as the default button, pressing Return without reading does not discard the
        // changes.
        QCOMPARE(prompts.warnings[0].defaultButton, QMessageBox::No);
        QVERIFY(prompts.warnings[0].hasParent);
    }
    const bool isReload = entry == "Reload";
    QCOMPARE(reload.size(), isReload && acts ? 1 : 0);
    // Removing a.xml reports each of its two trees and then counts as one removed file. Reload
    // reports no removal at all.
    QCOMPARE(removedTree.size(), !isReload && acts ? 2 : 0);
    QCOMPARE(removedFile.size(), !isReload && acts ? 1 : 0);
    // A reload gives one fileStateChanged and a removal two, as many as the file has trees.
    // "remove changed, yes" therefore expects 2, and "reload changed, no" expects 0.
    QCOMPARE(state.size(), acts ? (isReload ? 1 : 2) : 0);
    // Reload only sends a request and leaves the row alone, while a confirmed removal takes the
    // row away at once.
    QCOMPARE(panel.widget.fileItem(kA) != nullptr, isReload || !acts);
}

void TestProjectMenus::treeMenuMainTreeMarksFile()
{
    ShownPanel panel;
    QSignalSpy state(&panel.widget, &ProjectWidget::fileStateChanged);
    // The list holds the texts as they were when the menu opened, so it still says "Set as"
    // although the choice has been carried out by now.
    auto entries = RunMenu(panel, panel.at(kA, "Main"), "Set as 'main_tree_to_execute'");
    QCOMPARE(Texts(entries),
        QStringList({ "Set as 'main_tree_to_execute'", "Rename", "-", "Reload", "Remove" }));
    QCOMPARE(panel.widget.getMainTree(kA), QStringLiteral("Main"));
    // The star shows that choosing a main tree counts as a change of the file.
    QCOMPARE(panel.at(kA).data().toString(), QStringLiteral("a *"));

    RunMenu(panel, panel.at(kA, "Sub"), "Set as 'main_tree_to_execute'");
    QCOMPARE(panel.widget.getMainTree(kA), QStringLiteral("Sub"));
    // A choice from the menu moves the mark: giving it to Sub takes it from Main, so a.xml does
    // not end up with two.
    QCOMPARE(panel.widget.treeItem({ kA, "Main" })->data(Role::IS_MAIN_TREE), QVariant(false));

    // For the tree that is already the main one, the same first entry turns into its opposite and
    // clears the mark.
    entries = RunMenu(panel, panel.at(kA, "Sub"), "Remove 'main_tree_to_execute'");
    QCOMPARE(entries.front().text, QStringLiteral("Remove 'main_tree_to_execute'"));
    QVERIFY(panel.widget.getMainTree(kA).isEmpty());
    // The file got its star without a single fileStateChanged, so a listener of that signal hears
    // nothing about a new main tree.
    QCOMPARE(state.size(), 0);
}

// Reload needs both a change and a saved file. The last row has the change but not the saved file,
// so it stays disabled.
void TestProjectMenus::treeMenuReloadNeedsChangedSavedTree_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("changed saved tree") << kA << true << true;
    QTest::newRow("unchanged saved tree") << kA << false << false;
    QTest::newRow("changed new tree") << kNew << true << false;
}

void TestProjectMenus::treeMenuReloadNeedsChangedSavedTree()
{
    QFETCH(QString, file);
    QFETCH(bool, changed);
    QFETCH(bool, enabled);
    ShownPanel panel;
    // The new file gets a tree called Main as well, so the same tree name works for every row of
    // the table.
    panel.widget.onFileLoaded(kNew, { "Main" });
    panel.widget.setTreeChanged({ file, "Main" }, changed);
    QSignalSpy reload(&panel.widget, &ProjectWidget::treeReloadRequested);
    QSignalSpy state(&panel.widget, &ProjectWidget::fileStateChanged);
    PromptRecorder prompts;
    // "Reload" is chosen even in the cases where it is disabled. The zero counts below then show
    // that a disabled entry does nothing.
    const auto entries = RunMenu(panel, panel.at(file, "Main"), "Reload");
    QCOMPARE(EnabledOf(entries, "Reload"), enabled);
    QCOMPARE(reload.size(), enabled ? 1 : 0);
    QCOMPARE(state.size(), enabled ? 1 : 0);
    if (enabled)
        QCOMPARE(reload.at(0).at(0).value<TreeID>(), TreeID({ file, "Main" }));
    // A changed tree is reloaded without a question, unlike a changed file.
    QVERIFY(prompts.warnings.empty());
}

void TestProjectMenus::treeMenuRemoveDropsRowAtOnce()
{
    ShownPanel panel;
    PromptRecorder prompts;
    QSignalSpy removed(&panel.widget, &ProjectWidget::treeRemoved);
    QSignalSpy state(&panel.widget, &ProjectWidget::fileStateChanged);
    bool rowGoneWhenTold = false;
    // The lambda runs during the emission, because sender and receiver live in the same thread, so
    // it sees the panel as a real listener would. The row must already be gone then; a check after
    // RunMenu could not tell the order.
    connect(&panel.widget, &ProjectWidget::treeRemoved, this, [&] {
        rowGoneWhenTold = !panel.widget.treeItem({ kA, "Sub" });
    });
    RunMenu(panel, panel.at(kA, "Sub"), "Remove");
    // Sub is unchanged here, and no question is asked before it is removed.
    QVERIFY(prompts.warnings.empty());
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).value<TreeID>(), TreeID({ kA, "Sub" }));
    QCOMPARE(state.size(), 1);
    QVERIFY(rowGoneWhenTold);
    QCOMPARE(panel.shownChildren(panel.at(kA)), QStringList({ "Main" }));
}

void TestProjectMenus::treeRenameInPlace_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("requests");
    QTest::newRow("new name") << "Start" << 1;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("same") << "Main" << 0;
}

void TestProjectMenus::treeRenameInPlace()
{
    QFETCH(QString, typed);
    QFETCH(int, requests);
    ShownPanel panel;
    QSignalSpy rename(&panel.widget, &ProjectWidget::treeRenameRequested);
    QSignalSpy state(&panel.widget, &ProjectWidget::fileStateChanged);
    RunMenu(panel, panel.at(kA, "Main"), "Rename");
    TypeIntoEditor(panel, typed);
    QCOMPARE(rename.size(), requests);
    // The file is reported as changed once for each request, so an edit that is empty or gives the
    // same name reports nothing.
    QCOMPARE(state.size(), requests);
    // Until the editor accepts it, the row keeps its old name.
    QCOMPARE(panel.widget.treeItem({ kA, "Main" })->text(), QStringLiteral("Main"));
    if (requests) {
        QCOMPARE(rename.at(0), QVariantList({ kA, "Main", typed }));
        // The test plays the part of the editor here and accepts the request, and only this call
        // changes the row.
        panel.widget.renameTree({ kA, "Main" }, typed);
        // The rows are sorted by their shown text, and "Start" comes before "Sub" because 't' is
        // less than 'u'.
        QCOMPARE(panel.shownChildren(panel.at(kA)), QStringList({ typed, "Sub" }));
    }
    // An edit of another row later is not taken for a rename.
    panel.widget.setTreeChanged({ kA, "Sub" }, true);
    QCOMPARE(rename.size(), requests);
}

void TestProjectMenus::dragDataNamesTheTree()
{
    ShownPanel panel;
    std::unique_ptr<QMimeData> mime = DragOf(panel, panel.at(kA, "Sub"));
    QVERIFY(mime);
    QVERIFY(mime->hasFormat(ProjectTreeModel::ItemListFormat));
    QVERIFY(mime->hasFormat("sapla/TreeID"));

    // Two string variants, big-endian, UTF-16: the path, then the name.
    const QByteArray bytes = mime->data("sapla/TreeID");
    // The bytes are put together by hand, not with QDataStream, so the test pins the layout itself
    // and not merely that writer and reader agree.
    QByteArray expected;
    for (const QString& text : { kA, QStringLiteral("Sub") }) {
        // Each head holds a four-byte type id, 10 for QString, one null flag and the four-byte
        // text length in bytes. "Sub" has a length of 6, so it takes 9 + 6 = 15 bytes; the 11
        // characters of kA take 9 + 22 = 31.
        char head[9] = {};
        qToBigEndian<quint32>(10, head);
        head[4] = 0;
        qToBigEndian<quint32>(quint32(text.size() * 2), head + 5);
        // The length is given explicitly because the head contains zero bytes, at which a plain C
        // string would end.
        expected.append(head, 9);
        for (QChar c : text) {
            char unit[2];
            qToBigEndian<quint16>(c.unicode(), unit);
            expected.append(unit, 2);
        }
    }
    QCOMPARE(bytes, expected);
    TreeID decoded;
    // The tab widget reads this format when a tree is dropped on it, so a change on either side
    // has to be made on both.
    QVERIFY(SplitTabWidget::decodeTreeId(bytes, decoded));
    QCOMPARE(decoded, TreeID({ kA, "Sub" }));

    // Two rows at once carry no tree key.
    std::unique_ptr<QMimeData> two(
        panel.proxy()->mimeData({ panel.at(kA, "Main"), panel.at(kA, "Sub") }));
    QVERIFY(two && !two->hasFormat("sapla/TreeID"));
}

void TestProjectMenus::dropsOnlyOntoOtherFiles()
{
    ShownPanel panel;
    std::unique_ptr<QMimeData> mime = DragOf(panel, panel.at(kA, "Sub"));
    QSortFilterProxyModel* proxy = panel.proxy();
    // Only the row of another file accepts the tree. The refusals that follow are its own file,
    // the project row and a tree row.
    QVERIFY(proxy->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, panel.at(kB)));
    QVERIFY(!proxy->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, panel.at(kA)));
    QVERIFY(!proxy->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, panel.at()));
    QVERIFY(!proxy->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, panel.at(kB, "Other")));
    // Row 0 and column 0 mean a place between the children, which is refused even under a file
    // that accepts the tree.
    QVERIFY(!proxy->canDropMimeData(mime.get(), Qt::MoveAction, 0, 0, panel.at(kB)));
    // dropMimeData has to refuse on its own as well, since a caller may not have asked
    // canDropMimeData first.
    QVERIFY(!proxy->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, panel.at(kA)));
    QCOMPARE(panel.shownChildren(panel.at(kA)), QStringList({ "Main", "Sub" }));
}

void TestProjectMenus::dropMovesTreeWithItsMarks()
{
    ShownPanel panel;
    PromptRecorder prompts;
    panel.widget.onFileLoaded("/data/c.xml", { "Home" });
    // Both the target file and the dragged tree have a main mark before the drop, so the test can
    // see what happens when the two meet.
    panel.widget.setMainTree("/data/c.xml", "Home");
    panel.widget.setMainTree(kA, "Sub");
    panel.widget.setTreeChanged({ kA, "Sub" }, true);
    QSignalSpy moved(&panel.widget, &ProjectWidget::treeMovedBetweenFiles);
    QSignalSpy state(&panel.widget, &ProjectWidget::fileStateChanged);

    QVERIFY(DropOnto(panel, panel.at(kA, "Sub"), panel.at("/data/c.xml")));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.at(0), QVariantList({ kA, "/data/c.xml", "Sub" }));
    // A move changes two files, and the one that loses the tree is reported first.
    QCOMPARE(state.size(), 2);
    QCOMPARE(state.at(0).at(0).toString(), kA);
    QCOMPARE(state.at(1).at(0).toString(), QStringLiteral("/data/c.xml"));
    QCOMPARE(panel.shownChildren(panel.at(kA)), QStringList({ "Main" }));
    // The changed star travels with the tree. The source row is gone because DropOnto removed it,
    // as the view would.
    QCOMPARE(panel.shownChildren(panel.at("/data/c.xml")), QStringList({ "Home", "Sub *" }));

    QStandardItem* row = panel.widget.treeItem({ "/data/c.xml", "Sub" });
    QVERIFY(row);
    // The stored path has to change with the move, or the tree would still be taken for one of
    // a.xml.
    QCOMPARE(row->data(Role::PATH).toString(), QStringLiteral("/data/c.xml"));
    // The main mark travels too, so Home and Sub both carry it now. getMainTree still answers
    // Home, which was there first.
    QCOMPARE(row->data(Role::IS_MAIN_TREE), QVariant(true));
    QCOMPARE(row->data(Role::TYPE).toInt(), int(ProjectWidget::TREE_ITEM));
    // The flags have to match those of a loaded tree row, or the moved tree could not be renamed
    // or dragged again.
    QCOMPARE(row->flags(),
        Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
            | Qt::ItemIsDropEnabled);
    // The file's own star comes first.
    QCOMPARE(panel.widget.getMainTree("/data/c.xml"), QStringLiteral("Home"));
    QVERIFY(prompts.warnings.empty());

    // The moved row acts for its new file.
    QSignalSpy removed(&panel.widget, &ProjectWidget::treeRemoved);
    // The spy was created just before this, after the drop, so its first entry can only come from
    // this Remove.
    RunMenu(panel, panel.at("/data/c.xml", "Sub"), "Remove");
    QCOMPARE(removed.at(0).at(0).value<TreeID>(), TreeID({ "/data/c.xml", "Sub" }));
}

void TestProjectMenus::dropOntoFileWithSameTreeIsRefused()
{
    ShownPanel panel;
    PromptRecorder prompts;
    panel.widget.onFileLoaded("/data/c.xml", { "Sub" });
    QSignalSpy moved(&panel.widget, &ProjectWidget::treeMovedBetweenFiles);
    QVERIFY(!DropOnto(panel, panel.at(kA, "Sub"), panel.at("/data/c.xml")));
    // DropOnto may ask the model twice, once whether it can drop and once to drop, but the user
    // must see a single warning.
    QCOMPARE(prompts.warnings.size(), size_t(1));
    QCOMPARE(prompts.warnings[0].title, QStringLiteral("Duplicated Behavior Tree"));
    QCOMPARE(prompts.warnings[0].text,
        QStringLiteral("The same file can not contain multiple trees with the same name"));
    // The cast is needed because QCOMPARE wants the same type on both sides, and a single button
    // is not yet a set of flags.
    QCOMPARE(prompts.warnings[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(moved.size(), 0);
    // A tree is identified by its file and its name, so two trees with one name in a file could
    // not be told apart. The refusal leaves both files as they were.
    QCOMPARE(panel.shownChildren(panel.at(kA)), QStringList({ "Main", "Sub" }));
    QCOMPARE(panel.shownChildren(panel.at("/data/c.xml")), QStringList({ "Sub" }));
}

void TestProjectMenus::foreignDragDataIsRefused()
{
    ShownPanel panel;
    PromptRecorder prompts;
    QSortFilterProxyModel* proxy = panel.proxy();
    QSignalSpy moved(&panel.widget, &ProjectWidget::treeMovedBetweenFiles);

    // Cut short, and a row map that is not a tree.
    QMimeData truncated;
    // Three bytes are too few for even the first four-byte row number. The length is passed
    // because the data consists of zero bytes.
    truncated.setData(ProjectTreeModel::ItemListFormat, QByteArray("\x00\x00\x00", 3));
    QMimeData notATree;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    QMap<int, QVariant> roles { { Qt::DisplayRole, "x" }, { int(Role::PATH), "/else.xml" } };
    // An entry is written as row, column and role map. This one can be read without error, but its
    // map has no type entry and its row number is far beyond the model.
    out << 2000000000 << 0 << roles;
    notATree.setData(ProjectTreeModel::ItemListFormat, bytes);
    for (QMimeData* mime : { &truncated, &notATree })
        QVERIFY(!proxy->dropMimeData(mime, Qt::MoveAction, -1, -1, panel.at(kB)));
    QCOMPARE(moved.size(), 0);
    QCOMPARE(panel.shownChildren(panel.at(kB)), QStringList({ "Other" }));
}

void TestProjectMenus::screenshot()
{
    ShownPanel panel;
    // The change enables Reload in the tree menu, so the picture shows that entry as usable.
    panel.widget.setTreeChanged({ kA, "Sub" }, true);
    panel.widget.setFileChanged(kA, true);
    QPixmap file;
    QPixmap tree;
    // No entry is named, so the menu is only pictured and nothing is triggered.
    RunMenu(panel, panel.at(kA), {}, &file);
    RunMenu(panel, panel.at(kA, "Sub"), {}, &tree);
    QVERIFY(!file.isNull() && !tree.isNull());
    // The pictures go to the temp directory under fixed names, so each run replaces those of the
    // last.
    QVERIFY(file.save(QDir::temp().filePath("sapla_project_file_menu.png")));
    QVERIFY(tree.save(QDir::temp().filePath("sapla_project_tree_menu.png")));
}
