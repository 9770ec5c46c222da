/*
 * Exercises the widget that edits a tree file's include list, first alone and then inside the
 * project panel that hosts it. The widget tests fill it through setInculdes(), drive its table and
 * buttons through IncludeParts, and judge the outcome by the rows, the buttons' state and the
 * signals caught by QSignalSpy. Browse asks for a file, so its answer is queued in a ModalDriver
 * or PromptRecorder before the click. All tests lean on the small file tree and the emptied
 * settings that init() prepares, so none depends on what another left behind.
 */
#include "test_classes.h"

#include "fixtures.h"
#include "include_helpers.h"
#include "panel_helpers.h"
#include "prompt_recorder.h"
#include "widgets/save_project_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Role = ProjectWidget::DataRole;

// The fourth number is the alpha, so this is a red at about a fifth of full opacity (55 of 255).
// The comparison is exact, alpha included.
const QColor kPaleRed(255, 105, 55, 55);

// Gives the include list carried as the first argument of one recorded signal. The index is not
// checked here, so callers compare the spy's count first and stop there when the signal did not
// come.
QStringList Sent(const QSignalSpy& spy, int call)
{
    return spy.at(call).at(0).value<QList<QString>>();
}

} // namespace

// Qt Test runs this before every test function and again before every data row.
void TestIncludeFiles::init()
{
    QVERIFY(_dir.isValid());
    _main = _dir.filePath(QStringLiteral("main.xml"));
    // The .txt file gets the same content as the .xml ones, so only its name can explain why it is
    // refused.
    const QByteArray tree("<root KSTRN_format=\"4\"/>\n");
    for (const char* name : { "main.xml", "sub/a.xml", "sub/A.XML", "sub/a.txt", "lib/b.xml" })
        QVERIFY(WriteWholeFile(_dir.filePath(QString::fromLatin1(name)), tree));
    // A folder that looks like an XML file by name. mkpath() also succeeds when the folder already
    // exists, so repeated runs of init() pass.
    QVERIFY(QDir(_dir.path()).mkpath(QStringLiteral("sub/folder.xml")));
    // The browse tests rely on this: one expects the default state of the check box, another that
    // a cancelled dialog leaves its key unwritten. A value kept from an earlier test would spoil
    // both.
    QSettings().clear();
}

void TestIncludeFiles::formAsShown()
{
    IncludeFilesWidget widget(_main);
    IncludeParts parts { &widget };
    QCOMPARE(widget.objectName(), QStringLiteral("IncludeFilesWidget"));
    QCOMPARE(widget.findChild<QLabel*>("label")->text(), QStringLiteral("Includes:"));
    QVERIFY(!widget.findChild<QLabel*>("label_2")->pixmap().isNull());

    struct Expected
    {
        QToolButton* button;
        const char* text;
        const char* tip;
        bool enabled;
    };
    // With no row chosen, Open and Remove have nothing to act on and start disabled, while Add and
    // Browse work without a selection.
    const Expected buttons[] = {
        { parts.open(), "open", "Open include file into project", false },
        { parts.remove(), "Remove", "Remove include file", false },
        { parts.add(), "Add", "Add include file", true },
        { parts.browse(), "Browse", "Browse for include file", true },
    };
    for (const Expected& e : buttons) {
        // A failed QVERIFY leaves the test function, so a missing button is reported here rather
        // than dereferenced below.
        QVERIFY(e.button);
        QCOMPARE(e.button->text(), QString::fromLatin1(e.text));
        QCOMPARE(e.button->toolTip(), QString::fromLatin1(e.tip));
        QCOMPARE(e.button->isEnabled(), e.enabled);
        QCOMPARE(e.button->minimumSize(), QSize(24, 24));
        QCOMPARE(e.button->maximumSize(), QSize(24, 24));
        QCOMPARE(e.button->iconSize(), QSize(20, 20));
        // The button's text is the failure message, since the loop would not otherwise tell which
        // icon failed to load.
        QVERIFY2(!e.button->icon().pixmap(20, 20).isNull(), e.text);
    }

    QTableWidget* table = parts.table();
    QCOMPARE(table->columnCount(), 1);
    QVERIFY(table->horizontalHeader()->isHidden());
    QVERIFY(table->verticalHeader()->isHidden());
    QVERIFY(table->horizontalHeader()->stretchLastSection());
    QVERIFY(table->alternatingRowColors());
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    // This is the rule of heightFollowsTheRows() at its lower end: rows times row height, plus 3.
    QCOMPARE(table->maximumHeight(), 3); // no rows yet
    // Sized by the height rule alone: a width taken from the stretched column fed back into
    // the panel's width at every layout pass.
    QCOMPARE(table->sizeAdjustPolicy(), QAbstractScrollArea::AdjustIgnored);
}

// A row counts as valid when it names an existing regular file whose suffix is exactly "xml". The
// resolved path is expected for invalid rows too. An '@' stands for the temporary folder, whose
// name is known only at run time.
void TestIncludeFiles::rowValidity_data()
{
    QTest::addColumn<QString>("include");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("resolved"); // below the tree file's folder

    QTest::newRow("relative file") << "sub/a.xml" << true << "sub/a.xml";
    QTest::newRow("cleaned first") << "lib/../sub/./a.xml" << true << "sub/a.xml";
    // init() writes this file, so it is refused for its suffix and not for being absent: the
    // comparison minds the case.
    QTest::newRow("suffix in capitals") << "sub/A.XML" << false << "sub/A.XML";
    QTest::newRow("not xml") << "sub/a.txt" << false << "sub/a.txt";
    QTest::newRow("folder") << "sub" << false << "sub";
    // The right suffix on an existing path is still not enough when the path is a folder.
    QTest::newRow("folder named .xml") << "sub/folder.xml" << false << "sub/folder.xml";
    QTest::newRow("missing") << "sub/none.xml" << false << "sub/none.xml";
    QTest::newRow("absolute") << "@/lib/b.xml" << true << "lib/b.xml";
}

void TestIncludeFiles::rowValidity()
{
    QFETCH(QString, include);
    QFETCH(bool, valid);
    QFETCH(QString, resolved);
    include.replace(QLatin1Char('@'), _dir.path());

    IncludeFilesWidget widget(_main);
    IncludeParts parts { &widget };
    widget.setInculdes({ include });
    QTableWidgetItem* item = parts.table()->item(0, 0);
    // The cell keeps the text as it was given. For "lib/../sub/./a.xml" the row still shows those
    // dots, while the tooltip holds the cleaned absolute path ending in "sub/a.xml".
    QCOMPARE(item->text(), include);
    QCOMPARE(item->data(IncludeFilesWidget::ValidRole).toBool(), valid);
    QCOMPARE(item->toolTip(), _dir.filePath(resolved));
    QCOMPARE(item->foreground().color(), valid ? QColor(Qt::black) : QColor(Qt::red));
    // Text that is invalid turns red on a clear background. The pale red background belongs to the
    // empty row, see addAppendsAnEmptyRow().
    QCOMPARE(item->background().color(), QColor(Qt::transparent));
    QCOMPARE(widget.getInfo(include).absoluteFilePath(), _dir.filePath(resolved));
}

// Filling from code is not an edit. If it raised includesUpdated, merely showing a file's includes
// would look like a change to that file.
void TestIncludeFiles::fillingAnnouncesNothing()
{
    IncludeFilesWidget widget(_main);
    QSignalSpy updated(&widget, &IncludeFilesWidget::includesUpdated);
    QSignalSpy open(&widget, &IncludeFilesWidget::openIncludeRequested);
    // The empty entry in the middle must survive as a row of its own, so that positions in the
    // table match positions in the list.
    widget.setInculdes({ QStringLiteral("sub/a.xml"), QString(), QStringLiteral("x.xml") });
    QCOMPARE(IncludeParts { &widget }.rows(),
        QStringList({ QStringLiteral("sub/a.xml"), QString(), QStringLiteral("x.xml") }));
    QCOMPARE(updated.count(), 0);
    QCOMPARE(open.count(), 0);
}

void TestIncludeFiles::fillingAgainReplacesTheRows()
{
    IncludeFilesWidget widget(_main);
    widget.setInculdes({ QStringLiteral("a.xml"), QStringLiteral("b.xml") });
    widget.setInculdes({ QStringLiteral("sub/a.xml") });
    QCOMPARE(IncludeParts { &widget }.rows(), QStringList { QStringLiteral("sub/a.xml") });
}

// Add sends the list at once, with an empty string for the row that is still to be typed.
// Receivers therefore have to accept empty entries.
void TestIncludeFiles::addAppendsAnEmptyRow()
{
    IncludeFilesWidget widget(_main);
    IncludeParts parts { &widget };
    widget.setInculdes({ QStringLiteral("sub/a.xml") });
    QSignalSpy updated(&widget, &IncludeFilesWidget::includesUpdated);
    parts.add()->click();

    // Adding sets the new item's colours, tooltip and validity as well, yet a single signal may
    // come out.
    QCOMPARE(updated.count(), 1);
    QCOMPARE(Sent(updated, 0), QStringList({ QStringLiteral("sub/a.xml"), QString() }));
    QTableWidgetItem* added = parts.table()->item(1, 0);
    QVERIFY(added);
    QCOMPARE(added->background().color(), kPaleRed);
    // The hint names the tree file itself, because relative includes are resolved from the folder
    // that file lies in.
    QCOMPARE(
        added->toolTip(), QStringLiteral("Enter a absolute path or relative to `%1`").arg(_main));
    QVERIFY(!added->data(IncludeFilesWidget::ValidRole).toBool());
}

void TestIncludeFiles::removeSendsTheRest()
{
    IncludeFilesWidget widget(_main);
    IncludeParts parts { &widget };
    widget.setInculdes(
        { QStringLiteral("a.xml"), QStringLiteral("b.xml"), QStringLiteral("c.xml") });
    QSignalSpy updated(&widget, &IncludeFilesWidget::includesUpdated);
    parts.remove()->click(); // disabled: nothing chosen
    QCOMPARE(updated.count(), 0);

    // The widget is shown before a row is clicked, so that the table's rows are laid out.
    widget.show();
    parts.clickRow(1);
    QVERIFY(parts.remove()->isEnabled());
    parts.remove()->click();
    QCOMPARE(updated.count(), 1);
    // The signal carries what remains, in order: taking row 1 out of a, b, c leaves a, c. The next
    // check holds the table to the same list.
    QCOMPARE(Sent(updated, 0), QStringList({ QStringLiteral("a.xml"), QStringLiteral("c.xml") }));
    QCOMPARE(parts.rows(), Sent(updated, 0));
}

void TestIncludeFiles::editingRechecksAndSends()
{
    IncludeFilesWidget widget(_main);
    IncludeParts parts { &widget };
    widget.setInculdes({ QStringLiteral("sub/none.xml") });
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QSignalSpy updated(&widget, &IncludeFilesWidget::includesUpdated);

    // Typed into the cell's own editor, as a double click opens it.
    parts.clickRow(0);
    // The row is chosen but its file does not exist, so Open stays off until the edit below makes
    // the path valid.
    QVERIFY(!parts.open()->isEnabled());
    QTableWidget* table = parts.table();
    table->editItem(table->item(0, 0));
    // The delegate creates its line edit as a descendant of the table once editing starts, so it
    // can be looked up only after editItem().
    auto* editor = table->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("sub/a.xml"));
    QTest::keyClick(editor, Qt::Key_Return); // the delegate commits from the event loop

    // The recheck also rewrites the row's validity and colour, but the edit goes out as one
    // signal.
    QTRY_COMPARE(updated.count(), 1);
    QCOMPARE(Sent(updated, 0), QStringList { QStringLiteral("sub/a.xml") });
    QTableWidgetItem* item = table->item(0, 0);
    QVERIFY(item->data(IncludeFilesWidget::ValidRole).toBool());
    QCOMPARE(item->foreground().color(), QColor(Qt::black));
    // The chosen row is openable now.
    QVERIFY(parts.open()->isEnabled());
    QCOMPARE(table->maximumHeight(), table->verticalHeader()->defaultSectionSize() + 3);
}

// Open needs a chosen row that is valid, Remove needs just a chosen row. How the focus leaves the
// table decides whether the choice survives: a mouse click elsewhere drops it, the keyboard does
// not.
void TestIncludeFiles::selectionDrivesTheButtons()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* widget = new IncludeFilesWidget(_main);
    auto* elsewhere = new QLineEdit;
    // The layout hands both widgets to the window as children, so the window deletes them when it
    // goes out of scope.
    layout->addWidget(widget);
    layout->addWidget(elsewhere);
    IncludeParts parts { widget };
    widget->setInculdes({ QStringLiteral("sub/a.xml"), QStringLiteral("sub/A.XML") });
    window.show();
    window.activateWindow();
    // Keyboard focus exists only in an active window. Without this wait the hasFocus() checks
    // could fail by timing alone.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    parts.clickRow(0);
    QVERIFY(parts.table()->hasFocus());
    QVERIFY(parts.open()->isEnabled());
    QVERIFY(parts.remove()->isEnabled());

    // "sub/A.XML" is invalid because of its suffix, so this row can be removed but not opened.
    parts.clickRow(1);
    QVERIFY(!parts.open()->isEnabled());
    QVERIFY(parts.remove()->isEnabled());

    QTest::mouseClick(elsewhere, Qt::LeftButton);
    QVERIFY(elsewhere->hasFocus());
    QVERIFY(parts.table()->selectedItems().isEmpty());
    // The current row is separate from the selection in Qt, so clearing one does not imply the
    // other; both have to be gone.
    QCOMPARE(parts.table()->currentRow(), -1);
    QVERIFY(!parts.open()->isEnabled());
    QVERIFY(!parts.remove()->isEnabled());

    // Focus that leaves by the keyboard keeps the choice.
    parts.clickRow(0);
    // The focus reason is what tells the two cases apart. If Tab cleared the choice as well, a
    // keyboard user would lose the row on the way to Open or Remove.
    elsewhere->setFocus(Qt::TabFocusReason);
    QCOMPARE(parts.table()->selectedItems().size(), 1);
    QVERIFY(parts.open()->isEnabled());
}

void TestIncludeFiles::openAsksForTheAbsolutePath()
{
    IncludeFilesWidget widget(_main);
    IncludeParts parts { &widget };
    // The stored text has a detour in it, but the request must carry the cleaned absolute path, so
    // the receiver needs no knowledge of the tree file's folder.
    widget.setInculdes({ QStringLiteral("lib/../sub/a.xml") });
    widget.show();
    QSignalSpy open(&widget, &IncludeFilesWidget::openIncludeRequested);
    parts.clickRow(0);
    parts.open()->click();
    QCOMPARE(open.count(), 1);
    QCOMPARE(open.at(0).at(0).toString(), _dir.filePath(QStringLiteral("sub/a.xml")));
}

void TestIncludeFiles::browseStoresTheChoice_data()
{
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QString>("stored");
    QTest::newRow("relative path") << true << "lib/b.xml";
    QTest::newRow("absolute path") << false << "@/lib/b.xml";
}

void TestIncludeFiles::browseStoresTheChoice()
{
    QFETCH(bool, relative);
    QFETCH(QString, stored);
    stored.replace(QLatin1Char('@'), _dir.path());
    // The dialog returns an absolute path in both cases. The check box alone decides whether
    // "lib/b.xml" or the full path goes into the row.
    const QString chosen = _dir.filePath(QStringLiteral("lib/b.xml"));

    IncludeFilesWidget widget(_main);
    IncludeParts parts { &widget };
    widget.setInculdes({ QStringLiteral("sub/a.xml") });
    widget.show();
    QSignalSpy updated(&widget, &IncludeFilesWidget::includesUpdated);
    QSignalSpy open(&widget, &IncludeFilesWidget::openIncludeRequested);

    bool tickedAtStart = false;
    QString caption;
    // The driver has to exist before the click, because click() returns only after the modal
    // dialog has closed. finished() then proves that the dialog really appeared and was answered.
    ModalDriver driver({ ChooseInclude(chosen, relative, &tickedAtStart, &caption) });
    parts.browse()->click();
    QVERIFY(driver.finished());
    QCOMPARE(caption, QStringLiteral("Select an include file"));
    QVERIFY(tickedAtStart); // the default
    // No row was chosen, so the file is appended. With a chosen row it takes that row's place, see
    // browseReplacesTheChosenRow().
    QCOMPARE(parts.rows(), QStringList({ QStringLiteral("sub/a.xml"), stored }));
    QCOMPARE(updated.count(), 1);
    QCOMPARE(Sent(updated, 0), parts.rows());
    // Browse also asks to open the chosen file, with its absolute path even when the row stores a
    // relative one.
    QCOMPARE(open.count(), 1);
    QCOMPARE(open.at(0).at(0).toString(), chosen);
    QVERIFY(parts.table()->item(1, 0)->data(IncludeFilesWidget::ValidRole).toBool());
    QCOMPARE(Keys::ResolveBrowseToLocal.read(), relative);
    QCOMPARE(parts.table()->maximumHeight(),
        2 * parts.table()->verticalHeader()->defaultSectionSize() + 3);

    // The next Browse starts with the box as it was left.
    bool tickedNext = !relative;
    ModalDriver again({ ChooseInclude(chosen, relative, &tickedNext) });
    parts.browse()->click();
    QVERIFY(again.finished());
    QCOMPARE(tickedNext, relative);
}

void TestIncludeFiles::browseDialogOffersRelativePaths()
{
    IncludeFilesWidget widget(_main);
    widget.show();
    QString text;
    QString tip;
    // Starts as true for the same kind of reason: if the box is not found, the check for a box
    // without focus fails instead of passing unnoticed.
    bool focusable = true;
    QString startFolder;
    // The dialog is expected to open in the folder remembered under this key, so it is set to one
    // that differs from the tree file's own folder.
    QSettings().setValue(Keys::LoadFileFolder.key, _dir.filePath(QStringLiteral("lib")));
    // The lambda writes to the locals above by reference. They are declared before the driver and
    // so outlive it.
    ModalDriver driver({ ModalDriver::on<QFileDialog>([&](QFileDialog* dialog) {
        auto* box = dialog->findChild<QCheckBox*>();
        if (box) {
            text = box->text();
            tip = box->toolTip();
            focusable = box->focusPolicy() != Qt::NoFocus;
        }
        startFolder = dialog->directory().absolutePath();
        // Closing the dialog is what lets click() return.
        dialog->reject();
    }) });
    IncludeParts { &widget }.browse()->click();
    QVERIFY(driver.finished());
    QCOMPARE(text, QStringLiteral("Select as relative path"));
    QCOMPARE(tip,
        QStringLiteral("The selected file path will be converted to relative path with respect "
                       "to the tree file."));
    QVERIFY(!focusable);
    QCOMPARE(startFolder, _dir.filePath(QStringLiteral("lib")));
}

void TestIncludeFiles::browseReplacesTheChosenRow()
{
    IncludeFilesWidget widget(_main);
    IncludeParts parts { &widget };
    widget.setInculdes({ QStringLiteral("sub/none.xml"), QStringLiteral("sub/a.xml") });
    widget.show();
    // With row 0 chosen, Browse overwrites that row in place: the row count and the second entry
    // stay as they are, and one signal is sent rather than a removal followed by an addition.
    parts.clickRow(0);
    QSignalSpy updated(&widget, &IncludeFilesWidget::includesUpdated);
    ModalDriver driver({ ChooseInclude(_dir.filePath(QStringLiteral("lib/b.xml")), true) });
    parts.browse()->click();
    QVERIFY(driver.finished());
    QCOMPARE(updated.count(), 1);
    QCOMPARE(Sent(updated, 0), parts.rows());
    QCOMPARE(
        parts.rows(), QStringList({ QStringLiteral("lib/b.xml"), QStringLiteral("sub/a.xml") }));
    QVERIFY(parts.table()->item(0, 0)->data(IncludeFilesWidget::ValidRole).toBool());
}

void TestIncludeFiles::cancelledBrowseChangesNothing()
{
    IncludeFilesWidget widget(_main);
    IncludeParts parts { &widget };
    widget.setInculdes({ QStringLiteral("sub/a.xml") });
    widget.show();
    QSignalSpy updated(&widget, &IncludeFilesWidget::includesUpdated);
    QSignalSpy open(&widget, &IncludeFilesWidget::openIncludeRequested);
    ModalDriver driver({ CancelInclude() });
    parts.browse()->click();
    QVERIFY(driver.finished());
    QCOMPARE(parts.rows(), QStringList { QStringLiteral("sub/a.xml") });
    QCOMPARE(updated.count(), 0);
    QCOMPARE(open.count(), 0);
    // The key must be absent, not merely equal to the default, so cancelling writes nothing at
    // all. init() made sure that it was absent beforehand.
    QVERIFY(!QSettings().contains(Keys::ResolveBrowseToLocal.key));
}

void TestIncludeFiles::browseAsksThroughThePrompts_data()
{
    QTest::addColumn<QString>("chosen"); // empty: cancelled
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("relative path")
        << "lib/b.xml" << true << QStringList { "sub/a.xml", "lib/b.xml" };
    QTest::newRow("absolute path")
        << "lib/b.xml" << false << QStringList { "sub/a.xml", "@/lib/b.xml" };
    QTest::newRow("cancelled") << "" << false << QStringList { "sub/a.xml" };
}

// Covers the same choices as the dialog tests, but answers at the prompt layer, which also shows
// exactly what the widget asks for: caption, filter, folder key and check box.
void TestIncludeFiles::browseAsksThroughThePrompts()
{
    QFETCH(QString, chosen);
    QFETCH(bool, relative);
    QFETCH(QStringList, rows);
    rows.replaceInStrings(QStringLiteral("@"), _dir.path());
    // Storing the opposite of the answer makes the change visible. With relative true, the box
    // must open unticked and the setting must read true afterwards.
    Keys::ResolveBrowseToLocal.write(!relative); // the box opens as it was left
    PromptRecorder prompts;
    // An empty path is the answer for a cancelled dialog. Joining an empty name to the folder
    // would give a non-empty path, so that case is kept apart.
    const QString path = chosen.isEmpty() ? QString() : _dir.filePath(chosen);
    prompts.checkedOpenFileAnswers.push_back({ path, relative });
    IncludeFilesWidget widget(_main);
    IncludeParts parts { &widget };
    widget.setInculdes({ QStringLiteral("sub/a.xml") });
    widget.show();
    QSignalSpy open(&widget, &IncludeFilesWidget::openIncludeRequested);

    parts.browse()->click();

    // Exactly one question is expected, and this check must come before the element is read below.
    QCOMPARE(prompts.checkedOpenFiles.size(), size_t(1));
    const DataPrompts::CheckedFileQuestion& asked = prompts.checkedOpenFiles[0];
    QCOMPARE(asked.caption, QStringLiteral("Select an include file"));
    QCOMPARE(asked.filter, QStringLiteral("Single XML (*.xml)"));
    QCOMPARE(asked.settingsKey, Keys::LoadFileFolder.key);
    QCOMPARE(asked.checkText, QStringLiteral("Select as relative path"));
    QCOMPARE(asked.checkToolTip,
        QStringLiteral("The selected file path will be converted to relative path with respect "
                       "to the tree file."));
    QCOMPARE(asked.checked, !relative);
    QCOMPARE(parts.rows(), rows);
    QCOMPARE(open.count(), chosen.isEmpty() ? 0 : 1);
    // A cancelled dialog stores nothing; a chosen file stores the box as it was left.
    QCOMPARE(Keys::ResolveBrowseToLocal.read(), chosen.isEmpty() ? !relative : relative);
}

// Heights for rows of 30 pixels: 0 * 30 + 3 = 3 and 2 * 30 + 3 = 63, while 5 * 30 + 3 = 153 is cut
// to the limit of 100.
void TestIncludeFiles::heightFollowsTheRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    QTest::newRow("none") << 0 << 3;
    QTest::newRow("two") << 2 << 63;
    QTest::newRow("five are capped") << 5 << 100;
}

void TestIncludeFiles::heightFollowsTheRows()
{
    QFETCH(int, rows);
    QFETCH(int, height);
    IncludeFilesWidget widget(_main);
    IncludeParts parts { &widget };
    // Fixes the row height before filling, since the default depends on the style and would make
    // the expected numbers vary.
    parts.table()->verticalHeader()->setDefaultSectionSize(30);
    widget.setInculdes(QStringList(rows, QStringLiteral("x.xml")));
    QCOMPARE(parts.table()->maximumHeight(), height);

    parts.add()->click();
    // One more row: 33 for none before, 93 for two, and still 100 for five.
    QCOMPARE(parts.table()->maximumHeight(), std::min((rows + 1) * 30 + 3, 100));
    widget.show();
    // Rows count from zero, so the index of the row just added equals the old row count. Removing
    // it must bring the former height back.
    parts.clickRow(rows);
    parts.remove()->click();
    QCOMPARE(parts.table()->maximumHeight(), height);
}

// A path beginning with ":/" is a Qt resource, which is how a new, unsaved file appears here. It
// has no folder on disk to resolve relative includes from, so the whole editor is disabled.
void TestIncludeFiles::newFileIsDisabled()
{
    IncludeFilesWidget widget(QStringLiteral(":/resources/untitled_1.xml"));
    QVERIFY(!widget.isEnabled());
    QCOMPARE(widget.toolTip(), QStringLiteral("Please save the new file before adding includes"));
    QSignalSpy updated(&widget, &IncludeFilesWidget::includesUpdated);
    // A disabled editor can still be filled from code, and stays as silent as an enabled one.
    widget.setInculdes({ QStringLiteral("a.xml") });
    QCOMPARE(updated.count(), 0);
}

// The panel keeps at most one include editor alive. It is made when a file's row becomes current
// and destroyed when the current row changes to something else.
void TestIncludeFiles::panelShowsTheEditorOfTheCurrentFile()
{
    Panel panel;
    const QString other = _dir.filePath(QStringLiteral("other.xml"));
    panel.widget.onFileLoaded(_main, { QStringLiteral("Main") });
    // The includes are handed over before any editor exists. The panel has to keep them itself and
    // fill the editor from them later.
    panel.widget.setFileIncludes(_main, { QStringLiteral("sub/a.xml"), QStringLiteral("x.xml") });
    panel.widget.onFileLoaded(other, { QStringLiteral("Other") });
    panel.widget.show();
    QVERIFY(!ShownIncludeEditor(panel.widget));

    panel.view()->setCurrentIndex(panel.at(_main));
    IncludeFilesWidget* editor = ShownIncludeEditor(panel.widget);
    QVERIFY(editor);
    QCOMPARE(IncludeParts { editor }.rows(),
        QStringList({ QStringLiteral("sub/a.xml"), QStringLiteral("x.xml") }));
    QCOMPARE(panel.widget.findChildren<IncludeFilesWidget*>().size(), 1);

    // Another file gets its own editor; the first one goes.
    panel.view()->setCurrentIndex(panel.at(other));
    // QPointer turns null when its object is destroyed, which lets the loop below tell a deleted
    // editor from a hidden one.
    QPointer<IncludeFilesWidget> second = ShownIncludeEditor(panel.widget);
    QVERIFY(second);
    QVERIFY(IncludeParts { second }.rows().isEmpty());
    QCOMPARE(panel.widget.findChildren<IncludeFilesWidget*>().size(), 1);

    // Neither a tree inside a file nor the index that at() gives without a path gets an editor.
    // The test does not wait in between, so the old one must be gone right after the switch.
    for (const QModelIndex& index : { panel.at(other, QStringLiteral("Other")), panel.at() }) {
        panel.view()->setCurrentIndex(index);
        QVERIFY(!ShownIncludeEditor(panel.widget));
        QVERIFY(panel.widget.findChildren<IncludeFilesWidget*>().isEmpty());
        QVERIFY(!second);
    }

    // A new file's editor is shown disabled.
    panel.widget.onFileLoaded(
        QStringLiteral(":/resources/untitled_1.xml"), { QStringLiteral("Untitled") });
    panel.view()->setCurrentIndex(panel.at(QStringLiteral(":/resources/untitled_1.xml")));
    editor = ShownIncludeEditor(panel.widget);
    QVERIFY(editor && !editor->isEnabled());
}

// An edit travels from the editor to the panel, which stores the list in the file's item and then
// reports it through fileIncludesChanged and fileStateChanged.
void TestIncludeFiles::panelStoresAndPassesChanges()
{
    Panel panel;
    panel.widget.onFileLoaded(_main, { QStringLiteral("Main") });
    panel.widget.show();
    QSignalSpy changed(&panel.widget, &ProjectWidget::fileIncludesChanged);
    QSignalSpy state(&panel.widget, &ProjectWidget::fileStateChanged);
    QSignalSpy open(&panel.widget, &ProjectWidget::openIncludeRequested);
    panel.view()->setCurrentIndex(panel.at(_main));
    // This pointer is used to the end of the test, so storing a change must not make the panel
    // rebuild the editor.
    IncludeParts parts { ShownIncludeEditor(panel.widget) };
    QVERIFY(parts.widget);
    // Creating and filling the editor for the current file does not count as a change.
    QCOMPARE(changed.count(), 0);

    parts.add()->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), _main);
    QCOMPARE(changed.at(0).at(1).toStringList(), QStringList { QString() });
    QCOMPARE(state.count(), 1);
    QCOMPARE(state.at(0).at(0).toString(), _main);
    QStandardItem* row = panel.widget.fileItem(_main);
    QCOMPARE(row->data(Role::INCLUDE_FILES).toStringList(), QStringList { QString() });
    // A single empty entry is enough to set HAS_INCLUDE: the flag follows the length of the list,
    // not the validity of its rows.
    QVERIFY(row->data(Role::HAS_INCLUDE).toBool());

    // Sets the text on the item directly, which the widget treats as an edit without a cell editor
    // or a wait for the event loop.
    parts.table()->item(0, 0)->setText(QStringLiteral("sub/a.xml"));
    QCOMPARE(changed.last().at(1).toStringList(), QStringList { QStringLiteral("sub/a.xml") });
    parts.clickRow(0);
    parts.open()->click();
    QCOMPARE(open.count(), 1);
    QCOMPARE(open.at(0).at(0).toString(), _dir.filePath(QStringLiteral("sub/a.xml")));

    // Acts on the row clicked above. It was the last one, so the stored list becomes empty and the
    // flag is cleared.
    parts.remove()->click();
    QCOMPARE(changed.last().at(1).toStringList(), QStringList());
    QVERIFY(!row->data(Role::HAS_INCLUDE).toBool());
    // The two signals come in pairs, however many changes were made.
    QCOMPARE(state.count(), changed.count());
}

// Saves pictures to look at and compares none of them. The rows are picked to show each look: a
// valid relative path, a missing file, an absolute path and, through Add, an empty row.
void TestIncludeFiles::screenshot()
{
    Panel panel;
    panel.widget.resize(300, 420);
    panel.widget.onFileLoaded(_main, { QStringLiteral("Main"), QStringLiteral("Helper") });
    panel.widget.setFileIncludes(_main,
        { QStringLiteral("sub/a.xml"), QStringLiteral("sub/missing.xml"),
            _dir.filePath(QStringLiteral("lib/b.xml")) });
    panel.widget.onFileLoaded(_dir.filePath(QStringLiteral("lib/b.xml")), { QStringLiteral("B") });
    panel.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.widget));
    panel.view()->setCurrentIndex(panel.at(_main));
    IncludeParts parts { ShownIncludeEditor(panel.widget) };
    QVERIFY(parts.widget);
    parts.add()->click();
    parts.clickRow(0);
    QTest::qWait(50); // the layout settles
    SaveScreenshot(panel.widget, QStringLiteral("include_panel"));

    // This file was loaded without includes, so the second picture shows the editor with an empty
    // table.
    panel.view()->setCurrentIndex(panel.at(_dir.filePath(QStringLiteral("lib/b.xml"))));
    QVERIFY(ShownIncludeEditor(panel.widget));
    QTest::qWait(50);
    SaveScreenshot(panel.widget, QStringLiteral("include_empty"));
}
