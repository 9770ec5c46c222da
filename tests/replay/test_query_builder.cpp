// The query panel: making queries, rows, colours, visibility, moves and drops.
#include "widgets_fixture.h"

#include "replay/widgets/queries_model.h"
#include "replay/widgets/query_builder_widget.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <memory>

using replaytest::MakeQuery;
using replaytest::PromptScript;
using sapla::QueryInfo;

// Each test slot builds its own Panel, so rows, selection and recorded prompts do not carry over.
// Evaluation is left out: tests pass queries to onQueryAdded themselves and watch the widget's
// signals.
class TestQueryBuilder : public QObject
{
    Q_OBJECT

private:
    // A query panel with scripted answers to its prompts, plus shortcuts to its child widgets and
    // rows.
    struct Panel
    {
        Panel()
        {
            // Runs once both members exist, and before a test can trigger a prompt that would
            // otherwise wait for a user.
            script.install();
            widget.resize(300, 253);
        }
        // The lookup goes by Qt object name and type and gives null if either does not match. Most
        // callers use the result unchecked, so renaming a child widget in the panel breaks these
        // tests.
        template <typename T> T* child(const char* name) { return widget.findChild<T*>(name); }
        QTableView* table() { return child<QTableView>("tableView"); }
        QPushButton* button(const char* name) { return child<QPushButton>(name); }
        void select(int row) { table()->selectRow(row); }
        /** Adds n evaluated node-type queries named q0, q1, ... */
        std::vector<sapla::LogQuery::Ptr> add(int n)
        {
            // The returned pointers share the queries with the panel, so a test can read the
            // order, colour and visibility the panel gives them later. Going straight to
            // onQueryAdded skips the filter line and the queryRequested signal.
            std::vector<sapla::LogQuery::Ptr> added;
            for (int i = 0; i < n; ++i) {
                added.push_back(MakeQuery(QueryInfo::NodeType, "q" + std::to_string(i)));
                widget.onQueryAdded(added.back());
            }
            return added;
        }
        // Lists the order values in the sequence the widget holds its queries, so gaps and wrong
        // sorting both show.
        std::vector<int> orders()
        {
            std::vector<int> o;
            for (const auto& q : widget.queries())
                o.push_back(q->order);
            return o;
        }
        // The filter texts serve as names for the rows, which makes a changed sequence easy to
        // compare.
        std::vector<std::string> filters()
        {
            std::vector<std::string> f;
            for (const auto& q : widget.queries())
                f.push_back(q->info.filter);
            return f;
        }

        // Declared before the widget, so it is built first and destroyed last.
        PromptScript script;
        QueryBuilderWidget widget;
    };

private slots:
    void addMakesQueryOfSelectedType_data()
    {
        // Qt Test runs the slot of the same name once per row. QFETCH finds a column by its name,
        // and the type there has to match the one given here.
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("type");
        QTest::newRow("node type") << "rbType"
                                   << "Sequence" << int(QueryInfo::NodeType);
        QTest::newRow("instance name") << "rbName"
                                       << "main/Walk*" << int(QueryInfo::InstanceName);
        // The umlauts check that the text survives the way from QString to the UTF-8 std::string
        // in the query and back.
        QTest::newRow("utf-8 name")
            << "rbName" << QString::fromUtf8("Bäume/Öffnen") << int(QueryInfo::InstanceName);
    }
    void addMakesQueryOfSelectedType()
    {
        QFETCH(QString, radio);
        QFETCH(QString, filter);
        QFETCH(int, type);
        Panel panel;
        QSignalSpy requested(&panel.widget, &QueryBuilderWidget::queryRequested);
        auto* add = panel.button("buttonAddFilter");
        // Adding is possible only while the line holds text: the button is off here, on after
        // typing, and off again when the line is emptied.
        QVERIFY(!add->isEnabled());

        panel.child<QRadioButton>(radio.toLatin1())->setChecked(true);
        panel.child<QLineEdit>("lineEditFilter")->insert(filter); // as typed, in any script
        QVERIFY(add->isEnabled());
        // A throwaway QueryInfo shows where the uid numbering stands; the query made by the click
        // must get a higher one.
        const int uidBefore = sapla::QueryInfo().uid;
        QTest::mouseClick(add, Qt::LeftButton);

        QCOMPARE(requested.count(), 1);
        // If the argument does not hold this pointer type, value() returns a null pointer, which
        // the next check catches before it is used.
        const auto query = requested.at(0).at(0).value<sapla::LogQuery::Ptr>();
        QVERIFY(query);
        QCOMPARE(int(query->info.type), type);
        QCOMPARE(QString::fromStdString(query->info.filter), filter);
        QVERIFY(query->info.uid > uidBefore);
        // A requested query is still bare: order -1, no colour and no results. Order and colour
        // are assigned when onQueryAdded takes it into the table.
        QCOMPARE(query->order, -1);
        QVERIFY(query->visible);
        QVERIFY(query->color.empty());
        QVERIFY(query->results.transitions.empty());
        // The line keeps its text until the query reaches the table.
        QCOMPARE(panel.child<QLineEdit>("lineEditFilter")->text(), filter);
        panel.widget.onQueryAdded(query);
        QVERIFY(panel.child<QLineEdit>("lineEditFilter")->text().isEmpty());
        QVERIFY(!add->isEnabled());
        QVERIFY(panel.script.warnings.isEmpty());
    }

    void emptyFilterWarns()
    {
        Panel panel;
        QSignalSpy requested(&panel.widget, &QueryBuilderWidget::queryRequested);
        // The add button is disabled while the line is empty, so the slot is called directly to
        // reach the warning.
        panel.widget.onQueryAddRequested();
        QCOMPARE(requested.count(), 0);
        // The script records a warning as its title and text joined by a bar.
        QCOMPARE(panel.script.warnings,
            QStringList { "Error in filtering...|The filter is empty, can't create a query." });
    }

    void rowShowsQuery()
    {
        Panel panel;
        // The RUNNING entry lasts 2500 microseconds, which the tooltip shows as 2 whole
        // milliseconds. The SUCCESS and the two FAILURE entries give the counts 1 and 2.
        auto q = MakeQuery(QueryInfo::InstanceName, "main/A",
            { replaytest::QT(10, 1, BT::RUNNING, 2500), replaytest::QT(20, 1, BT::SUCCESS),
                replaytest::QT(30, 1, BT::FAILURE), replaytest::QT(40, 1, BT::FAILURE) });
        panel.widget.onQueryAdded(q);
        auto* model = panel.widget.model();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->columnCount(), 4);
        QCOMPARE(model->data(model->index(0, 1)).toString(), "N");
        QVERIFY(model->data(model->index(0, 1), Qt::FontRole).value<QFont>().bold());
        QCOMPARE(model->data(model->index(0, 2)).toString(), "main/A");
        // The number 2 is Qt::Checked: a new query starts out visible.
        QCOMPARE(model->data(model->index(0, 0), Qt::CheckStateRole).toInt(), 2);
        const QString stats = "- Type: Instance Name\n- Total Time in RUNNING state: 2 "
                              "Milliseconds\n- Number of Successes: 1\n- Number of Failures: 2";
        // Columns 1 to 3 share the statistics tooltip, while the checkbox column explains what
        // ticking does.
        for (int column : { 1, 2, 3 })
            QCOMPARE(model->data(model->index(0, column), Qt::ToolTipRole).toString(), stats);
        QCOMPARE(model->data(model->index(0, 0), Qt::ToolTipRole).toString(),
            "Shows the results in the timeline\nToggle the checkbox to hide");
        // Row 1 does not exist in a table of one row, so index() returns an invalid index and
        // data() must answer it with an empty value.
        QVERIFY(!model->data(model->index(1, 0), Qt::DisplayRole).isValid());
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), "Filter");
        QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(),
            "Filter type:\nT for Node Type,\nN for Instance Name");
        QVERIFY(!model->headerData(0, Qt::Vertical).isValid());
        // The filter text cannot be edited in place; the model refuses the change by returning
        // false.
        QVERIFY(!model->setData(model->index(0, 2), "x", Qt::EditRole));
    }

    void coloursFollowThePaletteAcrossClear()
    {
        const QStringList palette { "#ef2929", "#8ae234", "#729fcf", "#ad7fa8", "#fcaf3e" };
        Panel panel;
        const auto first = panel.add(1).front();
        // The test reads where the colour sequence stands instead of expecting it to begin with
        // the first palette entry.
        const auto start = palette.indexOf(QString::fromStdString(first->color));
        QVERIFY(start >= 0);
        auto more = panel.add(5);
        for (int i = 0; i < 5; ++i) {
            // With start = 3 the five colours are entries 4, 0, 1, 2 and 3, so the last one is the
            // first query's colour again.
            QCOMPARE(QString::fromStdString(more[static_cast<std::size_t>(i)]->color),
                palette[(start + 1 + i) % 5]);
        }
        // The sixth colour repeats the first.
        QCOMPARE(more.back()->color, first->color);

        // A query that brings a colour keeps it and leaves the sequence alone.
        auto coloured = MakeQuery(QueryInfo::NodeType, "c");
        coloured->color = "#123456";
        panel.widget.onQueryAdded(coloured);
        QCOMPARE(coloured->color, "#123456");

        panel.widget.clear();
        QCOMPARE(panel.widget.model()->rowCount(), 0);
        auto after = panel.add(1).front();
        // Six queries have taken palette colours so far, so the next is start + 6, or entry 4 for
        // start = 3. Clearing the table does not set the sequence back, and the query with its own
        // colour did not use up a place.
        QCOMPARE(QString::fromStdString(after->color), palette[(start + 6) % 5]);
    }

    void tickingTheBoxHidesTheLane()
    {
        Panel panel;
        panel.widget.show();
        // The click below needs a laid-out table, since visualRect gives the cell's place on
        // screen only after layout.
        QVERIFY(QTest::qWaitForWindowExposed(&panel.widget));
        auto q = panel.add(2).front();
        QSignalSpy changed(&panel.widget, &QueryBuilderWidget::changed);
        QTableView* table = panel.table();
        const QRect cell = table->visualRect(panel.widget.model()->index(0, 0));
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not to
        // the table itself.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!q->visible);
        // Hiding changes only the query's visible flag; the row stays, so the box can be ticked
        // again.
        QCOMPARE(panel.widget.model()->rowCount(), 2);
        QCOMPARE(panel.widget.model()
                     ->data(panel.widget.model()->index(0, 0), Qt::ToolTipRole)
                     .toString(),
            "Toggle the checkbox to show the results in the timeline");
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(q->visible);
        QCOMPARE(changed.count(), 2);
    }

    void removeMiddleRowKeepsOrderGaps()
    {
        Panel panel;
        const auto rows = panel.add(3);
        QSignalSpy removed(&panel.widget, &QueryBuilderWidget::queryRemoved);
        auto* remove = panel.button("buttonRemoveFilter");
        QVERIFY(!remove->isEnabled());
        panel.select(1);
        QVERIFY(remove->isEnabled());
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(removed.count(), 1);
        // The signal carries the query's uid, not its row, because rows shift when one is removed.
        QCOMPARE(removed.at(0).at(0).toInt(), rows[1]->info.uid);
        // Removal leaves the other orders alone, so 1 is missing until the next add, after which
        // they read 0, 1, 2.
        QCOMPARE(panel.orders(), (std::vector<int> { 0, 2 }));
        panel.add(1);
        QCOMPARE(panel.orders(), (std::vector<int> { 0, 1, 2 }));

        // Nothing selected: nothing removed.
        panel.table()->clearSelection();
        panel.widget.findChild<QPushButton*>("buttonRemoveFilter")->click();
        QCOMPARE(removed.count(), 1);
        // Two rows left after the removal and one added make three.
        QCOMPARE(panel.widget.model()->rowCount(), 3);
    }

    void moveButtonsExchangeNeighbours()
    {
        Panel panel;
        panel.add(3);
        QSignalSpy changed(&panel.widget, &QueryBuilderWidget::changed);
        panel.select(0);
        // The top row has nowhere to go, so the click changes nothing and sends no signal. The
        // same holds further down for the bottom row.
        panel.button("buttonMoveUp")->click();
        QCOMPARE(changed.count(), 0);
        panel.button("buttonMoveDown")->click();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(panel.filters(), (std::vector<std::string> { "q1", "q0", "q2" }));
        // Order values belong to the positions: when two queries change places, they exchange
        // their orders too.
        QCOMPARE(panel.orders(), (std::vector<int> { 0, 1, 2 }));
        // The selection follows the moved query.
        QCOMPARE(panel.table()->selectionModel()->selectedRows().value(0).row(), 1);
        // No new selection is made between the clicks. They keep moving q0 because the selection
        // went with it, first to row 1 and now to row 2.
        panel.button("buttonMoveDown")->click();
        QCOMPARE(panel.filters(), (std::vector<std::string> { "q1", "q2", "q0" }));
        panel.button("buttonMoveDown")->click();
        QCOMPARE(changed.count(), 2);
        panel.button("buttonMoveUp")->click();
        QCOMPARE(panel.filters(), (std::vector<std::string> { "q1", "q0", "q2" }));
        QCOMPARE(changed.count(), 3);
    }

    void dropMovesBetweenRows_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("dropRow");
        QTest::addColumn<QStringList>("expected");
        // The drop row is the gap before that row, counted while the source is still in place; -1
        // means the empty area below the rows. Dropping row 0 at gap 3 therefore puts q0 at row 2,
        // since taking it out moves the others up.
        QTest::newRow("below the last") << 0 << -1 << QStringList { "q1", "q2", "q3", "q0" };
        QTest::newRow("after the last") << 0 << 4 << QStringList { "q1", "q2", "q3", "q0" };
        QTest::newRow("between 2 and 3") << 0 << 3 << QStringList { "q1", "q2", "q0", "q3" };
        QTest::newRow("up to the top") << 3 << 0 << QStringList { "q3", "q0", "q1", "q2" };
        // Gap 2 lies directly under row 1, so nothing moves and dropMimeData returns false.
        QTest::newRow("onto itself") << 1 << 2 << QStringList { "q0", "q1", "q2", "q3" };
    }
    void dropMovesBetweenRows()
    {
        QFETCH(int, source);
        QFETCH(int, dropRow);
        QFETCH(QStringList, expected);
        Panel panel;
        panel.add(4);
        QueriesModel* model = panel.widget.model();
        // The caller owns the object mimeData returns, so the test holds it in a unique_ptr.
        std::unique_ptr<QMimeData> data(model->mimeData({ model->index(source, 2) }));
        QVERIFY(data && data->hasFormat("source_row"));
        // The empty parent index means the drop lands between rows or below them, not on an item.
        QVERIFY(model->canDropMimeData(data.get(), Qt::MoveAction, dropRow, 0, {}));
        const bool moved = model->dropMimeData(data.get(), Qt::MoveAction, dropRow, 0, {});
        QStringList filters;
        for (const auto& f : panel.filters())
            filters << QString::fromStdString(f);
        QCOMPARE(filters, expected);
        QCOMPARE(moved, expected != QStringList({ "q0", "q1", "q2", "q3" }));
        // After the move the orders again match the row positions, whichever way the query went.
        QCOMPARE(panel.orders(), (std::vector<int> { 0, 1, 2, 3 }));
    }

    void dropOntoARowOrWithoutSourceIsRefused()
    {
        Panel panel;
        panel.add(3);
        QueriesModel* model = panel.widget.model();
        std::unique_ptr<QMimeData> data(model->mimeData({ model->index(0, 0) }));
        // Row and column -1 with a valid parent is how Qt describes a drop right on an item. Rows
        // have no children, so the model turns it down both when asked and when told to do it.
        QVERIFY(!model->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, model->index(2, 0)));
        QVERIFY(!model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, model->index(2, 0)));
        QMimeData foreign;
        foreign.setText("x");
        // Data without the source_row format, such as plain text dragged in, cannot name a row to
        // move.
        QVERIFY(!model->canDropMimeData(&foreign, Qt::MoveAction, 1, 0, {}));
        QMimeData outOfRange;
        outOfRange.setData("source_row", QByteArray::fromHex("00000009"));
        // The format is right here, but the source row is beyond the three that exist, so the drop
        // must fail and leave the order as it was.
        QVERIFY(!model->dropMimeData(&outOfRange, Qt::MoveAction, 1, 0, {}));
        QCOMPARE(panel.filters(), (std::vector<std::string> { "q0", "q1", "q2" }));
        // The invalid index stands for the area outside the items. It has to accept drops, or rows
        // could not be dropped between others.
        QVERIFY(model->flags({}) & Qt::ItemIsDropEnabled);
        QVERIFY(!(model->flags(model->index(0, 3)) & Qt::ItemIsDragEnabled));
        QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
        QCOMPARE(model->supportedDropActions(), Qt::MoveAction);
    }

    void colourButtonChoosesColour()
    {
        Panel panel;
        auto q = panel.add(1).front();
        const QString before = QString::fromStdString(q->color);
        // The table shows a container widget in the colour column, and the button sits inside it.
        QWidget* cell = panel.table()->indexWidget(panel.widget.model()->index(0, 3));
        QVERIFY(cell);
        auto* button = cell->findChild<QPushButton*>();
        QVERIFY(button);
        QCOMPARE(button->toolTip(), "Click to choose another color");
        QCOMPARE(
            button->styleSheet(), "QPushButton{background-color:" + before + "; border: none}");
        QSignalSpy changed(&panel.widget, &QueryBuilderWidget::changed);

        // An empty optional makes the scripted colour dialog act as cancelled. It must still have
        // been opened once with the query's current colour, and neither the query nor the
        // listeners may notice anything.
        panel.script.color = std::nullopt; // cancelled
        button->click();
        QCOMPARE(panel.script.colorAsked, 1);
        QCOMPARE(panel.script.colorPreset, QColor(before));
        QCOMPARE(QString::fromStdString(q->color), before);
        QCOMPARE(changed.count(), 0);

        panel.script.color = QColor(1, 2, 0xab);
        button->click();
        // The colour is stored as # and two hex digits per channel with leading zeros, so 1, 2 and
        // 0xab give #0102ab.
        QCOMPARE(q->color, "#0102ab");
        // The same button pointer is read again, so the button has to be restyled in place and not
        // replaced.
        QCOMPARE(button->styleSheet(), "QPushButton{background-color:#0102ab; border: none}");
        QCOMPARE(changed.count(), 1);
    }

    void colourButtonShowsItsColourInTheTable()
    {
        Panel panel;
        panel.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel.widget));
        auto q = panel.add(1).front();
        QWidget* cell = panel.table()->indexWidget(panel.widget.model()->index(0, 3));
        QTRY_VERIFY(cell->isVisible());
        // Checks the pixels really drawn, since a correct style sheet string does not prove that
        // the colour is visible in the cell.
        const QImage image = panel.widget.grab().toImage();
        // The image covers the whole panel, so the cell's centre is first translated into the
        // panel's coordinates.
        const QPoint centre = cell->mapTo(&panel.widget, cell->rect().center());
        QCOMPARE(image.pixelColor(centre).name(), QString::fromStdString(q->color));
    }

    void colourButtonFollowsItsRow()
    {
        Panel panel;
        auto rows = panel.add(2);
        QWidget* first = panel.table()->indexWidget(panel.widget.model()->index(0, 3));
        panel.select(0);
        panel.button("buttonMoveDown")->click();
        // Comparing pointers shows that the very same widget moved to row 1 along with its query.
        QCOMPARE(panel.table()->indexWidget(panel.widget.model()->index(1, 3)), first);
    }

    void doubleClickedNodeFillsTheFilter()
    {
        Panel panel;
        auto* line = panel.child<QLineEdit>("lineEditFilter");
        // The node arrives with both its instance name and its type, and the selected radio button
        // decides which goes into the line. Without a choice it is the type.
        panel.widget.setNodeFilter("main/Walk", "MoveBase");
        QCOMPARE(line->text(), "MoveBase");
        panel.child<QRadioButton>("rbName")->setChecked(true);
        panel.widget.setNodeFilter("main/Walk", "MoveBase");
        QCOMPARE(line->text(), "main/Walk");
        panel.widget.clear();
        QVERIFY(line->text().isEmpty());
    }

    void enterInTheFilterLineAddsTheQuery()
    {
        Panel panel;
        QSignalSpy requested(&panel.widget, &QueryBuilderWidget::queryRequested);
        auto* line = panel.child<QLineEdit>("lineEditFilter");
        // Enter on an empty line is ignored quietly, unlike a direct call of onQueryAddRequested,
        // which warns.
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(requested.count(), 0);
        QVERIFY(panel.script.warnings.isEmpty());

        QTest::keyClicks(line, "MoveBase");
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(requested.count(), 1);
        const auto query = requested.at(0).at(0).value<sapla::LogQuery::Ptr>();
        QCOMPARE(query->info.filter, std::string("MoveBase"));
        QVERIFY(panel.script.warnings.isEmpty());
    }

    // The table can become empty in two ways, and both must switch off the buttons that act on a
    // selected row.
    void rowButtonsOffWhenTheTableEmpties_data()
    {
        QTest::addColumn<bool>("byClear");
        QTest::newRow("cleared") << true;
        QTest::newRow("last row removed") << false;
    }
    void rowButtonsOffWhenTheTableEmpties()
    {
        QFETCH(bool, byClear);
        Panel panel;
        panel.add(1);
        panel.select(0);
        const char* names[] = { "buttonRemoveFilter", "buttonMoveDown", "buttonMoveUp" };
        // Checked first so that the later test for disabled buttons proves a change.
        for (const char* name : names)
            QVERIFY(panel.button(name)->isEnabled());
        if (byClear)
            panel.widget.clear();
        else
            panel.button("buttonRemoveFilter")->click();
        QCOMPARE(panel.widget.model()->rowCount(), 0);
        for (const char* name : names)
            QVERIFY2(!panel.button(name)->isEnabled(), name);
    }
};

// Creates the QApplication the widgets need and runs the slots. The generated file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestQueryBuilder)
#include "test_query_builder.moc"
