// The include editor of the project panel driving the editor mode: edits reach the data hub and
// the unsaved marks, and Open and Browse load the included file.
#include "canvas/split_tab_widget.h"
#include "canvas/split_widget.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "editor_mode.h"
#include "editor_project_data.h"
#include "editor_world.h"
#include "fixtures.h"
#include "include_helpers.h"
#include "plugin_host/preference_keys.h"
#include "prompt_recorder.h"
#include "theme.h"

#include <sapla2/models.h>
#include <sapla2/xml_parsing.h>

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>

#include <memory>

namespace {

/// The editor's panel beside the tab area, over hubs that ask the prompt recorder.
struct IncludesWorld : EditorHarness
{
    IncludesWorld()
        : EditorHarness(QSize(1000, 600))
    {
    }
    /** A copy of an editor fixture in the temporary folder. */
    QString copy(const QString& name, const QString& as = {})
    {
        // The name is taken below the editor fixtures, and an empty second name keeps it. Copying
        // "included.xml" as "lib/library.xml" puts it one folder deeper, which gives the include a
        // relative path with a folder in it.
        return copyData(QStringLiteral("editor/") + name, as.isEmpty() ? name : as);
    }
    ProjectWidget* panel() const { return mode->projectWidget(); }
    bool marked(QStandardItem* row) const
    {
        // A missing row counts as unmarked. A check that a file is not marked therefore also
        // passes when the panel has no row for it, so a test that cares about the row has to ask
        // for it separately.
        return row && row->data(ProjectWidget::CHANGED_STATE).toBool();
    }
    bool fileMarked(const QString& path) const { return marked(panel()->fileItem(path)); }
    bool treeMarked(const TreeID& id) const { return marked(panel()->treeItem(id)); }
    QStringList hubIncludes(const QString& path) const
    {
        // Reads the list stored in the data hub, not the text in the table, so a comparison with
        // it proves that an edit has left the widget.
        return data->instance().getFileIncludes(path);
    }
    int tabCount() const { return view->splitWidget()->mainTabWidget()->count(); }
    /** Makes the file's row current, as a click on it does; the include editor it shows. */
    IncludeParts select(const QString& path)
    {
        // The path must already have a row, since the item is used without a check.
        auto* tree = panel()->findChild<QTreeView*>("treeView");
        auto* proxy = qobject_cast<QSortFilterProxyModel*>(tree->model());
        // The view shows the sorting and filtering proxy while fileItem belongs to the model below
        // it. The index has to be mapped first, because a view ignores an index of another model.
        tree->setCurrentIndex(proxy->mapFromSource(panel()->fileItem(path)->index()));
        // The parts belong to the editor shown at this moment. After the selection or the loaded
        // files change, call select again instead of using the old parts.
        return IncludeParts { ShownIncludeEditor(*panel()) };
    }
};

} // namespace

// Each test builds its own world, so the hub, the folder and the queued answers start fresh. The
// stored preferences are shared, which is why init sets the one these tests depend on.
class TestEditorIncludes : public QObject
{
    Q_OBJECT
private slots:
    // The preference outlives a test. With a value other than "ask", opening a file could load its
    // include without a question, and the tests that expect the include not to be loaded yet would
    // fail.
    void init() { Keys::AutoloadIncludes.write(QStringLiteral("ask")); }

    void editsReachTheHubAndTheMarks()
    {
        IncludesWorld world;
        const QString two = world.copy(QStringLiteral("two_trees.xml"));
        world.copy(QStringLiteral("included.xml"));
        QVERIFY(world.mode->openFile(two)); // the include is offered and declined
        QCOMPARE(world.hubIncludes(two), QStringList { QStringLiteral("included.xml") });

        IncludeParts parts = world.select(two);
        QVERIFY(parts.widget);
        QCOMPARE(parts.rows(), QStringList { QStringLiteral("included.xml") });
        QVERIFY(!world.fileMarked(two)); // showing the list changes nothing

        // Add puts an empty row into the table and the hub takes it at once, before any path is
        // typed. The list then has two entries, the second one empty.
        parts.add()->click();
        QCOMPARE(
            world.hubIncludes(two), QStringList({ QStringLiteral("included.xml"), QString() }));
        QVERIFY(world.fileMarked(two));
        QVERIFY(world.mode->projectData().isFileChanged(two));
        // Includes belong to the file and not to a tree, so the file's row gets the mark while
        // both of its trees stay unmarked.
        QVERIFY(!world.treeMarked({ two, QStringLiteral("a_tree") }));
        QVERIFY(!world.treeMarked({ two, QStringLiteral("b_tree") }));

        // Setting the item's text makes the table report a changed cell, as a finished edit does,
        // without opening a cell editor.
        parts.table()->item(1, 0)->setText(QStringLiteral("sub/other.xml"));
        QCOMPARE(world.hubIncludes(two),
            QStringList({ QStringLiteral("included.xml"), QStringLiteral("sub/other.xml") }));

        // Back to the list as saved: the mark goes, hashes being compared.
        parts.clickRow(1);
        parts.remove()->click();
        QCOMPARE(world.hubIncludes(two), QStringList { QStringLiteral("included.xml") });
        QVERIFY(!world.fileMarked(two));
        QVERIFY(!world.mode->projectData().isFileChanged(two));
    }

    void openLoadsTheIncludedFile()
    {
        IncludesWorld world;
        const QString two = world.copy(QStringLiteral("two_trees.xml"));
        const QString included = world.copy(QStringLiteral("included.xml"));
        QVERIFY(world.mode->openFile(two));
        // Shows that the declined offer loaded nothing, so the file found later can only have come
        // from the Open button.
        QVERIFY(!world.mode->projectData().filePaths().contains(included));
        QCOMPARE(world.tabCount(), 0);

        IncludeParts parts = world.select(two);
        parts.clickRow(0);
        QVERIFY(parts.open()->isEnabled());
        parts.open()->click();
        QVERIFY(world.mode->projectData().filePaths().contains(included));
        QVERIFY(world.data->findTree({ included, QStringLiteral("Included") }, true));
        QVERIFY(world.panel()->fileItem(included));
        QCOMPARE(world.tabCount(), 1); // its only tree is shown
        QVERIFY(!world.fileMarked(included));
        QVERIFY(!world.fileMarked(two));

        // Asking again is asking to load it over itself.
        world.prompts.warningAnswers.push_back(QMessageBox::No);
        // Selected again because the load has added a row to the panel, and the parts taken
        // earlier may belong to an editor that is no longer the one shown.
        parts = world.select(two);
        parts.clickRow(0);
        parts.open()->click();
        QCOMPARE(world.prompts.warningTitles(), QStringList { QStringLiteral("Overwrite file?") });
        // Declining to overwrite must leave the loaded tree in place, so nothing may be dropped
        // before the answer is known.
        QVERIFY(world.data->findTree({ included, QStringLiteral("Included") }, true));
    }

    void browsedIncludeIsLoadedAndSaved()
    {
        IncludesWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        const QString library
            = world.copy(QStringLiteral("included.xml"), QStringLiteral("lib/library.xml"));
        QVERIFY(world.mode->openFile(one));

        IncludeParts parts = world.select(one);
        QVERIFY(parts.rows().isEmpty());
        // The answer is queued before the click because the browse asks for it during the click.
        // The checks below expect the file both listed as an include and loaded.
        world.prompts.checkedOpenFileAnswers.push_back({ library, true });
        parts.browse()->click();
        QCOMPARE(world.prompts.checkedOpenFiles.size(), size_t(1));
        QCOMPARE(
            world.prompts.checkedOpenFiles[0].caption, QStringLiteral("Select an include file"));

        // The absolute choice is stored relative to the folder of the including file, so the copy
        // under "lib" becomes "lib/library.xml".
        QCOMPARE(world.hubIncludes(one), QStringList { QStringLiteral("lib/library.xml") });
        QVERIFY(world.fileMarked(one));
        QVERIFY(world.mode->projectData().filePaths().contains(library));
        QVERIFY(world.data->findTree({ library, QStringLiteral("Included") }, true));

        world.mode->onFileSaveRequested(one, false);
        QVERIFY(ReadWholeFile(one).contains("<include path=\"lib/library.xml\"/>"));
        QVERIFY(!world.fileMarked(one));
        QVERIFY(world.panel()->fileItem(one)->data(ProjectWidget::HAS_INCLUDE).toBool());
    }

    void emptyIncludeRowIsNotWritten()
    {
        IncludesWorld world;
        const QString one = world.copy(QStringLiteral("one_tree.xml"));
        QVERIFY(world.mode->openFile(one));
        IncludeParts parts = world.select(one);
        QVERIFY(parts.widget);
        parts.add()->click(); // a new row, left empty
        // The hub keeps the empty entry so that the row stays there to be filled in. It is left
        // out only when the file is written.
        QCOMPARE(world.hubIncludes(one), QStringList { QString() });
        world.mode->onFileSaveRequested(one, false);
        // An empty path names no file: whoever runs the tree would fail on it.
        QVERIFY(!ReadWholeFile(one).contains("<include"));
        // The mark goes even though the row the user added was not written.
        QVERIFY(!world.fileMarked(one));
    }

    void newFileCannotTakeIncludes()
    {
        IncludesWorld world;
        world.mode->onEmptyFileRequested();
        // New files are numbered from 1 and carry a path in Qt's resource system. Such a path has
        // no folder on disk from which a relative include could be reached.
        const QString untitled = QStringLiteral(":/resources/untitled_1.xml");
        QVERIFY(world.panel()->fileItem(untitled));
        IncludeParts parts = world.select(untitled);
        QVERIFY(parts.widget);
        QVERIFY(!parts.widget->isEnabled());
        QVERIFY(world.hubIncludes(untitled).isEmpty());
    }

    void includeEditorKeepsThePanelWidth()
    {
        UpdateStyle(true);
        // The style sheet belongs to the whole application and a failed check returns at once. The
        // guard takes it off on every way out, so later tests run without it.
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        IncludesWorld world;
        const QString two = world.copy(QStringLiteral("two_trees.xml"));
        QVERIFY(world.mode->openFile(two));
        // The widths are only meaningful once the window is on screen and laid out, so the
        // reference width is read after this.
        QVERIFY(QTest::qWaitForWindowExposed(world.window.get()));
        QWidget* left = world.mode->leftPanel();
        const int width = left->width();
        IncludeParts parts = world.select(two);
        // The fixture brings one include, so four more make the five rows used in the height check
        // below.
        for (int row = 0; row < 4; ++row)
            parts.add()->click();
        // Each layout pass used to widen the stretched column, and with it the panel.
        for (int pass = 0; pass < 5; ++pass) {
            // Waiting runs the event loop, which is where pending layout requests are handled.
            // Several rounds are needed because growth of a few pixels per pass could go unnoticed
            // in a single one.
            QTest::qWait(20);
            QCOMPARE(left->width(), width);
        }
        // The rows are in sight as far as the height rule allows.
        const int rowHeight = parts.table()->verticalHeader()->defaultSectionSize();
        // The height is the rows plus 3 pixels, but 100 at most. Five rows of 15 give 78, while
        // five rows of 30 would give 153 and are cut to 100.
        QCOMPARE(parts.table()->height(), std::min(5 * rowHeight + 3, 100));
    }

    void screenshot()
    {
        UpdateStyle(true);
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        IncludesWorld world;
        const QString two = world.copy(QStringLiteral("two_trees.xml"));
        world.copy(QStringLiteral("included.xml"));
        QVERIFY(world.mode->openFile(two));
        IncludeParts parts = world.select(two);
        QVERIFY(parts.widget);
        // The picture shows a row whose file exists beside an empty one, with the first row
        // selected.
        parts.add()->click();
        parts.clickRow(0);
        QTest::qWait(50); // the layout settles
        SaveScreenshot(*world.mode->leftPanel(), QStringLiteral("include_editor"));
    }
};

#include "test_editor_includes.moc"

// The class is visible only in this source file, so the program's main gets it through this
// function as a plain QObject that the caller owns.
std::unique_ptr<QObject> MakeEditorIncludesTest()
{
    return std::make_unique<TestEditorIncludes>();
}
