/*
 * Checks the message log at two levels. MessageLogLine() is called directly for the format of one
 * line, while ProbeRun starts a separate process whose standard error and log file are compared.
 * Date and time vary between runs, so the probe tests match them with DatePattern, and the direct
 * test passes a fixed "D".
 */
#include "probe_run.h"
#include "test_classes.h"
#include "utils/message_log.h"

#include <QFile>
#include <QRegularExpression>

namespace {

QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// "Wed May 20 03:40:13 1998": the toolkit's text date of the local time.
const QString DatePattern = R"(\w{3} \w{3} +\d{1,2} \d{2}:\d{2}:\d{2} \d{4})";

} // namespace

void TestMessageLog::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("line");
    QTest::newRow("debug") << int(QtDebugMsg) << "x";
    QTest::newRow("info") << int(QtInfoMsg) << "Info: D - x";
    QTest::newRow("warning") << int(QtWarningMsg) << "Warning: D - x";
    QTest::newRow("critical") << int(QtCriticalMsg) << "Critical: D - x";
    QTest::newRow("fatal") << int(QtFatalMsg) << "Fatal: D - x";
    // 77 stands for a type outside the known ones; like debug, it gets the bare text with no label
    // or date.
    QTest::newRow("unknown") << 77 << "x";
}

void TestMessageLog::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QString, line);
    QCOMPARE(MessageLogLine(static_cast<QtMsgType>(type), "D", "x"), line);
    // A marker inside the date is not substituted again.
    QCOMPARE(MessageLogLine(QtWarningMsg, "%1", "m"), "Warning: %1 - m");
}

void TestMessageLog::debugOnlyToStandardError()
{
    ProbeRun probe;
    QVERIFY(probe.run("log"));
    QCOMPARE(probe.exitCode, 0);
    const QStringList err = QString::fromUtf8(probe.standardError).split('\n', Qt::SkipEmptyParts);
    // The size is checked before the indexing below, since an index past the end of a QStringList
    // is an error, not a failed test.
    QCOMPARE(err.size(), 4);
    QCOMPARE(err[0], "plain debug");
    QVERIFY2(QRegularExpression("^Info: " + DatePattern + " - for your information$")
                 .match(err[1])
                 .hasMatch(),
        qPrintable(err[1]));
    QVERIFY2(
        QRegularExpression("^Warning: " + DatePattern + " - careful$").match(err[2]).hasMatch(),
        qPrintable(err[2]));
    QVERIFY2(QRegularExpression("^Critical: " + DatePattern + " - this is bad$")
                 .match(err[3])
                 .hasMatch(),
        qPrintable(err[3]));
    // The same lines in the file, without the debug one.
    QCOMPARE(fileLines(probe.messageLog()), err.mid(1));
}

void TestMessageLog::folderMadeOnFirstMessage()
{
    ProbeRun probe;
    // The folder must be missing beforehand, or the run could not show that logging creates it.
    QVERIFY(!QDir(probe.dataFolder()).exists());
    QVERIFY(probe.run("log"));
    QVERIFY(QFile::exists(probe.messageLog()));
    // A second run appends.
    QVERIFY(probe.run("log"));
    // Each run logs an info, a warning and a critical line to the file, so two runs give 2 * 3 =
    // 6; a file started afresh would hold 3.
    QCOMPARE(fileLines(probe.messageLog()).size(), 6);
}

void TestMessageLog::fatalWrittenBeforeAbort()
{
    ProbeRun probe;
    QVERIFY(probe.run("fatal"));
    QCOMPARE(probe.exitStatus, QProcess::CrashExit);
    const QStringList lines = fileLines(probe.messageLog());
    QCOMPARE(lines.size(), 1);
    QVERIFY(QRegularExpression("^Fatal: " + DatePattern + " - cannot go on$")
                .match(lines[0])
                .hasMatch());
    // Only the start is compared, because the crash output follows the message on standard error.
    QVERIFY(probe.standardError.startsWith(lines[0].toUtf8() + '\n'));
    // The abort is a fatal signal too: it leaves a crash log.
    QVERIFY(QFile::exists(probe.crashLog()));
}
