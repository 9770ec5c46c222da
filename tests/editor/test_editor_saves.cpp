// The editor's saves when the disk refuses them, where Save as starts, and the boxes that say why
// a save or an export is refused.
#include "canvas/split_widget.h"
#include "editor_mode.h"
#include "editor_project_data.h"
#include "editor_world.h"
#include "file_limit.h"
#include "fixtures.h"
#include "modal_driver.h"
#include "prompt_recorder.h"
#include "test_main.h"
#include "widgets/export_project_dialog.h"
#include "widgets/project_widget.h"
#include "widgets/save_project_dialog.h"

#include "canvas/behavior_tree_instance_graph_model.h"
#include "canvas/graphics_widget.h"
#include "canvas/view_controller.h"
#include <sapla2/tree_depth.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardItem>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>

namespace {

/// The editor over a copy of the one-tree fixture, opened.
struct SaveWorld : EditorHarness
{
    SaveWorld()
    {
        file = copyData(QStringLiteral("editor/one_tree.xml"), QStringLiteral("one_tree.xml"));
        // The result is kept instead of checked here, so that the test itself can stop when the
        // file did not open.
        opened = mode->openFile(file);
    }
    bool fileMarked() const
    {
        // The panel's row and the project record both have to say "changed". A file without a row
        // counts as not marked.
        QStandardItem* row = mode->projectWidget()->fileItem(file);
        return row && row->data(ProjectWidget::CHANGED_STATE).toBool()
            && mode->projectData().isFileChanged(file);
    }
    /** A file that the save must leave as it is, with bytes of its own. */
    QString oldFile(const QString& name)
    {
        const QString path = dir.filePath(name);
        // The target may lie in a folder that does not exist yet, such as "out/one_tree.xml" for
        // an export.
        QDir().mkpath(QFileInfo(path).absolutePath());
        WriteWholeFile(path, "<old bytes that must stay whole/>\n");
        return path;
    }

    QString file;
    bool opened = false;
};

/** Fills the export dialog with `folder` as the target and no reopening, and accepts it. */
ModalDriver::Step ExportTo(const QString& folder)
{
    // The folder is captured by value, because the step runs later, when the dialog appears.
    return ModalDriver::on<ExportProjectDialog>([folder](ExportProjectDialog* d) {
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("lineEditPath"));
        field->setText(folder);
        // setText() does not send editingFinished, which a user's typing would, so it is sent by
        // hand for the dialog to take the path over.
        emit field->editingFinished();
        for (QCheckBox* open : d->findChildren<QCheckBox*>())
            open->setChecked(false);
        d->accept();
    });
}

/** Fills the save-project dialog with `target` and accepts it. */
ModalDriver::Step SaveProjectTo(const QString& target)
{
    // Works like the export step: the target is captured by value, and editingFinished is sent by
    // hand after the text is set.
    return ModalDriver::on<SaveProjectDialog>([target](SaveProjectDialog* d) {
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("lineEditPath"));
        field->setText(target);
        emit field->editingFinished();
        d->accept();
    });
}

/// One way of writing a file of the editor: it prepares what it needs (dialog scripts, old
/// files), and `run` saves; the file whose old bytes must stay is `kept`.
struct Writer
{
    std::function<QString(SaveWorld&)> prepare; ///< the path that must keep its old bytes
    std::function<void(SaveWorld&)> run;
    QString title;
    // When it is empty, the test builds the line from the path of the kept file, which is known
    // only once `prepare` has run.
    QString firstLine; ///< of the box's text; the cause follows on the next line
    bool editFirst = true; ///< a tree edited first (a project save would write its file first)
};

// The names serve twice: as row names of the data function and as keys by which the test finds its
// writer again.
std::map<QString, Writer> Writers()
{
    const QString treeTitle = QStringLiteral("Error in save to file");
    std::map<QString, Writer> writers;
    writers["save"] = { [](SaveWorld& w) { return w.file; },
        [](SaveWorld& w) { w.mode->onFileSaveRequested(w.file, false); }, treeTitle, {} };
    writers["save as over another file"] = { [](SaveWorld& w) {
                                                const QString target
                                                    = w.oldFile(QStringLiteral("other.xml"));
                                                // The answer is queued during the preparation,
                                                // because the save asks for the target while it
                                                // runs.
                                                w.prompts.saveFileAnswers.push_back(target);
                                                return target;
                                            },
        [](SaveWorld& w) { w.mode->onFileSaveRequested(w.file, true); }, treeTitle, {} };
    writers["project file"] = { [](SaveWorld& w) {
                                   return w.oldFile(QStringLiteral("saved.btproj"));
                               },
        [](SaveWorld& w) {
            // Created in `run` and not in `prepare`, because the driver has to stay alive while
            // the dialog is open.
            ModalDriver driver({ SaveProjectTo(w.dir.filePath(QStringLiteral("saved.btproj"))) });
            QVERIFY(!w.mode->saveProject());
            QVERIFY(driver.finished());
        },
        QStringLiteral("Error"), QStringLiteral("Can't save project file."), false };
    writers["exported tree file"]
        = { [](SaveWorld& w) {
               // The tree was edited first, so the export asks about unsaved files and needs an
               // answer ready.
               w.prompts.warningAnswers.push_back(QMessageBox::Yes); // "Some files are not saved"
               return w.oldFile(QStringLiteral("out/one_tree.xml"));
           },
              [](SaveWorld& w) {
                  ModalDriver driver({ ExportTo(w.dir.filePath(QStringLiteral("out"))) });
                  w.mode->exportProject();
                  QVERIFY(driver.finished());
              },
              treeTitle, {} };
    writers["exported project file"] = { [](SaveWorld& w) {
                                            w.prompts.warningAnswers.push_back(QMessageBox::Yes);
                                            // The file name follows from the project's default
                                            // name, "Project".
                                            return w.oldFile(QStringLiteral("out/Project.btproj"));
                                        },
        [](SaveWorld& w) {
            ModalDriver driver({ ExportTo(w.dir.filePath(QStringLiteral("out"))) });
            QVERIFY(!w.mode->exportProject());
            QVERIFY(driver.finished());
        },
        QStringLiteral("Error"), QStringLiteral("Can't save project file.") };
    return writers;
}

} // namespace

class TestEditorSaves : public QObject
{
    Q_OBJECT
private slots:
    void failedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("writer");
        for (const auto& [name, writer] : Writers())
            QTest::newRow(qPrintable(name)) << name;
    }
    void failedWriteKeepsTheOldFile()
    {
        QFETCH(QString, writer);
        // Copied, because Writers() returns a temporary map that is gone after this statement.
        const Writer w = Writers().at(writer);
        SaveWorld world;
        QVERIFY(world.opened);
        if (w.editFirst) {
            world.editPorts({ world.file, QStringLiteral("Main") }, "8");
            QVERIFY(world.fileMarked());
        }
        // The states before the save are noted instead of assumed, since the writers start
        // differently: the one for the project file works on an unedited tree.
        const bool fileMarked = world.fileMarked();
        const QString kept = w.prepare(world);
        const QByteArray before = ReadWholeFile(kept);
        QVERIFY(!before.isEmpty());
        const QString folder = QFileInfo(kept).absolutePath();
        // Taken after `prepare` has put its files there, so that any further entry must come from
        // the save.
        const QStringList entries = FolderEntries(folder);
        const bool projectChanged = world.mode->projectData().isProjectChanged();
        const QString projectPath = world.mode->projectData().projectPath();
        {
            // Every file the editor writes here is longer than this.
            FileSizeLimit limit(120);
            // Without the limit the writes would succeed and the test would prove nothing. The
            // limit is kept to this block, so that it does not hold for the checks below.
            QVERIFY(limit.applied());
            w.run(world);
        }
        // A failed check inside `run` leaves only that lambda, so the failure has to be asked for
        // here to stop the test as well.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ReadWholeFile(kept), before);
        QCOMPARE(FolderEntries(folder), entries); // no temporary file left
        // Looked up by title and not by position, because one run may raise more than one box: an
        // export writes tree files as well as the project file.
        const auto box = std::find_if(world.prompts.warnings.begin(), world.prompts.warnings.end(),
            [&w](const auto& b) { return b.title == w.title; });
        QVERIFY2(box != world.prompts.warnings.end(),
            qPrintable(world.prompts.warningTitles().join('|')));
        const QString firstLine = w.firstLine.isEmpty()
            ? QStringLiteral("Error happend during save the tree into %0").arg(kept)
            : w.firstLine;
        // The second line is the system's own text for a write beyond the size limit, so the box
        // has to pass on the cause and not just the fact.
        QCOMPARE(box->text, firstLine + QStringLiteral("\nFile too large"));
        // Nothing counts as saved.
        QCOMPARE(world.fileMarked(), fileMarked);
        QVERIFY(world.mode->projectWidget()->fileItem(world.file));
        QCOMPARE(world.mode->projectData().isProjectChanged(), projectChanged);
        QCOMPARE(world.mode->projectData().projectPath(), projectPath);
    }

    void targetThatCannotBeOpenedIsNamed()
    {
        SaveWorld world;
        QVERIFY(world.opened);
        world.editPorts({ world.file, QStringLiteral("Main") }, "8");
        // The folders "missing/dir" are never created, so opening the target fails before anything
        // is written. This is a different cause from the size limit and has a text of its own.
        const QString target = world.dir.filePath(QStringLiteral("missing/dir/x.xml"));
        world.prompts.saveFileAnswers.push_back(target);
        world.mode->onFileSaveRequested(world.file, true);
        QCOMPARE(world.prompts.warnings.size(), size_t(1));
        QCOMPARE(world.prompts.warnings.front().title, QStringLiteral("Error in save to file"));
        QCOMPARE(world.prompts.warnings.front().text,
            QStringLiteral("Error happend during save the tree into %0\nSpecified file can not be "
                           "opened")
                .arg(target));
        // The refused save must leave the edit marked as unsaved.
        QVERIFY(world.fileMarked());
    }

    void saveAsStartsAtTheFile()
    {
        SaveWorld world;
        QVERIFY(world.opened);
        world.mode->onFileSaveRequested(world.file, true);
        QCOMPARE(world.prompts.saveFiles.size(), size_t(1));
        QCOMPARE(world.prompts.saveFiles.front().caption, QStringLiteral("Save file as..."));
        // The prompt has to start at the full path of the file, so that folder and name are both
        // filled in.
        QCOMPARE(world.prompts.saveFiles.front().start, world.file);

        // The real dialog: its folder is the file's, its name the file's.
        QString folder;
        QStringList selected;
        // The lambda only reads what the dialog offers and rejects it, so nothing is saved.
        ModalDriver driver({ ModalDriver::on<QFileDialog>([&](QFileDialog* d) {
            folder = d->directory().absolutePath();
            selected = d->selectedFiles();
            d->reject();
        }) });
        {
            // A default DataPrompts brings back the real file dialog. Only the warning is taken
            // from the recorder, so that an unexpected box is recorded and does not block the
            // test.
            DataPrompts real;
            real.warning = world.prompts.prompts().warning; // any other box still recorded
            ScopedPrompts scoped(std::move(real));
            world.mode->onFileSaveRequested(world.file, true);
        }
        QVERIFY(driver.finished());
        QCOMPARE(folder, QFileInfo(world.file).absolutePath());
        QCOMPARE(selected, QStringList { world.file });
    }

    void treeTooDeepToReopenIsNotSaved()
    {
        // A chain of decorators exactly as deep as a file may be.
        QByteArray chain;
        // Counting from 1 gives one decorator fewer than the limit, and the leaf is the last
        // level: with a limit of 96 that is 95 inverters and one AlwaysSuccess.
        for (std::size_t level = 1; level < sapla::MaxTreeDepth; ++level)
            chain += "<Inverter>";
        chain += "<AlwaysSuccess/>";
        for (std::size_t level = 1; level < sapla::MaxTreeDepth; ++level)
            chain += "</Inverter>";
        EditorHarness world;
        const QString file = world.dir.filePath(QStringLiteral("deep.xml"));
        QVERIFY(WriteWholeFile(file,
            "<root KSTRN_format=\"4\" main_tree_to_execute=\"Deep\"><BehaviorTree ID=\"Deep\">"
                + chain + "</BehaviorTree></root>"));
        QVERIFY(world.mode->openFile(file));
        const TreeID deep { file, QStringLiteral("Deep") };
        sapla::TreeInstance::Ptr tree = world.data->findTree(deep, true);
        QVERIFY(tree);
        QCOMPARE(sapla::TreeDepth(*tree), sapla::MaxTreeDepth);
        world.mode->onFileSaveRequested(file, false);
        // A tree exactly at the limit must still save without a box; the limit itself is allowed.
        QVERIFY(world.prompts.warnings.empty());
        {
            // A second editor opens the saved file, which shows that the limit for saving agrees
            // with the one for reading.
            EditorHarness reopened;
            QVERIFY(reopened.mode->openFile(file));
            QVERIFY(reopened.prompts.warnings.empty());
        }

        // One level more, as a decorator put above the root on the canvas.
        auto top
            = std::make_shared<sapla::NodeInstance>(world.data->modelLibrary()->at("Inverter"));
        // The link is made in both directions, from the new top to the old root and back. Both
        // lines rely on nodes[0] still being the old root, so they have to run before the
        // insertion.
        top->children.push_back({ tree->nodes[0]->uid, tree->nodes[0] });
        tree->nodes[0]->parent = { top->uid, top };
        // The root is expected at the front of the list, so the new top goes there and not to the
        // end.
        tree->nodes.insert(tree->nodes.begin(), top);
        // The hash is renewed before the change is announced, so that listeners already compare
        // against the new content.
        tree->updateHash();
        emit world.view->treeUpdated(deep);
        QCOMPARE(sapla::TreeDepth(*tree), sapla::MaxTreeDepth + 1);
        // Holds the tree of 96 levels saved above; the refused save has to leave it byte for byte.
        const QByteArray before = ReadWholeFile(file);
        world.mode->onFileSaveRequested(file, false);
        QCOMPARE(
            world.prompts.warningTitles(), QStringList { QStringLiteral("Error in save to file") });
        // The numbers are written out: 97 is the depth of this tree and 96 the limit. A change of
        // MaxTreeDepth has to be followed by this text.
        QCOMPARE(world.prompts.warnings.front().text,
            QStringLiteral("Error happend during save the tree into %1\nThe tree \"Deep\" is 97 "
                           "levels deep; a file deeper than 96 levels could not be opened again.")
                .arg(file));
        QCOMPARE(ReadWholeFile(file), before);
        // File and tree are checked separately, as a refused save may mark neither of them as
        // saved.
        QVERIFY(world.mode->projectData().isFileChanged(file));
        QVERIFY(world.mode->projectData().isTreeChanged(deep));
    }

    void refusalsAreCritical_data()
    {
        // The two flags choose the action and the reason for the refusal; title and text are what
        // the box must then show.
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<bool>("invalidTree"); // else a file never written to disk
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("save, invalid tree")
            << false << true << "Can not save the project!"
            << "Please check invalid files before saving the project!";
        QTest::newRow("save, never-saved file")
            << false << false << "Can not save the project!"
            << "Please initalize all new files on the disk before saving the project!";
        QTest::newRow("export, invalid tree")
            << true << true << "Can not export the project!"
            << "Please check invalid files before exporting the project!";
    }
    void refusalsAreCritical()
    {
        QFETCH(bool, exporting);
        QFETCH(bool, invalidTree);
        QFETCH(QString, title);
        QFETCH(QString, text);
        SaveWorld world;
        QVERIFY(world.opened);
        if (invalidTree) {
            // The user cuts the sequence from its first child on the canvas.
            const TreeID main { world.file, QStringLiteral("Main") };
            // The tree has to be shown first, because the cut is made through the graph model of
            // its canvas.
            world.view->onTreeShowRequested(main);
            const auto canvases = world.view->splitWidget()->widgetsWithTreeId(main);
            QVERIFY(!canvases.isEmpty());
            auto* model = canvases.first()->graphModel();
            bool cut = false;
            for (QtNodes::NodeId id : model->thisTreeNodeIds()) {
                if (model->getNodeInfo(id)->model()->name == "Walk") {
                    // Input port 0 of a node leads to its parent, so the connection found there is
                    // the one that ties "Walk" to the sequence.
                    const auto parents = model->connections(id, QtNodes::PortType::In, 0);
                    QVERIFY(!parents.empty());
                    cut = model->deleteConnection(*parents.begin());
                }
            }
            // Stays false when no "Walk" was found or the connection could not be deleted, so the
            // test cannot pass on a tree that is still valid.
            QVERIFY(cut);
            QVERIFY(world.mode->projectWidget()->hasInvalidFile());
        } else {
            // The new file exists only in the editor, which is the second reason for a refusal.
            world.mode->onEmptyFileRequested();
        }
        // No dialog driver is set up here: both calls have to refuse before they open a dialog of
        // their own.
        QVERIFY(!(exporting ? world.mode->exportProject() : world.mode->saveProject()));
        QCOMPARE(world.prompts.criticalTitles(), QStringList { title });
        QCOMPARE(world.prompts.criticals.front().text, text);
        // A refusal leaves nothing to choose, so Ok has to be the only button.
        QCOMPARE(
            world.prompts.criticals.front().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(world.prompts.warnings.empty());
    }
};

#include "test_editor_saves.moc"

// The edits made on the canvas and in its dialogs, on their way to the file.
std::unique_ptr<QObject> MakeEditorEditsTest();

// The tests run from one list, and the unique pointers are moved into RunQtTests, which takes them
// over. A further test class joins by another push_back, through a factory function when it lives
// in a source file of its own.
int main(int argc, char** argv)
{
    std::vector<std::unique_ptr<QObject>> tests;
    tests.push_back(std::make_unique<TestEditorSaves>());
    tests.push_back(MakeEditorEditsTest());
    return RunQtTests(argc, argv, std::move(tests));
}
