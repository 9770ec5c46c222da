/*
 * Exercises the btlog parser and writer plugins through real files: most parser tests build the
 * bytes by hand, write them to the temporary folder, parse them and compare the result as short
 * texts. The writer tests go the other way and compare the bytes left on disk, and the round trip
 * joins both directions. One parser and one writer, fetched before the first test, serve the whole
 * class, so each test starts with whatever the previous one left in them. The data functions
 * supply boundary files whose sizes follow from the two layouts, the current one with a magic text
 * and the older one without.
 */
#include "log_fixtures.h"
#include "plugin_access.h"
#include "test_classes.h"
#include "test_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTest>

#include <limits>

using namespace fixtures;

namespace {

// The uids run from 1 to 4 in document order, which is the list the layout tests expect. The
// umlaut takes two bytes in UTF-8, so a length counted in characters would cut the XML one byte
// short.
const QByteArray TreeXml = R"(<?xml version="1.0"?>
<root KSTRN_format="4">
  <BehaviorTree ID="Main">
    <Sequence _uid="1">
      <Wait _uid="2" name="Wärten"/>
      <Fallback _uid="3"><Check _uid="4"/></Fallback>
    </Sequence>
  </BehaviorTree>
</root>
)";

// Puts the text into the attribute unchanged, so that a test can pass digits, signs or letters and
// see how the parser reads them.
QByteArray withUid(const QByteArray& uid)
{
    return "<root><BehaviorTree ID=\"T\"><A _uid=\"" + uid + "\"/></BehaviorTree></root>";
}

// Needs a log info, so call it only after a parse or a clear: before those the pointer is null.
// The list is returned by value and outlives the next parse.
std::vector<std::uint16_t> uidsOf(LogParser* parser)
{
    return *parser->getLogInfo()->node_uids;
}

// Gives time/uid/status, such as "1005/1/1" for a RUNNING record of node 1. The status is printed
// as a number, so a value without an enumerator still shows and can be compared.
QString describe(const sapla::LogTransition& t)
{
    return QStringLiteral("%1/%2/%3").arg(t.timestamp.count()).arg(t.node_uid).arg(int(t.status));
}

QStringList transitionsOf(LogParser* parser)
{
    QStringList out;
    for (const auto& t : parser->getLogInfo()->transitions)
        out << describe(t);
    return out;
}

// A file that can't be opened reads as empty, which then shows up as a mismatch in the caller's
// comparison.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString TestTraceLog::path(const QString& name) const
{
    return _dir.filePath(name);
}

void TestTraceLog::initTestCase()
{
    // A failed check here makes Qt Test skip the test functions of the class, so none of them runs
    // with a null plugin or without a folder.
    QVERIFY(_dir.isValid());
    _parser = Parser("TraceLogParser");
    _writer = Writer("FileLogger2");
    QVERIFY(_parser);
    QVERIFY(_writer);
}

void TestTraceLog::identities()
{
    QCOMPARE(_parser->acceptingFileSuffix(), QStringList { "btlog" });
    QCOMPARE(_parser->name(), QString("TraceLogParser"));
    QVERIFY(!_parser->isVersion3());
    QCOMPARE(_writer->name(), QString("FileLogger2"));
    QCOMPARE(_writer->suggestedFileSuffix(), QString("btlog"));
    QVERIFY(!_writer->isVersion3());
}

// QPluginLoader reads the metadata without loading the library. A library that is missing gives an
// empty object, so the comparison of the interface id fails for it too. The last check holds the
// plugins to having no JSON data of their own embedded.
void TestTraceLog::metadataHoldsInterfaceAndClassOnly()
{
    const QStringList plugins[] = { { "libTraceLogParser.so", LogParser_iid, "TraceLogParser" },
        { "libFlatLogParser.so", LogParser_iid, "FlatLogParser" },
        { "libSqlLogParser.so", LogParser_iid, "SqlLogParser" },
        { "libTraceLogWriter.so", LogWriter_iid, "TraceLogWriter" } };
    for (const QStringList& plugin : plugins) {
        const QJsonObject meta
            = QPluginLoader(QDir(QString::fromUtf8(sapla::test::BinDir())).filePath(plugin[0]))
                  .metaData();
        QCOMPARE(meta.value("IID").toString(), plugin[1]);
        QCOMPARE(meta.value("className").toString(), plugin[2]);
        QVERIFY2(!meta.contains("MetaData"), qPrintable(plugin[0]));
    }
}

// This needs a parser that has not parsed anything yet. The parser is shared and Qt Test runs the
// slots in the order of their declaration, so this test has to stay ahead of those that parse.
// After clear() there is an empty log instead of a null pointer.
void TestTraceLog::logInfoIsNullBeforeFirstParse()
{
    QVERIFY(!_parser->getLogInfo());
    _parser->clear();
    QVERIFY(_parser->getLogInfo());
    QVERIFY(_parser->getLogInfo()->transitions.empty());
}

void TestTraceLog::currentLayout()
{
    // The second record has the largest time and so must move to the end. Its offset, 78187493530,
    // needs more than 32 bits, so a reader that drops the upper bytes would give a wrong time. The
    // third record names a node that the tree doesn't have, and is kept all the same.
    const QByteArray bytes = TraceHead(TreeXml, 1000) + TraceRecord(5, 1, 1)
        + TraceRecord(0x123456789AULL, 2, 2) + TraceRecord(7, 0xFFFF, 12);
    QVERIFY(WriteFile(path("current.btlog"), bytes));
    const auto previous = _parser->getLogInfo();
    QVERIFY(_parser->parse(path("current.btlog")));
    QCOMPARE(_parser->getTreeXML(), TreeXml);
    QVERIFY(_parser->getLogInfo() != previous); // a new record per parse
    QCOMPARE(uidsOf(_parser), (std::vector<std::uint16_t> { 1, 2, 3, 4 }));
    // Sorted by time: 1005, 1007, then the 40-bit offset.
    QCOMPARE(transitionsOf(_parser),
        (QStringList {
            "1005/1/1", "1007/65535/12", QString("%1/2/2").arg(1000 + 0x123456789ALL) }));
    QVERIFY(_parser->getLogInfo()->snapshots.empty());
}

void TestTraceLog::legacyLayout()
{
    // The reference time is signed: -50 plus the offsets 10 and 20 gives -40 and -30. The file has
    // the same suffix as the current layout, so the parser has to tell the two apart by their
    // content.
    const QByteArray bytes
        = LegacyHead(TreeXml, -50) + LegacyRecord(10, 3, 3) + LegacyRecord(20, 4, 4);
    QVERIFY(WriteFile(path("legacy.btlog"), bytes));
    QVERIFY(_parser->parse(path("legacy.btlog")));
    QCOMPARE(_parser->getTreeXML(), TreeXml);
    QCOMPARE(uidsOf(_parser), (std::vector<std::uint16_t> { 1, 2, 3, 4 }));
    QCOMPARE(transitionsOf(_parser), (QStringList { "-40/3/3", "-30/4/4" }));
}

void TestTraceLog::legacyRecordWithAllBitsSet()
{
    // The three status bits read as they are: 7 is kept, as every other recorded value.
    const QByteArray bytes = LegacyHead(TreeXml, 1) + Little<std::uint64_t>(~std::uint64_t { 0 });
    // The 64 bits split into 45 for the time, 16 for the uid and 3 for the status. With all of
    // them set the offset is 35184372088831, and the reference time 1 makes it 35184372088832. The
    // uid is 65535 and the status 7.
    QVERIFY(WriteFile(path("bits.btlog"), bytes));
    QVERIFY(_parser->parse(path("bits.btlog")));
    QCOMPARE(transitionsOf(_parser), QStringList { "35184372088832/65535/7" });
}

void TestTraceLog::successEdges_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    // The head takes 18 bytes of magic, 1 of protocol, 4 of length, the n bytes of XML and 8 of
    // reference time, which makes 31 + n. A record takes 9 more, so 4 trailing bytes can't form
    // one. The two shortened heads leave 5 and 0 bytes of the reference time, and both still have
    // to parse.
    const QByteArray head = TraceHead(TreeXml, 0);
    QTest::newRow("no transitions, 31 + n bytes") << head << 0;
    QTest::newRow("4 trailing bytes ignored") << head + TraceRecord(1, 1, 1) + "abcd" << 1;
    QTest::newRow("ends inside first_timestamp") << head.left(head.size() - 3) << 0;
    QTest::newRow("ends right after the XML") << head.left(head.size() - 8) << 0;
    QTest::newRow("legacy with trailing bytes")
        << LegacyHead(TreeXml, 0) + LegacyRecord(1, 1, 1) + "xyz" << 1;
}

void TestTraceLog::successEdges()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QVERIFY(WriteFile(path("edge.btlog"), bytes));
    const auto result = _parser->parse(path("edge.btlog"));
    // The error text exists only for a failed parse, and the macro may evaluate its message even
    // when the check holds, hence the choice between the two.
    QVERIFY2(result, result ? "" : result.error().c_str());
    QCOMPARE(_parser->getTreeXML(), TreeXml);
    QCOMPARE(int(_parser->getLogInfo()->transitions.size()), count);
}

void TestTraceLog::malformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Qt Test stores a bare string literal in a row as a QString, which is why this column has
    // that type and the literals for the bytes column are wrapped in QByteArray.
    QTest::addColumn<QString>("error");
    const QByteArray magic = "KSTRN4-FileLogger2";
    const QString corrupted = "Corrupted file";
    QTest::newRow("empty") << QByteArray() << corrupted;
    QTest::newRow("10 bytes") << QByteArray("0123456789") << corrupted;
    // One byte short of the 18-byte magic, so the file doesn't count as the current layout.
    QTest::newRow("17 bytes of the magic") << magic.left(17) << corrupted;
    QTest::newRow("protocol 2") << TraceHead(TreeXml, 0, 2) << "Not supporting protocol number [2]";
    QTest::newRow("protocol 255") << TraceHead(TreeXml, 0, 255)
                                  << "Not supporting protocol number [255]";
    // A file that ends right after the magic is reported as protocol 0, not as a corrupted file.
    QTest::newRow("protocol byte missing") << magic << "Not supporting protocol number [0]";
    QTest::newRow("length field short") << magic + '\x01' + "ab" << corrupted;
    QTest::newRow("negative length")
        << magic + '\x01' + Little<std::int32_t>(-1) + "x" << corrupted;
    QTest::newRow("length past the end")
        << magic + '\x01' + Little<std::uint32_t>(0x7FFFFFF0) + "<root/>" << corrupted;
    // The XML has 7 bytes and the length says 8, the smallest excess there can be. The row before
    // it has a length near the top of the signed range, where adding it to a position in 32 bits
    // would overflow.
    QTest::newRow("length one past the end")
        << magic + '\x01' + Little<std::uint32_t>(8) + "<root/>" << corrupted;
    QTest::newRow("legacy length past the end")
        << Little<std::uint32_t>(0xFFFFFFFF) + QByteArray(40, 'a') << corrupted;
    QTest::newRow("legacy length below 14")
        << Little<std::uint32_t>(13) + QByteArray(40, 'a') << corrupted;
    QTest::newRow("XML not well formed") << TraceHead("<root><BehaviorTree></root>",
        0) << "Error parsing the XML:\nError=XML_ERROR_MISMATCHED_ELEMENT";
    QTest::newRow("uid without digits")
        << TraceHead(withUid("abc"), 0) << "Invalid node uid \"abc\" in the XML";
    // This is 2^31, one more than the largest accepted value, 2147483647, which has a row of its
    // own in uidTexts_data().
    QTest::newRow("uid beyond 32 bits")
        << TraceHead(withUid("2147483648"), 0) << "Invalid node uid \"2147483648\" in the XML";
}

void TestTraceLog::malformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QVERIFY(WriteFile(path("bad.btlog"), bytes));
    const auto result = _parser->parse(path("bad.btlog"));
    // Has to come before the text is read, since a successful result has no error to look at.
    QVERIFY(!result);
    // tinyxml2 adds the position after its error name.
    QVERIFY2(QString::fromStdString(result.error()).startsWith(error), result.error().c_str());
}

// The text is read as a leading 32-bit integer, then cut to its low 16 bits. 70000 - 65536 gives
// 4464, and both -1 and 2147483647 have their low 16 bits all set, which gives 65535. Whatever
// follows the digits is ignored.
void TestTraceLog::uidTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("uid");
    QTest::newRow("70000 narrows") << QByteArray("70000") << 4464;
    QTest::newRow("-1") << QByteArray("-1") << 65535;
    QTest::newRow("trailing letters") << QByteArray("12abc") << 12;
    QTest::newRow("leading space and sign") << QByteArray("  +7") << 7;
    QTest::newRow("int32 max") << QByteArray("2147483647") << 65535;
}

void TestTraceLog::uidTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(int, uid);
    QVERIFY(WriteFile(path("uid.btlog"), TraceHead(withUid(text), 0)));
    QVERIFY(_parser->parse(path("uid.btlog")));
    QCOMPARE(uidsOf(_parser), std::vector<std::uint16_t> { static_cast<std::uint16_t>(uid) });
}

void TestTraceLog::uidsOfSeveralTreesInDocumentOrder()
{
    // X has no uid and adds nothing, and Other lies outside the behavior trees, so 99 must not
    // appear. Z comes before W because children are visited before the next sibling. The uid 1
    // occurs twice and is listed twice: duplicates are not merged.
    const QByteArray xml
        = "<root><BehaviorTree ID=\"A\"><S _uid=\"5\"><X/><Y _uid=\"6\"><Z _uid=\"7\"/>"
          "</Y><W _uid=\"8\"/></S></BehaviorTree><Other _uid=\"99\"/>"
          "<BehaviorTree ID=\"B\"><Q _uid=\"1\"/><Q _uid=\"1\"/></BehaviorTree></root>";
    QVERIFY(WriteFile(path("two.btlog"), TraceHead(xml, 0)));
    QVERIFY(_parser->parse(path("two.btlog")));
    QCOMPARE(uidsOf(_parser), (std::vector<std::uint16_t> { 5, 6, 7, 8, 1, 1 }));

    // A document without a root element reads with no uids.
    QVERIFY(WriteFile(path("noroot.btlog"), TraceHead("<?xml version=\"1.0\"?><!-- c -->", 0)));
    QVERIFY(_parser->parse(path("noroot.btlog")));
    QVERIFY(uidsOf(_parser).empty());
}

void TestTraceLog::statusOutsideEnumerationIsKept()
{
    QByteArray bytes = TraceHead(TreeXml, 0);
    QStringList expected;
    for (const int status : { 0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 255 }) {
        // The status doubles as the time offset. The list ascends, so sorting by time leaves the
        // records in the order in which the expected texts are added.
        bytes += TraceRecord(status, 1, static_cast<std::uint8_t>(status));
        // A single arg() replaces both markers, so status 12 gives "12/1/12".
        expected << QStringLiteral("%1/1/%1").arg(status);
    }
    QByteArray legacy = LegacyHead(TreeXml, 0);
    // The older layout has three bits for the status, so 7 is the largest value it can hold.
    for (const int status : { 5, 6, 7 })
        legacy += LegacyRecord(status, 2, static_cast<std::uint8_t>(status));
    QVERIFY(WriteFile(path("status.btlog"), bytes));
    QVERIFY(_parser->parse(path("status.btlog")));
    QCOMPARE(transitionsOf(_parser), expected);
    QVERIFY(WriteFile(path("status-legacy.btlog"), legacy));
    QVERIFY(_parser->parse(path("status-legacy.btlog")));
    QCOMPARE(transitionsOf(_parser), (QStringList { "5/2/5", "6/2/6", "7/2/7" }));
}

void TestTraceLog::transitionsOutOfOrderAreSorted()
{
    // Equal times keep their file order.
    const QByteArray bytes = TraceHead(TreeXml, 100) + TraceRecord(30, 1, 1) + TraceRecord(10, 2, 1)
        + TraceRecord(30, 3, 2) + TraceRecord(10, 4, 2);
    QVERIFY(WriteFile(path("order.btlog"), bytes));
    QVERIFY(_parser->parse(path("order.btlog")));
    QCOMPARE(transitionsOf(_parser), (QStringList { "110/2/1", "110/4/2", "130/1/1", "130/3/2" }));
}

void TestTraceLog::referenceTimeOverflowIsCorrupted()
{
    const qint64 max = std::numeric_limits<qint64>::max();
    // The largest reference time plus an offset of 1 no longer fits 64 signed bits. The parser has
    // to refuse the file rather than let the sum wrap to a negative time.
    QVERIFY(WriteFile(path("ovf.btlog"), TraceHead(TreeXml, max) + TraceRecord(1, 1, 1)));
    const auto result = _parser->parse(path("ovf.btlog"));
    QVERIFY(!result);
    QCOMPARE(result.error(), std::string("Corrupted file"));

    // The legacy offsets are 45 bits wide: the largest one still fits.
    const qint64 legacy_max = max - ((qint64 { 1 } << 45) - 1);
    QVERIFY(WriteFile(path("ovf-legacy.btlog"),
        LegacyHead(TreeXml, legacy_max) + Little<std::uint64_t>((std::uint64_t { 1 } << 45) - 1)));
    QVERIFY(_parser->parse(path("ovf-legacy.btlog")));
    QCOMPARE(_parser->getLogInfo()->transitions.at(0).timestamp.count(), max);
}

void TestTraceLog::referenceTimeWithoutRecordsIsAccepted()
{
    // Nothing is added to the reference time, so no value of it can overflow.
    const qint64 max = std::numeric_limits<qint64>::max();
    // The three trailing bytes are too few for a record, so they must not count as one and lead to
    // an addition.
    QVERIFY(WriteFile(path("ref.btlog"), TraceHead(TreeXml, max) + "abc"));
    const auto result = _parser->parse(path("ref.btlog"));
    QVERIFY2(result, result ? "" : result.error().c_str());
    QVERIFY(_parser->getLogInfo()->transitions.empty());
}

void TestTraceLog::fileRewrittenWhileParsedDoesNotFault()
{
    // Another process truncates and rewrites the log while it is parsed: a mapped file would
    // fault on the pages cut away. Every parse must end with success or a text.
    QByteArray bytes = TraceHead(TreeXml, 0);
    // At 9 bytes a record this makes a file of about 3.6 MB, large enough for the rewriting to
    // overlap with the parsing.
    for (int i = 0; i < 400000; ++i)
        bytes += TraceRecord(i, 1, 1);
    const QString file = path("rewritten.btlog");
    QVERIFY(WriteFile(file, bytes));
    RewriteWhile(file, bytes, [&] {
        for (int i = 0; i < 40; ++i) {
            const auto result = _parser->parse(file);
            // Only these two failures are allowed: a file cut short breaks the lengths or the XML.
            // The macro returns from the lambda alone, so the checks after RewriteWhile() still
            // run.
            QVERIFY2(result || result.error() == "Corrupted file"
                    || result.error().starts_with("Error parsing the XML"),
                result ? "" : result.error().c_str());
        }
    });
    // Once the rewriting is over the file must be whole again and parse completely, which also
    // shows that the failed attempts left nothing behind in the parser.
    QVERIFY(_parser->parse(file));
    QCOMPARE(_parser->getLogInfo()->transitions.size(), std::size_t { 400000 });
}

void TestTraceLog::oversizedFileIsRefusedBeforeReading()
{
    // A sparse file of 2 GiB: refused by its size, not read into memory.
    const QString file = path("huge.btlog");
    // The file starts with a valid head, so its size is the only reason left to refuse it.
    QVERIFY(WriteFile(file, TraceHead(TreeXml, 0)));
    QVERIFY(QFile::resize(file, qint64 { 1 } << 31));
    const auto result = _parser->parse(file);
    QVERIFY(!result);
    QCOMPARE(result.error(), std::string("Log file is too large"));
    QVERIFY(QFile::remove(file));
}

void TestTraceLog::deviceWithoutEndIsNotReadForever()
{
    // Character devices report the size 0 and never end: nothing past that size is read.
    for (const char* device : { "/dev/zero", "/dev/urandom" }) {
        // The error is the same as for an empty file. If the parser read on regardless, this test
        // would hang or use up the memory instead of failing a comparison.
        const auto result = _parser->parse(device);
        QVERIFY(!result);
        QCOMPARE(result.error(), std::string("Corrupted file"));
    }
}

void TestTraceLog::failedParseLeavesNothing()
{
    // A good parse comes first, so that anything the failures don't clear away would still be
    // there for the checks at the end. After a failure the log info is empty but not null.
    QVERIFY(WriteFile(path("good.btlog"), TraceHead(TreeXml, 0) + TraceRecord(1, 1, 1)));
    QVERIFY(_parser->parse(path("good.btlog")));
    const auto result = _parser->parse(path("does-not-exist.btlog"));
    QVERIFY(!result);
    QCOMPARE(result.error(), std::string("Can't open file"));
    QVERIFY(WriteFile(path("bad.btlog"), TraceHead(TreeXml, 0, 3)));
    QVERIFY(!_parser->parse(path("bad.btlog")));
    QVERIFY(_parser->getTreeXML().isEmpty());
    QVERIFY(_parser->getLogInfo()->transitions.empty());
}

void TestTraceLog::treeWithTooManyAttributesIsRefused()
{
    // regression: the XML library spent seconds on one element of 40,000 attributes
    QByteArray xml = "<root><BehaviorTree ID=\"A\"><Wide";
    for (int i = 0; i < 40000; ++i)
        xml += " a" + QByteArray::number(i) + "=\"\"";
    xml += "/></BehaviorTree></root>";
    QVERIFY(WriteFile(path("wide.btlog"), TraceHead(xml, 0) + TraceRecord(1, 1, 1)));
    QElapsedTimer clock;
    // Started after the file is written, so that only the parse counts towards the limit of one
    // second.
    clock.start();
    const auto result = _parser->parse(path("wide.btlog"));
    QVERIFY(!result);
    QVERIFY2(result.error().find("more than 16384 attributes") != std::string::npos,
        result.error().c_str());
    QVERIFY(clock.elapsed() < 1000);
}

void TestTraceLog::writerBytes()
{
    const QString xml = QStringLiteral("<root><BehaviorTree ID=\"Bäume\"/></root>");
    const QByteArray utf8 = xml.toUtf8();
    QVERIFY(_writer->startLogging(path("w.btlog"), xml, "1234567"));
    _writer->appendTransition(Microseconds(0x0000BBBBAAAA9999LL), BT::IDLE_FROM_SUCCESS, 0x1234);
    QVERIFY(_writer->stopLogging());
    // The numbers are stored with the low byte first. The time keeps 6 of its 8 bytes, the uid
    // 0x1234 becomes 34 12, and the status 12 is one byte, 0c. The reference time is passed as
    // text but stored as a 64-bit integer.
    const QByteArray expected = QByteArray("KSTRN4-FileLogger2") + '\x01'
        + Little<std::uint32_t>(static_cast<std::uint32_t>(utf8.size())) + utf8
        + Little<std::int64_t>(1234567)
        + QByteArray::fromHex("9999aaaabbbb"
                              "3412"
                              "0c");
    QCOMPARE(readAll(path("w.btlog")), expected);
    QVERIFY(utf8.size() > xml.size()); // the length counts bytes, not characters
}

void TestTraceLog::writerReferenceTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("stored");
    QTest::newRow("decimal") << "1700000000000000" << qint64(1700000000000000);
    QTest::newRow("negative") << "-5" << qint64(-5);
    QTest::newRow("empty") << "" << qint64(0);
    // Text that isn't a number as a whole stores 0. It isn't read up to the first letter, as the
    // parser does with uids.
    QTest::newRow("not a number") << "12ab" << qint64(0);
}

void TestTraceLog::writerReferenceTimes()
{
    QFETCH(QString, text);
    QFETCH(qint64, stored);
    QVERIFY(_writer->startLogging(path("t.btlog"), "<root/>", text));
    QVERIFY(_writer->stopLogging());
    const QByteArray bytes = readAll(path("t.btlog"));
    // The 7 is the length of "<root/>", the rest is the fixed part of the head.
    QCOMPARE(bytes.size(), 31 + 7); // no transitions: the file ends after first_timestamp
    QCOMPARE(bytes.right(8), Little<std::int64_t>(stored));
}

void TestTraceLog::writerKeepsLow48Bits()
{
    QVERIFY(_writer->startLogging(path("big.btlog"), "<root/>", "0"));
    // The time field has 48 bits, so 2^48 + 5 loses its top bit and is stored as 5. It neither
    // fails nor spills into the uid that follows.
    _writer->appendTransition(Microseconds((std::int64_t { 1 } << 48) + 5), BT::RUNNING, 9);
    QVERIFY(_writer->stopLogging());
    QCOMPARE(readAll(path("big.btlog")).right(9), TraceRecord(5, 9, 1));
}

void TestTraceLog::writerCannotOpen()
{
    const auto result = _writer->startLogging(path("missing/folder/x.btlog"), "<root/>", "0");
    QVERIFY(!result);
    QCOMPARE(result.error(), std::string("Can't open file in write mode"));
    // After a failed start the writer counts as not recording, so both this call and the stop
    // below must do nothing and report no error.
    _writer->appendTransition(Microseconds(1), BT::RUNNING, 1); // idle: nothing to write to
    QVERIFY(_writer->stopLogging());
}

void TestTraceLog::writerWriteErrorsAreReported()
{
    // A full disk: the header fits the file buffer, so the failure shows when the recording ends.
    QVERIFY(_writer->startLogging("/dev/full", "<root/>", "0"));
    for (int i = 0; i < 10; ++i)
        _writer->appendTransition(Microseconds(i), BT::RUNNING, 1);
    const auto result = _writer->stopLogging();
    QVERIFY(!result);
    // Only the start is compared, because the reason after the colon comes from the system.
    QVERIFY2(QString::fromStdString(result.error()).startsWith("Error writing the log file: "),
        result.error().c_str());
    // The next recording starts clean.
    QVERIFY(_writer->startLogging(path("after.btlog"), "<root/>", "0"));
    QVERIFY(_writer->stopLogging());
}

void TestTraceLog::writerIdleAppendWritesNothing()
{
    QVERIFY(_writer->startLogging(path("idle.btlog"), "<root/>", "0"));
    QVERIFY(_writer->stopLogging());
    _writer->appendTransition(Microseconds(1), BT::RUNNING, 1);
    QCOMPARE(readAll(path("idle.btlog")).size(), 31 + 7);
}

void TestTraceLog::roundTrip()
{
    const QString xml = QString::fromUtf8(TreeXml);
    QVERIFY(_writer->startLogging(path("rt.btlog"), xml, "1000000"));
    // The times ascend, so sorting in the parser can't move a record and both lists can be
    // compared by index. The two records at time 10 also need their order kept.
    const std::vector<sapla::LogTransition> sent = { { Microseconds(0), 1, BT::RUNNING },
        { Microseconds(10), 2, BT::RUNNING }, { Microseconds(10), 2, BT::SUCCESS },
        { Microseconds(25), 3, BT::FAILURE }, { Microseconds(40), 4, BT::SKIPPED },
        { Microseconds(99), 1, BT::IDLE_FROM_RUNNING } };
    for (const auto& t : sent)
        _writer->appendTransition(t.timestamp, t.status, t.node_uid);
    QVERIFY(_writer->stopLogging());

    QVERIFY(_parser->parse(path("rt.btlog")));
    QCOMPARE(_parser->getTreeXML(), TreeXml);
    // Refers into the parser's current log, so the parser must not parse again or be cleared
    // before the loop ends.
    const auto& got = _parser->getLogInfo()->transitions;
    QCOMPARE(got.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The parser returns absolute times: the offset 25 comes back as 1000025.
        QCOMPARE(got[i].timestamp.count(), sent[i].timestamp.count() + 1000000);
        QCOMPARE(got[i].node_uid, sent[i].node_uid);
        QCOMPARE(got[i].status, sent[i].status);
    }
}
