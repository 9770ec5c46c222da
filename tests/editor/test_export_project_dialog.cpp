/*
 * Drives the project export dialog through its real widgets and checks the paths it would write,
 * without exporting anything. Before each test, init() empties a shared temporary folder, clears
 * the remembered directory and geometry, and makes that folder the current one, so relative paths
 * and defaults are predictable. A test then builds a dialog, wraps it in Form to reach the child
 * widgets, adds source files and edits fields or table cells. Results are read back from three
 * places: widget state such as colors, tooltips and the OK button, the dialog's projectPath() and
 * filesToSave(), and the stored settings key.
 */
#include "test_classes.h"

#include "fixtures.h"
#include "prompt_recorder.h"
#include "widgets/export_project_dialog.h"

#include <QBrush>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// The editor the view has open; closed ones linger until their deferred deletion.
QLineEdit* OpenEditor(QWidget* viewport)
{
    // isVisible() is true only while the whole parent chain is shown, so a test must show the
    // dialog before it edits a cell in place.
    for (QLineEdit* edit : viewport->findChildren<QLineEdit*>()) {
        if (edit->isVisible())
            return edit;
    }
    return nullptr;
}

// Borrowed pointers to the dialog's child widgets, found by object name. The dialog owns them, so
// a Form must not be used after its dialog is gone.
struct Form
{
    explicit Form(ExportProjectDialog& dialog)
        : path(dialog.findChild<QLineEdit*>("lineEditPath"))
        , name(dialog.findChild<QLineEdit*>("lineEditName"))
        , table(dialog.findChild<QTableWidget*>("tableFiles"))
        , ok(dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok))
        , browse(dialog.findChild<QPushButton*>("buttonBrowse"))
        , open(dialog.findChild<QCheckBox*>("checkBoxOpen"))
    {
    }
    // Reads column 0 from top to bottom, so comparing the result also checks the sort order.
    QStringList exportedNames() const
    {
        QStringList names;
        for (int row = 0; row < table->rowCount(); ++row)
            names.append(table->item(row, 0)->text());
        return names;
    }
    // Returns the first match from the top, or -1 when the name is not listed. With two rows of
    // the same name the upper one is meant.
    int rowOf(const QString& exported) const
    {
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0)->text() == exported)
                return row;
        }
        return -1;
    }
    // The name must be listed, because row -1 has no item to read a color from.
    QColor colorOf(const QString& exported) const
    {
        return table->item(rowOf(exported), 0)->foreground().color();
    }
    // Edits an exported name in place, as a double-click and typing would.
    void rename(const QString& exported, const QString& typed)
    {
        // The item is looked up before typing starts, since committing the new name can move the
        // row.
        QTableWidgetItem* item = table->item(rowOf(exported), 0);
        table->editItem(item);
        QLineEdit* editor = OpenEditor(table->viewport());
        QVERIFY(editor);
        // Selecting the old text makes the typed keys replace it instead of being inserted into
        // it.
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits queued
    }

    QLineEdit* path;
    QLineEdit* name;
    QTableWidget* table;
    QPushButton* ok;
    QPushButton* browse;
    QCheckBox* open;
};

// Text color of a row whose target file already exists. Red marks a name that blocks the export
// and black an ordinary one.
const QColor kOrange(200, 90, 0);

} // namespace

// QtTest calls this before each test function and again for each data row, so no row sees files or
// settings left by the one before.
void TestExportProjectDialog::init()
{
    QVERIFY(_dir.isValid());
    QDir(_dir.path()).removeRecursively();
    // removeRecursively() deletes the temporary folder itself too. mkpath() creates missing
    // parents, so this one call brings back both the folder and its "out" subfolder.
    QVERIFY(QDir().mkpath(_dir.filePath("out")));
    Keys::ExportProjectDir.remove();
    Keys::ExportProjectDialogGeometry.remove();
    // This comes last because the folder has to exist again before it can become the current one.
    QDir::setCurrent(_dir.path());
}

// An existing project path is split into folder and file name. The name field shows
// "robots.btproj" and not "Robots", so the file name wins over the project name passed beside it.
void TestExportProjectDialog::startsInTheProjectFolder()
{
    ExportProjectDialog dialog(_dir.filePath("out/robots.btproj"), "Robots", nullptr);
    Form form(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose project directory"));
    QCOMPARE(form.path->text(), _dir.filePath("out"));
    QCOMPARE(form.name->text(), QStringLiteral("robots.btproj"));
    QVERIFY(form.ok->isEnabled());
    QVERIFY(form.open->isChecked());
    QVERIFY(dialog.openAfterSave());
    QCOMPARE(dialog.projectPath(), _dir.filePath("out/robots.btproj"));
    QCOMPARE(form.name->toolTip(), _dir.filePath("out/robots.btproj"));
    // A valid folder is remembered when its editing ends.
    QCOMPARE(Keys::ExportProjectDir.read(), _dir.filePath("out"));
}

// Without a project file the name is built from the project name plus the suffix, and the folder
// comes from the remembered place.
void TestExportProjectDialog::projectWithoutFileStartsInRememberedPlace()
{
    // After an export the remembered place is the exported project file.
    Keys::ExportProjectDir.write(_dir.filePath("out/last.btproj"));
    ExportProjectDialog dialog(QString(), "Robots", nullptr);
    Form form(dialog);
    // The remembered value names a file, out/last.btproj, so its folder is taken and "last.btproj"
    // is dropped.
    QCOMPARE(form.path->text(), _dir.filePath("out"));
    QCOMPARE(form.name->text(), QStringLiteral("Robots.btproj"));
    QVERIFY(form.ok->isEnabled());
    QCOMPARE(dialog.projectPath(), _dir.filePath("out/Robots.btproj"));

    // With nothing remembered the dialog falls back to the current folder, which init() has set to
    // the test folder.
    Keys::ExportProjectDir.remove();
    ExportProjectDialog fresh(QString(), "Robots", nullptr);
    QCOMPARE(Form(fresh).path->text(), _dir.path()); // the current folder
}

void TestExportProjectDialog::directoryChecks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("tooltip"); // "DIR" stands for the test folder
    QTest::newRow("absolute folder") << "DIR/out" << true << "DIR/out";
    QTest::newRow("relative folder") << "out" << true << "DIR/out";
    QTest::newRow("empty") << "" << false << "DIR";
    QTest::newRow("missing") << "gone" << false << "Directory 'DIR/gone' does not exists.";
    QTest::newRow("a file") << "file.txt" << false << "Directory 'DIR/file.txt' does not exists.";
    // This row relies on a Linux system, where /proc exists but does not accept new files. It
    // therefore gets a different message from a missing folder.
    QTest::newRow("not writable") << "/proc" << false << "'/proc' is not valid.";
}

// Only setText() is used here and editingFinished is not sent, so the checks have to react to each
// text change.
void TestExportProjectDialog::directoryChecks()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, tooltip);
    QVERIFY(WriteWholeFile(_dir.filePath("file.txt"), "x"));
    // The remembered folder equals the current one, so "out" resolves to DIR/out from either base.
    Keys::ExportProjectDir.write(_dir.path());
    ExportProjectDialog dialog(QString(), "P", nullptr);
    Form form(dialog);
    // replace() changes text in place, so from here on it holds the real path instead of the DIR
    // placeholder.
    form.path->setText(text.replace("DIR", _dir.path()));
    QCOMPARE(form.path->toolTip(), tooltip.replace("DIR", _dir.path()));
    QCOMPARE(form.ok->isEnabled(), valid);
    QCOMPARE(form.path->property("error").toBool(), !valid);
    // Checking a folder must leave no file behind in it. For non-empty text "out" has to be empty,
    // and for empty text the test folder may hold nothing but the file.txt written above.
    QCOMPARE(QDir(text.isEmpty() ? _dir.path() : _dir.filePath("out")).entryList(QDir::Files),
        text.isEmpty() ? QStringList({ "file.txt" }) : QStringList());
}

// Two sources called t.xml from folders x and y become x_t.xml and y_t.xml. When both parent
// folders are called x, the prefix does not separate them, the names still clash and OK is
// blocked.
void TestExportProjectDialog::clashingNamesGetTheirFolder_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("ok");
    QTest::newRow("distinct") << QStringList { "/a/x/t.xml", "/b/y/u.xml" }
                              << QStringList { "t.xml", "u.xml" } << true;
    QTest::newRow("same name, other folders") << QStringList { "/a/x/t.xml", "/b/y/t.xml" }
                                              << QStringList { "x_t.xml", "y_t.xml" } << true;
    QTest::newRow("same folder names") << QStringList { "/a/x/t.xml", "/b/x/t.xml" }
                                       << QStringList { "x_t.xml", "x_t.xml" } << false;
}

void TestExportProjectDialog::clashingNamesGetTheirFolder()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, names);
    QFETCH(bool, ok);
    ExportProjectDialog dialog(_dir.filePath("out/p.btproj"), "P", nullptr);
    Form form(dialog);
    std::set<std::pair<QString, bool>> files;
    for (const QString& path : paths)
        files.emplace(path, false);
    // addFiles() returns false here, where no file is flagged as having unsaved changes. The
    // flagged file in newFileIsListedByBaseName gives true.
    QVERIFY(!dialog.addFiles(files));
    QCOMPARE(form.exportedNames(), names);
    QCOMPARE(form.ok->isEnabled(), ok);
    // Filling the table must not leave a row current.
    QCOMPARE(form.table->currentRow(), -1);
    for (int row = 0; row < form.table->rowCount(); ++row) {
        const QTableWidgetItem* item = form.table->item(row, 0);
        // This role holds the clash flag. Both rows of a clash carry it, not just the second one.
        QCOMPARE(item->data(Qt::UserRole + 1).toBool(), !ok);
        QCOMPARE(item->foreground().color(), ok ? QColor(Qt::black) : QColor(Qt::red));
        QCOMPARE(item->toolTip(), _dir.filePath("out/" + item->text()));
    }
    // The expected targets come from the shared renaming helper, so dialog and helper have to
    // agree. In the clashing case both pairs have the target out/x_t.xml, and the set keeps both
    // because their sources differ.
    std::set<std::pair<QString, QString>> expected;
    std::unordered_map<QString, QString> map;
    for (const QString& path : paths)
        map[path] = QFileInfo(path).fileName();
    handleFileNameDuplicates(map);
    for (const auto& [path, name] : map)
        expected.emplace(path, _dir.filePath("out/" + name));
    QCOMPARE(dialog.filesToSave(), expected);
}

// The dialog is really shown because rename() looks for a visible cell editor.
void TestExportProjectDialog::editedNameGetsSuffixAndResorts()
{
    ExportProjectDialog dialog(_dir.filePath("out/p.btproj"), "P", nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Form form(dialog);
    dialog.addFiles({ { "/a/x/t.xml", false }, { "/b/y/u.xml", false } });
    QCOMPARE(form.exportedNames(), QStringList({ "t.xml", "u.xml" }));
    // "copy" becomes "copy.xml", which sorts before "t.xml", so the row moves from 1 to 0. The
    // source path has to move with it, which the next checks confirm.
    form.rename("u.xml", "copy");
    QCOMPARE(form.exportedNames(), QStringList({ "copy.xml", "t.xml" }));
    QCOMPARE(form.table->item(0, 1)->text(), QStringLiteral("/b/y/u.xml"));
    QCOMPARE(form.table->item(0, 0)->toolTip(), _dir.filePath("out/copy.xml"));
    QVERIFY(dialog.filesToSave().count({ "/b/y/u.xml", _dir.filePath("out/copy.xml") }));

    // Giving two rows one name blocks OK until one of them is renamed again.
    form.rename("copy.xml", "t");
    QVERIFY(!form.ok->isEnabled());
    QCOMPARE(form.colorOf("t.xml"), QColor(Qt::red));
    // Setting the item text directly skips the cell editor, yet it must trigger the same
    // validation and sorting as typing does.
    form.table->item(1, 0)->setText("v.xml");
    QVERIFY(form.ok->isEnabled());
    QCOMPARE(form.exportedNames(), QStringList({ "t.xml", "v.xml" }));
    QCOMPARE(form.colorOf("t.xml"), QColor(Qt::black));
}

void TestExportProjectDialog::namesLeavingTheDirectoryAreRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("parent folder") << "../escape";
    QTest::newRow("sub folder") << "sub/file";
    // A backslash is refused even on systems where it is an ordinary file name character.
    QTest::newRow("backslash") << "..\\escape";
}

// A refused name is kept as typed, with the suffix added, and marked red. The user sees what is
// wrong and the name is not silently changed.
void TestExportProjectDialog::namesLeavingTheDirectoryAreRefused()
{
    QFETCH(QString, typed);
    ExportProjectDialog dialog(_dir.filePath("out/p.btproj"), "P", nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Form form(dialog);
    dialog.addFiles({ { "/a/x/t.xml", false } });
    form.rename("t.xml", typed);
    QCOMPARE(form.exportedNames(), QStringList({ typed + ".xml" }));
    QVERIFY(!form.ok->isEnabled());
    QCOMPARE(form.colorOf(typed + ".xml"), QColor(Qt::red));
    QVERIFY(!form.table->item(0, 0)->toolTip().startsWith(_dir.path()));

    // The project file name too.
    form.rename(typed + ".xml", "t");
    QVERIFY(form.ok->isEnabled());
    form.name->setText("../p.btproj");
    // QLineEdit::setText() does not emit editingFinished, so the end of the edit is signalled by
    // hand.
    emit form.name->editingFinished();
    QVERIFY(!form.ok->isEnabled());
    QVERIFY(form.name->property("error").toBool());
}

// A new file has a resource path that means nothing to the user, so the table shows just its base
// name. The full path is kept in an item role and is still what filesToSave() reports as the
// source.
void TestExportProjectDialog::newFileIsListedByBaseName()
{
    ExportProjectDialog dialog(_dir.filePath("out/p.btproj"), "P", nullptr);
    Form form(dialog);
    QVERIFY(dialog.addFiles({ { ":/resources/untitled_1.xml", true } }));
    QCOMPARE(form.table->item(0, 1)->text(), QStringLiteral("untitled_1"));
    QCOMPARE(form.table->item(0, 1)->toolTip(), QStringLiteral("untitled_1"));
    QCOMPARE(form.table->item(0, 1)->data(Qt::UserRole + 2).toString(),
        QStringLiteral(":/resources/untitled_1.xml"));
    QVERIFY(!(form.table->item(0, 1)->flags() & Qt::ItemIsEditable));
    QVERIFY(!form.table->item(0, 1)->icon().isNull()); // unsaved changes
    QCOMPARE(form.exportedNames(), QStringList({ "untitled_1.xml" }));
    QCOMPARE(dialog.filesToSave(),
        (std::set<std::pair<QString, QString>> {
            { ":/resources/untitled_1.xml", _dir.filePath("out/untitled_1.xml") } }));
}

void TestExportProjectDialog::projectNameGetsSuffixAndWarnsWhenItExists()
{
    QVERIFY(WriteWholeFile(_dir.filePath("out/robots.btproj"), "<root/>"));
    ExportProjectDialog dialog(_dir.filePath("out/p.btproj"), "P", nullptr);
    Form form(dialog);
    // out/p.btproj does not exist yet, so the initial name gives no warning.
    QVERIFY(!form.name->property("warning").toBool());
    form.name->setText("robots");
    emit form.name->editingFinished();
    QCOMPARE(form.name->text(), QStringLiteral("robots.btproj"));
    QVERIFY(form.name->property("warning").toBool());
    QCOMPARE(form.name->toolTip(), _dir.filePath("out/robots.btproj"));
    // An existing project file is a warning and not an error, so overwriting it remains possible.
    QVERIFY(form.ok->isEnabled());
    QCOMPARE(dialog.projectPath(), _dir.filePath("out/robots.btproj"));
}

// An existing target gets the orange color and its flag in Qt::UserRole, but it does not block OK.
// Only t.xml was written to "out", so u.xml stays black.
void TestExportProjectDialog::existingTargetIsOrange()
{
    QVERIFY(WriteWholeFile(_dir.filePath("out/t.xml"), "<root/>"));
    ExportProjectDialog dialog(_dir.filePath("out/p.btproj"), "P", nullptr);
    Form form(dialog);
    QVERIFY(!dialog.addFiles({ { "/a/x/t.xml", false }, { "/a/x/u.xml", false } }));
    QCOMPARE(form.colorOf("t.xml"), kOrange);
    QCOMPARE(form.table->item(form.rowOf("t.xml"), 0)->data(Qt::UserRole).toBool(), true);
    QCOMPARE(form.colorOf("u.xml"), QColor(Qt::black));
    QVERIFY(form.ok->isEnabled());

    // With an unusable folder the rows lose their full paths.
    form.path->setText("gone");
    emit form.path->editingFinished();
    QVERIFY(!form.ok->isEnabled());
    QVERIFY(form.table->item(0, 0)->toolTip().isEmpty());
    QVERIFY(form.name->toolTip().isEmpty());
}

void TestExportProjectDialog::browseTakesTheChosenDirectory()
{
    QVERIFY(QDir().mkpath(_dir.filePath("chosen")));
    PromptRecorder prompts;
    // The answers are used in order, one for each click on the browse button. The first chooses a
    // folder and the second stands for a cancelled dialog, which must leave the path as it was.
    prompts.saveDirAnswers = { _dir.filePath("chosen"), QString() };
    ExportProjectDialog dialog(_dir.filePath("out/p.btproj"), "P", nullptr);
    Form form(dialog);
    // The file is added before browsing, so its row first points into "out" and has to be
    // recalculated for the chosen folder.
    dialog.addFiles({ { "/a/x/t.xml", false } });
    QTest::mouseClick(form.browse, Qt::LeftButton);
    QCOMPARE(prompts.saveDirs.size(), size_t(1));
    QCOMPARE(prompts.saveDirs[0].caption, QStringLiteral("Save BehaviorTree Project file"));
    QCOMPARE(prompts.saveDirs[0].settingsKey, QStringLiteral("ExportProjectDialog::projectDir"));
    QCOMPARE(form.path->text(), _dir.filePath("chosen"));
    QCOMPARE(form.table->item(0, 0)->toolTip(), _dir.filePath("chosen/t.xml"));
    QCOMPARE(dialog.projectPath(), _dir.filePath("chosen/p.btproj"));

    QTest::mouseClick(form.browse, Qt::LeftButton); // cancelled
    QCOMPARE(form.path->text(), _dir.filePath("chosen"));
}

// Opening the dialog on out/p.btproj already stores "out" as the remembered folder. "deeper"
// exists there and not in the current folder, so a correct result shows that relative input is
// resolved against the remembered folder.
void TestExportProjectDialog::finishedDirectoryIsRemembered()
{
    ExportProjectDialog dialog(_dir.filePath("out/p.btproj"), "P", nullptr);
    Form form(dialog);
    QVERIFY(QDir().mkpath(_dir.filePath("out/deeper")));
    form.path->setText("deeper"); // relative to the remembered folder
    emit form.path->editingFinished();
    QCOMPARE(form.path->text(), _dir.filePath("out/deeper"));
    QCOMPARE(Keys::ExportProjectDir.read(), _dir.filePath("out/deeper"));
    QCOMPARE(dialog.projectPath(), _dir.filePath("out/deeper/p.btproj"));

    form.path->setText("missing");
    emit form.path->editingFinished();
    // A folder that does not exist must not replace the last valid one.
    QCOMPARE(Keys::ExportProjectDir.read(), _dir.filePath("out/deeper"));
    QVERIFY(!form.ok->isEnabled());
}

// The rows mix the states worth looking at: an existing target, unsaved files, a new file, and two
// common.xml that become a_common.xml and b_common.xml. Nothing is compared with a reference
// picture.
void TestExportProjectDialog::screenshot()
{
    QVERIFY(WriteWholeFile(_dir.filePath("out/navigation.xml"), "<root/>"));
    ExportProjectDialog dialog(_dir.filePath("out/warehouse.btproj"), "Warehouse", nullptr);
    dialog.addFiles({ { "/home/u/work/navigation.xml", true },
        { "/home/u/work/pick_and_place.xml", false }, { "/home/u/lib/a/common.xml", false },
        { "/home/u/lib/b/common.xml", false }, { ":/resources/untitled_1.xml", true } });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The picture goes to the system's temporary folder, because the test folder is emptied before
    // the next test.
    QVERIFY(dialog.grab().save(QDir::temp().filePath("sapla_export_project_dialog.png")));
}
