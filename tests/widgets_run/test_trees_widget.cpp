/*
 * Checks how TreesWidget and its TreeModel list trees under a root row, draw and flag the cells,
 * and report double-clicks, check marks and drags. Most tests build the same small list with
 * MonitorList, look rows up by full path with Find, and then either read the model directly or
 * send real mouse events to the view. Mouse tests must show the widget and wait for it to be
 * exposed first, because click positions come from the laid-out rows. Signals are counted with
 * spies created after the list is filled, so only the action under test is counted.
 */
#include "run_fixtures.h"
#include "test_classes.h"

#include "widgets/trees_widget.h"

#include <QDataStream>
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

QTreeView* View(TreesWidget& widget)
{
    // The lookup goes by object name, so the view inside the widget must keep the name "treeView".
    // The widget still owns the returned view.
    return widget.findChild<QTreeView*>("treeView");
}

/// A list with a server root, a main tree and nested subtrees.
std::unique_ptr<TreesWidget> MonitorList()
{
    // Passing true gives the list its check column. Parents are added before their children, since
    // a tree whose parent is not listed lands directly under the root. The result is root > Main
    // (Door (Lock), Cup), Spare.
    auto widget = std::make_unique<TreesWidget>(true);
    widget->addRoot("tcp://127.0.0.1:5555");
    widget->addTree("Main", "Main", "");
    widget->addTree("Door", "Main/Door", "Main");
    widget->addTree("Lock", "Main/Door/Lock", "Main/Door");
    widget->addTree("Cup", "Main/Cup", "Main");
    widget->addTree("Spare", "Spare", "");
    return widget;
}

QModelIndex Find(TreeModel* model, const QString& key, int column = 0)
{
    // The search starts at the first top-level row, descends into children and stops at the first
    // hit. It compares the whole path, so "Main" does not match "Main/Door".
    const QModelIndexList hits = model->match(
        model->index(0, 0), TreesWidget::FULLPATH, key, 1, Qt::MatchExactly | Qt::MatchRecursive);
    if (hits.isEmpty())
        return {};
    // The match runs in column 0, and the sibling step then moves to the requested cell of the
    // same row. An unlisted key yields an invalid index instead.
    return hits.first().siblingAtColumn(column);
}

void ClickCheck(TreesWidget& widget, const QString& key)
{
    QTreeView* view = View(widget);
    const QModelIndex cell = Find(widget.model(), key, 1);
    // visualRect answers in viewport coordinates, which is why the click goes to the viewport and
    // not to the view itself. The row must be laid out and visible, or the rectangle is empty.
    const QRect rect = view->visualRect(cell);
    // The indicator sits at the left of the 20 px cell.
    QTest::mouseClick(
        view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 9, rect.center().y()));
}

void DoubleClick(TreesWidget& widget, const QModelIndex& index)
{
    QTreeView* view = View(widget);
    const QPoint at = view->visualRect(index).center();
    // Qt's item views accept a double-click only on the index that was pressed before it, so a
    // plain click at the same point comes first.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

void TestTreesWidget::rootRowShowsFileNameOrAddress_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QVERIFY(_dir.isValid());
    const QString file = _dir.filePath("run.btlog");
    // Opening for writing creates an empty file, and the temporary QFile closes it at once. The
    // row needs a file that exists, because a path to a missing one is shown in full.
    QFile(file).open(QIODevice::WriteOnly);
    QTest::newRow("existing file") << file << "run.btlog";
    QTest::newRow("server address") << "tcp://10.0.0.2:5555"
                                    << "tcp://10.0.0.2:5555";
    QTest::newRow("missing file") << _dir.filePath("gone.btlog") << _dir.filePath("gone.btlog");
    // A folder exists but is not a file, so its path is not shortened to the last piece.
    QTest::newRow("folder") << _dir.path() << _dir.path();
}

void TestTreesWidget::rootRowShowsFileNameOrAddress()
{
    QFETCH(QString, path);
    TreesWidget widget;
    widget.addRoot(path);
    TreeModel* model = widget.model();
    QCOMPARE(model->rowCount(), 1);
    // A default-constructed widget has the check column as well, hence two columns.
    QCOMPARE(model->columnCount(), 2);
    const QModelIndex root = model->index(0, 0);
    QTEST(root.data().toString(), "text");
    QCOMPARE(root.data(Qt::ToolTipRole).toString(), path);
    QCOMPARE(root.data(TreesWidget::FULLPATH).toString(), path);
    QCOMPARE(model->rootAddress(), path);
    QVERIFY(!model->isTreeItem(root));
    // The root's check cell follows the same rules as its text cell: enabled, but not selectable,
    // draggable or checkable.
    for (int column : { 0, 1 }) {
        const QModelIndex cell = model->index(0, column);
        const QFont font = cell.data(Qt::FontRole).value<QFont>();
        QCOMPARE(font.weight(), QFont::Bold);
        QCOMPARE(font.pointSize(), 10);
        QVERIFY(!(model->flags(cell) & Qt::ItemIsSelectable));
        QVERIFY(!(model->flags(cell) & Qt::ItemIsDragEnabled));
        QVERIFY(!(model->flags(cell) & Qt::ItemIsUserCheckable));
        QVERIFY(model->flags(cell) & Qt::ItemIsEnabled);
    }
    // Without a check state value the view draws no checkbox on the root row.
    QVERIFY(!model->index(0, 1).data(Qt::CheckStateRole).isValid());
}

void TestTreesWidget::treeRowShowsLastPiece_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("two pieces") << "Main/Door"
                                << "Door";
    QTest::newRow("no slash") << "MainTree"
                              << "MainTree";
    // The text is whatever follows the last slash, so "Main/" leaves an empty string, not "Main".
    QTest::newRow("trailing slash") << "Main/"
                                    << "";
    QTest::newRow("three pieces") << "a/b/c"
                                  << "c";
    QTest::newRow("uid suffix") << "Main/Door::42"
                                << "Door::42";
}

void TestTreesWidget::treeRowShowsLastPiece()
{
    QFETCH(QString, key);
    TreesWidget widget;
    widget.addRoot("server");
    // The name "Display" differs from every expected text, which proves that the row text is cut
    // from the key and not taken from the name.
    widget.addTree("Display", key, "");
    const QModelIndex row = widget.model()->index(0, 0, widget.model()->index(0, 0));
    QTEST(row.data().toString(), "text");
}

void TestTreesWidget::rolesOfTreeCells()
{
    auto widget = MonitorList();
    TreeModel* model = widget->model();
    const QModelIndex first = Find(model, "Main/Door");
    const QModelIndex second = first.siblingAtColumn(1);
    // Both cells of a row carry the tree's data, so code handed either column can identify the
    // tree.
    for (const QModelIndex& cell : { first, second }) {
        QCOMPARE(cell.data(TreesWidget::IS_TREE).toBool(), true);
        QCOMPARE(cell.data(TreesWidget::NAME).toString(), QString("Door"));
        QCOMPARE(cell.data(TreesWidget::FULLPATH).toString(), QString("Main/Door"));
        const QFont font = cell.data(Qt::FontRole).value<QFont>();
        QCOMPARE(font.weight(), QFont::Normal);
        QCOMPARE(font.pointSize(), 10);
        QVERIFY(model->flags(cell) & Qt::ItemIsSelectable);
        QVERIFY(model->flags(cell) & Qt::ItemIsDragEnabled);
    }
    QCOMPARE(second.data().toString(), QString());
    QVERIFY(!(model->flags(first) & Qt::ItemIsUserCheckable));
    QVERIFY(model->flags(second) & Qt::ItemIsUserCheckable);
    QCOMPARE(second.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Qt::UserRole is 256, so IS_TREE is the first custom role and CHECKED lies three above it.
    // Inserting or reordering roles ahead of CHECKED shifts its number and fails here.
    QCOMPARE(TreesWidget::IS_TREE, 256);
    QCOMPARE(TreesWidget::CHECKED, 259);
}

void TestTreesWidget::keyListedOnceAndUnknownParentGoesUnderRoot()
{
    auto widget = MonitorList();
    TreeModel* model = widget->model();
    widget->addTree("Again", "Main/Door", "Main"); // listed already
    widget->addTree("Orphan", "X/Orphan", "X"); // parent never added
    const QModelIndex root = model->index(0, 0);
    QCOMPARE(model->rowCount(root), 3); // Main, Spare, Orphan
    QCOMPARE(model->index(2, 0, root).data(TreesWidget::FULLPATH).toString(), QString("X/Orphan"));
    const QModelIndex main = Find(model, "Main");
    // The repeated key added no third child beside Door and Cup, and the next check shows that the
    // first name was kept over "Again".
    QCOMPARE(model->rowCount(main), 2);
    QCOMPARE(model->index(0, 0, main).data(TreesWidget::NAME).toString(), QString("Door"));
    QCOMPARE(model->rowCount(Find(model, "Main/Door")), 1);
    // Every row is expanded.
    QVERIFY(View(*widget)->isExpanded(main));
    QVERIFY(View(*widget)->isExpanded(Find(model, "Main/Door")));
}

void TestTreesWidget::doubleClickRequestsTree()
{
    auto widget = MonitorList();
    widget->resize(250, 400);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    QSignalSpy requested(widget.get(), &TreesWidget::treeShowRequested);
    const QModelIndex lock = Find(widget->model(), "Main/Door/Lock");
    DoubleClick(*widget, lock);
    QCOMPARE(requested.count(), 1);
    // The file path joins the root address and the tree's key with a slash, while the tree name is
    // the full key and not just "Lock".
    const auto id = requested[0][0].value<TreeID>();
    QCOMPARE(id.filePath, QString("tcp://127.0.0.1:5555/Main/Door/Lock"));
    QCOMPARE(id.treeName, QString("Main/Door/Lock"));
    // The clicks would normally leave the row selected, so an empty selection shows that it is
    // cleared again.
    QVERIFY(View(*widget)->selectionModel()->selectedIndexes().isEmpty());
    // Double-clicking does not fold the row.
    QVERIFY(View(*widget)->isExpanded(Find(widget->model(), "Main/Door")));
    // Lock has no children to fold. Door has one, so double-clicking it really tests that the row
    // stays open.
    DoubleClick(*widget, Find(widget->model(), "Main/Door"));
    QVERIFY(View(*widget)->isExpanded(Find(widget->model(), "Main/Door")));
    QCOMPARE(requested.count(), 2);
}

void TestTreesWidget::doubleClickOnRootDoesNothing()
{
    auto widget = MonitorList();
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    QSignalSpy requested(widget.get(), &TreesWidget::treeShowRequested);
    // The root row is enabled, so being disabled is not what stops the request; it names no tree
    // to show.
    DoubleClick(*widget, widget->model()->index(0, 0));
    QCOMPARE(requested.count(), 0);
}

void TestTreesWidget::checkingEmitsAndListsInTreeOrder()
{
    auto widget = MonitorList();
    widget->resize(250, 400);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    // ClickCheck aims 9 px into this cell and relies on its width.
    QCOMPARE(View(*widget)->columnWidth(1), 20);
    QSignalSpy changed(widget.get(), &TreesWidget::selectedTreesChanged);

    // The clicks run in a different order from the rows, so the expected list can only come from
    // walking the tree, not from remembering click order.
    ClickCheck(*widget, "Spare");
    ClickCheck(*widget, "Main/Door/Lock");
    ClickCheck(*widget, "Main/Cup");
    QCOMPARE(changed.count(), 3);
    // Parents before subtrees in row order; a checked subtree counts under an unchecked parent.
    QCOMPARE(widget->selectedTrees(), (QStringList { "Main/Door/Lock", "Main/Cup", "Spare" }));
    QCOMPARE(
        Find(widget->model(), "Main/Cup", 1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // A second click on the same box unchecks it, and that change is signalled too.
    ClickCheck(*widget, "Main/Cup");
    QCOMPARE(changed.count(), 4);
    QCOMPARE(widget->selectedTrees(), (QStringList { "Main/Door/Lock", "Spare" }));

    // Any change but a check is ignored.
    widget->model()->setData(Find(widget->model(), "Spare"), "Renamed", Qt::DisplayRole);
    QCOMPARE(changed.count(), 4);
}

void TestTreesWidget::listWithoutCheckColumn()
{
    TreesWidget widget(false);
    widget.addRoot("log.btlog");
    widget.addTree("Main", "Main", "");
    QCOMPARE(widget.model()->columnCount(), 1);
    // With one column there is no check cell, and the text cell does not take over its role.
    QVERIFY(!(widget.model()->flags(Find(widget.model(), "Main")) & Qt::ItemIsUserCheckable));
    QCOMPARE(widget.selectedTrees(), QStringList());
    widget.setCheckboxesVisible(true); // nothing to show, nothing fails
    QCOMPARE(widget.model()->columnCount(), 1);
}

void TestTreesWidget::hidingCheckboxesKeepsStates()
{
    auto widget = MonitorList();
    const QModelIndex cup = Find(widget->model(), "Main/Cup", 1);
    // Setting the standard check state is also visible through the CHECKED role, read back on the
    // next line.
    QVERIFY(widget->model()->setData(cup, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(cup.data(TreesWidget::CHECKED).toBool(), true);
    // Hiding affects the view's column only. The model keeps its cells, so the index stays usable
    // and the checked tree is still listed.
    widget->setCheckboxesVisible(false);
    QVERIFY(View(*widget)->isColumnHidden(1));
    QCOMPARE(widget->selectedTrees(), QStringList { "Main/Cup" });
    widget->setCheckboxesVisible(true);
    QVERIFY(!View(*widget)->isColumnHidden(1));
    QCOMPARE(cup.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

void TestTreesWidget::clearEmptiesWithoutSignal()
{
    auto widget = MonitorList();
    QSignalSpy changed(widget.get(), &TreesWidget::selectedTreesChanged);
    widget->clear();
    QCOMPARE(widget->model()->rowCount(), 0);
    // The address must go with the rows, since it is what tree requests and drag data put in front
    // of the key.
    QCOMPARE(widget->model()->rootAddress(), QString());
    QCOMPARE(widget->selectedTrees(), QStringList());
    QCOMPARE(changed.count(), 0);
    // The keys are forgotten too: the same tree can be listed again.
    widget->addRoot("again");
    widget->addTree("Main", "Main", "");
    QCOMPARE(widget->model()->rowCount(widget->model()->index(0, 0)), 1);
    QCOMPARE(changed.count(), 0);
}

void TestTreesWidget::dragDataNamesTheTree()
{
    auto widget = MonitorList();
    TreeModel* model = widget->model();
    const QModelIndex door = Find(model, "Main/Door");
    // Both cells of one row are passed, yet the payload must hold a single path and name. The
    // caller owns the returned object.
    std::unique_ptr<QMimeData> mime(model->mimeData({ door, door.siblingAtColumn(1) }));
    QVERIFY(mime);
    QVERIFY(mime->hasFormat("sapla/TreeID"));
    // The format of Qt's standard item model stays available beside the custom one.
    QVERIFY(mime->hasFormat("application/x-qstandarditemmodeldatalist"));
    QByteArray bytes = mime->data("sapla/TreeID");
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    QVariant path;
    QVariant name;
    // The values were streamed as QVariants, so they must be read as QVariants and in the same
    // order: path, then name.
    stream >> path >> name;
    QCOMPARE(stream.status(), QDataStream::Ok);
    QCOMPARE(path.toString(), QString("tcp://127.0.0.1:5555/Main/Door"));
    QCOMPARE(name.toString(), QString("Main/Door"));
    QVERIFY(stream.atEnd());

    std::unique_ptr<QMimeData> none(model->mimeData({}));
    // No object at all and an object without the tree format are equally acceptable, both here and
    // for the root row below.
    QVERIFY(!none || !none->hasFormat("sapla/TreeID"));
    std::unique_ptr<QMimeData> root(model->mimeData({ model->index(0, 0) }));
    QVERIFY(!root || !root->hasFormat("sapla/TreeID"));
}

void TestTreesWidget::treesBeforeAnyRootDoNotFail()
{
    TreesWidget widget;
    widget.addTree("Main", "Main", "");
    widget.addTree("Sub", "Main/Sub", "Main");
    // Sub went below Main, so the two trees take up just one top-level row.
    QCOMPARE(widget.model()->rowCount(), 1);
    QCOMPARE(widget.selectedTrees(), QStringList());
    // A later root takes later trees.
    widget.addRoot("server");
    widget.addTree("Other", "Other", "");
    // Row 0 is already taken by the trees added earlier, so the server root is row 1, and Other
    // hangs below it.
    QCOMPARE(widget.model()->rowCount(widget.model()->index(1, 0)), 1);
    // A second root becomes the current one.
    widget.addRoot("second");
    QCOMPARE(widget.model()->rootAddress(), QString("second"));
}

void TestTreesWidget::screenshot()
{
    auto widget = MonitorList();
    widget->resize(250, 300);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    // One box is checked first so that the picture shows both checkbox states.
    ClickCheck(*widget, "Main/Cup");
    SaveScreenshot(*widget, "trees_widget");
    QVERIFY(!widget->grab().isNull());
}
