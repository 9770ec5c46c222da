/*
 * Checks what the transitions model gives its views: header and cell texts, colours, raw values,
 * names held per uid, insert and reset signals, and the range of rows cut by a time window. Add
 * appends a bulk row unless told otherwise, and Cell reads it back through index and data, as a
 * view does. Most models here have no data hub and take names from their rows; the tests of full
 * names use a hub from MakeHub under a ScopedFormat. The last test puts a large model into the
 * widget and times the main steps.
 */
#include "run_fixtures.h"
#include "test_classes.h"

#include "widgets/transitions_widget.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <thread>

// Registers the optional colour with Qt's type system, through which the values of a test data
// column pass.
Q_DECLARE_METATYPE(std::optional<QColor>)

namespace {

// Adds a bulk row, RUNNING after IDLE, by default; live is set only where the insert signals are
// tested.
void Add(TransitionsModel& model, Microseconds t, int uid, const QString& name,
    BT::NodeStatus status = BT::RUNNING, BT::NodeStatus prev = BT::IDLE, bool live = false)
{
    model.addTransition(t, uid, name, status, prev, live);
}

// An invalid QVariant turns into an empty string, so this cannot tell a missing value from an
// empty text. Tests that need the difference call isValid on the data.
QString Cell(const TransitionsModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.index(row, column).data(role).toString();
}

} // namespace

void TestTransitionsModel::headers()
{
    TransitionsModel model(nullptr, nullptr);
    QCOMPARE(model.columnCount(), 4);
    const QStringList texts { "Time", "Node Name", "Prev", "Status" };
    const QStringList tips { "Timestamp in seconds, relative to the first transition", "Node Name",
        "Previous Status", "Current Status" };
    for (int s = 0; s < 4; ++s) {
        QCOMPARE(model.headerData(s, Qt::Horizontal, Qt::DisplayRole).toString(), texts[s]);
        QCOMPARE(model.headerData(s, Qt::Horizontal, Qt::ToolTipRole).toString(), tips[s]);
        // The display text does not depend on the orientation: the vertical header gives the
        // column titles too.
        QCOMPARE(model.headerData(s, Qt::Vertical, Qt::DisplayRole).toString(), texts[s]);
        QVERIFY(!model.headerData(s, Qt::Horizontal, Qt::FontRole).isValid());
    }
    QVERIFY(!model.headerData(4, Qt::Horizontal, Qt::DisplayRole).isValid());
    QVERIFY(!model.headerData(-1, Qt::Horizontal, Qt::DisplayRole).isValid());
}

void TestTransitionsModel::timeText_data()
{
    QTest::addColumn<qint64>("offsetUs");
    QTest::addColumn<QString>("text");
    QTest::newRow("first row") << qint64(0) << "00.000";
    QTest::newRow("5.123 s") << qint64(5'123'000) << "05.123";
    // Microseconds are cut off, not rounded: 999 us shows as zero milliseconds.
    QTest::newRow("below a millisecond") << qint64(999) << "00.000";
    QTest::newRow("59.999 s") << qint64(59'999'000) << "59.999";
    // Larger units appear once they are reached: minutes at 60 s, hours at 3600 s, days at 86400
    // s. For 3725.5 s that is 1 h, 2 min and 5.5 s, written 01:02:05.500.
    QTest::newRow("60 s") << qint64(60'000'000) << "01:00.000";
    QTest::newRow("65.004 s") << qint64(65'004'000) << "01:05.004";
    QTest::newRow("3599.999 s") << qint64(3'599'999'000) << "59:59.999";
    QTest::newRow("3600 s") << qint64(3'600'000'000) << "01:00:00.000";
    QTest::newRow("3725.5 s") << qint64(3'725'500'000) << "01:02:05.500";
    QTest::newRow("86399.999 s") << qint64(86'399'999'000) << "23:59:59.999";
    QTest::newRow("one day") << qint64(86'400'000'000) << "1d, 00:00:00.000";
    QTest::newRow("90000 s") << qint64(90'000'000'000) << "1d, 01:00:00.000";
    QTest::newRow("three days") << qint64(3 * 86'400'000'000 + 7'000) << "3d, 00:00:00.007";
}

void TestTransitionsModel::timeText()
{
    QFETCH(qint64, offsetUs);
    TransitionsModel model(nullptr, nullptr);
    const Microseconds first(1'700'000'000);
    Add(model, first, 1, "a");
    Add(model, first + Microseconds(offsetUs), 2, "b");
    QCOMPARE(Cell(model, 0, 0), QString("00.000"));
    QTEST(Cell(model, 1, 0), "text");
}

void TestTransitionsModel::timeBeforeFirstRowIsEmpty()
{
    TransitionsModel model(nullptr, nullptr);
    Add(model, Microseconds(5'000'000), 1, "a");
    // This row lies one second before the first. A negative offset has no time text, while the
    // name stays filled.
    Add(model, Microseconds(4'000'000), 1, "a");
    QCOMPARE(Cell(model, 1, 0), QString());
    QVERIFY(Cell(model, 1, 1) == "a");
}

void TestTransitionsModel::tooltips_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("second");
    QTest::addColumn<QString>("firstTip");
    QTest::addColumn<QString>("secondTip");

    QTest::newRow("relative") << qint64(1000) << qint64(2'501'000) << "0.000000"
                              << "2.500000";
    // At 10^15 us the tip still gives seconds with six decimals, counted from the first row. The
    // last data row, at 1.7 times that, gives date and clock time instead.
    QTest::newRow("just below absolute")
        << qint64(1'000'000'000'000'000) << qint64(1'000'000'000'000'001) << "0.000000"
        << "0.000001";
    const qint64 abs = 1'700'000'000'123'000; // 2023-11-14
    // The expected text is made in local time, so the result does not depend on the machine's time
    // zone.
    const auto local = [](qint64 us) {
        return QDateTime::fromMSecsSinceEpoch(us / 1000).toLocalTime().toString(
            "ddd MMM d HH:mm:ss.zzz, yyyy");
    };
    QTest::newRow("absolute") << abs << abs + 1'500'000 << local(abs) << local(abs + 1'500'000);
}

void TestTransitionsModel::tooltips()
{
    QFETCH(qint64, first);
    QFETCH(qint64, second);
    TransitionsModel model(nullptr, nullptr);
    Add(model, Microseconds(first), 1, "a");
    Add(model, Microseconds(second), 1, "a");
    QTEST(Cell(model, 0, 0, Qt::ToolTipRole), "firstTip");
    QTEST(Cell(model, 1, 0, Qt::ToolTipRole), "secondTip");
    // The name's tip is the whole name, which a narrow column elides.
    QCOMPARE(Cell(model, 0, 1, Qt::ToolTipRole), QString("a"));
    model.setShowFullname(true);
    QCOMPARE(Cell(model, 0, 1, Qt::ToolTipRole), *model.getFullRow(0).name);
    for (int column = 2; column < 4; ++column)
        QVERIFY(!model.index(0, column).data(Qt::ToolTipRole).isValid());
}

void TestTransitionsModel::statusTextsColoursAndRawValues_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QColor>>("colour");
    QTest::newRow("IDLE") << 0 << "IDLE" << std::optional(QColor(222, 222, 222));
    QTest::newRow("RUNNING") << 1 << "RUNNING" << std::optional(QColor(250, 160, 20));
    QTest::newRow("SUCCESS") << 2 << "SUCCESS" << std::optional(QColor(22, 180, 22));
    QTest::newRow("FAILURE") << 3 << "FAILURE" << std::optional(QColor(255, 22, 22));
    QTest::newRow("SKIPPED") << 4 << "SKIPPED" << std::optional<QColor>();
    // 11, 12 and 13 are 10 plus the values of RUNNING, SUCCESS and FAILURE. Like 200 they are none
    // of the five named statuses, so text and colour are missing, but the raw value must still
    // come back unchanged.
    QTest::newRow("idle from running") << 11 << "" << std::optional<QColor>();
    QTest::newRow("idle from success") << 12 << "" << std::optional<QColor>();
    QTest::newRow("idle from failure") << 13 << "" << std::optional<QColor>();
    QTest::newRow("out of range byte") << 200 << "" << std::optional<QColor>();
}

void TestTransitionsModel::statusTextsColoursAndRawValues()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(std::optional<QColor>, colour);
    const auto s = static_cast<BT::NodeStatus>(status);
    TransitionsModel model(nullptr, nullptr);
    Add(model, Microseconds(42), 7, "Node", s, s);
    for (int column : { 2, 3 }) {
        QCOMPARE(Cell(model, 0, column), text);
        const QVariant fg = model.index(0, column).data(Qt::ForegroundRole);
        QCOMPARE(fg.isValid(), colour.has_value());
        if (colour)
            QCOMPARE(fg.value<QColor>(), *colour);
        QCOMPARE(
            model.index(0, column).data(TransitionsModel::RawValueRole).value<BT::NodeStatus>(), s);
    }
    QVERIFY(!model.index(0, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(!model.index(0, 1).data(Qt::ForegroundRole).isValid());
    // The raw time is the absolute timestamp, where the displayed one is relative: this first row
    // shows zero but returns 42 us.
    QCOMPARE(model.index(0, 0).data(TransitionsModel::RawValueRole).value<Microseconds>(),
        Microseconds(42));
    QCOMPARE(Cell(model, 0, 1, TransitionsModel::RawValueRole), QString("Node"));
    QVERIFY(!model.index(0, 1).data(Qt::DecorationRole).isValid());
}

void TestTransitionsModel::namesAreFixedByFirstRow()
{
    TransitionsModel model(nullptr, nullptr);
    Add(model, Microseconds(1), 5, "First");
    Add(model, Microseconds(2), 5, "Renamed");
    // 65541 modulo 65536 is 5, so this row takes the name stored for the first.
    Add(model, Microseconds(3), 5 + 65536, "Wrapped"); // the same 16-bit uid
    QCOMPARE(Cell(model, 1, 1), QString("First"));
    QCOMPARE(Cell(model, 2, 1), QString("First"));
    QCOMPARE(model.uid(model.index(2, 0)), std::uint16_t(5));
    QCOMPARE(*model.getFullRow(1).name, QString("First"));
}

void TestTransitionsModel::fullNames_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("uid");
    QTest::addColumn<QString>("fullName");
    // Generation 3 appends the uid to the node name, generation 4 puts the tree name before it.
    // Uid 99 is not in the hub, so the name given with the row serves as the full name.
    QTest::newRow("gen 3 found") << 3 << 17 << "Approach::17";
    QTest::newRow("gen 4 found") << 4 << 17 << "MainTree/Approach";
    QTest::newRow("gen 3 unknown uid") << 3 << 99 << "given";
    QTest::newRow("gen 4 unknown uid") << 4 << 99 << "given";
}

void TestTransitionsModel::fullNames()
{
    QFETCH(int, format);
    QFETCH(int, uid);
    // Set before the model gets any names, since their form follows this process-wide format. The
    // old one returns at the end of each data row.
    const ScopedFormat scoped(static_cast<BT::BTFormat>(format));
    auto hub = MakeHub("MainTree", { { 16, "Root" }, { 17, "Approach" } });
    TransitionsModel model(hub.get(), nullptr);
    Add(model, Microseconds(0), uid, "given");
    QCOMPARE(Cell(model, 0, 1), QString("given"));
    model.setShowFullname(true);
    QTEST(Cell(model, 0, 1), "fullName");
    QTEST(*model.getFullRow(0).name, "fullName");
    // The raw name stays the short one.
    QCOMPARE(Cell(model, 0, 1, TransitionsModel::RawValueRole), QString("given"));
}

void TestTransitionsModel::namesReadBeforeATaskFillAreKept_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("fullName");
    QTest::newRow("generation 4") << int(BT::KSTRN_4) << "MainTree/Root";
    QTest::newRow("generation 3") << int(BT::KSTRN_3) << "Root::16";
}

void TestTransitionsModel::namesReadBeforeATaskFillAreKept()
{
    QFETCH(int, format);
    const ScopedFormat scoped(static_cast<BT::BTFormat>(format));
    auto hub = MakeHub("MainTree", { { 16, "Root" } });
    TransitionsModel model(nullptr, nullptr);
    model.setNodeNames(16, TransitionsModel::ReadNodeNames(hub.get(), 16, "Root"));
    // NamesOf builds the full name from tree, node, uid and format without a hub, and reading from
    // the hub must give the same.
    QCOMPARE(TransitionsModel::ReadNodeNames(hub.get(), 16, "Root").fullName,
        TransitionsModel::NamesOf("MainTree", "Root", 16, static_cast<BT::BTFormat>(format))
            .fullName);
    model.setNodeNames(16, { "other", "other/other" }); // the first names stay
    // The hub is gone before the fill: the task needs nothing but its rows.
    hub.reset();
    // The rows are added with live false, so they raise no insert signals on the worker thread.
    // The join ends the thread before the cells are read, so no two threads use the model at once.
    std::thread task([&model] {
        model.addTransition(Microseconds(0), 16, "-", BT::RUNNING, BT::IDLE, false);
        model.addTransition(Microseconds(5), 99, "-", BT::RUNNING, BT::IDLE, false);
    });
    task.join();
    QCOMPARE(Cell(model, 0, 1), QString("Root"));
    // The stored names of uid 16 replace the dash given with its row. Uid 99 has none, so the dash
    // stays as both its short and its full name.
    QCOMPARE(Cell(model, 1, 1), QString("-"));
    model.setShowFullname(true);
    QTEST(Cell(model, 0, 1), "fullName");
    QCOMPARE(Cell(model, 1, 1), QString("-"));
}

void TestTransitionsModel::showFullnameSwitchesAllRowsAndClearKeepsNames()
{
    const ScopedFormat scoped(BT::KSTRN_4);
    auto hub = MakeHub("T", { { 1, "A" }, { 2, "B" } });
    TransitionsModel model(hub.get(), nullptr);
    for (int i = 0; i < 6; ++i)
        Add(model, Microseconds(i), 1 + i % 2, i % 2 ? "b" : "a");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setShowFullname(true);
    // One signal covers column 1 from the first row to the last; a signal per row would make a
    // view update six times here.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex(), model.index(0, 1));
    QCOMPARE(changed[0][1].toModelIndex(), model.index(5, 1));
    QCOMPARE(changed[0][2].value<QList<int>>(), QList<int> { Qt::DisplayRole });
    QCOMPARE(Cell(model, 4, 1), QString("T/A"));
    QCOMPARE(Cell(model, 5, 1), QString("T/B"));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Clearing drops the rows with a single reset but keeps the full name switch and the names by
    // uid. The next row for uid 1 therefore shows T/A, and later its old short name a.
    model.clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.showFullname());
    // A uid seen before the clear keeps its names, whatever the new row brings.
    Add(model, Microseconds(0), 1, "other");
    QCOMPARE(Cell(model, 0, 1), QString("T/A"));
    model.setShowFullname(false);
    QCOMPARE(Cell(model, 0, 1), QString("a"));
}

void TestTransitionsModel::liveAppendsAnnounceRowsBulkAppendsDoNot()
{
    TransitionsModel model(nullptr, nullptr);
    QSignalSpy before(&model, &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy after(&model, &QAbstractItemModel::rowsInserted);
    // Each live row raises its own pair of signals, with first and last row equal: 0 to 0, then 1
    // to 1.
    Add(model, Microseconds(1), 1, "a", BT::RUNNING, BT::IDLE, true);
    Add(model, Microseconds(2), 1, "a", BT::SUCCESS, BT::RUNNING, true);
    QCOMPARE(after.count(), 2);
    QCOMPARE(before.count(), 2);
    QCOMPARE(after[0][1].toInt(), 0);
    QCOMPARE(after[0][2].toInt(), 0);
    QCOMPARE(after[1][1].toInt(), 1);
    QCOMPARE(after[1][2].toInt(), 1);

    // Ten bulk rows raise the row count to 12 and emit no insert signal. A view attached during
    // such a fill would not learn of them, which is why the large test fills its model before
    // setting it on the widget.
    model.reserveMemory(100);
    for (int i = 0; i < 10; ++i)
        Add(model, Microseconds(10 + i), 2, "b");
    QCOMPARE(after.count(), 2);
    QCOMPARE(model.rowCount(), 12);
}

void TestTransitionsModel::cellsOutsideTheTableAreEmpty()
{
    TransitionsModel model(nullptr, nullptr);
    QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
    Add(model, Microseconds(1), 1, "a");
    QVERIFY(!model.data(model.index(1, 0), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(model.index(0, 4), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    // An index or row outside the table gives neutral values: time zero, and a name pointer that
    // can still be dereferenced and holds an empty string.
    QCOMPARE(model.timestamp(QModelIndex()), Microseconds(0));
    QCOMPARE(*model.getFullRow(5).name, QString());
    QCOMPARE(*model.getFullRow(-1).name, QString());
    QVERIFY(!model.index(0, 0).data(Qt::FontRole).isValid());
}

void TestTransitionsModel::cutRange_data()
{
    // Rows at 0, 1.0005, 2, 3.0004, 3.0009, 4 s after a start of 10 s.
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("duration");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("end");
    // Both ends of the window belong to it: 10 s plus 4 s takes in the row at 14 s. The second
    // number of the range is one past the last row.
    QTest::newRow("whole log") << 10.0 << 4.0 << 0 << 6;
    QTest::newRow("starts between rows") << 10.5 << 10.0 << 1 << 6;
    QTest::newRow("start exactly on a row") << 11.0005 << 0.0 << 1 << 2;
    // The start is compared in microseconds: 11.0006 s leaves out the row at 11.0005 s, though
    // both lie in the same millisecond.
    QTest::newRow("start one us after a row") << 11.0006 << 10.0 << 2 << 6;
    // The end is compared in whole milliseconds. This window ends at 13.0001 s, that is 13000 ms,
    // and the rows at 13.0004 and 13.0009 s also count as 13000 ms, so both are inside and the
    // range ends at 5.
    QTest::newRow("row in the window's last ms is inside") << 10.0 << 3.0001 << 0 << 5;
    QTest::newRow("end compared in whole ms") << 12.5 << 0.5003 << 3 << 5;
    // A window that meets no row gives an empty range at the nearer end of the log: 0 to 0 before
    // it, 6 to 6 after it.
    QTest::newRow("window before the log") << 0.0 << 1.0 << 0 << 0;
    QTest::newRow("window after the log") << 20.0 << 1.0 << 6 << 6;
}

void TestTransitionsModel::cutRange()
{
    QFETCH(double, start);
    QFETCH(double, duration);
    TransitionsModel model(nullptr, nullptr);
    for (double t : { 10.0, 11.0005, 12.0, 13.0004, 13.0009, 14.0 })
        Add(model, Sec(t), 1, "a");
    // Before a window is set the range is empty, not the whole log.
    QCOMPARE(model.cutRange(), std::make_pair(0, 0));
    model.setTimeRange(Sec(start), Sec(duration));
    QFETCH(int, first);
    QFETCH(int, end);
    QCOMPARE(model.cutRange(), std::make_pair(first, end));
}

void TestTransitionsModel::sameWindowTwiceReportsNoChange()
{
    TransitionsModel model(nullptr, nullptr);
    for (int i = 0; i < 10; ++i)
        Add(model, Sec(i), 1, "a");
    // The result tells whether the cut range changed. From 2 s to 5 s, both included, lie rows 2
    // to 5, which gives the pair 2 and 6. The later window from 1.5 s to 5 s cuts the same rows.
    QVERIFY(model.setTimeRange(Sec(2), Sec(3)));
    QCOMPARE(model.cutRange(), std::make_pair(2, 6));
    QVERIFY(!model.setTimeRange(Sec(2), Sec(3)));
    QCOMPARE(model.cutRange(), std::make_pair(2, 6));
    // Another window with the same rows reports no change either.
    QVERIFY(!model.setTimeRange(Sec(1.5), Sec(3.5)));
    QVERIFY(model.setTimeRange(Sec(0), Sec(9)));
    QCOMPARE(model.cutRange(), std::make_pair(0, 10));

    TransitionsModel empty(nullptr, nullptr);
    QVERIFY(!empty.setTimeRange(Sec(1), Sec(1)));
    QCOMPARE(empty.cutRange(), std::make_pair(0, 0));
}

void TestTransitionsModel::rowsOutOfOrderStayHarmless()
{
    TransitionsModel model(nullptr, nullptr);
    for (double t : { 5.0, 1.0, 9.0, 0.0, 3.0, 7.0 })
        Add(model, Sec(t), 1, "a");
    model.setTimeRange(Sec(2), Sec(4));
    const auto [first, end] = model.cutRange();
    // With unsorted times no exact range is expected. The bounds must still be ordered and within
    // the table, so that a loop over them does not leave it.
    QVERIFY(first >= 0 && first <= end && end <= model.rowCount());
}

void TestTransitionsModel::largeLogStaysResponsive()
{
    constexpr int kRows = 100'000;
    const ScopedFormat scoped(BT::KSTRN_4);
    std::vector<std::pair<sapla::UID, std::string>> nodes;
    for (int uid = 1; uid <= 200; ++uid)
        nodes.emplace_back(uid, "Node" + std::to_string(uid));
    auto hub = MakeHub("Big", nodes);

    QElapsedTimer timer;
    timer.start();
    auto* model = new TransitionsModel(hub.get(), nullptr);
    model->reserveMemory(kRows);
    const Microseconds start(1'700'000'000'000'000);
    // Rows are 250 us apart, so the log lasts just under 25 s. Each of the 200 uids gets 500 rows,
    // and the status runs through the values 0 to 3.
    for (int i = 0; i < kRows; ++i) {
        const int uid = 1 + i % 200;
        model->addTransition(start + Microseconds(i * 250), uid, QString("Node%1").arg(uid),
            static_cast<BT::NodeStatus>(i % 4), BT::IDLE, false);
    }
    const qint64 fillMs = timer.restart();

    TransitionsWidget widget;
    widget.resize(360, 700);
    widget.show();
    widget.setModel(model, start, Microseconds((kRows - 1) * 250));
    // Pending events, such as layout and painting, are handled inside the timed step so that their
    // cost counts.
    QCoreApplication::processEvents();
    const qint64 showMs = timer.restart();

    widget.proxy()->setFilter("Node1 -Node10");
    const qint64 filterMs = timer.restart();
    // Node1, Node11..19, Node100..199 without Node10x: 1 + 9 + 90 = 100 uids of 200.
    QCOMPARE(widget.proxy()->rowCount(), kRows / 2);

    widget.setTimeRange(start + Microseconds(1'000'000), Microseconds(2'000'000));
    const qint64 rangeMs = timer.restart();
    // Row 4000 lies at 1 s, as 4000 times 250 us is 1,000,000 us. The end at 3 s takes in its
    // whole millisecond: the last row inside is 12003 at 3,000,750 us, so the range ends at 12004.
    QCOMPARE(model->cutRange(), std::make_pair(4000, 12004));

    widget.proxy()->setHideIdleStatus(true);
    const qint64 idleMs = timer.restart();
    QVERIFY(widget.proxy()->rowCount() > 0);

    // Worst case for the switch: only the full names match, on scattered rows.
    widget.proxy()->setFilter("Big/Node1 -Big/Node10");
    // No short name contains "Big/", so nothing is shown until the full names are switched on and
    // the rows are filtered again.
    QCOMPARE(widget.proxy()->rowCount(), 0);
    timer.restart();
    model->setShowFullname(true);
    QCoreApplication::processEvents();
    const qint64 fullMs = timer.restart();
    QVERIFY(widget.proxy()->rowCount() > 0);
    qInfo("100k rows: fill %lld ms, show %lld ms, filter %lld ms, range %lld ms, idle %lld ms, "
          "full names %lld ms",
        fillMs, showMs, filterMs, rangeMs, idleMs, fullMs);
    // Generous bounds: the point is that no step scales badly, not a benchmark.
    for (qint64 ms : { fillMs, showMs, filterMs, rangeMs, idleMs, fullMs })
        QVERIFY2(ms < 3000, qPrintable(QString("a step took %1 ms").arg(ms)));
}
