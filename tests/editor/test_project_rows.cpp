/*
 * Checks what the project panel stores and shows for its project, file and tree rows when the rest
 * of the editor calls its functions directly. State is read on two levels: the items hold plain
 * names and roles, while the indexes from panel.at() give what the user sees, with stars, icons,
 * colours, sorting and filtering added. Several tests compare the two, because the additions must
 * not leak into the stored names. Signals are counted with spies created after the setup, so only
 * the call under test is measured. Except for the double-click and screenshot tests, the panel is
 * never put on screen.
 */
#include "test_classes.h"

#include "panel_helpers.h"

#include <QBrush>
#include <QDir>
#include <QFont>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

using Role = ProjectWidget::DataRole;

// The name has two dots on purpose: only the last suffix may be cut off, so the row must show
// "a.b" and not "a".
const QString kA = QStringLiteral("/data/a.b.xml");
const QString kC = QStringLiteral("/data/c.xml");

// Reads the role from the item itself and so goes past whatever the model's data() adds. The two
// can differ: the project row stores no type, yet the model reports one.
QVariant Stored(QStandardItem* item, int role)
{
    return item->data(role);
}

TreeID Id(const QString& file, const QString& tree)
{
    return TreeID { file, tree };
}

} // namespace

// Qt Test calls init() before each test function and each data row. Relative paths then resolve in
// the temp directory, wherever the tests were started.
void TestProjectRows::init()
{
    QDir::setCurrent(QDir::tempPath());
}

void TestProjectRows::projectRowAtStart()
{
    Panel panel;
    // The project row exists before anything is loaded, and files become its children.
    QCOMPARE(panel.model()->rowCount(), 1);
    QStandardItem* project = panel.project();
    QCOMPARE(project->text(), QStringLiteral("Project"));
    QCOMPARE(Stored(project, Role::NAME).toString(), QStringLiteral("Project"));
    // An invalid QVariant means that the role was never set, which is not the same as an empty
    // string or false.
    QVERIFY(!Stored(project, Role::PATH).isValid());
    QVERIFY(!Stored(project, Role::CHANGED_STATE).isValid());
    QVERIFY(!Stored(project, Role::TYPE).isValid());
    // The type is missing in the item, as checked just above, so this answer comes from the model.
    // Code that reads the type from the item would not recognise the project row.
    QCOMPARE(panel.model()->data(project->index(), Role::TYPE).toInt(),
        int(ProjectWidget::PROJECT_ITEM));
    QVERIFY(project->toolTip().isEmpty());
    QCOMPARE(project->font().weight(), QFont::Bold);
    QCOMPARE(project->font().pointSize(), 10);
    // The project row can be edited, which allows renaming in place, but it can be neither
    // selected nor dragged.
    QCOMPARE(project->flags(), Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
    QVERIFY(panel.widget.projectPath().isEmpty());
    QCOMPARE(panel.widget.projectName(), QStringLiteral("Project"));

    auto* options = panel.widget.findChild<QWidget*>("frameOptions");
    // isHidden() is used because the panel is not on screen: isVisible() would be false for every
    // child, while isHidden() is true only for one that was hidden itself.
    QVERIFY(options && options->isHidden());
    // The field is found by its object name, so renaming it in the form makes this pointer null.
    auto* filter = panel.widget.findChild<QLineEdit*>("leFilter");
    QCOMPARE(filter->placeholderText(), QStringLiteral("Filter"));
}

// A file on disk has its full path as tooltip. A new file shows only its base name there, so its
// resource path is not presented to the user.
void TestProjectRows::fileRowShowsBaseName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("disk file") << kA << "a.b" << kA;
    QTest::newRow("new file") << ":/resources/untitled_1.xml"
                              << "untitled_1"
                              << "untitled_1";
    QTest::newRow("no suffix") << "/data/plain"
                               << "plain"
                               << "/data/plain";
}

void TestProjectRows::fileRowShowsBaseName()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(QString, tooltip);
    Panel panel;
    // An empty tree list must still create the file row.
    panel.widget.onFileLoaded(path, {});
    QStandardItem* file = panel.widget.fileItem(path);
    QVERIFY(file);
    QCOMPARE(file->text(), text);
    QCOMPARE(file->toolTip(), tooltip);
    QCOMPARE(Stored(file, Role::TYPE).toInt(), int(ProjectWidget::FILE_ITEM));
    QCOMPARE(Stored(file, Role::PATH).toString(), path);
    // A file row stores no name role. It is identified by its path, and its text is derived from
    // that.
    QVERIFY(!Stored(file, Role::NAME).isValid());
    QCOMPARE(file->font().weight(), QFont::Normal);
    QCOMPARE(file->font().pointSize(), 11);
    // Without the editable and drag flags a file cannot be renamed in place or dragged, but it can
    // receive a dropped tree.
    QCOMPARE(file->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled);
}

void TestProjectRows::treeRowsAndTheirRoles()
{
    Panel panel;
    panel.widget.onFileLoaded(kA, { "Main" });
    QStandardItem* tree = panel.widget.treeItem(Id(kA, "Main"));
    QVERIFY(tree);
    QCOMPARE(tree->text(), QStringLiteral("Main"));
    QCOMPARE(tree->toolTip(), QStringLiteral("Main"));
    QCOMPARE(Stored(tree, Role::TYPE).toInt(), int(ProjectWidget::TREE_ITEM));
    QCOMPARE(Stored(tree, Role::PATH).toString(), kA);
    QCOMPARE(Stored(tree, Role::NAME).toString(), QStringLiteral("Main"));
    // A tree counts as valid until a validation result says otherwise, so a fresh load does not
    // block saving.
    QCOMPARE(Stored(tree, Role::VALIDATION), QVariant(true));
    QCOMPARE(Stored(tree, Role::IS_MAIN_TREE), QVariant(false));
    // Before the first change the mark is unset, not false, so readers have to treat a missing
    // value as unchanged.
    QVERIFY(!Stored(tree, Role::CHANGED_STATE).isValid());
    QCOMPARE(tree->font().weight(), QFont::Normal);
    QCOMPARE(tree->font().pointSize(), 10);
    // Only tree rows can be both selected and dragged. They also accept drops at this level,
    // although the panel refuses a tree dropped onto another tree.
    QCOMPARE(tree->flags(),
        Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
            | Qt::ItemIsDropEnabled);
    // Loading expands the rows.
    QVERIFY(panel.view()->isExpanded(panel.at()));
    QVERIFY(panel.view()->isExpanded(panel.at(kA)));
}

void TestProjectRows::repeatedNamesGiveOneRow()
{
    Panel panel;
    // Three names with one repeated give two rows, because a tree is looked up by file and name
    // and a second "Main" could not be reached.
    panel.widget.onFileLoaded(kA, { "Main", "Sub", "Main" });
    QCOMPARE(panel.widget.fileItem(kA)->rowCount(), 2);
    // Adding a tree that is already there must change nothing either, so addTree follows the same
    // rule as loading.
    panel.widget.addTree(Id(kA, "Sub"));
    QCOMPARE(panel.widget.fileItem(kA)->rowCount(), 2);
}

void TestProjectRows::addTreeCreatesFileRowOnce()
{
    Panel panel;
    // The file is not known yet, so the first call also creates its row. The second has to find
    // that row and must not create another.
    panel.widget.addTree(Id(kC, "One"));
    panel.widget.addTree(Id(kC, "Two"));
    QCOMPARE(panel.project()->rowCount(), 1);
    QStandardItem* file = panel.widget.fileItem(kC);
    QVERIFY(file);
    QCOMPARE(file->rowCount(), 2);
    // The item keeps the order of adding, so child 1 is "Two".
    QCOMPARE(Stored(file->child(1), Role::PATH).toString(), kC);
}

void TestProjectRows::changedMarksAppendStar()
{
    Panel panel;
    panel.widget.onFileLoaded(kA, { "Main" });
    // The tree and its file are marked by separate calls, each of which puts a star on its own
    // row.
    panel.widget.setTreeChanged(Id(kA, "Main"), true);
    panel.widget.setFileChanged(kA, true);
    QCOMPARE(panel.at(kA, "Main").data().toString(), QStringLiteral("Main *"));
    QCOMPARE(panel.at(kA).data().toString(), QStringLiteral("a.b *"));
    // The stored text never carries the mark, so an edit starts from the name.
    QCOMPARE(panel.widget.treeItem(Id(kA, "Main"))->text(), QStringLiteral("Main"));
    QCOMPARE(panel.at(kA, "Main").data(Qt::EditRole).toString(), QStringLiteral("Main"));
    panel.widget.setTreeChanged(Id(kA, "Main"), false);
    QCOMPARE(panel.at(kA, "Main").data().toString(), QStringLiteral("Main"));
}

void TestProjectRows::projectChangedTellsWhetherItCanClose()
{
    Panel panel;
    QSignalSpy canClose(&panel.widget, &ProjectWidget::projectCanBeClosed);
    // The three calls cover the rule behind the signal: the project can be closed when it has
    // changes or a path. Changed without a path gives true, unchanged without a path false, and
    // unchanged with a path true.
    panel.widget.setProjectChanged(true);
    QCOMPARE(panel.at().data().toString(), QStringLiteral("Project *"));
    panel.widget.setProjectChanged(false);
    panel.widget.setProjectPath("/p/x.btproj");
    panel.widget.setProjectChanged(false);
    // Three signals for three setProjectChanged calls also show that setting the path emits none
    // itself.
    QCOMPARE(canClose.size(), 3);
    QCOMPARE(canClose.at(0).at(0).toBool(), true);
    QCOMPARE(canClose.at(1).at(0).toBool(), false);
    QCOMPARE(canClose.at(2).at(0).toBool(), true);
    QCOMPARE(panel.at().data().toString(), QStringLiteral("Project"));
}

void TestProjectRows::projectNameAndPathFormTheTooltip()
{
    Panel panel;
    panel.widget.setProjectName("Robots");
    QCOMPARE(panel.project()->toolTip(), QStringLiteral("Robots"));
    QCOMPARE(panel.project()->text(), QStringLiteral("Robots"));
    panel.widget.setProjectPath("/p/robots.btproj");
    // The path goes on a second line after the name, and without a path the tooltip is the name
    // alone.
    QCOMPARE(panel.project()->toolTip(), QStringLiteral("Robots\n/p/robots.btproj"));
    QCOMPARE(panel.widget.projectPath(), QStringLiteral("/p/robots.btproj"));
    QCOMPARE(panel.widget.projectName(), QStringLiteral("Robots"));
}

void TestProjectRows::mainTreeTogglesAndMoves()
{
    Panel panel;
    panel.widget.onFileLoaded(kA, { "Main", "Sub" });
    panel.widget.onFileLoaded(kC, { "Main" });
    // setMainTree does three things depending on the current state: it sets the mark, moves it to
    // another tree, or clears it when the tree already has it.
    panel.widget.setMainTree(kA, "Main");
    QCOMPARE(panel.widget.getMainTree(kA), QStringLiteral("Main"));
    QVERIFY(!panel.at(kA, "Main").data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(panel.at(kA, "Sub").data(Qt::DecorationRole).isNull());
    // The other file also has a tree called Main, which shows that the mark belongs to one file
    // and not to the name.
    QVERIFY(panel.widget.getMainTree(kC).isEmpty());

    panel.widget.setMainTree(kA, "Sub");
    QCOMPARE(panel.widget.getMainTree(kA), QStringLiteral("Sub"));
    QCOMPARE(Stored(panel.widget.treeItem(Id(kA, "Main")), Role::IS_MAIN_TREE), QVariant(false));

    // A second call for the same tree clears the mark. Callers who only want to make sure it is
    // set have to ask getMainTree first.
    panel.widget.setMainTree(kA, "Sub");
    QVERIFY(panel.widget.getMainTree(kA).isEmpty());
    QVERIFY(panel.at(kA, "Sub").data(Qt::DecorationRole).isNull());
}

void TestProjectRows::fileSavedInPlaceClearsFileAndTrees()
{
    Panel panel;
    panel.widget.onFileLoaded(kA, { "Main", "Sub" });
    panel.widget.setFileChanged(kA, true);
    panel.widget.setTreeChanged(Id(kA, "Main"), true);
    panel.widget.setTreeChanged(Id(kA, "Sub"), true);
    panel.widget.setProjectChanged(true);
    QSignalSpy removed(&panel.widget, &ProjectWidget::treeRemoved);

    // Equal old and new paths mean that the file was saved in place, so the rows stay and only
    // their stars go.
    panel.widget.fileSaved(kA, kA);
    QCOMPARE(panel.at(kA).data().toString(), QStringLiteral("a.b"));
    QCOMPARE(panel.shownChildren(panel.at(kA)), QStringList({ "Main", "Sub" }));
    // Saving a file does not save the project, so the project keeps its own star.
    QCOMPARE(panel.at().data().toString(), QStringLiteral("Project *"));
    QCOMPARE(removed.size(), 0);
}

void TestProjectRows::fileSavedElsewhereDropsTheOldRow()
{
    Panel panel;
    panel.widget.onFileLoaded(kA, { "Main", "Sub" });
    QSignalSpy removed(&panel.widget, &ProjectWidget::treeRemoved);
    QSignalSpy state(&panel.widget, &ProjectWidget::fileStateChanged);
    QSignalSpy fileGone(&panel.widget, &ProjectWidget::fileRemoved);
    // The spies count each signal separately and cannot tell how the two are interleaved. This
    // list records both in one sequence.
    std::vector<QString> order;
    connect(&panel.widget, &ProjectWidget::treeRemoved, this,
        [&](TreeID id) { order.push_back("tree " + id.treeName); });
    connect(&panel.widget, &ProjectWidget::fileRemoved, this,
        [&](QString path) { order.push_back("file " + path); });

    // Saving under another path removes the old row instead of renaming it. No row for the new
    // path appears here; the file has to be loaded for that.
    panel.widget.fileSaved(kA, "/data/new.xml");
    QVERIFY(!panel.widget.fileItem(kA));
    QCOMPARE(panel.project()->rowCount(), 0);
    QCOMPARE(removed.size(), 2);
    // There is one fileStateChanged per removed tree, and the first names the old path.
    QCOMPARE(state.size(), 2);
    QCOMPARE(state.at(0).at(0).toString(), kA);
    QCOMPARE(fileGone.size(), 1);
    // Each tree is reported before its file, in the order of loading, so a listener can let go of
    // the trees while the file's own notice is still to come.
    QCOMPARE(order, (std::vector<QString> { "tree Main", "tree Sub", "file " + kA }));
}

void TestProjectRows::removedFileTellsEveryTree()
{
    Panel panel;
    panel.widget.onFileLoaded(kA, { "Main", "Sub" });
    panel.widget.onFileLoaded(kC, { "Other" });
    QSignalSpy removed(&panel.widget, &ProjectWidget::treeRemoved);
    QSignalSpy fileGone(&panel.widget, &ProjectWidget::fileRemoved);

    // With false as second argument the row goes silently, with no signal for the file or its
    // tree.
    panel.widget.onFileRemoved(kC, false);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(fileGone.size(), 0);
    QVERIFY(!panel.widget.fileItem(kC));

    panel.widget.onFileRemoved(kA, true);
    QCOMPARE(removed.size(), 2);
    // With true every tree of the file is reported, followed by a single notice for the file.
    QCOMPARE(removed.at(0).at(0).value<TreeID>(), Id(kA, "Main"));
    QCOMPARE(fileGone.size(), 1);
    QCOMPARE(panel.project()->rowCount(), 0);
}

void TestProjectRows::clearProjectWithoutNotices()
{
    Panel panel;
    panel.widget.onFileLoaded(kA, { "Main" });
    panel.widget.onFileLoaded(kC, { "Other" });
    panel.widget.setProjectName("Robots");
    panel.widget.setProjectPath("/p/robots.btproj");
    panel.widget.setProjectChanged(true);
    QSignalSpy removed(&panel.widget, &ProjectWidget::treeRemoved);
    QSignalSpy fileGone(&panel.widget, &ProjectWidget::fileRemoved);
    QSignalSpy canClose(&panel.widget, &ProjectWidget::projectCanBeClosed);

    // The argument silences only the notices about files and trees. Name, path and changed mark
    // are reset either way, and projectCanBeClosed is still emitted once.
    panel.widget.clearProject(false);
    QCOMPARE(panel.project()->rowCount(), 0);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(fileGone.size(), 0);
    QCOMPARE(canClose.size(), 1);
    // After clearing there is neither a change nor a path, so nothing is left to close.
    QCOMPARE(canClose.at(0).at(0).toBool(), false);
    QCOMPARE(panel.at().data().toString(), QStringLiteral("Project"));
    QVERIFY(panel.widget.projectPath().isEmpty());
    QCOMPARE(panel.project()->toolTip(), QStringLiteral("Project"));

    // The spies are still at 0 from the silent clearing, so the counts below come from the second
    // one alone: two trees and one file.
    panel.widget.onFileLoaded(kA, { "Main", "Sub" });
    panel.widget.clearProject(true);
    QCOMPARE(removed.size(), 2);
    QCOMPARE(fileGone.size(), 1);
}

void TestProjectRows::includesMarkTheFileRow()
{
    Panel panel;
    panel.widget.onFileLoaded(kA, { "Main" });
    QVERIFY(panel.at(kA).data(Qt::DecorationRole).isNull());
    // The icon of a file row depends on its list of includes, and setting the list is enough to
    // show it.
    panel.widget.setFileIncludes(kA, { "sub/b.xml" });
    QVERIFY(!panel.at(kA).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(Stored(panel.widget.fileItem(kA), Role::INCLUDE_FILES).toStringList(),
        QStringList({ "sub/b.xml" }));
    // An empty list takes the icon away again. The flag then holds false instead of being unset,
    // unlike on a row whose includes were never set.
    panel.widget.setFileIncludes(kA, {});
    QVERIFY(panel.at(kA).data(Qt::DecorationRole).isNull());
    QCOMPARE(Stored(panel.widget.fileItem(kA), Role::HAS_INCLUDE), QVariant(false));
}

void TestProjectRows::invalidTreeIsRedAndBlocks()
{
    Panel panel;
    panel.widget.onFileLoaded(kA, { "Main", "Sub" });
    QVERIFY(!panel.widget.hasInvalidFile());
    // A null foreground leaves the colour to the view's palette, so a valid tree has no colour of
    // its own.
    QVERIFY(panel.at(kA, "Main").data(Qt::ForegroundRole).isNull());

    panel.widget.onValidationChanged(Id(kA, "Sub"), false);
    // A single invalid tree makes hasInvalidFile() true for the whole panel, while only that tree
    // turns red.
    QVERIFY(panel.widget.hasInvalidFile());
    QCOMPARE(panel.at(kA, "Sub").data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    QVERIFY(panel.at(kA, "Main").data(Qt::ForegroundRole).isNull());

    panel.widget.onValidationChanged(Id(kA, "Sub"), true);
    // The answer follows the current marks, so it goes back to false once the last invalid tree is
    // valid.
    QVERIFY(!panel.widget.hasInvalidFile());
    QVERIFY(panel.at(kA, "Sub").data(Qt::ForegroundRole).isNull());
}

void TestProjectRows::renameTreeKeepsPathAndMarks()
{
    Panel panel;
    panel.widget.onFileLoaded(kA, { "Main" });
    panel.widget.setTreeChanged(Id(kA, "Main"), true);
    panel.widget.setMainTree(kA, "Main");
    panel.widget.renameTree(Id(kA, "Main"), "Start");
    // The old name must not find the row any more, since a tree is looked up by its current name.
    QVERIFY(!panel.widget.treeItem(Id(kA, "Main")));
    QStandardItem* tree = panel.widget.treeItem(Id(kA, "Start"));
    QVERIFY(tree);
    QCOMPARE(tree->toolTip(), QStringLiteral("Start"));
    QCOMPARE(Stored(tree, Role::PATH).toString(), kA);
    // The changed star and the main mark belong to the row, not the name, so both survive the
    // rename.
    QCOMPARE(panel.at(kA, "Start").data().toString(), QStringLiteral("Start *"));
    QCOMPARE(panel.widget.getMainTree(kA), QStringLiteral("Start"));
}

void TestProjectRows::unknownPathsChangeNothing()
{
    Panel panel;
    panel.widget.onFileLoaded(kA, { "Main" });
    QSignalSpy removed(&panel.widget, &ProjectWidget::fileRemoved);
    // This is a known file with an unknown tree; the calls after it use a file that was never
    // loaded. Each has to return without creating anything, unlike addTree, which creates a
    // missing file row.
    panel.widget.setTreeChanged(Id(kA, "Nope"), true);
    panel.widget.setTreeChanged(Id(kC, "Main"), true);
    panel.widget.setFileChanged(kC, true);
    panel.widget.setFileIncludes(kC, { "x.xml" });
    panel.widget.setMainTree(kC, "Main");
    panel.widget.renameTree(Id(kC, "Main"), "X");
    panel.widget.onValidationChanged(Id(kC, "Main"), false);
    panel.widget.onFileRemoved(kC, true);
    panel.widget.fileSaved(kC, "/elsewhere.xml");
    // Even a removal that asks for notices stays silent when there was no row to remove.
    QCOMPARE(removed.size(), 0);
    QVERIFY(panel.widget.getMainTree(kC).isEmpty());
    QVERIFY(!panel.widget.hasInvalidFile());
    QCOMPARE(panel.at(kA, "Main").data().toString(), QStringLiteral("Main"));
    // One row means that none of the calls added c.xml to the project.
    QCOMPARE(panel.project()->rowCount(), 1);
}

void TestProjectRows::markupInNamesIsShownAsWritten()
{
    Panel panel;
    // Qt shows a tooltip as rich text when it looks like markup, so this name would be drawn as an
    // image if it were not escaped.
    const QString name = QStringLiteral("<img src=\"/etc/x.png\">");
    panel.widget.onFileLoaded("/data/<b>bold</b>.xml", { name });
    QStandardItem* tree = panel.widget.treeItem(Id("/data/<b>bold</b>.xml", name));
    QVERIFY(tree);
    // The item text stays exactly as given, because it is also the tree's name, and escaping it
    // would break every lookup.
    QCOMPARE(tree->text(), name);
    QVERIFY(!tree->toolTip().contains("<img"));
    QVERIFY(tree->toolTip().contains("&lt;img"));
    QVERIFY(panel.widget.fileItem("/data/<b>bold</b>.xml")->toolTip().contains("&lt;b&gt;"));
    panel.widget.renameTree(Id("/data/<b>bold</b>.xml", name), "<i>x</i>");
    // Renaming has to escape the tooltip again. The old pointer is still used here, so the rename
    // updates the row and does not replace it.
    QVERIFY(tree->toolTip().contains("&lt;i&gt;"));
}

void TestProjectRows::rowsAreSortedByShownText()
{
    Panel panel;
    panel.widget.onFileLoaded("/z/beta.xml", { "b", "C", "a" });
    panel.widget.onFileLoaded("/a/alpha.xml", { "x" });
    // beta.xml was loaded first, so this order comes from sorting and not from loading.
    QCOMPARE(panel.shownChildren(panel.at()), QStringList({ "alpha", "beta" }));
    // Case-sensitive: capitals first.
    QCOMPARE(panel.shownChildren(panel.at("/z/beta.xml")), QStringList({ "C", "a", "b" }));
    // The model keeps the order of adding.
    QCOMPARE(panel.widget.fileItem("/z/beta.xml")->child(0)->text(), QStringLiteral("b"));
    // The new name moves the row at once: '0' sorts before 'C', which sorts before 'a'.
    panel.widget.renameTree(Id("/z/beta.xml", "b"), "0");
    QCOMPARE(panel.shownChildren(panel.at("/z/beta.xml")), QStringList({ "0", "C", "a" }));
}

// File rows always stay, so the columns list only the trees. A tree is kept when its own text, its
// file's name or the project's name contains the filter, ignoring case. "d", for example, keeps
// Drive and Dock but not Park, and "ALPHA" keeps both trees of alpha.
void TestProjectRows::filterKeepsFilesAndMatchingTrees_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("alphaTrees");
    QTest::addColumn<QStringList>("betaTrees");
    QTest::newRow("empty") << "" << QStringList { "Drive", "Park" } << QStringList { "Dock" };
    QTest::newRow("tree text") << "dri" << QStringList { "Drive" } << QStringList {};
    QTest::newRow("file name in other case")
        << "ALPHA" << QStringList { "Drive", "Park" } << QStringList {};
    QTest::newRow("shared letters") << "d" << QStringList { "Drive" } << QStringList { "Dock" };
    QTest::newRow("project name") << "proj" << QStringList { "Drive", "Park" }
                                  << QStringList { "Dock" };
    QTest::newRow("nothing") << "zzz" << QStringList {} << QStringList {};
}

void TestProjectRows::filterKeepsFilesAndMatchingTrees()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, alphaTrees);
    QFETCH(QStringList, betaTrees);
    Panel panel;
    panel.widget.onFileLoaded("/a/alpha.xml", { "Drive", "Park" });
    panel.widget.onFileLoaded("/a/beta.xml", { "Dock" });
    auto* line = panel.widget.findChild<QLineEdit*>("leFilter");
    // The text is typed key by key, so the filter is applied as it would be for a user. An empty
    // string sends no key and checks the unfiltered state.
    QTest::keyClicks(line, filter);
    // Both files are listed in every case, even when none of their trees match.
    QCOMPARE(panel.shownChildren(panel.at()), QStringList({ "alpha", "beta" }));
    QCOMPARE(panel.shownChildren(panel.at("/a/alpha.xml")), alphaTrees);
    QCOMPARE(panel.shownChildren(panel.at("/a/beta.xml")), betaTrees);
}

void TestProjectRows::doubleClickRequestsOnlyTrees()
{
    Panel panel;
    panel.widget.resize(260, 400);
    // Mouse positions are taken from the layout of the rows, so the panel has to be on screen
    // first.
    panel.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.widget));
    panel.widget.onFileLoaded(kA, { "Main" });
    QSignalSpy show(&panel.widget, &ProjectWidget::treeShowRequested);
    QTreeView* view = panel.view();

    for (const QModelIndex& index : { panel.at(), panel.at(kA) }) {
        view->setCurrentIndex(index);
        // visualRect() gives coordinates within the viewport, which is why the events go there and
        // not to the view.
        const QPoint pos = view->visualRect(index).center();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, pos);
    }
    // Neither the project row nor the file row may ask for a tree to be shown.
    QCOMPARE(show.size(), 0);

    const QModelIndex tree = panel.at(kA, "Main");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(tree).center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(tree).center());
    // The single click and the double click together give one request, so a click alone does not
    // open the tree.
    QCOMPARE(show.size(), 1);
    QCOMPARE(show.at(0).at(0).value<TreeID>(), Id(kA, "Main"));
    // No row stays selected after the request, but the clicked tree is still the current one, so
    // the keyboard position is kept.
    QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
    QCOMPARE(view->currentIndex(), tree);
}

void TestProjectRows::screenshot()
{
    Panel panel;
    panel.widget.resize(260, 360);
    panel.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.widget));
    // The rows are set up so that one picture shows each kind of mark: a main tree, a file with
    // includes, changed rows, an invalid tree and a file that was never saved.
    panel.widget.setProjectName("Warehouse robots");
    panel.widget.setProjectPath("/home/u/work/warehouse.btproj");
    panel.widget.onFileLoaded("/home/u/work/navigation.xml", { "Navigate", "Dock", "Recover" });
    panel.widget.onFileLoaded("/home/u/work/pick_and_place.xml", { "Pick", "Place" });
    panel.widget.onFileLoaded(":/resources/untitled_1.xml", { "Untitled" });
    panel.widget.setMainTree("/home/u/work/navigation.xml", "Navigate");
    panel.widget.setFileIncludes("/home/u/work/navigation.xml", { "pick_and_place.xml" });
    panel.widget.setTreeChanged(Id("/home/u/work/pick_and_place.xml", "Place"), true);
    panel.widget.setFileChanged("/home/u/work/pick_and_place.xml", true);
    panel.widget.setFileChanged(":/resources/untitled_1.xml", true);
    panel.widget.onValidationChanged(Id("/home/u/work/navigation.xml", "Recover"), false);
    panel.widget.setProjectChanged(true);
    // The picture has a fixed name in the temp directory, so each run replaces the last. save()
    // returns false when it cannot write, which fails the test.
    const QString out = QDir::temp().filePath("sapla_project_panel.png");
    QVERIFY(panel.widget.grab().save(out));
}
