// The editor mode driven through its own operations and the real project panel, offscreen.
#include "canvas/ports_dictionary.h"
#include "canvas/split_tab_widget.h"
#include "canvas/split_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "editor_mode.h"
#include "editor_project_data.h"
#include "editor_world.h"
#include "fixtures.h"
#include "modal_driver.h"
#include "plugin_host/preference_keys.h"
#include "prompt_recorder.h"
#include "test_main.h"
#include "test_paths.h"
#include "widgets/export_project_dialog.h"
#include "widgets/project_widget.h"
#include "widgets/save_project_dialog.h"

#include <sapla2/models.h>
#include <sapla2/xml_parsing.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItem>
#include <QStringListModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

// Names the original in the test data. It is used for reading the expected text, while files that
// a test opens and saves are copies.
QString Fixture(const QString& name)
{
    return TestData(QStringLiteral("editor/") + name);
}

/** Answers the save-project dialog with `target` as the project's path. */
auto SaveProjectTo(const QString& target)
{
    // Setting the text from code does not emit editingFinished, so the signal is sent by hand to
    // make the dialog take in the path before it is accepted. The step has to be handed to a
    // driver before the save starts, because the modal dialog blocks the caller until it is
    // closed.
    return ModalDriver::on<SaveProjectDialog>([target](SaveProjectDialog* d) {
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("lineEditPath"));
        field->setText(target);
        emit field->editingFinished();
        d->accept();
    });
}

/// A window with the tab area and the editor's panel, over hubs that ask the prompt recorder.
struct EditorWorld : EditorHarness
{
    /** A copy of a fixture in the temporary folder, so that saving may change it. */
    QString copy(const QString& name, const QString& as = {})
    {
        return copyData(QStringLiteral("editor/") + name, as.isEmpty() ? name : as);
    }
    int tabCount() const { return view->splitWidget()->mainTabWidget()->count(); }
    bool treeMarked(const TreeID& id) const
    {
        // A missing row reads as unmarked, so the negative check alone does not prove that the
        // tree is listed.
        QStandardItem* row = panel()->treeItem(id);
        return row && row->data(ProjectWidget::CHANGED_STATE).toBool();
    }
    bool fileMarked(const QString& path) const
    {
        QStandardItem* row = panel()->fileItem(path);
        return row && row->data(ProjectWidget::CHANGED_STATE).toBool();
    }
    ProjectWidget* panel() const { return mode->projectWidget(); }
};

} // namespace

// Each test works in a world of its own with an empty project and an empty queue of answers.
// Preferences and the port dictionary are shared by the whole program, so tests that change them
// set a known state first or put it back afterwards.
class TestEditorMode : public QObject
{
    Q_OBJECT
private slots:
    // Another value left by an earlier test could load or skip includes without asking, and the
    // counts of questions below would no longer hold.
    void init() { Keys::AutoloadIncludes.write(QStringLiteral("ask")); }

    void oneTreeIsShownSeveralAreListed()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one));
        // A file with a single tree opens that tree in a tab at once. The file with two trees
        // below leaves the count at 1 and only adds its rows to the panel.
        QCOMPARE(world.tabCount(), 1);
        QCOMPARE(world.panel()->getMainTree(one), QStringLiteral("Main"));
        QVERIFY(!world.fileMarked(one));
        QVERIFY(world.data->findModel(QStringLiteral("Main")).has_value()); // its SubTree model

        const QString two = world.copy(QStringLiteral("two_trees.xml"));
        QVERIFY(world.mode->openFile(two));
        QCOMPARE(world.tabCount(), 1); // nothing more is shown
        QVERIFY(world.panel()->treeItem({ two, QStringLiteral("a_tree") }));
        QVERIFY(world.panel()->treeItem({ two, QStringLiteral("b_tree") }));
        QVERIFY(world.prompts.checkedQuestions.empty()); // its include does not exist here
    }

    void includesAreOfferedAndLoaded()
    {
        EditorWorld world;
        const QString two = world.copy(QStringLiteral("two_trees.xml"));
        const QString included = world.copy(QStringLiteral("included.xml"));
        // Yes loads the include, and false leaves the box for remembering the answer unticked.
        // That is why the preference must still read "ask" at the end.
        world.prompts.checkedAnswers.push_back({ QMessageBox::Yes, false });
        // The included file has to be in place before this call, because an include that does not
        // exist is not offered.
        QVERIFY(world.mode->openFile(two));
        QCOMPARE(world.prompts.checkedQuestions.size(), size_t(1));
        QVERIFY(world.mode->projectData().filePaths().contains(included));
        QCOMPARE(Keys::AutoloadIncludes.read(), QStringLiteral("ask"));
    }

    void openingAgainAsksToOverwrite()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one));
        // Answers are queued before the call that asks for them, since the question comes up and
        // is answered inside openFile.
        world.prompts.warningAnswers.push_back(QMessageBox::No);
        QVERIFY(!world.mode->openFile(one));
        QCOMPARE(world.prompts.warningTitles(), QStringList { QStringLiteral("Overwrite file?") });
    }

    void refusedTreesRegisterNothing()
    {
        EditorWorld world;
        const QString bad = world.copy(QStringLiteral("bad_tree.xml"));
        QVERIFY(!world.mode->openFile(bad));
        // A refused file must leave no trace. A path registered before the trees were checked
        // would show up here as a project file without trees.
        QVERIFY(world.mode->projectData().filePaths().empty());
        QVERIFY(!world.panel()->fileItem(bad));
    }

    void editMarksAndUndoClears()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one));
        const TreeID id { one, QStringLiteral("Main") };
        // The fixture's value is 3. Writing 9 sets both marks and writing 3 again removes them, so
        // the marks follow from comparing the content with the saved state and not from the mere
        // fact that something was edited.
        world.editPorts(id, "9");
        QVERIFY(world.treeMarked(id));
        QVERIFY(world.fileMarked(one));
        world.editPorts(id, "3");
        QVERIFY(!world.treeMarked(id));
        QVERIFY(!world.fileMarked(one));
    }

    void saveWritesTheFraming()
    {
        EditorWorld world;
        const QString two = world.copy(QStringLiteral("two_trees.xml"));
        QVERIFY(world.mode->openFile(two));
        world.editPorts({ two, QStringLiteral("a_tree") }, "5");
        world.mode->onFileSaveRequested(two, false);
        // The whole file is compared byte for byte, so any change to indentation, attribute order
        // or the text around the trees needs a new expected file.
        QCOMPARE(ReadWholeFile(two), ReadWholeFile(Fixture(QStringLiteral("two_trees_saved.xml"))));
        QVERIFY(!world.fileMarked(two));
        QVERIFY(!world.mode->projectData().isFileChanged(two));
    }

    void saveAsMovesTheFile()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one));
        const QString target = world.dir.filePath(QStringLiteral("renamed.xml"));
        world.prompts.saveFileAnswers.push_back(target);
        world.mode->onFileSaveRequested(one, true);
        QCOMPARE(
            ReadWholeFile(target), ReadWholeFile(Fixture(QStringLiteral("one_tree_saved.xml"))));
        // The path is part of a tree's identity, so saving under another name has to move every
        // entry from the old path to the new one. The checks go through the hub, the panel and the
        // project data, because each of them keeps the path for itself.
        QVERIFY(world.data->findTree({ target, QStringLiteral("Main") }, true));
        QVERIFY(!world.data->findTree({ one, QStringLiteral("Main") }, true));
        QVERIFY(!world.panel()->fileItem(one));
        QVERIFY(world.panel()->fileItem(target));
        QCOMPARE(world.mode->projectData().filePaths(), std::set<QString> { target });
        // The moved file keeps its main tree, so its next save writes it again.
        QCOMPARE(world.panel()->getMainTree(target), QStringLiteral("Main"));
    }

    void failedSaveChangesNothing()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one));
        world.editPorts({ one, QStringLiteral("Main") }, "8");
        // The folders in between are never created, so opening the target for writing fails even
        // though the name itself is valid.
        const QString target = world.dir.filePath(QStringLiteral("missing/dir/x.xml"));
        world.prompts.saveFileAnswers.push_back(target);
        world.mode->onFileSaveRequested(one, true);
        // value(0) gives an empty string when there was no warning, so the comparison then fails
        // in the normal way instead of reading past the end of the list.
        QCOMPARE(world.prompts.warningTitles().value(0), QStringLiteral("Error in save to file"));
        // The move to the new path may only happen after the write has succeeded. Otherwise the
        // edit would count as saved, or the tree would be filed under a path that does not exist.
        QVERIFY(world.fileMarked(one));
        QVERIFY(world.data->findTree({ one, QStringLiteral("Main") }, true));
    }

    void emptyFilesFromTheTemplate()
    {
        EditorWorld world;
        world.mode->onEmptyFileRequested();
        world.mode->onEmptyFileRequested();
        const std::set<QString> expected { QStringLiteral(":/resources/untitled_1.xml"),
            QStringLiteral(":/resources/untitled_2.xml") };
        QCOMPARE(world.mode->projectData().filePaths(), expected);
        // A new file is marked from the start because no saved version of it exists on disk.
        QVERIFY(world.fileMarked(QStringLiteral(":/resources/untitled_1.xml")));
        QVERIFY(world.data->findTree(
            { QStringLiteral(":/resources/untitled_2.xml"), QStringLiteral("Untitled") }, true));
        QCOMPARE(world.mode->projectData().uninitializedFiles().size(), size_t(2));
    }

    void addRenameAndMoveTrees()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        const QString two = world.copy(QStringLiteral("two_trees.xml"));
        QVERIFY(world.mode->openFile(one));
        QVERIFY(world.mode->openFile(two));

        // A new tree is not left empty: it starts with a single AlwaysSuccess node. The file
        // counts as changed because it gained a tree, while the tree itself carries no mark.
        world.mode->onTreeAddRequested({ one, QStringLiteral("Extra") });
        const auto extra = world.data->findTree({ one, QStringLiteral("Extra") }, true);
        QVERIFY(extra);
        QCOMPARE(extra->nodes.size(), size_t(1));
        QCOMPARE(extra->nodes[0]->model->name, std::string("AlwaysSuccess"));
        QVERIFY(world.fileMarked(one));
        QVERIFY(!world.treeMarked({ one, QStringLiteral("Extra") }));

        world.mode->onTreeAddRequested({ one, QStringLiteral("Sequence") }); // a built-in model
        // Every tree is also registered as a SubTree model, so its name must not clash with that
        // of any other model. The refusal has to come before the tree is stored, as the next check
        // shows.
        QCOMPARE(world.prompts.warningTitles().last(),
            QStringLiteral("A model with the same name exists."));
        QVERIFY(!world.data->findTree({ one, QStringLiteral("Sequence") }, true));

        // Emits the signal the panel sends after a rename, so only the editor's reaction is tested
        // here. The model has to be renamed along with the tree, or the old name would stay taken.
        emit world.panel()->treeRenameRequested(
            one, QStringLiteral("Extra"), QStringLiteral("Renamed"));
        QVERIFY(world.data->findTree({ one, QStringLiteral("Renamed") }, true));
        QVERIFY(!world.data->findModel(QStringLiteral("Extra")).has_value());
        QVERIFY(world.data->findModel(QStringLiteral("Renamed")).has_value());

        // The arguments are the source file, the target file and the tree. The target gets a mark
        // because its set of trees changed, although the content of the tree did not.
        emit world.panel()->treeMovedBetweenFiles(one, two, QStringLiteral("Renamed"));
        QVERIFY(world.data->findTree({ two, QStringLiteral("Renamed") }, true));
        QVERIFY(world.fileMarked(two));
        QVERIFY(!world.treeMarked({ two, QStringLiteral("Renamed") })); // its saved hash moved
    }

    void cutSelectionIntoSubtree()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one));
        const auto main = world.data->findTree({ one, QStringLiteral("Main") }, true);
        QVERIFY(main);
        // The cut shares these node pointers with the main tree. The index 1 passed to the
        // requests below is the position of the same node in that tree.
        std::vector<sapla::NodeInstance::Ptr> branch { main->nodes.at(1) }; // the Walk leaf

        // No value stands for a cancelled name question. The first request must then leave the
        // file with its single tree, so the second one starts from unchanged data.
        world.prompts.textAnswers.push_back(std::nullopt);
        world.mode->onSubtreeRequested({ one, QStringLiteral("Main") }, 1, branch);
        QCOMPARE(world.data->getTreenamesByFile(one), QStringList { QStringLiteral("Main") });

        world.prompts.textAnswers.push_back(QStringLiteral("Walker"));
        world.mode->onSubtreeRequested({ one, QStringLiteral("Main") }, 1, branch);
        const auto walker = world.data->findTree({ one, QStringLiteral("Walker") }, true);
        QVERIFY(walker);
        QCOMPARE(walker->nodes.front(), branch.front()); // shared, not copied
        QVERIFY(world.panel()->treeItem({ one, QStringLiteral("Walker") }));
        QCOMPARE(world.prompts.textQuestions.front().title, QStringLiteral("Create Subtree"));
        QVERIFY(world.fileMarked(one));
    }

    void projectSaveListsRelativePaths()
    {
        EditorWorld world;
        QDir(world.dir.path()).mkpath(QStringLiteral("sub"));
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        const QString two
            = world.copy(QStringLiteral("two_trees.xml"), QStringLiteral("sub/two.xml"));
        QVERIFY(world.mode->openFile(one));
        QVERIFY(world.mode->openFile(two));
        // The path is not const because saveProjectFile writes the final name back into it: "proj"
        // comes back as "proj.btproj", and callers must use that one from then on.
        QString path = world.dir.filePath(QStringLiteral("proj"));
        QVERIFY(world.mode->saveProjectFile(QStringLiteral("Demo"), path, { one, two }));
        QCOMPARE(path, world.dir.filePath(QStringLiteral("proj.btproj")));
        const QByteArray text = ReadWholeFile(path);
        QVERIFY(text.contains("project_name=\"Demo\""));
        // Files are listed relative to the project's folder, which lets the folder be moved as a
        // whole. The file in the subfolder keeps "sub/" in its path.
        QVERIFY(text.indexOf("path=\"one_tree.xml\"") < text.indexOf("path=\"sub/two.xml\""));
        QVERIFY(text.contains("<Action ID=\"Walk\">")); // the library goes with the project

        // Loaded again, into a clean editor.
        EditorWorld other;
        QVERIFY(other.mode->openFile(path));
        // On loading, the relative entries are turned back into the absolute paths that identify
        // files in the project data.
        QCOMPARE(other.mode->projectData().filePaths(), (std::set<QString> { one, two }));
        QCOMPARE(other.mode->projectData().projectName(), QStringLiteral("Demo"));
        QVERIFY(!other.mode->projectData().isProjectChanged());
        QCOMPARE(Keys::PrevLoadedProject.read(), path);
    }

    void projectSaveThroughTheDialog()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one));
        // Makes the tree file dirty, so saving the project has to write that file as well. The
        // last check would fail if only the project file had been written.
        world.editPorts({ one, QStringLiteral("Main") }, "4");
        const QString target = world.dir.filePath(QStringLiteral("saved.btproj"));
        // The driver has to exist before saveProject, which does not return until its dialog is
        // closed. The driver's step runs from inside that dialog.
        ModalDriver driver({ SaveProjectTo(target) });
        QVERIFY(world.mode->saveProject());
        QVERIFY(driver.finished());
        QVERIFY(QFile::exists(target));
        QVERIFY(!world.mode->projectData().isAnyChanged());
    }

    void projectNamesOnlyTreeFiles()
    {
        EditorWorld world;
        const QString path = world.dir.filePath(QStringLiteral("evil.btproj"));
        // The file is a well-formed project, but its include names a file that holds no trees. The
        // project is refused as a whole and no path is registered.
        QVERIFY(WriteWholeFile(
            path, "<root KSTRN_format=\"4\"><include path=\"/etc/passwd\"/></root>"));
        QVERIFY(!world.mode->openFile(path));
        QVERIFY(world.mode->projectData().filePaths().empty());
        QCOMPARE(world.prompts.warningTitles().value(0), QStringLiteral("Error parsing file"));
    }

    void exportCopiesAndLeavesTheProject()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one));
        // The unsaved change makes the export ask first. Without the queued Yes the export would
        // not go on to its dialog.
        world.editPorts({ one, QStringLiteral("Main") }, "7");
        QDir(world.dir.path()).mkpath(QStringLiteral("out"));
        const QString outDir = world.dir.filePath(QStringLiteral("out"));
        world.prompts.warningAnswers.push_back(QMessageBox::Yes); // "Some files are not saved"
        ModalDriver driver({ ModalDriver::on<ExportProjectDialog>([outDir](ExportProjectDialog* d) {
            auto* field = d->findChild<QLineEdit*>(QStringLiteral("lineEditPath"));
            field->setText(outDir);
            emit field->editingFinished();
            for (QCheckBox* open : d->findChildren<QCheckBox*>())
                open->setChecked(false);
            d->accept();
        }) });
        // The result is kept in a variable so that the driver can be checked first. If the dialog
        // never appeared, the failure then points to that and not to the export.
        const bool exported = world.mode->exportProject();
        QVERIFY(driver.finished());
        QVERIFY2(exported, qPrintable(QDir(outDir).entryList().join(',')));
        QVERIFY(QFile::exists(QDir(outDir).filePath(QStringLiteral("one_tree.xml"))));
        QVERIFY(world.fileMarked(one)); // the project in memory is left alone
    }

    void exportNeverWritesOutsideItsFolder()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one));
        QDir(world.dir.path()).mkpath(QStringLiteral("out"));
        const QString outDir = world.dir.filePath(QStringLiteral("out"));
        ModalDriver driver({ ModalDriver::on<ExportProjectDialog>([outDir](ExportProjectDialog* d) {
            auto* field = d->findChild<QLineEdit*>(QStringLiteral("lineEditPath"));
            field->setText(outDir);
            emit field->editingFinished();
            for (QCheckBox* open : d->findChildren<QCheckBox*>())
                open->setChecked(false);
            auto* table = d->findChild<QTableWidget*>(QStringLiteral("tableFiles"));
            // Seen from "out", this name leads to "escaped.xml" in the folder above, and that
            // exact place is checked below. Accepting the dialog from code gets past its own
            // check, so the export has to refuse the name itself.
            table->item(0, 0)->setText(QStringLiteral("../escaped.xml"));
            d->accept(); // past the dialog's own check
        }) });
        world.mode->exportProject();
        QVERIFY(driver.finished());
        QVERIFY(!QFile::exists(world.dir.filePath(QStringLiteral("escaped.xml"))));
        QCOMPARE(
            world.prompts.warningTitles().value(0), QStringLiteral("Can not export the project!"));
    }

    void leavingWithUnsavedWorkAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("leaves");
        // The buttons are kept as int, a type QTest columns take without registration, and are
        // cast back where the answer is queued.
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
        QTest::newRow("discard") << int(QMessageBox::Discard) << true;
    }
    void leavingWithUnsavedWorkAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, leaves);
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one));
        world.editPorts({ one, QStringLiteral("Main") }, "6");
        world.prompts.warningAnswers.push_back(QMessageBox::StandardButton(answer));
        QCOMPARE(world.mode->canExit(true), leaves);
        QCOMPARE(world.prompts.warningTitles().last(), QStringLiteral("The Project is not saved!"));
        // Leaving after Discard empties the project, while Cancel has to keep every file. The same
        // flag therefore gives the expected result for both calls.
        QCOMPARE(world.mode->projectData().filePaths().empty(), leaves);
    }

    void fileOpenedBehindAnotherModeSurvivesEnteringTheEditor()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one)); // as --file does while the monitor is current
        // Hiding and showing stands for a switch to another mode and back. The trees have to
        // return to the hub after it was cleared, since the panel's rows alone would leave nothing
        // to save.
        world.mode->prepareToHide();
        world.mode->prepareToShow(); // entering the editor clears the hub
        QVERIFY(world.data->findTree({ one, QStringLiteral("Main") }, true));
        QVERIFY(world.panel()->treeItem({ one, QStringLiteral("Main") }));
        world.mode->onFileSaveRequested(one, false);
        // Compares the saved bytes too, because trees put back incompletely could still be found
        // by name.
        QCOMPARE(ReadWholeFile(one), ReadWholeFile(Fixture(QStringLiteral("one_tree_saved.xml"))));
    }

    void projectSaveStopsWhenATreeFileFails()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one));
        world.editPorts({ one, QStringLiteral("Main") }, "4");
        // A folder now stands where the file was: its save fails (even for root).
        QVERIFY(QFile::remove(one));
        // The folder takes the very path of the tree file, so the edited tree is still in memory
        // but can no longer be written to its place.
        QVERIFY(QDir().mkdir(one));
        const QString target = world.dir.filePath(QStringLiteral("saved.btproj"));
        ModalDriver driver({ SaveProjectTo(target) });
        QVERIFY(!world.mode->saveProject());
        QVERIFY(driver.finished());
        // Exactly one warning is expected. The save has to stop at the failed tree file and not go
        // on to a second message.
        QCOMPARE(
            world.prompts.warningTitles(), QStringList { QStringLiteral("Error in save to file") });
        // The tree files are written before the project file. If one fails, no project file is
        // made, so none can appear on disk that goes with tree files still holding unsaved edits.
        QVERIFY(!QFile::exists(target));
        QVERIFY(world.mode->projectData().isAnyChanged());
    }

    void projectFromAPipeIsRefused()
    {
        EditorWorld world;
        const QString path = world.dir.filePath(QStringLiteral("pipe.btproj"));
        // Makes a named pipe that only the owner can use. Opening one for reading normally waits
        // until somebody opens it for writing, so the loader has to find out what kind of file it
        // has before it opens it.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QVERIFY(!world.mode->loadProject(path, false)); // would wait for a writer for ever
        QCOMPARE(
            world.prompts.warningTitles(), QStringList { QStringLiteral("Error parsing file") });
    }

    void brokenProjectFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("title");
        // The rows fail at successive stages: text that is not complete XML, a wrong top element,
        // a root without its format, and an include that names no file. A new row should keep
        // everything before its own defect valid, or an earlier check will answer instead.
        QTest::newRow("not xml") << QByteArray("<root") << QStringLiteral("Error parsing file");
        QTest::newRow("no root") << QByteArray("<project/>")
                                 << QStringLiteral("Missing tag <root>");
        QTest::newRow("no format") << QByteArray("<root project_name=\"x\"/>")
                                   << QStringLiteral("Missing format in tag <root>");
        QTest::newRow("include without path")
            << QByteArray("<root KSTRN_format=\"4\"><include/></root>")
            << QStringLiteral("Error parsing file");
    }
    void brokenProjectFilesAreRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, title);
        EditorWorld world;
        const QString path = world.dir.filePath(QStringLiteral("broken.btproj"));
        QVERIFY(WriteWholeFile(path, content));
        QVERIFY(!world.mode->loadProject(path, false));
        QCOMPARE(world.prompts.warningTitles(), QStringList { title });
        // A project that failed to load must not become the one offered for reloading. The
        // preference may hold a path from an earlier test, so it is compared with this path and
        // not expected to be empty.
        QVERIFY(Keys::PrevLoadedProject.read() != path);
    }

    void reloadOfAVanishedTreeSaysSo()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one));
        // Asks for a tree that the file does not contain. The warning has to name both the tree
        // and the file, and the tree that does exist has to stay loaded.
        emit world.panel()->treeReloadRequested({ one, QStringLiteral("Gone") });
        QCOMPARE(world.prompts.warnings.size(), size_t(1));
        QCOMPARE(world.prompts.warnings.front().text,
            QStringLiteral("Could not find 'Gone' in \"%1\".").arg(one));
        QVERIFY(world.data->findTree({ one, QStringLiteral("Main") }, true));
    }

    void saveAsOntoALoadedFileReplacesIt()
    {
        EditorWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        const QString two = world.copy(QStringLiteral("two_trees.xml"));
        QVERIFY(world.mode->openFile(one));
        QVERIFY(world.mode->openFile(two));
        // The chosen target is itself a loaded file. After the Yes, its two trees are replaced by
        // the single one from the first file, and the first file's path leaves the project, so one
        // path remains where there were two.
        world.prompts.saveFileAnswers.push_back(two);
        world.prompts.warningAnswers.push_back(QMessageBox::Yes); // "Overwrite file?"
        world.mode->onFileSaveRequested(one, true);
        QCOMPARE(world.prompts.warningTitles(), QStringList { QStringLiteral("Overwrite file?") });
        QCOMPARE(world.data->getTreenamesByFile(two), QStringList { QStringLiteral("Main") });
        QCOMPARE(world.mode->projectData().filePaths(), std::set<QString> { two });
        QCOMPARE(ReadWholeFile(two), ReadWholeFile(Fixture(QStringLiteral("one_tree_saved.xml"))));
    }

    void plainSaveBesideAnUnrelatedFileAsks()
    {
        EditorWorld world;
        const QString odd = world.copy(QStringLiteral("one_tree.xml"), QStringLiteral("plan.bt"));
        // The loaded file is "plan.bt", but a plain save writes to "plan.xml". Another file
        // already has that name, so even a save that is not a "save as" has to ask before it
        // replaces something the user never opened.
        const QString beside = world.dir.filePath(QStringLiteral("plan.xml"));
        QVERIFY(WriteWholeFile(beside, "keep me"));
        QVERIFY(world.mode->openFile(odd));
        world.mode->onFileSaveRequested(odd, false); // the recorder answers No
        QCOMPARE(world.prompts.warningTitles(), QStringList { QStringLiteral("Overwrite file?") });
        QCOMPARE(ReadWholeFile(beside), QByteArray("keep me"));
    }

    void oldSyntaxPutsACommentBeforeEachTree()
    {
        EditorWorld world;
        // The preference has to be set before the text is produced, because it decides how the
        // trees are written.
        Keys::OldXML.write(true);
        const QString two = world.copy(QStringLiteral("two_trees.xml"));
        QVERIFY(world.mode->openFile(two));
        const QByteArray text = world.mode->saveTreeFileToXML(two);
        // Put back before the comparisons, since a failed one returns at once and would leave
        // later tests writing the old syntax.
        Keys::OldXML.write(false);
        // One separator for each of the two trees, the first of them standing before the first
        // tree. The description of the models has to follow the last tree.
        QCOMPARE(text.count("<!-- ////////// -->"), 2);
        QVERIFY(text.indexOf("<!-- ////////// -->") < text.indexOf("<BehaviorTree ID=\"a_tree\">"));
        QVERIFY(text.lastIndexOf("</BehaviorTree>") < text.indexOf("Description of Node Models"));
    }

    void welcomeOpensTheTutorialsAndRemembersThem()
    {
        EditorWorld world;
        auto* tutorials = world.mode->welcomeWidget()->findChild<QPushButton*>("buttonTutorials");
        auto* reload = world.mode->welcomeWidget()->findChild<QPushButton*>("buttonWelcomeReload");
        QVERIFY(tutorials && reload);
        QTest::mouseClick(tutorials, Qt::LeftButton);
        // The samples are looked for beside the running program, so they have to be present in the
        // folder of the test's executable.
        const QString expected = QCoreApplication::applicationDirPath()
            + QStringLiteral("/samples_v4/tutorials.btproj");
        QCOMPARE(world.mode->projectData().projectPath(), expected);
        QCOMPARE(world.mode->projectData().projectName(), QStringLiteral("Tutorials"));
        QCOMPARE(reload->text(), QStringLiteral("tutorials.btproj"));
        QVERIFY(reload->isEnabled());
        // The button shows only the file name, and the full path is kept in a dynamic property.
        // The button's text alone would not be enough to load the project again.
        QCOMPARE(reload->property("Editor::prevLoadedProject").toString(), expected);
    }

    void recentFilesAreCappedAndKeptAcrossRestarts()
    {
        // The files stand above the first separator and the entry for clearing stands below it.
        // Reading stops at the separator, so an empty list means that no recent file is shown.
        const auto menuTexts = [](EditorWorld& world) {
            QStringList texts;
            const auto* menu = world.mode->leftPanel()->findChild<QMenu*>("menuRecentFiles");
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    break;
                texts << action->text();
            }
            return texts;
        };
        Keys::RecentFiles.write({}); // other tests opened files too
        QStringList paths;
        {
            // The inner block destroys this editor before the next one is built. What the second
            // one shows can therefore only come from the stored preferences.
            EditorWorld world;
            for (int i = 0; i < 12; ++i)
                paths << world.copy(
                    QStringLiteral("one_tree.xml"), QStringLiteral("r%1.xml").arg(i));
            QVERIFY(world.mode->openFile(paths[0]));
            QVERIFY(world.mode->openFile(paths[1]));
            // Empties the project so that the first file can be opened again without the question
            // about overwriting. The recent list has to survive this.
            world.mode->clearProject(true, false);
            QVERIFY(world.mode->openFile(paths[0])); // opened again: back on top, once
            QCOMPARE(menuTexts(world), (QStringList { paths[0], paths[1] }));
            const auto* menu = world.mode->leftPanel()->findChild<QMenu*>("menuRecentFiles");
            // Only the newest entry has the shortcut, so it has to move whenever another file
            // comes out on top.
            QCOMPARE(menu->actions().front()->shortcut(), QKeySequence("Ctrl+Shift+R"));
            QVERIFY(menu->actions().at(1)->shortcut().isEmpty());
            // Files 2 to 11 are ten more. They push out files 0 and 1, which leaves file 11 at the
            // top and file 2 at the end.
            for (int i = 2; i < 12; ++i) {
                world.mode->clearProject(true, false);
                QVERIFY(world.mode->openFile(paths[i]));
            }
            QStringList newest;
            for (int i = 11; i >= 2; --i)
                newest << paths[i];
            QCOMPARE(menuTexts(world), newest); // ten at most, newest first
            QCOMPARE(Keys::RecentFiles.read(), newest);
        }
        // A new start shows the stored list; Clear empties both and keeps the menu's frame.
        EditorWorld again;
        QCOMPARE(menuTexts(again).size(), 10);
        QCOMPARE(menuTexts(again).front(), paths[11]);
        auto* button = again.mode->leftPanel()->findChild<QToolButton*>("buttonRecent");
        QVERIFY(button && button->isEnabled());
        auto* clear = again.mode->leftPanel()->findChild<QAction*>("actionClearRecentFiles");
        // The action may belong to the panel or to the mode object, so both are searched before
        // the test gives up.
        if (!clear)
            clear = again.mode->findChild<QAction*>("actionClearRecentFiles");
        QVERIFY(clear);
        clear->trigger();
        QVERIFY(menuTexts(again).isEmpty());
        QVERIFY(Keys::RecentFiles.read().isEmpty());
        QVERIFY(!button->isEnabled());
        const auto* menu = again.mode->leftPanel()->findChild<QMenu*>("menuRecentFiles");
        QCOMPARE(menu->actions().size(), 2); // the separator and "Clear"
    }

    void treeTooLargeForACanvasIsRefusedBeforeItIsBuilt()
    {
        // regression: a tree of 100,000 nodes (2.3 MB) was built onto a canvas until the program
        // died at 7.5 GB
        EditorWorld world;
        QByteArray xml = "<root KSTRN_format=\"4\"><BehaviorTree ID=\"Huge\"><Sequence>";
        // All nodes lie side by side under one Sequence, so it is their number and not the depth
        // of nesting that is put to the test.
        for (int i = 0; i < 100'000; ++i)
            xml += "<AlwaysSuccess/>";
        xml += "</Sequence></BehaviorTree></root>";
        const QString path = world.dir.filePath("huge.xml");
        QVERIFY(WriteWholeFile(path, xml));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!world.mode->openFile(path));
        // The limit is far above what a refusal needs and serves to catch a tree that is built
        // first and rejected afterwards.
        QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(world.prompts.warnings.size(), size_t(1));
        QCOMPARE(world.prompts.warnings[0].title, QString("Tree too large"));
        // Only the start of the message is compared, so the limit on nodes can be changed without
        // touching this test.
        QVERIFY(world.prompts.warnings[0].text.startsWith("The tree \"Huge\" has more than"));
        QVERIFY(world.mode->projectData().filePaths().empty());
        QVERIFY(!world.data->findTree({ path, "Huge" }, true));
    }

    void longStoredRecentListIsCutToTen()
    {
        // A list written by hand or by another build is cut at the start, in the menu and in
        // the settings, newest first.
        QStringList stored;
        // Entry 0 is the newest, so entries 0 to 9 have to remain. None of these paths needs to
        // exist, because the list is shortened by length and not by what is found on disk.
        for (int i = 0; i < 5000; ++i)
            stored << QStringLiteral("/nowhere/stored_%1.xml").arg(i);
        Keys::RecentFiles.write(stored);
        EditorWorld world;
        QStringList texts;
        const auto* menu = world.mode->leftPanel()->findChild<QMenu*>("menuRecentFiles");
        QVERIFY(menu);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                break;
            texts << action->text();
        }
        QCOMPARE(texts, stored.mid(0, 10));
        // Building the editor also writes the shortened list back, so the long one is not read
        // again at the next start.
        QCOMPARE(Keys::RecentFiles.read(), stored.mid(0, 10));
        QCOMPARE(menu->actions().front()->shortcut(), QKeySequence("Ctrl+Shift+R"));
        Keys::RecentFiles.write({});
    }

    void portValuesFeedTheCompleters()
    {
        EditorWorld world;
        const QString two = world.copy(QStringLiteral("two_trees.xml"));
        QVERIFY(world.mode->openFile(two));
        // The dictionary is a single instance for the whole program, and its completer model is
        // expected to be a string list. The cast gives null for any other model, which the next
        // check catches.
        auto* model
            = qobject_cast<QStringListModel*>(PortsDictionary::Instance()->completerDictionary());
        QVERIFY(model);
        // The 1 comes from "a_tree", the 10 and the 2 from "b_tree". Values are ordered as text
        // within a tree, so "10" stands before "2". Changing the first tree to 7 below keeps its
        // value in front, although "7" sorts after both.
        QCOMPARE(model->stringList(), (QStringList { "1", "10", "2" })); // by tree, then value
        world.editPorts({ two, QStringLiteral("a_tree") }, "7");
        QCOMPARE(model->stringList(), (QStringList { "7", "10", "2" }));
    }

    void portValuesFollowEveryKindOfChange()
    {
        // Only the nodes that changed are read again: values edited in place, uses that come
        // and go, copied node lists and dropped nodes all still reach the completers.
        EditorWorld world;
        const QString two = world.copy(QStringLiteral("two_trees.xml"));
        QVERIFY(world.mode->openFile(two));
        auto* model
            = qobject_cast<QStringListModel*>(PortsDictionary::Instance()->completerDictionary());
        QVERIFY(model);
        const TreeID bTree { two, QStringLiteral("b_tree") };
        const sapla::TreeInstance::Ptr tree = world.data->findTree(bTree, true);
        QVERIFY(tree);
        // Looks the node up by its model's name on every call and gives null if there is none. A
        // pointer kept from an earlier step would go stale, since one of the steps replaces all
        // nodes with copies.
        const auto node = [&](const char* name) {
            for (const auto& n : tree->nodes) {
                if (n->model->name == name)
                    return n;
            }
            return sapla::NodeInstance::Ptr();
        };
        QVERIFY(node("Sleep") && node("Walk"));
        // The steps write straight into the stored tree, past the canvas. The hash has to be
        // renewed and the signal sent by hand, or the completers would not learn of the change.
        const auto announce = [&] {
            tree->updateHash();
            emit world.view->treeUpdated(bTree);
        };
        // The steps build on each other and must stay in this order. At first Sleep holds 10 and
        // Walk holds 2. Walk becomes 10, so the 2 goes. Sleep then becomes 3, and the 10 stays
        // because Walk still uses it. Dropping Walk, the last node, removes the 10, and an invalid
        // value in Sleep leaves only the 1 from the other tree.
        const struct
        {
            const char* what;
            std::function<void()> change;
            QStringList words;
        } steps[] = {
            { "a second use of a value", [&] { node("Walk")->port_values[0] = "10"; },
                { "1", "10" } },
            { "one of two uses changes", [&] { node("Sleep")->port_values[0] = "3"; },
                { "1", "10", "3" } },
            { "fresh copies of the same nodes",
                [&] {
                    // The copies hold the same values at new addresses, so the words must not
                    // change. Uses counted for the old nodes have to go when the new ones are
                    // counted, or dropping Walk in the next step would leave its 10 behind.
                    for (auto& n : tree->nodes)
                        n = std::make_shared<sapla::NodeInstance>(*n);
                },
                { "1", "10", "3" } },
            { "a node dropped", [&] { tree->nodes.pop_back(); }, { "1", "3" } },
            { "an invalid value", [&] { node("Sleep")->port_values[0] = "{not closed"; }, { "1" } },
        };
        for (const auto& step : steps) {
            step.change();
            announce();
            // Compared by hand so that the message can name the step and the words found. All
            // steps share this line, and a plain comparison would not tell which of them failed.
            QVERIFY2(model->stringList() == step.words,
                qPrintable(QStringLiteral("%1: %2").arg(
                    QString::fromUtf8(step.what), model->stringList().join(QLatin1Char(',')))));
        }
    }

    void samplesOpen_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<int>("format");
        // The samples are opened where they lie in the source folder and not as copies, so this
        // test must not save anything.
        QTest::newRow("v3") << QString::fromUtf8(sapla::test::SourceDir())
                + "/samples_v3/tutorials.btproj"
                            << 3;
        QTest::newRow("v4") << QString::fromUtf8(sapla::test::SourceDir())
                + "/samples_v4/tutorials.btproj"
                            << 4;
    }
    void samplesOpen()
    {
        QFETCH(QString, project);
        QFETCH(int, format);
        EditorWorld world;
        if (format == 3) {
            // The format has to be set and the editor shown anew before the old samples are
            // opened. The checks below expect them to load without a warning and without any text
            // from the wizard.
            world.data->setFormat(BT::KSTRN_3);
            world.mode->prepareToShow();
        }
        QVERIFY(world.mode->openFile(project));
        QVERIFY(world.prompts.warnings.empty());
        QVERIFY(world.prompts.wizardTexts.isEmpty());
        QVERIFY(world.mode->projectData().filePaths().size() >= 3);
        // Loading alone must not mark anything, in the older format either, or the user would be
        // asked to save samples that were never touched.
        QVERIFY(!world.mode->projectData().isAnyChanged());
        for (const QString& file : world.mode->projectData().filePaths())
            QVERIFY2(!world.data->getTreenamesByFile(file).isEmpty(), qPrintable(file));
    }
};

#include "test_editor_mode.moc"

// The other test classes live in their own files; one main runs them all.
std::unique_ptr<QObject> MakeEditorWindowTest();
// Each of these is defined in the source file of its test class, which stays hidden there. The
// declarations are repeated by hand, so a changed name or a missing source file shows up only when
// the program is linked.
std::unique_ptr<QObject> MakeEditorProjectDataTest();
std::unique_ptr<QObject> MakeEditorNodeConfigTest();
std::unique_ptr<QObject> MakeNodeModelsPopupTest();
std::unique_ptr<QObject> MakeInsertNodeOnCanvasTest();
std::unique_ptr<QObject> MakeEditorModelsTest();
std::unique_ptr<QObject> MakeEditorIncludesTest();
std::unique_ptr<QObject> MakeEditorPreviewTest();

int main(int argc, char** argv)
{
    // The test objects are built before main has created an application object, so their
    // constructors must not create widgets. Widgets belong in the test slots.
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(std::make_unique<TestEditorMode>());
    tests.push_back(MakeEditorWindowTest());
    tests.push_back(MakeEditorProjectDataTest());
    tests.push_back(MakeEditorNodeConfigTest());
    tests.push_back(MakeNodeModelsPopupTest());
    tests.push_back(MakeInsertNodeOnCanvasTest());
    tests.push_back(MakeEditorModelsTest());
    tests.push_back(MakeEditorIncludesTest());
    tests.push_back(MakeEditorPreviewTest());
    // Ownership of all the objects passes to the runner, and its result becomes the exit code of
    // the program.
    return RunQtTests(argc, argv, std::move(tests));
}
