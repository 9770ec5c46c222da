/*
 * Writes small SQLite logs, has the plug-in parse them, and compares the tree, transitions and uid
 * list it then holds, or the error it returns. One parser serves all cases, so its contents are
 * those of the latest parse and each case has to parse before it looks. When a log has several
 * sessions the parser asks which to open; a SessionChooser attached to the plug-in object
 * beforehand answers in the user's place and records what was shown. The later cases feed it
 * broken, computed and oversized databases, which must end in an error rather than a long read or
 * a leftover tree.
 */
#include "log_fixtures.h"
#include "plugin_access.h"
#include "session_chooser.h"
#include "test_classes.h"

#include <QFile>

#include <QTest>
#include <sapla2/xml_parsing.h>

using namespace fixtures;

namespace {

// The two trees differ in their ID alone, so the XML the parser returns tells which session was
// read.
const QByteArray XmlA = "<root><BehaviorTree ID=\"A\"/></root>";
const QByteArray XmlB = "<root><BehaviorTree ID=\"B\"/></root>";

// Flattens the transitions to "timestamp/uid/status" in the parser's order, so one list comparison
// checks values and order together. The status goes through int so that values outside the
// enumeration print as numbers too.
QStringList transitionsOf(LogParser* parser)
{
    QStringList out;
    for (const auto& t : parser->getLogInfo()->transitions)
        out << QStringLiteral("%1/%2/%3")
                   .arg(t.timestamp.count())
                   .arg(t.node_uid)
                   .arg(int(t.status));
    return out;
}

} // namespace

QString TestSqlLog::path(const QString& name) const
{
    return _dir.filePath(name);
}

// The parser and the plug-in object are fetched once for all cases; if a check fails here, the
// framework runs none of them.
void TestSqlLog::initTestCase()
{
    QVERIFY(_dir.isValid());
    _parser = Parser("SqlLogParser");
    _object = PluginObject("libSqlLogParser.so");
    QVERIFY(_parser);
    QVERIFY(_object);
}

void TestSqlLog::identity()
{
    QCOMPARE(_parser->acceptingFileSuffix(), (QStringList { "sqll", "db3" }));
    QCOMPARE(_parser->name(), QString("SqlLogParser"));
    QVERIFY(!_parser->isVersion3());
}

void TestSqlLog::oneSessionOpensWithoutAsking()
{
    SessionChooser chooser(_object);
    QVERIFY(chooser.attached());
    // A row is session, uid, status, timestamp: { 4, 2, 2, 200 } becomes "200/2/2". The row of
    // session 9 has no definition and must not leak into session 4.
    QVERIFY(WriteSqlLog(path("one.db3"), { { 4, XmlA, "2024-03-01T10:00:00" } },
        { { 4, 1, 1, 100 }, { 9, 2, 1, 150 }, { 4, 2, 2, 200 } }));
    const auto result = _parser->parse(path("one.db3"));
    // The error may be read only from a failed result, hence the choice in the message.
    QVERIFY2(result, result ? "" : result.error().c_str());
    QCOMPARE(chooser.calls, 0);
    QCOMPARE(_parser->getTreeXML(), XmlA);
    QCOMPARE(transitionsOf(_parser), (QStringList { "100/1/1", "200/2/2" }));
    QCOMPARE(*_parser->getLogInfo()->node_uids, (std::vector<std::uint16_t> { 1, 2 }));
    QVERIFY(_parser->getLogInfo()->snapshots.empty());
}

void TestSqlLog::sessionsWithEqualLabelsAreReachable()
{
    // Both dates print alike at one-second resolution; the chosen entry decides.
    QVERIFY(WriteSqlLog(path("twins.sqll"),
        { { 1, XmlA, "2024-03-01T10:00:00.100" }, { 2, XmlB, "2024-03-01T10:00:00.900" } },
        { { 1, 1, 1, 10 }, { 2, 7, 3, 20 } }));
    SessionChooser chooser(_object);
    QVERIFY(chooser.attached());
    // The answer is an index into the entries shown: 1 picks the second one, session 2, with XmlB
    // and its single transition "20/7/3".
    chooser.answer = 1;
    QVERIFY(_parser->parse(path("twins.sqll")));
    QCOMPARE(chooser.seen.size(), 2);
    // Equal labels show that the session cannot have been looked up by its text.
    QCOMPARE(chooser.seen[0], chooser.seen[1]);
    QCOMPARE(_parser->getTreeXML(), XmlB);
    QCOMPARE(transitionsOf(_parser), QStringList { "20/7/3" });
    chooser.answer = 0;
    QVERIFY(_parser->parse(path("twins.sqll")));
    QCOMPARE(_parser->getTreeXML(), XmlA);
}

void TestSqlLog::chooserSeesDateLabels()
{
    QVERIFY(WriteSqlLog(
        path("labels.db3"), { { 1, XmlA, "2024-03-01T10:00:00" }, { 2, XmlB, "not a date" } }, {}));
    SessionChooser chooser(_object);
    QVERIFY(chooser.attached());
    chooser.answer = 0;
    QVERIFY(_parser->parse(path("labels.db3")));
    const QString first = QDateTime(QDate(2024, 3, 1), QTime(10, 0)).toString(Qt::TextDate);
    // A date that cannot be read gives an empty label, but its session stays in the list and keeps
    // its position.
    QCOMPARE(chooser.seen, (QStringList { first, QString() }));
    QCOMPARE(chooser.titles, QStringList { "Choose session" });
    QCOMPARE(chooser.texts, QStringList { "Select the time which the session started" });
}

void TestSqlLog::cancelledChoice()
{
    QVERIFY(
        WriteSqlLog(path("cancel.db3"), { { 1, XmlA, "" }, { 2, XmlB, "" } }, { { 1, 1, 1, 1 } }));
    SessionChooser chooser(_object);
    QVERIFY(chooser.attached());
    // -1 stands for closing the dialog without a choice. Two sessions are needed, since a single
    // one opens without asking.
    chooser.answer = -1;
    const auto result = _parser->parse(path("cancel.db3"));
    QVERIFY(!result);
    QCOMPARE(result.error(), std::string("Canceled by the user"));
}

void TestSqlLog::uidNarrowingAndList()
{
    // Uids are cut to 16 bits: 70000 - 65536 = 4464, the same as the uid stored in the third row.
    QVERIFY(WriteSqlLog(path("uids.db3"), { { 1, XmlA, "" } },
        { { 1, 70000, 1, 1 }, { 1, 3, 1, 2 }, { 1, 4464, 2, 3 }, { 1, 3, 2, 4 } }));
    QVERIFY(_parser->parse(path("uids.db3")));
    QCOMPARE(transitionsOf(_parser), (QStringList { "1/4464/1", "2/3/1", "3/4464/2", "4/3/2" }));
    // The uids are listed once each in order of first appearance, not sorted, so 4464 stays ahead
    // of 3.
    QCOMPARE(*_parser->getLogInfo()->node_uids, (std::vector<std::uint16_t> { 4464, 3 }));
}

void TestSqlLog::transitionsOutOfOrderAreSorted()
{
    // Stored order breaks ties.
    QVERIFY(WriteSqlLog(path("order.db3"), { { 1, XmlA, "" } },
        { { 1, 1, 1, 300 }, { 1, 2, 1, 100 }, { 1, 3, 1, 300 }, { 1, 4, 1, 100 } }));
    QVERIFY(_parser->parse(path("order.db3")));
    // Uids 2 and 4 share time 100, and 1 and 3 share 300; each pair keeps its stored order, which
    // an unstable sort would not promise.
    QCOMPARE(transitionsOf(_parser), (QStringList { "100/2/1", "100/4/1", "300/1/1", "300/3/1" }));
}

void TestSqlLog::statusOutsideEnumerationIsKept()
{
    std::vector<SqlTransition> rows;
    // All rows share one uid and one timestamp, so the status alone tells them apart and their
    // order must be the stored one.
    for (const qint64 state : { 0LL, 4LL, 5LL, 12LL, 14LL, 255LL })
        rows.push_back({ 1, 1, state, 10 });
    QVERIFY(WriteSqlLog(path("status.db3"), { { 1, XmlA, "" } }, rows));
    QVERIFY(_parser->parse(path("status.db3")));
    QCOMPARE(transitionsOf(_parser),
        (QStringList { "10/1/0", "10/1/4", "10/1/5", "10/1/12", "10/1/14", "10/1/255" }));
    // Six transitions of the same node still give a single uid.
    QCOMPARE(*_parser->getLogInfo()->node_uids, std::vector<std::uint16_t> { 1 });
}

void TestSqlLog::sessionWithoutTransitions()
{
    // The only transition belongs to session 2, which leaves session 1 with a tree and nothing to
    // replay; that is a valid log.
    QVERIFY(WriteSqlLog(path("empty.db3"), { { 1, XmlA, "" } }, { { 2, 1, 1, 1 } }));
    QVERIFY(_parser->parse(path("empty.db3")));
    QVERIFY(_parser->getLogInfo()->transitions.empty());
    QCOMPARE(_parser->getTreeXML(), XmlA);
}

void TestSqlLog::malformed_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    // malformed() never creates this file, so opening it is what fails.
    QTest::newRow("no database") << "missing.db3"
                                 << "Error: connection with database failed";
    QTest::newRow("not a database")
        << "text.db3"
        << "Error: Definitions query with database failed: \nfile is not a database";
    QTest::newRow("no Definitions table")
        << "nodefs.db3"
        << "Error: Definitions query with database failed: \nno such table: Definitions";
    QTest::newRow("no Definitions rows") << "norows.db3"
                                         << "Error: No Definitions in database";
    // The expected text is only the start of the message; whatever detail follows is not compared.
    QTest::newRow("no Transitions table") << "notrans.db3"
                                          << "Error: Transitions query with database failed";
}

void TestSqlLog::malformed()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    // SQLite reads a file's header only when it is first needed, so this text file passes the
    // opening and fails at the first query.
    QVERIFY(WriteFile(path("text.db3"), QByteArray(600, 'x')));
    QVERIFY(WriteSqlLog(path("norows.db3"), {}, {}));
    // The last argument leaves out the Transitions table, so the definitions are read before the
    // failure.
    QVERIFY(WriteSqlLog(path("notrans.db3"), { { 1, XmlA, "" } }, {}, false));
    QVERIFY(ExecSql(path("nodefs.db3"), "CREATE TABLE Transitions (session_id INTEGER)"));
    const auto result = _parser->parse(path(file));
    QVERIFY(!result);
    QVERIFY2(QString::fromStdString(result.error()).startsWith(error), result.error().c_str());
}

void TestSqlLog::computedTablesAreRefused_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("error");
    // An ordinary table with one valid session, so that in the rows using it only Transitions can
    // cause a refusal.
    const QByteArray definitions = "CREATE TABLE Definitions (session_id INTEGER, xml_tree BLOB, "
                                   "date TEXT); INSERT INTO Definitions VALUES (1, '<root/>', '');";
    // The counterpart for rows whose Definitions are at fault: a plain table without rows.
    const QByteArray transitions = "CREATE TABLE Transitions (session_id INTEGER, uid INTEGER, "
                                   "state INTEGER, timestamp INTEGER);";
    // regression: a recursive view made the read endless
    QTest::newRow("endless Transitions view") << definitions
            + "CREATE VIEW Transitions AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
              "FROM c) SELECT 1 AS session_id, x AS uid, 1 AS state, x AS timestamp FROM c;"
                                              << "Error: Transitions query with database failed";
    // regression: a view made up a value of gigabytes
    QTest::newRow("huge Definitions view")
        << "CREATE VIEW Definitions AS SELECT 1 AS session_id, zeroblob(400000000) AS xml_tree, "
           "'' AS date;"
            + transitions
        << "Error: Definitions query with database failed: \nDefinitions is not a table";
    // regression: a computed column of a real table did the same
    QTest::newRow("huge computed column")
        << "CREATE TABLE Definitions (session_id INTEGER, xml_tree BLOB AS (zeroblob(400000000)) "
           "VIRTUAL, date TEXT); INSERT INTO Definitions (session_id, date) VALUES (1, '');"
            + transitions
        << "Error: Definitions query with database failed: \nstring or blob too big";
    // The counter-case: 3000 rows are really stored, each with just its session_id, while the
    // other columns are computed as 1. An empty error text marks it as a log that must open.
    QTest::newRow("dense stored rows are read") << definitions
            + "CREATE TABLE Transitions (session_id INTEGER, uid INTEGER AS (1) VIRTUAL, state "
              "INTEGER AS (1) VIRTUAL, timestamp INTEGER AS (1) VIRTUAL);"
              "INSERT INTO Transitions (session_id) SELECT 1 FROM (WITH RECURSIVE c(x) AS (SELECT "
              "1 UNION ALL SELECT x + 1 FROM c LIMIT 3000) SELECT x FROM c);"
                                                << QString();
}

void TestSqlLog::computedTablesAreRefused()
{
    QFETCH(QByteArray, sql);
    QFETCH(QString, error);
    QVERIFY(ExecSql(path("computed.db3"), sql.constData()));
    const auto result = _parser->parse(path("computed.db3"));
    if (error.isEmpty()) {
        // Rows stored in the file are read, however few bytes each takes.
        QVERIFY2(result, result ? "" : result.error().c_str());
        QCOMPARE(_parser->getLogInfo()->transitions.size(), std::size_t { 3000 });
        return;
    }
    QVERIFY(!result);
    QVERIFY2(QString::fromStdString(result.error()).startsWith(error), result.error().c_str());
    // The parser is shared, so a tree from an earlier parse must not remain after a refusal
    // either.
    QVERIFY(_parser->getTreeXML().isEmpty());
}

void TestSqlLog::treeWithTooManyAttributesIsRefused()
{
    QByteArray xml = "<root><BehaviorTree ID=\"A\"><Wide";
    // The loop includes the limit itself, so a0 to a16384 make 16385 attributes, one too many. The
    // names differ because XML forbids repeating one within an element.
    for (std::size_t i = 0; i <= sapla::MaxElementAttributes; ++i)
        xml += " a" + QByteArray::number(qulonglong(i)) + "=\"\"";
    xml += "/></BehaviorTree></root>";
    QVERIFY(WriteSqlLog(path("wide.db3"), { { 1, xml, "" } }, { { 1, 1, 1, 1 } }));
    const auto result = _parser->parse(path("wide.db3"));
    QVERIFY(!result);
    QVERIFY2(result.error().find("more than 16384 attributes") != std::string::npos,
        result.error().c_str());
    // The check has to come before the tree is handed out, so nothing of the wide element may be
    // left to read.
    QVERIFY(_parser->getTreeXML().isEmpty());
}

void TestSqlLog::missingFileIsNotCreated()
{
    const QString missing = path("stale-recent-entry.sqll");
    // SQLite by default creates a database that does not exist; opening a log must not do that, or
    // a mistyped or deleted path would leave an empty file behind.
    QVERIFY(!_parser->parse(missing));
    QVERIFY(!QFile::exists(missing));
}
