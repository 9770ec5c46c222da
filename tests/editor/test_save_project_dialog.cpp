/*
 * Drives SaveProjectDialog through its child widgets and compares text, tooltips, dynamic
 * properties and returned paths with expected values. Form finds the widgets of one dialog; a test
 * changes the path field or the table, then reads back the widgets and the dialog's own results.
 * The tests share a temporary folder and stored settings, so init resets both before each test
 * function and each data row. Browsing is answered by a PromptRecorder, which must exist before
 * the click.
 */
#include "test_classes.h"

#include "fixtures.h"
#include "prompt_recorder.h"
#include "widgets/center_check_state_widget.h"
#include "widgets/save_project_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Borrowed pointers into one dialog's widget tree, found by object name. Qt deletes the widgets
// with the dialog, so a Form must not be used after it. The dialog needs a child called buttonBox,
// because the constructor calls through that pointer at once.
struct Form
{
    explicit Form(SaveProjectDialog& dialog)
        : path(dialog.findChild<QLineEdit*>("lineEditPath"))
        , table(dialog.findChild<QTableWidget*>("tableFiles"))
        , ok(dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok))
        , browse(dialog.findChild<QPushButton*>("buttonBrowse"))
    {
    }
    // A property that was never set reads as an invalid QVariant, which converts to false, so an
    // unmarked field counts as having no error.
    bool error() const { return path->property("error").toBool(); }
    bool warning() const { return path->property("warning").toBool(); }
    QCheckBox* box(int row) const
    {
        auto* cell = qobject_cast<CenterCheckStateWidget*>(table->cellWidget(row, 0));
        return cell ? cell->checkbox : nullptr;
    }

    QLineEdit* path;
    QTableWidget* table;
    QPushButton* ok;
    QPushButton* browse;
};

} // namespace

void TestSaveProjectDialog::init()
{
    QVERIFY(_dir.isValid());
    // This deletes the folder itself as well; mkpath then recreates it as the parent of sub,
    // leaving one empty subfolder and no files.
    QDir(_dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(_dir.filePath("sub")));
    // The dialog resolves relative names against this stored folder, which is why the tests build
    // their expected paths from _dir.
    Keys::LoadFileFolder.write(_dir.path());
    Keys::SaveProjectDialogGeometry.remove();
}

void TestSaveProjectDialog::newProjectStartsInRememberedFolder()
{
    SaveProjectDialog dialog(QString(), "Project", nullptr);
    Form form(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose project path"));
    QCOMPARE(form.path->text(), _dir.filePath("Project.btproj"));
    QVERIFY(form.ok->isEnabled());
    QVERIFY(!form.error());
    QVERIFY(!form.warning());
    QCOMPARE(dialog.projectPath(), _dir.filePath("Project.btproj"));

    // A saved project starts with its own path, shown orange: it will be replaced.
    QVERIFY(WriteWholeFile(_dir.filePath("robots.btproj"), "<root/>"));
    SaveProjectDialog again(_dir.filePath("robots.btproj"), "Robots", nullptr);
    Form second(again);
    QCOMPARE(second.path->text(), _dir.filePath("robots.btproj"));
    QVERIFY(second.warning());
    QVERIFY(second.ok->isEnabled());
}

void TestSaveProjectDialog::pathChecks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("tooltip"); // "DIR" stands for the remembered folder
    QTest::newRow("name without suffix") << "plan" << true << false << "DIR/plan.btproj";
    QTest::newRow("with suffix") << "plan.btproj" << true << false << "DIR/plan.btproj";
    // The suffix is matched by case: .BTPROJ does not count, so x.BTPROJ gains a second suffix.
    QTest::newRow("suffix in capitals") << "x.BTPROJ" << true << false << "DIR/x.BTPROJ.btproj";
    QTest::newRow("into a subfolder") << "sub/p" << true << false << "DIR/sub/p.btproj";
    QTest::newRow("existing project") << "old" << true << true << "DIR/old.btproj";
    // The text is also tested as typed: sub names a folder, so it is refused although no
    // sub.btproj exists.
    QTest::newRow("existing folder") << "sub" << false << false << "Set the filename";
    QTest::newRow("empty") << "" << false << false << "Set the filename";
    QTest::newRow("missing folder")
        << "nope/p" << false << false << "Folder 'DIR/nope' doesn't exist.";
    // The folder /proc exists, so this row gets past the missing-folder check and fails because no
    // file can be created there. It relies on a Linux system.
    QTest::newRow("folder not writable")
        << "/proc/sapla" << false << false << "'/proc/sapla.btproj' is not valid.";
    // The typed name is free, but pathChecks makes box.btproj a folder, so the check has to look
    // at the suffixed name.
    QTest::newRow("suffixed name is a folder")
        << "box" << false << false << "'DIR/box.btproj' is not valid.";
}

void TestSaveProjectDialog::pathChecks()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(bool, warning);
    QFETCH(QString, tooltip);
    QVERIFY(WriteWholeFile(_dir.filePath("old.btproj"), "<root/>"));
    QVERIFY(QDir().mkpath(_dir.filePath("box.btproj")));
    SaveProjectDialog dialog(QString(), "Project", nullptr);
    Form form(dialog);
    // setText sends textChanged but not editingFinished, so the results below must be ready while
    // the user is still in the field.
    form.path->setText(text);
    QCOMPARE(form.path->toolTip(), tooltip.replace("DIR", _dir.path()));
    QCOMPARE(form.ok->isEnabled(), ok);
    QCOMPARE(form.error(), !ok);
    QCOMPARE(form.warning(), warning);
    // Typing never rewrites the text; the probe leaves nothing behind.
    QCOMPARE(form.path->text(), text);
    // QDir::Files leaves out folders, so sub and box.btproj are not listed, but a plan.btproj left
    // by the check would be.
    QCOMPARE(QDir(_dir.path()).entryList(QDir::Files), QStringList({ "old.btproj" }));
}

void TestSaveProjectDialog::leavingTheFieldShowsTheCheckedPath()
{
    SaveProjectDialog dialog(QString(), "Project", nullptr);
    Form form(dialog);
    form.path->selectAll();
    QTest::keyClicks(form.path, "plan");
    // The dialog is never shown, so the field cannot lose focus in the usual way; the signal is
    // sent by hand instead.
    emit form.path->editingFinished();
    QCOMPARE(form.path->text(), _dir.filePath("plan.btproj"));

    form.path->selectAll();
    QTest::keyClicks(form.path, "nope/plan");
    emit form.path->editingFinished();
    QCOMPARE(form.path->text(), QStringLiteral("nope/plan"));
}

void TestSaveProjectDialog::relativeTextIsReturnedAsChecked()
{
    SaveProjectDialog dialog(QString(), "Project", nullptr);
    Form form(dialog);
    form.path->setText("plan");
    QCOMPARE(form.path->text(), QStringLiteral("plan"));
    // The field still holds plan, yet the full checked path is returned, so the result does not
    // depend on editingFinished. When the check fails, as for nope/plan, the raw text comes back.
    QCOMPARE(dialog.projectPath(), _dir.filePath("plan.btproj"));
    form.path->setText("nope/plan");
    QCOMPARE(dialog.projectPath(), QStringLiteral("nope/plan"));
}

void TestSaveProjectDialog::browseReplacesThePath()
{
    PromptRecorder prompts;
    // Answers are used in order: the first click gets a path, the second a null string for a
    // cancelled prompt, which must leave the field as it was.
    prompts.saveFileAnswers = { _dir.filePath("sub/chosen.btproj"), QString() };
    SaveProjectDialog dialog(QString(), "Project", nullptr);
    Form form(dialog);
    QTest::mouseClick(form.browse, Qt::LeftButton);
    QCOMPARE(prompts.saveFiles.size(), size_t(1));
    QCOMPARE(prompts.saveFiles[0].caption, QStringLiteral("Save BehaviorTree Project file"));
    QCOMPARE(prompts.saveFiles[0].filter, QStringLiteral("BT Project XML file (*.btproj)"));
    QCOMPARE(prompts.saveFiles[0].settingsKey, QStringLiteral("MainWindow::actionLoadFile"));
    QCOMPARE(prompts.saveFiles[0].suffix, QStringLiteral("btproj"));
    QCOMPARE(form.path->text(), _dir.filePath("sub/chosen.btproj"));
    QVERIFY(form.ok->isEnabled());

    QTest::mouseClick(form.browse, Qt::LeftButton); // cancelled
    QCOMPARE(form.path->text(), _dir.filePath("sub/chosen.btproj"));
}

void TestSaveProjectDialog::onlyChangedFilesCanBeTicked()
{
    SaveProjectDialog dialog(QString(), "Project", nullptr);
    Form form(dialog);
    // Each pair holds a path and whether that file has changed. Changed rows start ticked;
    // unchanged ones are unticked and disabled.
    dialog.addFiles({ { "/p/a.xml", true }, { "/p/b.xml", false }, { "/q/c.xml", true } });
    QCOMPARE(form.table->rowCount(), 3);
    QCOMPARE(form.table->currentRow(), -1);
    // The file column shows the name, the tooltip the whole path.
    const QStringList names { "a.xml", "b.xml", "c.xml" };
    const QStringList paths { "/p/a.xml", "/p/b.xml", "/q/c.xml" };
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(form.table->item(row, 1)->text(), names[row]);
        QCOMPARE(form.table->item(row, 1)->toolTip(), paths[row]);
    }
    QVERIFY(!(form.table->item(1, 1)->flags() & Qt::ItemIsEditable));
    QVERIFY(form.box(0)->isChecked() && form.box(0)->isEnabled());
    QVERIFY(!form.box(1)->isChecked() && !form.box(1)->isEnabled());
    QCOMPARE(form.table->cellWidget(0, 0)->toolTip(), QStringLiteral("Check to save file."));
    QCOMPARE(form.table->cellWidget(1, 0)->toolTip(), QStringLiteral("File is not changed!"));
    // Rows 0 and 2 are ticked, so their whole paths come back. The extra parentheses keep the
    // commas inside the braces from splitting the macro's arguments.
    QCOMPARE(dialog.filesToSave(), (std::set<QString> { "/p/a.xml", "/q/c.xml" }));

    form.box(2)->setChecked(false);
    QCOMPARE(dialog.filesToSave(), (std::set<QString> { "/p/a.xml" }));

    SaveProjectDialog unchanged(QString(), "Project", nullptr);
    unchanged.addFiles({ { "/p/a.xml", false }, { "/p/b.xml", false } });
    QVERIFY(unchanged.filesToSave().empty());
}

void TestSaveProjectDialog::geometryIsRemembered()
{
    QRect saved;
    {
        // Leaving the inner scope destroys this dialog, and its geometry must be stored by then.
        SaveProjectDialog dialog(QString(), "Project", nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.resize(700, 350);
        saved = dialog.geometry();
    }
    QVERIFY(!Keys::SaveProjectDialogGeometry.read().isEmpty());
    SaveProjectDialog again(QString(), "Project", nullptr);
    // The second dialog is never shown, so its size has to be restored during construction. The
    // position is not compared.
    QCOMPARE(again.size(), saved.size());
}

void TestSaveProjectDialog::screenshot()
{
    QVERIFY(WriteWholeFile(_dir.filePath("warehouse.btproj"), "<root/>"));
    SaveProjectDialog dialog(_dir.filePath("warehouse.btproj"), "Warehouse", nullptr);
    dialog.addFiles(
        { { "/home/u/work/navigation.xml", true }, { "/home/u/work/pick_and_place.xml", false },
            { "/home/u/shared/library/common_actions.xml", true } });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Passes once the image is written; its pixels are not compared. The file stays in the
    // system's temporary folder.
    QVERIFY(dialog.grab().save(QDir::temp().filePath("sapla_save_project_dialog.png")));
}
