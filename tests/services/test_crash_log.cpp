/*
 * Checks the crash log by letting a separate probe process crash and then reading what it left on
 * disk and on standard error. Each test makes its own ProbeRun, runs it in a named mode and looks
 * at its exit status, its captured output or the file at crashLog(). crashLines() reads that file
 * without its blank lines.
 */
#include "probe_run.h"
#include "test_classes.h"

#include <QFile>

namespace {

QStringList crashLines(const ProbeRun& probe)
{
    QFile file(probe.crashLog());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

void TestCrashLog::crashLeavesHeaderTraceAndFooter()
{
    ProbeRun probe;
    QVERIFY(probe.run("crash-first"));
    QCOMPARE(probe.exitStatus, QProcess::CrashExit);
    const QStringList lines = crashLines(probe);
    // Guards first() and last() below, which need a non-empty list: a missing log gives an empty
    // one and the test ends here.
    QVERIFY(lines.size() > 3);
    QCOMPARE(lines.first(), "version: 1.7.1");
    QCOMPARE(lines.last(), QString(29, '-'));
    const QString text = lines.join('\n');
    // The trace is symbolised: the faulting function is named, with its source line.
    QVERIFY2(text.contains("probeCrashFirst"), qPrintable(text));
    QVERIFY(text.contains("services_probe.cpp"));
    QVERIFY(text.contains("most recent call first"));
    // A regular file gets no colour codes.
    QVERIFY(!text.contains("\033["));
    QVERIFY(probe.standardError.contains("\nSaving backlog in: " + probe.crashLog().toUtf8()));
    QVERIFY(probe.standardError.contains("probeCrashFirst"));
}

void TestCrashLog::secondCrashReplacesFirst()
{
    ProbeRun probe;
    QVERIFY(probe.run("crash-first"));
    QVERIFY(probe.run("crash-second"));
    const QString text = crashLines(probe).join('\n');
    QVERIFY(text.contains("probeCrashSecond"));
    QVERIFY(!text.contains("probeCrashFirst"));
    // One header after two crashes shows that the file was overwritten, not appended to.
    QCOMPARE(text.count("version: 1.7.1"), 1);
}

void TestCrashLog::crashBeforeConfigureWritesNoFile()
{
    ProbeRun probe;
    QVERIFY(probe.run("crash-early"));
    QCOMPARE(probe.exitStatus, QProcess::CrashExit);
    QVERIFY(probe.standardError.contains("probeCrashFirst"));
    // The empty path is still announced.
    QVERIFY(probe.standardError.contains("\nSaving backlog in: "));
    // An absolute path would put a slash here.
    QVERIFY(!probe.standardError.contains("Saving backlog in: /"));
    QVERIFY(!QFile::exists(probe.crashLog()));
}
