/*
 * Checks the node palette at two levels: the item model that files node models under five fixed
 * categories, and the widget that shows them in a filtered tree. Rows are found by their text
 * through ChildTexts, Category and Row, which work on the source model as well as on the model the
 * view shows. An index is valid only for the model it came from, so the widget tests look rows up
 * in view()->model(). User actions in the widget end as signals, which the tests count with spies.
 */
#include "files_fixture.h"
#include "tools_test_classes.h"
#include "widgets/node_models_widget.h"
#include "widgets/nodes_tree_model.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// The order counts, since the lists are compared whole. The categories are there from the start
// and stay when they hold nothing or when the filter hides their rows.
const QStringList kCategories { "Action", "Condition", "Control", "Decorator", "SubTree" };

// An invalid parent means the top level, so passing {} lists the categories themselves.
QStringList ChildTexts(const QAbstractItemModel& model, const QModelIndex& parent)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row)
        texts << model.index(row, 0, parent).data().toString();
    return texts;
}

// An unknown name gives an invalid index. Qt models read that as the top level, so ChildTexts
// would then list the categories instead of an empty result.
QModelIndex Category(const QAbstractItemModel& model, const QString& name)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data().toString() == name)
            return model.index(row, 0);
    }
    return {};
}

// Returns the first match, so of two rows with the same name the second can't be reached this way.
QModelIndex Row(const QAbstractItemModel& model, const QString& category, const QString& name)
{
    const QModelIndex parent = Category(model, category);
    for (int row = 0; row < model.rowCount(parent); ++row) {
        if (model.index(row, 0, parent).data().toString() == name)
            return model.index(row, 0, parent);
    }
    return {};
}

/// A palette over a model with a few models of every kind.
struct Palette
{
    // The two flags of addModel are built-in and editable, in that order. The set covers the cases
    // the menus tell apart: built-in, user-made, and subtrees that can or can't be edited.
    // MyControlNode is an action on purpose, to show that a filter for "control" also looks at
    // model names.
    Palette()
    {
        model.addModel("Sleep", "Action", true, false);
        model.addModel("MyControlNode", "Action", false, true);
        model.addModel("Beta", "Action", false, true);
        model.addModel("Alpha", "Action", false, true);
        model.addModel("IsOpen", "Condition", true, false);
        model.addModel("Sequence", "Control", true, false);
        model.addModel("Fallback", "Control", true, false);
        model.addModel("Walk", "SubTree", false, true);
        model.addModel("Run", "SubTree", false, false);
        // A fixed size gives the menu test room for the 14 rows, five categories and nine models,
        // with empty space left below them.
        widget.resize(279, 451);
    }
    QTreeView* view() { return widget.findChild<QTreeView*>("treeView"); }

    NodesTreeModel model;
    // The widget keeps a pointer to the model. Being declared second, it is built after the model
    // and destroyed before it; the two members must stay in this order.
    NodeModelsWidget widget { &model };
};

} // namespace

void TestNodePalette::categoriesOfNewModel()
{
    NodesTreeModel model;
    QCOMPARE(ChildTexts(model, {}), kCategories);
    // Categories are headings only: they can't be selected, edited or dragged, and they carry no
    // model name that a drop could use.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QStandardItem* item = model.item(row);
        QVERIFY(item->font().bold());
        QCOMPARE(item->font().pointSize(), 10);
        QVERIFY(!item->isSelectable());
        QVERIFY(!item->isEditable());
        QVERIFY(!item->isDragEnabled());
        QVERIFY(item->data(NodesTreeModel::ModelNameID).toString().isEmpty());
    }
    // A category row carries no model name in a drag.
    std::unique_ptr<QMimeData> data(
        static_cast<QAbstractItemModel&>(model).mimeData({ model.index(0, 0) }));
    QVERIFY(!data->hasFormat("ModelNameID"));
}

void TestNodePalette::modelsSortedAndStyled()
{
    NodesTreeModel model;
    // Beta is added before Alpha, so the order checked below can only come from sorting.
    model.addModel("Beta", "Action", false, true);
    model.addModel("Alpha", "Action", true, false);
    QCOMPARE(ChildTexts(model, Category(model, "Action")), (QStringList { "Alpha", "Beta" }));
    QCOMPARE(ChildTexts(model, {}), kCategories);

    const QModelIndex alpha = Row(model, "Action", "Alpha");
    const QModelIndex beta = Row(model, "Action", "Beta");
    // The two rows differ in both flags: Alpha is built-in and fixed, Beta is user-made and
    // editable. Colour and icon have to make that difference visible.
    QCOMPARE(alpha.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    QCOMPARE(beta.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    QVERIFY(alpha.data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!beta.data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(beta.data(NodesTreeModel::ModelEditable).toBool());
    QVERIFY(alpha.data(NodesTreeModel::ModelBuiltin).toBool());
    // ModelEditable says that the model may be changed through the editor. It doesn't make the
    // row's text editable in the tree, so the item flag stays off.
    const auto flags = model.flags(beta);
    QVERIFY(flags.testFlag(Qt::ItemIsSelectable) && flags.testFlag(Qt::ItemIsDragEnabled));
    QVERIFY(!flags.testFlag(Qt::ItemIsEditable));
}

void TestNodePalette::removeTakesFirstRowOnly()
{
    NodesTreeModel model;
    model.addModel("Twice", "Action", false, true);
    // Equal names aren't merged: two adds give two rows, and one removal takes away one of them.
    model.addModel("Twice", "Action", false, false);
    model.removeModel("Twice", "Action");
    QCOMPARE(ChildTexts(model, Category(model, "Action")), QStringList { "Twice" });
    // An unknown category or name is ignored and leaves the rows as they are.
    model.removeModel("Twice", "Nothing");
    model.removeModel("Other", "Action");
    QCOMPARE(ChildTexts(model, Category(model, "Action")), QStringList { "Twice" });
}

void TestNodePalette::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QStringList>("conditions");
    QTest::newRow("none") << "" << QStringList { "Alpha", "Beta", "MyControlNode", "Sleep" }
                          << QStringList { "Fallback", "Sequence" } << QStringList { "IsOpen" };
    // Case doesn't matter, and a category that matches keeps its rows, so "CONTROL" shows Fallback
    // and Sequence although neither contains the word. MyControlNode stays by its own name. In the
    // same way "act" matches Action and keeps its four rows.
    QTest::newRow("category name") << "CONTROL" << QStringList { "MyControlNode" }
                                   << QStringList { "Fallback", "Sequence" } << QStringList {};
    QTest::newRow("act") << "act" << QStringList { "Alpha", "Beta", "MyControlNode", "Sleep" }
                         << QStringList {} << QStringList {};
    QTest::newRow("part of a name")
        << "eep" << QStringList { "Sleep" } << QStringList {} << QStringList {};
}

void TestNodePalette::filter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, controls);
    QFETCH(QStringList, conditions);
    Palette palette;
    palette.widget.findChild<QLineEdit*>("leFilter")->setText(filter);
    // The view's model is the filtered one; the palette's source model still holds every row
    // whatever the filter says.
    const QAbstractItemModel& shown = *palette.view()->model();
    QCOMPARE(ChildTexts(shown, {}), kCategories);
    QCOMPARE(ChildTexts(shown, Category(shown, "Action")), actions);
    QCOMPARE(ChildTexts(shown, Category(shown, "Control")), controls);
    QCOMPARE(ChildTexts(shown, Category(shown, "Condition")), conditions);
}

void TestNodePalette::dragCarriesModelName()
{
    Palette palette;
    QAbstractItemModel* shown = palette.view()->model();
    const QModelIndex sleep = Row(*shown, "Action", "Sleep");
    // mimeData() hands a new object to the caller, so a unique_ptr takes it over.
    std::unique_ptr<QMimeData> data(shown->mimeData({ sleep }));
    QCOMPARE(data->data("ModelNameID"), QByteArray("Sleep"));
    std::unique_ptr<QMimeData> category(shown->mimeData({ Category(*shown, "Action") }));
    QVERIFY(!category->hasFormat("ModelNameID"));
    QVERIFY(palette.view()->dragEnabled());
}

void TestNodePalette::contextMenus_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<QString>("signal");
    // The choice of entries follows the flags and the category. A user-made model can be edited
    // and removed, a built-in one only viewed or duplicated, and a subtree offers just Edit or
    // View. An empty name stands for the category row itself.
    QTest::newRow("user action") << "Action"
                                 << "Beta"
                                 << QStringList { "Edit...", "Duplicate...", "-", "Remove" }
                                 << "Remove"
                                 << "removeModelRequested";
    QTest::newRow("built-in condition")
        << "Condition"
        << "IsOpen" << QStringList { "View...", "Duplicate..." } << "Duplicate..."
        << "cloneModelRequested";
    QTest::newRow("editable subtree") << "SubTree"
                                      << "Walk" << QStringList { "Edit..." } << "Edit..."
                                      << "editModelRequested";
    QTest::newRow("fixed subtree") << "SubTree"
                                   << "Run" << QStringList { "View..." } << "View..."
                                   << "viewModelRequested";
    QTest::newRow("decorator category")
        << "Decorator"
        << "" << QStringList { "Add Decorator Model" } << "Add Decorator Model"
        << "createCustomModelRequested";
    QTest::newRow("subtree category") << "SubTree"
                                      << "" << QStringList { "Remove orphans" } << "Remove orphans"
                                      << "removeSubtreeOrphansRequested";
}

void TestNodePalette::contextMenus()
{
    QFETCH(QString, category);
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    QFETCH(QString, choose);
    QFETCH(QString, signal);
    Palette palette;
    // Without this call the palette is read-only and the menus wouldn't lead to any request.
    palette.widget.setupEditConnections();
    palette.widget.show();
    // Row positions come from the laid-out tree, so the widget has to be on screen before
    // visualRect() is used.
    QVERIFY(QTest::qWaitForWindowExposed(&palette.widget));
    QTreeView* view = palette.view();
    const QModelIndex index
        = name.isEmpty() ? Category(*view->model(), category) : Row(*view->model(), category, name);
    QVERIFY(index.isValid());

    QSignalSpy edit(&palette.widget, &NodeModelsWidget::editModelRequested);
    QSignalSpy viewed(&palette.widget, &NodeModelsWidget::viewModelRequested);
    QSignalSpy clone(&palette.widget, &NodeModelsWidget::cloneModelRequested);
    QSignalSpy remove(&palette.widget, &NodeModelsWidget::removeModelRequested);
    QSignalSpy create(&palette.widget, &NodeModelsWidget::createCustomModelRequested);
    QSignalSpy orphans(&palette.widget, &NodeModelsWidget::removeSubtreeOrphansRequested);
    // Links the signal name in the test row to its spy. All six are watched, so an entry that
    // sends the wrong request, or a second one besides the right one, is noticed.
    const std::map<QString, QSignalSpy*> spies { { "editModelRequested", &edit },
        { "viewModelRequested", &viewed }, { "cloneModelRequested", &clone },
        { "removeModelRequested", &remove }, { "createCustomModelRequested", &create },
        { "removeSubtreeOrphansRequested", &orphans } };

    QStringList texts;
    PopupDriver driver([&](QMenu* menu) {
        texts = MenuTexts(menu);
        MenuAction(menu, choose)->trigger();
        menu->close();
    });
    // Sends the signal that a right click on the middle of the row would cause.
    emit view->customContextMenuRequested(view->visualRect(index).center());
    QVERIFY(driver.ran());
    QCOMPARE(texts, entries);
    for (const auto& [signalName, spy] : spies)
        QCOMPARE(spy->size(), signalName == signal ? 1 : 0);
    // value(0) gives an empty list when nothing was recorded, and a signal without arguments does
    // the same. The check below therefore applies only where there is a first argument: the
    // model's name, or the category's for a category row.
    const QVariantList arguments = spies.at(signal)->value(0);
    if (!arguments.isEmpty())
        QCOMPARE(arguments[0].toString(), name.isEmpty() ? category : name);

    // Empty space shows nothing.
    PopupDriver none([](QMenu* menu) { menu->close(); });
    // Three pixels above the lower edge lies below the last row, so no index is hit.
    emit view->customContextMenuRequested(QPoint(5, view->viewport()->height() - 3));
    QVERIFY(!none.ran());
}

void TestNodePalette::doubleClickAndButtons()
{
    Palette palette;
    QSignalSpy edit(&palette.widget, &NodeModelsWidget::editModelRequested);
    QSignalSpy viewed(&palette.widget, &NodeModelsWidget::viewModelRequested);
    QSignalSpy create(&palette.widget, &NodeModelsWidget::createCustomModelRequested);
    QSignalSpy import(&palette.widget, &NodeModelsWidget::importModelRequested);
    QTreeView* view = palette.view();
    auto* add = palette.widget.findChild<QPushButton*>("buttonCustomModel");

    // Read-only until the editor connects it.
    emit view->doubleClicked(Row(*view->model(), "Action", "Beta"));
    add->click();
    QCOMPARE(edit.size() + create.size(), 0);

    palette.widget.setupEditConnections();
    emit view->doubleClicked(Row(*view->model(), "Action", "Beta"));
    emit view->doubleClicked(Row(*view->model(), "SubTree", "Run"));
    // Beta is editable and goes to the editor, Run is fixed and goes to the viewer. A category
    // does neither, which is why both counts stay at 1.
    emit view->doubleClicked(Category(*view->model(), "Action"));
    QCOMPARE(edit.size(), 1);
    QCOMPARE(edit[0][0].toString(), QString("Beta"));
    QCOMPARE(viewed.size(), 1);
    QCOMPARE(viewed[0][0].toString(), QString("Run"));
    add->click();
    QCOMPARE(create.size(), 1);
    // The button knows no category and sends an empty text, while the menu of a category row sends
    // that category's name.
    QCOMPARE(create[0][0].toString(), QString());
    palette.widget.findChild<QPushButton*>("buttonImport")->click();
    QCOMPARE(import.size(), 1);
}

void TestNodePalette::existingSubtrees()
{
    Palette palette;
    // Walk is now in the model twice, but the result is a set and names it once.
    palette.model.addModel("Walk", "SubTree", false, true);
    // The filter hides both subtrees. They must still be reported, so the answer has to come from
    // the unfiltered model.
    palette.widget.findChild<QLineEdit*>("leFilter")->setText("zzz");
    QCOMPARE(palette.widget.getExistingSubtrees(), (std::set<QString> { "Run", "Walk" }));
    NodesTreeModel empty;
    NodeModelsWidget none(&empty);
    QVERIFY(none.getExistingSubtrees().empty());
}

void TestNodePalette::screenshot()
{
    Palette palette;
    palette.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&palette.widget));
    QVERIFY(palette.widget.grab().save(QDir::temp().filePath("sapla_palette.png")));
    // The text matches Condition, Control and MyControlNode, so the second picture shows rows kept
    // by their category next to one kept by its own name.
    palette.widget.findChild<QLineEdit*>("leFilter")->setText("con");
    QVERIFY(palette.widget.grab().save(QDir::temp().filePath("sapla_palette_filtered.png")));
}
