// Query files and statistics files: written, read back, refused when malformed.
#include "widgets_fixture.h"

#include "file_limit.h"
#include "linearity.h"
#include "pipe_unblocker.h"

#include "replay/widgets/queries_model.h"
#include "replay/widgets/query_builder_widget.h"
#include "replay/widgets/query_files.h"
#include "replay/widgets/timeline_widget.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

using replaytest::MakeQuery;
using replaytest::PromptScript;
using replaytest::QT;
using sapla::QueryInfo;

// QCOMPARE cannot print JSON values.
#define JSON_EQ(actual, expected) QVERIFY((actual) == nlohmann::json(expected))

namespace {

/// A panel whose queries are evaluated as the replay mode would: every query finds the same
/// two transitions, and an evaluated query joins the table and the timeline.
struct Panel
{
    // Stands in for the replay mode around the widget. The prompt script goes in before anything
    // else, and the lambdas capture this, so the object has to stay where it was built.
    Panel()
    {
        script.install();
        // Each request gets the same results whatever its filter: RUNNING at 1'000 µs for 2'500
        // µs, then SUCCESS at 3'500 µs. The temporary query exists only to supply them. The table
        // and the timeline then share the one object q.
        QObject::connect(
            &widget, &QueryBuilderWidget::queryRequested, &widget, [this](sapla::LogQuery::Ptr q) {
                q->results = MakeQuery(q->info.type, "",
                    { QT(1'000, 7, BT::RUNNING, 2'500), QT(3'500, 7, BT::SUCCESS) })
                                 ->results;
                widget.onQueryAdded(q);
                timeline.addQueryResult(q);
            });
        // The widget only asks for the picture by emitting a path; the timeline does the drawing.
        // Its result is dropped, so a failed picture shows up only where a test looks at the file.
        QObject::connect(&widget, &QueryBuilderWidget::queryStatisticsExportRequested, &timeline,
            [this](const QString& path) { (void)timeline.exportImage(path); });
        // The fixed size and range make the exported picture predictable: the view box checked in
        // the export test depends on 300 by 20. The range of 0 to 5'000 µs holds both transitions
        // made above.
        timeline.resize(300, 20);
        timeline.setTimeRange(Microseconds { 0 }, Microseconds { 5'000 });
    }
    /** Loads the file text through the panel's load button. */
    void load(const QByteArray& text)
    {
        // Goes through a real file, so reading and its checks are part of what is tested. A
        // QVERIFY that fails here returns from this helper only; the calling test runs on with the
        // failure already recorded.
        QFile file(dir.filePath("in.btquery"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Closing flushes the text; the widget opens the file by its path and would otherwise
        // possibly read it cut short.
        file.close();
        script.paths.push_back(file.fileName());
        widget.onLoadRequested();
    }
    // A file that cannot be opened reads as empty, so a comparison with non-empty expected text
    // fails instead of needing its own check.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared first and therefore destroyed last: the folder is still there while the widgets are
    // torn down.
    QTemporaryDir dir;
    PromptScript script;
    QueryBuilderWidget widget;
    TimelineWidget timeline;
};

// These three are whole entries of script.warnings and are compared exactly, line breaks included,
// so a change to the wording in the widget has to be repeated here.
const QString kNoQueries = "Error in filtering...|The file does not contain any queries.\nMake "
                           "sure this is a Behavior Tree queries file!.";
const QString kInvalid = "Error in filtering...|The filter is not valid, can't create a query.";
const QString kEmpty = "Error in filtering...|The filter is empty, can't create a query.";

} // namespace

// Qt Test runs each private slot as one test and feeds it the rows of the slot of the same name
// ending in _data, if there is one. The tests share no state: each builds its own Panel, and with
// it a folder and a prompt script.
class TestQueryFiles : public QObject
{
    Q_OBJECT

private slots:
    // One panel saves and a second one loads, so nothing can be carried over in memory. The bytes
    // are checked as well as the fields, because the file format itself has to stay stable.
    void savedQueriesLoadBackEqual()
    {
        Panel first;
        auto a = MakeQuery(QueryInfo::NodeType, "Sequence");
        auto b = MakeQuery(QueryInfo::InstanceName, QString::fromUtf8("Bäume/Walk*").toStdString());
        b->color = "#123456";
        first.widget.onQueryAdded(a);
        first.widget.onQueryAdded(b);
        // Changed after the query was added: the table holds the same object, not a copy, so the
        // file has to show false.
        a->visible = false;
        const QString path = first.dir.filePath("two.btquery");
        first.script.paths.push_back(path);
        first.widget.onSaveRequested();
        QCOMPARE(first.script.asked.back().caption, "Save Queries");
        QCOMPARE(first.script.asked.back().filter, "BT Queries JSON file (*.btquery)");
        QCOMPARE(first.script.asked.back().settingsKey, "QueryBuilderWidget::Queries");
        QCOMPARE(first.script.asked.back().suffix, "btquery");
        QVERIFY(first.script.warnings.isEmpty());

        // The exact text fixes the format: two-space indentation, keys in alphabetical order, the
        // type as a number, UTF-8 letters unescaped and no newline at the end. The colour of a is
        // taken from the object because this test never sets it.
        const QByteArray expected
            = QString::fromStdString("{\n  \"Queries\": [\n    {\n      \"color\": \"" + a->color
                + "\",\n      \"filter\": \"Sequence\",\n      \"type\": 0,\n      \"visible\": "
                  "false\n    },\n    {\n      \"color\": \"#123456\",\n      \"filter\": "
                  "\"Bäume/Walk*\",\n      \"type\": 1,\n      \"visible\": true\n    }\n  ]\n}")
                  .toUtf8();
        QCOMPARE(Panel::read(path), expected);

        Panel second;
        second.script.paths.push_back(path);
        second.widget.onLoadRequested();
        QCOMPARE(second.script.asked.back().caption, "Load Queries");
        QVERIFY(second.script.warnings.isEmpty());
        const auto loaded = second.widget.queries();
        QCOMPARE(loaded.size(), std::size_t { 2 });
        QCOMPARE(loaded[0]->info.filter, a->info.filter);
        QCOMPARE(loaded[0]->info.type, a->info.type);
        QCOMPARE(loaded[0]->color, a->color);
        QCOMPARE(loaded[0]->visible, false);
        QCOMPARE(loaded[1]->info.filter, b->info.filter);
        QCOMPARE(loaded[1]->info.type, QueryInfo::InstanceName);
        QCOMPARE(loaded[1]->color, "#123456");
        QVERIFY(loaded[1]->visible);
        // The uid is not in the file. Loading hands out fresh, rising ones, so a loaded query
        // cannot be confused with the one it was saved from.
        QVERIFY(loaded[0]->info.uid > b->info.uid && loaded[1]->info.uid > loaded[0]->info.uid);
        // The order is not in the file either; it follows the position in the list, counted from
        // 0.
        QCOMPARE(loaded[0]->order, 0);
        QCOMPARE(loaded[1]->order, 1);

        // Saved again, the loaded table gives the same file.
        const QString again = second.dir.filePath("again.btquery");
        second.script.paths.push_back(again);
        second.widget.onSaveRequested();
        QCOMPARE(Panel::read(again), expected);
    }

    // An empty table is written as the JSON value null, not as an object with an empty list.
    // Loading that is no parse error, but it ends in the same warning as a file without queries.
    void emptyTableSavesNullWhichLoadsNothing()
    {
        Panel panel;
        const QString path = panel.dir.filePath("empty.btquery");
        panel.script.paths.push_back(path);
        panel.widget.onSaveRequested();
        QCOMPARE(Panel::read(path), QByteArray("null"));
        panel.script.paths.push_back(path);
        panel.widget.onLoadRequested();
        QCOMPARE(panel.script.warnings, QStringList { kNoQueries });
    }

    // No path is queued in the script, which counts as cancelling. Each of the three actions still
    // has to ask once, and a cancelled export must not ask for the picture.
    void cancelledDialogsDoNothing()
    {
        Panel panel;
        QSignalSpy exported(&panel.widget, &QueryBuilderWidget::queryStatisticsExportRequested);
        panel.widget.onSaveRequested();
        panel.widget.onLoadRequested();
        panel.widget.onExportStatisticsRequested();
        QCOMPARE(panel.script.asked.size(), std::size_t { 3 });
        QCOMPARE(exported.count(), 0);
        QVERIFY(panel.script.warnings.isEmpty());
    }

    void malformedFilesAreRefused_data()
    {
        // An entry "parse" in the warnings column is a marker, not the literal text: the test then
        // checks only the fixed beginning of the message. "parse deep" also demands the nesting
        // limit. Other entries are compared whole.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QStringList>("loaded"); // "type:filter:color:visible" per query

        // Builds a document of n equal, valid queries; the comma goes before each element but the
        // first, so n = 0 would also give valid JSON.
        const auto many = [](int n) {
            QByteArray text = "{\"Queries\":[";
            for (int i = 0; i < n; ++i)
                text += QByteArray(i ? "," : "") + "{\"type\":0,\"filter\":\"A\"}";
            return text + "]}";
        };
        QTest::newRow("not json") << QByteArray("queries!") << QStringList { "parse" }
                                  << QStringList {};
        QTest::newRow("trailing text")
            << QByteArray("{\"Queries\":[{\"type\":0,\"filter\":\"A\"}]} x")
            << QStringList { "parse" } << QStringList {};
        QTest::newRow("comment") << QByteArray("// c\n{\"Queries\":[]}") << QStringList { "parse" }
                                 << QStringList {};
        // The byte 0xff never occurs in UTF-8, so the document fails although its structure is
        // right.
        QTest::newRow("not utf-8") << QByteArray("{\"Queries\":[{\"type\":0,\"filter\":\"\xff\"}]}")
                                   << QStringList { "parse" } << QStringList {};
        // Only opening brackets, far beyond the limit of 32 levels. It has to be refused by depth,
        // before recursion over the input could exhaust the stack.
        QTest::newRow("deep") << QByteArray(100000, '[') << QStringList { "parse deep" }
                              << QStringList {};
        QTest::newRow("empty file") << QByteArray() << QStringList { "parse" } << QStringList {};
        QTest::newRow("array root") << QByteArray("[{\"type\":0,\"filter\":\"A\"}]")
                                    << QStringList { kNoQueries } << QStringList {};
        QTest::newRow("queries object")
            << QByteArray("{\"Queries\":{}}") << QStringList { kNoQueries } << QStringList {};
        QTest::newRow("no queries")
            << QByteArray("{\"Queries\":[]}") << QStringList { kNoQueries } << QStringList {};
        // One more than allowed. The whole file is refused; the first 1000 are not loaded in its
        // place.
        QTest::newRow("too many") << many(1001)
                                  << QStringList { "Error in filtering...|The file holds 1001 "
                                                   "queries; at most 1000 can be loaded at once." }
                                  << QStringList {};
        // Elements are judged one by one: the middle one costs a warning, while the first and
        // third still load. The third keeps its own colour and visibility.
        QTest::newRow("second lacks filter")
            << QByteArray("{\"Queries\":[{\"type\":0,\"filter\":\"A\"},{\"type\":1},"
                          "{\"type\":1,\"filter\":\"C\",\"color\":\"#00ff00\",\"visible\":false}]}")
            << QStringList { kInvalid } << QStringList { "0:A::1", "1:C:#00ff00:0" };
        // Six elements, six warnings: not an object, type as a string, filter as a number, type
        // null, and two numbers outside the range of int. 1e300 is far above it, and -3000000000
        // lies below -2147483648.
        QTest::newRow("wrong kinds")
            << QByteArray("{\"Queries\":[5,{\"type\":\"0\",\"filter\":\"A\"},{\"type\":0,"
                          "\"filter\":3},{\"type\":null,\"filter\":\"A\"},{\"type\":1e300,"
                          "\"filter\":\"A\"},{\"type\":-3000000000,\"filter\":\"A\"}]}")
            << QStringList { kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid }
            << QStringList {};
        QTest::newRow("empty filter") << QByteArray("{\"Queries\":[{\"type\":0,\"filter\":\"\"}]}")
                                      << QStringList { kEmpty } << QStringList {};
        // A type only has to be a number or a bool: true becomes 1, 0.7 is cut to 0 and not
        // rounded to 1, and 7 is kept as it is. The unknown key "extra" is ignored.
        QTest::newRow("bool and float types")
            << QByteArray("{\"Queries\":[{\"type\":true,\"filter\":\"A\"},{\"type\":0.7,"
                          "\"filter\":\"B\"},{\"type\":7,\"filter\":\"C\",\"extra\":[1]}]}")
            << QStringList {} << QStringList { "1:A::1", "0:B::1", "7:C::1" };
        // Query A has two bad values but gives one warning, and it still loads with defaults. The
        // empty colour of B counts as not set and passes without a warning.
        QTest::newRow("bad colour and visibility")
            << QByteArray("{\"Queries\":[{\"type\":0,\"filter\":\"A\",\"color\":5,"
                          "\"visible\":\"yes\"},{\"type\":0,\"filter\":\"B\",\"color\":\"\"}]}")
            << QStringList { "Error in filtering...|The query \"A\" has a color or visibility "
                             "that is not valid;\nthe default is used." }
            << QStringList { "0:A::1", "0:B::1" };
    }
    // The panel starts with one row, "kept", so that every case also shows that a refused or
    // partly valid file leaves the existing table alone.
    void malformedFilesAreRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, warnings);
        QFETCH(QStringList, loaded);
        Panel panel;
        panel.widget.onQueryAdded(MakeQuery(QueryInfo::NodeType, "kept"));
        panel.load(text);

        // Compared first, because the loop below indexes both lists by the same number.
        QCOMPARE(panel.script.warnings.size(), warnings.size());
        for (int i = 0; i < warnings.size(); ++i) {
            const QString& got = panel.script.warnings[i];
            // What follows the fixed beginning is the parser's own wording. It only has to be
            // there, so the test does not depend on its exact text.
            if (warnings[i].startsWith("parse")) {
                QVERIFY2(got.startsWith("Error parsing file|Not a valid file:\n"), qPrintable(got));
                QVERIFY(got.size() > QString("Error parsing file|Not a valid file:\n").size());
                if (warnings[i] == "parse deep")
                    QVERIFY2(got.contains("nested deeper than 32 levels"), qPrintable(got));
            } else {
                QCOMPARE(got, warnings[i]);
            }
        }
        // The rows that were there stay; the valid elements join them.
        const auto rows = panel.widget.queries();
        QCOMPARE(rows.size(), std::size_t(loaded.size() + 1));
        QCOMPARE(rows[0]->info.filter, "kept");
        for (int i = 0; i < loaded.size(); ++i) {
            const auto& q = *rows[static_cast<std::size_t>(i + 1)];
            // split keeps empty parts, so "0:A::1" gives "0", "A", "" and "1", and the visibility
            // is at index 3 even without a colour. An empty colour means that any valid one will
            // do.
            const QStringList want = loaded[i].split(':');
            QCOMPARE(int(q.info.type), want[0].toInt());
            QCOMPARE(QString::fromStdString(q.info.filter), want[1]);
            if (!want[2].isEmpty())
                QCOMPARE(QString::fromStdString(q.color), want[2]);
            else
                QVERIFY(QColor(QString::fromStdString(q.color)).isValid()); // a palette colour
            QCOMPARE(q.visible, want[3] == "1");
        }
    }

    // Two failures before any parsing: a path that does not exist, then a file over the size
    // limit. Both leave through the same warning title.
    void unreadableOrHugeFilesAreRefused()
    {
        Panel panel;
        panel.script.paths.push_back(panel.dir.filePath("missing.btquery"));
        panel.widget.onLoadRequested();
        QCOMPARE(panel.script.warnings.size(), 1);
        QVERIFY(panel.script.warnings[0].startsWith("Error reading file|"));

        // The padding is whitespace, which JSON allows after a value. So the size alone can be the
        // reason for refusing; if the text were parsed, the warning about missing queries would
        // come instead.
        QByteArray huge(QueryFiles::kMaxFileSize + 10, ' ');
        // The document is exactly 14 characters long, so replacing 14 spaces leaves the size at 10
        // bytes over the limit.
        huge.replace(0, 14, "{\"Queries\":[]}");
        panel.load(huge);
        QCOMPARE(panel.script.warnings.size(), 2);
        QCOMPARE(panel.script.warnings[1],
            "Error reading file|The file is larger than 4 MiB, too large for a queries file.");
    }

    void onlyRegularFilesAreOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("device") << "device";
        QTest::newRow("folder") << "folder";
    }

    // Each path exists but is no regular file. Opening a pipe that has no writer blocks, and
    // /dev/zero never reaches an end, so the kind has to be checked before opening or reading.
    void onlyRegularFilesAreOpened()
    {
        // regression: a pipe was opened before it was looked at and blocked the GUI thread
        QFETCH(QString, kind);
        Panel panel;
        QString path = "/dev/zero";
        if (kind == "pipe") {
            path = panel.dir.filePath("queries.btquery");
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (kind == "folder") {
            path = panel.dir.path();
        }
        QElapsedTimer clock;
        {
            // Lives just for the load, and the clock starts after it is built. The elapsed time is
            // read after the block, so it includes the end of the unblocker.
            const PipeUnblocker unblocker(path);
            clock.start();
            panel.script.paths.push_back(path);
            panel.widget.onLoadRequested();
        }
        const qint64 took = clock.elapsed();
        // The time is checked apart from the warning: a load that waited and then gave the right
        // message would still have frozen the window.
        QVERIFY2(took < 2000, qPrintable(QString::number(took)));
        QCOMPARE(panel.script.warnings,
            QStringList { "Error reading file|" + path + " is not a regular file." });
        QCOMPARE(panel.widget.queries().size(), std::size_t(0));
    }

    // Times the complete path through the load button with a visible table. The lambda builds a
    // new Panel for each call, so rows from one measurement never slow down the next.
    void loadingManyQueriesTakesLinearTime()
    {
        // regression: every added row made the table measure every row again (1,000 queries,
        // the most a file may hold, took 41 s)
        const auto load = [](int count) {
            std::vector<sapla::LogQuery::Ptr> rows;
            for (int i = 0; i < count; ++i)
                rows.push_back(MakeQuery(QueryInfo::InstanceName, "node_" + std::to_string(i)));
            // The widget's own writer makes the document, so the input follows the file format
            // without a second copy of it here.
            const std::string text = QueryFiles::QueriesDocument(rows);
            Panel panel;
            panel.widget.resize(300, 400);
            panel.widget.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel.widget));
            panel.load(QByteArray::fromStdString(text));
            // Work that the load left in the event queue is run here, inside the measured call;
            // otherwise its cost would escape the measurement.
            QCoreApplication::processEvents();
            QCOMPARE(panel.widget.queries().size(), std::size_t(count));
            QVERIFY(panel.script.warnings.isEmpty());
        };
        const LinearityResult result = MeasureLinearity(load, 125, 30);
        QVERIFY2(result.linear, qPrintable(result.text()));
        qInfo("%s", qPrintable(result.text()));
    }

    void unwritableFileIsReported()
    {
        Panel panel;
        panel.widget.onQueryAdded(MakeQuery(QueryInfo::NodeType, "A"));
        QSignalSpy exported(&panel.widget, &QueryBuilderWidget::queryStatisticsExportRequested);
        // The paths are used in order: the save takes the first, the statistics export the second.
        panel.script.paths = { "/nonexistent-folder/q.btquery", "/nonexistent-folder/s.btstats" };
        panel.widget.onSaveRequested();
        panel.widget.onExportStatisticsRequested();
        QCOMPARE(panel.script.warnings.size(), 2);
        QVERIFY(panel.script.warnings[0].startsWith(
            "Error writing file|Can't write /nonexistent-folder/q.btquery: "));
        // The picture is still asked for.
        QCOMPARE(exported.count(), 1);
    }

    void cutWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("statistics"); // else the queries
        QTest::newRow("queries") << false;
        QTest::newRow("statistics") << true;
    }
    // Replacing a file has to be all or nothing: when writing fails halfway, the old content
    // stays, no leftover file remains in the folder, and the user is told.
    void cutWriteKeepsTheOldFile()
    {
        QFETCH(bool, statistics);
        Panel panel;
        panel.widget.onQueryAdded(MakeQuery(QueryInfo::NodeType, "A"));
        panel.widget.onQueryAdded(MakeQuery(QueryInfo::InstanceName, "main/B"));
        const QString path = panel.dir.filePath(statistics ? "kept.btstats" : "kept.btquery");
        const QByteArray before("{\"old\": true}");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(before) == before.size());
        old.close();
        // Listed before the attempt, so that the comparison afterwards reveals any temporary file
        // left beside the target.
        const QStringList entries = FolderEntries(panel.dir.path());
        panel.script.paths.push_back(path);
        {
            // The old content of 13 bytes was written before the limit is set. The block ends the
            // limit before the checks.
            FileSizeLimit limit(40); // either document is longer
            QVERIFY(limit.applied());
            if (statistics)
                panel.widget.onExportStatisticsRequested();
            else
                panel.widget.onSaveRequested();
        }
        QCOMPARE(Panel::read(path), before);
        QCOMPARE(FolderEntries(panel.dir.path()), entries);
        QCOMPARE(panel.script.warnings,
            QStringList {
                QStringLiteral("Error writing file|Can't write %1: File too large").arg(path) });
    }

    // Follows two queries with awkward times into the statistics file, then checks the picture
    // written beside it.
    void statisticsExportWritesResultsAndPicture()
    {
        Panel panel;
        // The times are chosen to catch rounding: 999 µs of RUNNING has to give 0 ms, and a start
        // ending in 123'999 µs has to give 123 ms and not 124. The second time is the first plus
        // 999.
        auto a = MakeQuery(QueryInfo::InstanceName, "main/A",
            { QT(1'700'000'000'123'999LL, 3, BT::RUNNING, 999),
                QT(1'700'000'000'124'998LL, 3, BT::FAILURE) });
        auto b = MakeQuery(QueryInfo::NodeType, "Walk",
            { QT(999, 4, BT::RUNNING, 12'345), QT(13'344, 4, BT::SUCCESS) });
        // A hidden query is still exported; only its visible flag says so.
        b->visible = false;
        panel.widget.onQueryAdded(a);
        panel.widget.onQueryAdded(b);
        // Queries added directly do not pass through queryRequested, so the timeline has to be
        // given them here or the picture would lack them.
        panel.timeline.addQueryResult(a);
        panel.timeline.addQueryResult(b);
        QSignalSpy exported(&panel.widget, &QueryBuilderWidget::queryStatisticsExportRequested);
        const QString path = panel.dir.filePath("stats.btstats");
        panel.script.paths.push_back(path);
        panel.widget.onExportStatisticsRequested();
        const auto& asked = panel.script.asked.back();
        QCOMPARE(asked.caption, "Export Queries Statistics");
        QCOMPARE(asked.filter, "BT Queries Export JSON file (*.btstats)");
        QCOMPARE(asked.settingsKey, "QueryBuilderWidget::QueriesExport");
        QCOMPARE(asked.suffix, "btstats");
        QCOMPARE(exported.count(), 1);
        QCOMPARE(exported.at(0).at(0).toString(), path);

        const QByteArray text = Panel::read(path);
        QVERIFY(text.startsWith("{\n  \"Queries\": [\n    {\n      \"info\": {\n"));
        const auto doc = nlohmann::json::parse(text.toStdString());
        QVERIFY(doc.dump(2) == text.toStdString()); // printed as the library prints, keys sorted
        const auto& qa = doc["Queries"][0];
        JSON_EQ(qa["info"],
            nlohmann::json({ { "color", a->color }, { "filter", "main/A" },
                { "type", "InstanceName" }, { "visible", true } }));
        const auto& sa = qa["statistics"];
        JSON_EQ(sa["failure_count"], 1);
        JSON_EQ(sa["success_count"], 0);
        JSON_EQ(sa["running_duration_ms"], 0); // 999 µs truncated
        JSON_EQ(sa["transitions_count"], 2);
        JSON_EQ(sa["transitions"][0],
            nlohmann::json({ { "duration_ms", 0 },
                { "transition",
                    { { "node_uid", 3 }, { "status", "RUNNING" },
                        { "timestamp_ms_epoch", 1'700'000'000'123LL } } } }));
        JSON_EQ(sa["transitions"][1]["transition"]["status"], "FAILURE");
        const auto& qb = doc["Queries"][1];
        JSON_EQ(qb["info"]["type"], "NodeType");
        JSON_EQ(qb["info"]["visible"], false);
        JSON_EQ(qb["statistics"]["running_duration_ms"], 12);
        // 999 µs is cut to 0 ms, just as the duration of 12'345 µs above is cut to 12.
        JSON_EQ(qb["statistics"]["transitions"][0]["transition"]["timestamp_ms_epoch"], 0);

        QSvgRenderer picture(path + ".svg");
        QVERIFY(picture.isValid());
        QCOMPARE(picture.viewBox(), QRect(-1, 0, 301, 19));
    }

    // Like saving, exporting an empty table writes null, and the picture is produced all the same.
    void emptyTableExportsNull()
    {
        Panel panel;
        const QString path = panel.dir.filePath("none.btstats");
        panel.script.paths.push_back(path);
        panel.widget.onExportStatisticsRequested();
        QCOMPARE(Panel::read(path), QByteArray("null"));
        QVERIFY(QFile::exists(path + ".svg"));
    }
};

// Supplies a main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestQueryFiles)
#include "test_query_files.moc"
