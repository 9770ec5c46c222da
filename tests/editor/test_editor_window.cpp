// The editor inside the real main window: --file reaches it, and closing asks about unsaved work.
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "editor_mode.h"
#include "editor_project_data.h"
#include "fixtures.h"
#include "mainwindow.h"
#include "prompt_recorder.h"

#include <sapla2/xml_parsing.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestEditorWindow : public QObject
{
    Q_OBJECT
private slots:
    void closingWithUnsavedWorkAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::newRow("cancel keeps the window") << int(QMessageBox::Cancel) << false;
        QTest::newRow("discard closes") << int(QMessageBox::Discard) << true;
    }
    void closingWithUnsavedWorkAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        PromptRecorder prompts;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("one.xml"));
        QVERIFY(QFile::copy(TestData(QStringLiteral("editor/one_tree.xml")), file));
        // QFile::copy carries the permissions of the source over, so a read-only fixture would
        // give a read-only copy. Owner write access is therefore set explicitly.
        QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        EditorMode* editor = nullptr;
        // The window gets its modes from this callback, which is where the test catches the
        // EditorMode pointer that it compares and queries below.
        MainWindow window(
            nullptr, [&editor](DataController* data, ViewController* view, MainWindow* w) {
                editor = new EditorMode(data, view, w);
                return QList<MainWindow::ModeEntry> { { MainWindow::ModeSlot::Editor, editor } };
            });
        QCOMPARE(window.currentMode(), static_cast<ModeAbstract*>(editor));
        window.openFile(file); // what --file does
        QVERIFY(editor->projectData().filePaths().contains(file));
        QVERIFY(prompts.warnings.empty());

        const TreeID id { file, QStringLiteral("Main") };
        sapla::TreeInstance::Ptr tree = window.dataController()->findTree(id, true);
        QVERIFY(tree);
        // The edit goes straight into the tree and sends no signal. The hash is recomputed first
        // and treeUpdated is then emitted by hand, so the editor can notice that the project
        // differs from its file.
        tree->nodes.at(1)->port_values.at(0) = "42";
        tree->updateHash();
        emit window.viewController()->treeUpdated(id);

        window.show();
        // The answer is queued before close(), because the question is asked while close() runs.
        // close() returns false when the window stays open.
        prompts.warningAnswers.push_back(QMessageBox::StandardButton(answer));
        QCOMPARE(window.close(), closed);
        // Exactly one question is expected, whether the user cancels or discards.
        QCOMPARE(
            prompts.warningTitles(), QStringList { QStringLiteral("The Project is not saved!") });
    }
};

#include "test_editor_window.moc"

std::unique_ptr<QObject> MakeEditorWindowTest()
{
    return std::make_unique<TestEditorWindow>();
}
