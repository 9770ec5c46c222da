/*
 * Checks that the project panel and the node palette fill in time proportional to their row count,
 * and that the palette stays sorted and expanded while models arrive. Each timing test wraps a
 * complete run, from building the widgets to counting the rows, in a lambda that takes the size;
 * MeasureLinearity receives it and its verdict decides the test. Counting rows inside the lambda
 * ties a fast result to a complete one. The last test leaves timing aside and compares the palette
 * with a plain sorted model, reading the rows back through CategoryRows.
 */
#include "test_classes.h"

#include "linearity.h"
#include "panel_helpers.h"

#include "widgets/node_models_widget.h"
#include "widgets/nodes_tree_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTreeView>

#include <algorithm>

namespace {

/** The rows under a palette category, in view order. */
QStringList CategoryRows(QTreeView* view, const QString& category)
{
    // Reads the model the view itself holds, so a filter or sort placed in front of the source
    // model is part of the result.
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex parent = model->index(row, 0);
        if (parent.data().toString() != category)
            continue;
        QStringList names;
        for (int child = 0; child < model->rowCount(parent); ++child)
            names << model->index(child, 0, parent).data().toString();
        return names;
    }
    // A missing category gives the same empty list as one without rows; callers can't tell the two
    // apart.
    return {};
}

/** `count` SubTree names in a shuffled order, as the trees of a project come. */
QStringList ShuffledNames(int count)
{
    // 7919 and 100003 share no factor, so the numbers stay distinct for any count up to 100003: i
    // = 1 gives Sub_7919, i = 13 gives 102947 % 100003, so Sub_2944.
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("Sub_%1").arg(i * 7919 % 100003);
    // The fixed seed repeats the same order on each run, which keeps timings and failures
    // comparable.
    QRandomGenerator random(42);
    std::shuffle(names.begin(), names.end(), random);
    return names;
}

} // namespace

void TestLoadScaling::projectRowsOfManyFilesTakeLinearTime()
{
    // regression: each file loaded expanded every row again and each include update made the
    // view measure every row (1,000 files took 42 s in the editor)
    QDir::setCurrent(QDir::tempPath());
    // A failing QCOMPARE or QVERIFY in here returns from the lambda, not from the test function,
    // but still marks the test as failed.
    const auto load = [](int files) {
        Panel panel;
        panel.widget.resize(300, 600);
        panel.widget.show();
        for (int i = 0; i < files; ++i) {
            const QString path = QStringLiteral("/data/file_%1.xml").arg(i);
            panel.widget.onFileLoaded(path, { QStringLiteral("Tree_%1").arg(i) });
            panel.widget.setFileIncludes(path, { QStringLiteral("/data/common.xml") });
        }
        // Work the widgets put off to the event loop has to run before the rows are counted, and
        // so falls within the measured run.
        QCoreApplication::processEvents();
        QCOMPARE(panel.shownChildren(panel.at()).size(), files);
        // The first file's row must still be expanded after all the later files were loaded.
        QVERIFY(panel.view()->isExpanded(panel.at("/data/file_0.xml")));
    };
    const LinearityResult result = MeasureLinearity(load, 100, 30);
    QVERIFY2(result.linear, qPrintable(result.text()));
    // Reached only when the check above passed, since a failed QVERIFY2 returns; the figures of a
    // good run are logged too.
    qInfo("%s", qPrintable(result.text()));
}

void TestLoadScaling::projectRowsOfOneFileWithManyTreesTakeLinearTime()
{
    QDir::setCurrent(QDir::tempPath());
    const auto load = [](int trees) {
        Panel panel;
        panel.widget.resize(300, 600);
        panel.widget.show();
        QStringList names;
        for (int i = 0; i < trees; ++i)
            names << QStringLiteral("Tree_%1").arg(i);
        panel.widget.onFileLoaded(QStringLiteral("/data/chain.xml"), names);
        panel.widget.setFileIncludes(QStringLiteral("/data/chain.xml"), {});
        QCoreApplication::processEvents();
        QCOMPARE(panel.shownChildren(panel.at("/data/chain.xml")).size(), trees);
    };
    const LinearityResult result = MeasureLinearity(load, 2000, 30);
    QVERIFY2(result.linear, qPrintable(result.text()));
    qInfo("%s", qPrintable(result.text()));
}

void TestLoadScaling::paletteOfManySubtreeModelsTakesLinearTime()
{
    // regression: every new SubTree model sorted the whole palette and expanded every row
    // again (a file of 2,000 chained SubTrees took 36 s in the editor)
    const auto load = [](int count) {
        // Declared before the palette, which holds a pointer to it, so that the palette is
        // destroyed first.
        NodesTreeModel model;
        NodeModelsWidget palette(&model);
        palette.resize(300, 600);
        palette.show();
        const QStringList names = ShuffledNames(count);
        // The palette is already shown, so the view's reaction to each single insertion counts
        // towards the time.
        for (int i = 0; i < count; ++i) {
            model.addModel(names[i], QStringLiteral("SubTree"), false, false);
        }
        QCoreApplication::processEvents();
        auto* view = palette.findChild<QTreeView*>("treeView");
        QCOMPARE(CategoryRows(view, QStringLiteral("SubTree")).size(), count);
    };
    const LinearityResult result = MeasureLinearity(load, 250, 30);
    QVERIFY2(result.linear, qPrintable(result.text()));
    qInfo("%s", qPrintable(result.text()));
}

void TestLoadScaling::paletteKeepsNameOrderAndExpandsNewRows()
{
    NodesTreeModel model;
    NodeModelsWidget palette(&model);
    palette.show();
    auto* view = palette.findChild<QTreeView*>("treeView");
    // The extra names cover the edge cases of sorting: lower case, a duplicate, an empty name and
    // a letter beyond ASCII.
    QStringList names = ShuffledNames(300);
    names << "sub_lower"
          << "Sub_1"
          << "Sub_1"
          << ""
          << "Ä"
          << "Z"
          << "a";
    for (const QString& name : names)
        model.addModel(name, QStringLiteral("SubTree"), false, false);
    model.addModel("Zeta", "Action", true, false);
    model.addModel("Alpha", "Action", false, true);
    model.addModel("Mid", "Action", false, false);
    QCoreApplication::processEvents();

    // The order a sort of the whole model gives, duplicates in the order they came.
    QStandardItemModel sorted;
    auto* category = new QStandardItem("SubTree");
    sorted.appendRow(category);
    for (const QString& name : names)
        category->appendRow(new QStandardItem(name));
    // Sorting a QStandardItemModel also sorts the children of its items, so the names under the
    // category are put in order, not just the top row.
    sorted.sort(0, Qt::AscendingOrder);
    QStringList expected;
    for (int row = 0; row < category->rowCount(); ++row)
        expected << category->child(row)->text();
    QCOMPARE(CategoryRows(view, "SubTree"), expected);
    QCOMPARE(CategoryRows(view, "Action"), (QStringList { "Alpha", "Mid", "Zeta" }));
    QCOMPARE(CategoryRows(view, "Decorator"), QStringList());
    for (int row = 0; row < view->model()->rowCount(); ++row)
        QVERIFY(view->isExpanded(view->model()->index(row, 0)));

    // A filter shows the matching rows expanded, and an empty one all of them again.
    auto* filter = palette.findChild<QLineEdit*>("leFilter");
    QVERIFY(filter);
    filter->setText("Mid");
    QCOMPARE(CategoryRows(view, "Action"), QStringList { "Mid" });
    filter->clear();
    // Added after the filter was cleared: the new row's category has to come up expanded as well,
    // and the Action rows must stay as they were.
    model.addModel("Beta", "Condition", false, false);
    QCoreApplication::processEvents();
    QCOMPARE(CategoryRows(view, "Action"), (QStringList { "Alpha", "Mid", "Zeta" }));
    for (int row = 0; row < view->model()->rowCount(); ++row)
        QVERIFY(view->isExpanded(view->model()->index(row, 0)));
}
