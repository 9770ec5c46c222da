/*
 * Runs the load, save, folder and item prompts against live dialogs and checks the returned path,
 * the starting folder and the folder remembered in the settings. Small helpers build ModalDriver
 * steps; a test lists them in the order the dialogs will appear, makes the blocking call and then
 * asks the driver whether it finished. The settings are shared state, wiped by init(). The files
 * under _dir are not removed there, so the tests work in subfolders of their own.
 */
#include "test_classes.h"

#include "data_prompts.h"
#include "modal_driver.h"
#include "utils/utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTest>

namespace {

const QString kKey = "TestDialogs::folder";

// Brings both sides of a comparison to one absolute form, so "/t/save/../save/a" and "/t/save/a"
// compare equal. The work is on the text only: symbolic links are not resolved.
QString Clean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Types a name into the live file dialog and presses its accept button, as a user would.
ModalDriver::Step ChooseInDialog(const QString& name, QString* startFolder = nullptr)
{
    // The folder is read before the name goes in, so it is the one the dialog opened with.
    // startFolder is written only when the dialog appears, so the pointer must stay valid until
    // the driver has run.
    return ModalDriver::on<QFileDialog>([name, startFolder](QFileDialog* dialog) {
        if (startFolder)
            *startFolder = Clean(dialog->directory().absolutePath());
        // This is the object name of the line edit inside Qt's own file dialog. A native platform
        // dialog has no such child, and the check would stop the step.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(edit);
        edit->setText(name);
        // accept() is protected in QFileDialog, so it is invoked by name. The direct connection
        // runs it at once, and a box it opens runs inside this call.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

// Serves three purposes: testing a cancel, peeking at the folder a dialog starts in, and closing a
// file dialog that comes back after a refused overwrite.
ModalDriver::Step CancelDialog(QString* startFolder = nullptr)
{
    return ModalDriver::on<QFileDialog>([startFolder](QFileDialog* dialog) {
        if (startFolder)
            *startFolder = Clean(dialog->directory().absolutePath());
        dialog->reject();
    });
}

// The text is copied before the click, because the click closes the box. The box must offer the
// given button, as button() returns null otherwise.
ModalDriver::Step AnswerBox(QMessageBox::StandardButton answer, QString* text = nullptr)
{
    return ModalDriver::on<QMessageBox>([answer, text](QMessageBox* box) {
        if (text)
            *text = box->text();
        box->button(answer)->click();
    });
}

// A missing key also reads as an empty string here, so tests that need to know nothing was stored
// ask contains() instead.
QString Stored()
{
    return QSettings().value(kKey).toString();
}

} // namespace

// Creates the parent folders as well, so "a/tree.xml" works in an empty _dir. The path comes back
// cleaned and can be compared directly with a cleaned dialog result.
QString TestFileDialogs::makeFile(const QString& relative)
{
    const QString path = _dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("<root/>");
    return Clean(path);
}

// Qt Test calls this before each test function and each data row. It clears all settings of the
// test application, not just kKey, so saved dialog geometry goes too.
void TestFileDialogs::init()
{
    QSettings().clear();
}

void TestFileDialogs::loadStoresFolderOfChosenFile()
{
    const QString file = makeFile("a/tree.xml");
    QString start;
    ModalDriver driver({ ChooseInDialog(file, &start) });
    const QString chosen = LoadFileDialog(nullptr, "Load", "XML (*.xml)", kKey);
    QVERIFY(driver.finished());
    // With nothing stored and no folder passed, the dialog starts in the current directory.
    QCOMPARE(start, Clean(QDir::currentPath()));
    QCOMPARE(Clean(chosen), file);
    // The folder around the file is remembered, not the path of the file.
    QCOMPARE(Clean(Stored()), Clean(_dir.filePath("a")));

    // The next dialog starts where the last file was found.
    ModalDriver again({ CancelDialog(&start) });
    QVERIFY(LoadFileDialog(nullptr, "Load", "XML (*.xml)", kKey).isEmpty());
    QCOMPARE(start, Clean(_dir.filePath("a")));
}

// Three distinct folders keep the sources apart: "stored" is in the settings, "given" is passed in
// and "other" holds the file. The dialog must start in "given", and the settings must end up with
// "other".
void TestFileDialogs::loadWithDirPathIgnoresStoredFolder()
{
    QSettings().setValue(kKey, _dir.filePath("stored"));
    QDir().mkpath(_dir.filePath("given"));
    const QString file = makeFile("other/tree.xml");
    QString dirPath = _dir.filePath("given");
    QString start;
    ModalDriver driver({ ChooseInDialog(file, &start) });
    LoadFileDialog(nullptr, "Load", "XML (*.xml)", kKey, nullptr, &dirPath);
    QVERIFY(driver.finished());
    QCOMPARE(start, Clean(_dir.filePath("given")));
    QCOMPARE(Clean(Stored()), Clean(_dir.filePath("other")));
}

void TestFileDialogs::loadCancelStoresNothing()
{
    ModalDriver driver({ CancelDialog() });
    QString filter = "XML (*.xml)";
    QVERIFY(LoadFileDialog(nullptr, "Load", "XML (*.xml);;All (*)", kKey, &filter).isEmpty());
    QVERIFY(driver.finished());
    // init() removed the key, so a cancel must leave it absent and not write an empty value.
    QVERIFY(!QSettings().contains(kKey));
}

void TestFileDialogs::saveForcesSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected");
    QTest::newRow("kept") << "a.btproj"
                          << "btproj"
                          << "a.btproj";
    QTest::newRow("added") << "a"
                           << "btproj"
                           << "a.btproj";
    // "tree.XML" does not end in ".xml" when case counts, so the suffix is added and the result is
    // "tree.XML.xml".
    QTest::newRow("case-sensitive") << "tree.XML"
                                    << "xml"
                                    << "tree.XML.xml";
}

void TestFileDialogs::saveForcesSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    QString dirPath = _dir.filePath("save");
    QDir().mkpath(dirPath);
    // The typed name is relative and resolves against the folder passed in, so "a" ends as
    // save/a.btproj. No test creates files in that folder, so no overwrite question is expected
    // and one step is enough.
    ModalDriver driver({ ChooseInDialog(typed) });
    const QString path = SaveFileDialog(nullptr, "Save", "", kKey, suffix, &dirPath);
    QVERIFY(driver.finished());
    QCOMPARE(Clean(path), Clean(_dir.filePath("save/" + expected)));
    QCOMPARE(Clean(Stored()), Clean(dirPath));
}

void TestFileDialogs::saveAsksBeforeReplacingTheSuffixedFile()
{
    // "tree" becomes "tree.xml": someone must ask before replacing it. Not the dialog through
    // a default suffix: a platform dialog appends that only after asking about "tree".
    const QString existing = makeFile("ask/tree.xml");
    QString dirPath = _dir.filePath("ask");
    QString question;
    // This starting value makes the later isEmpty() check fail if the step never reads the real
    // suffix.
    QString defaultSuffix = "unset";
    auto noDefaultSuffix = ModalDriver::on<QFileDialog>([&defaultSuffix](QFileDialog* dialog) {
        defaultSuffix = dialog->defaultSuffix();
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        edit->setText("tree");
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    // The order follows the dialogs: the name is accepted, the question is refused, and the
    // refusal leads back to a file dialog, which is cancelled. Without the last step that dialog
    // would be left waiting.
    ModalDriver driver({ noDefaultSuffix, AnswerBox(QMessageBox::No, &question), CancelDialog() });
    QVERIFY(SaveFileDialog(nullptr, "Save", "XML (*.xml)", kKey, "xml", &dirPath).isEmpty());
    QVERIFY(driver.finished());
    // The question must name the file that would really be replaced, with the suffix, and not the
    // "tree" that was typed.
    QVERIFY2(question.contains("tree.xml"), qPrintable(question));
    QVERIFY2(defaultSuffix.isEmpty(), qPrintable(defaultSuffix));
    // A refused overwrite followed by a cancel counts as a cancel, so no folder is remembered.
    QVERIFY(!QSettings().contains(kKey));

    // The same name with a Yes returns the existing path and needs no third step.
    ModalDriver agree({ ChooseInDialog("tree"), AnswerBox(QMessageBox::Yes) });
    QCOMPARE(
        Clean(SaveFileDialog(nullptr, "Save", "XML (*.xml)", kKey, "xml", &dirPath)), existing);
    QVERIFY(agree.finished());
}

void TestFileDialogs::saveLateSuffixDoesNotReplaceSilently()
{
    // "tree.XML" keeps its own suffix in the dialog and gets ".xml" only afterwards.
    const QString existing = makeFile("late/tree.XML.xml");
    QString dirPath = _dir.filePath("late");
    QString question;
    // No "tree.XML" exists in this folder, so the question can only come from looking at the final
    // name "tree.XML.xml".
    ModalDriver refuse(
        { ChooseInDialog("tree.XML"), AnswerBox(QMessageBox::No, &question), CancelDialog() });
    QVERIFY(SaveFileDialog(nullptr, "Save", "", kKey, "xml", &dirPath).isEmpty());
    QVERIFY(refuse.finished());
    QVERIFY2(question.contains("tree.XML.xml"), qPrintable(question));

    ModalDriver agree({ ChooseInDialog("tree.XML"), AnswerBox(QMessageBox::Yes) });
    QCOMPARE(Clean(SaveFileDialog(nullptr, "Save", "", kKey, "xml", &dirPath)), existing);
    QVERIFY(agree.finished());
}

// For a folder the chosen path itself is stored, unlike the file dialogs, which store the folder
// around the file. Storing the parent would open the next export one level too high.
void TestFileDialogs::saveDirStoresTheFolderItself()
{
    QDir().mkpath(_dir.filePath("parent/chosen"));
    QString dirPath = _dir.filePath("parent");
    ModalDriver driver({ ChooseInDialog(_dir.filePath("parent/chosen")) });
    const QString dir = SaveDirDialog(nullptr, "Export", kKey, &dirPath);
    QVERIFY(driver.finished());
    QCOMPARE(Clean(dir), Clean(_dir.filePath("parent/chosen")));
    QCOMPARE(Clean(Stored()), Clean(_dir.filePath("parent/chosen")));
}

void TestFileDialogs::qtFileDialogCarriesWidgetAndKeepsGeometry()
{
    const QString file = makeFile("qt/include.xml");
    QSettings().setValue(kKey, _dir.filePath("qt"));
    QSize size;
    {
        QtFileDialog dialog(nullptr, "Include", "XML (*.xml)", kKey);
        // The rest of the test depends on this option: the added widget and the line edit can only
        // be reached in Qt's own dialog.
        QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(Clean(dialog.directory().absolutePath()), Clean(_dir.filePath("qt")));
        auto* check = new QCheckBox("relative");
        dialog.addWidgetToFileName(check);
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(edit);
        // The check box was created without a parent. Sharing the line edit's parent shows that it
        // landed beside the file name and is now owned by the dialog's widget tree.
        QCOMPARE(check->parentWidget(), edit->parentWidget());
        QVERIFY(qobject_cast<QFrame*>(edit->parentWidget()));

        dialog.resize(700, 450);
        ModalDriver driver({ ChooseInDialog(file) });
        QCOMPARE(Clean(dialog.getOpenFileName()), file);
        // Read after the run and not assumed to be 700 x 450, so a size adjusted by the window
        // system still compares correctly.
        size = dialog.size();
    }
    QtFileDialog again(nullptr, "Include", "XML (*.xml)", kKey);
    // The first dialog is gone and this one is never shown, so the size must come from the
    // settings during construction.
    QCOMPARE(again.size(), size);
    QCOMPARE(Clean(Stored()), Clean(_dir.filePath("qt"))); // it never stores a folder
}

void TestFileDialogs::itemPickIsAParentlessSubWindow_data()
{
    QTest::addColumn<int>("pick"); // -1: cancelled
    QTest::newRow("second of equal labels") << 1;
    QTest::newRow("first") << 0;
    QTest::newRow("cancelled") << -1;
}

void TestFileDialogs::itemPickIsAParentlessSubWindow()
{
    QFETCH(int, pick);
    QString title;
    QString label;
    QStringList items;
    // These three flags start as the opposite of what is expected, so a step that never ran cannot
    // pass the checks.
    bool parentless = false;
    bool subWindow = false;
    bool editable = true;
    ModalDriver driver({ ModalDriver::on<QInputDialog>([&](QInputDialog* dialog) {
        title = dialog->windowTitle();
        label = dialog->labelText();
        items = dialog->comboBoxItems();
        parentless = dialog->parentWidget() == nullptr;
        subWindow = dialog->windowFlags().testFlag(Qt::SubWindow);
        editable = dialog->isComboBoxEditable();
        // -1 does double duty: it tells the step to cancel, and it is the answer item() must then
        // return.
        if (pick < 0) {
            dialog->reject();
            return;
        }
        dialog->findChild<QComboBox*>()->setCurrentIndex(pick);
        dialog->accept();
    }) });
    // The labels are equal on purpose. Finding the answer by its text would give 0 for both rows,
    // so picking the second entry only yields 1 if the index itself is returned.
    const QStringList labels { QStringLiteral("Mon 10:00"), QStringLiteral("Mon 10:00") };
    const int chosen = DataPrompts::Interactive().item(
        nullptr, QStringLiteral("Choose session"), QStringLiteral("Select one"), labels);
    QVERIFY(driver.finished());
    QCOMPARE(chosen, pick);
    QCOMPARE(title, QStringLiteral("Choose session"));
    QCOMPARE(label, QStringLiteral("Select one"));
    QCOMPARE(items, labels);
    QVERIFY(parentless);
    QVERIFY(subWindow);
    QVERIFY(!editable);
}
