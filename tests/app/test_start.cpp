#include "app_start.h"
#include "test_classes.h"
#include "test_paths.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace {

struct ProgramRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ProgramRun runProgram(const QStringList& arguments)
{
    QProcess program;
    program.start(QString::fromUtf8(sapla::test::BinDir()) + "/sapla2", arguments);
    ProgramRun run;
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.exitCode = program.exitCode();
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    return run;
}

} // namespace

void TestStart::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("noSplash");
    QTest::newRow("nothing") << QStringList {} << true << "" << false;
    QTest::newRow("no splash") << QStringList { "--nosplash" } << true << "" << true;
    QTest::newRow("short file") << QStringList { "-f", "a.xml" } << true << "a.xml" << false;
    QTest::newRow("long file") << QStringList { "--file", "a b.xml" } << true << "a b.xml" << false;
    QTest::newRow("file with equals") << QStringList { "--file=p/t.btproj" } << true << "p/t.btproj" << false;
    QTest::newRow("switch before file") << QStringList { "--nosplash", "--file", "t.xml" } << true << "t.xml" << true;
    QTest::newRow("switch after file") << QStringList { "-f", "t.xml", "--nosplash" } << true << "t.xml" << true;
    QTest::newRow("unknown option") << QStringList { "--bogus" } << false << "" << false;
    QTest::newRow("missing value") << QStringList { "--file" } << false << "" << false;
}

void TestStart::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, parsed);
    QFETCH(QString, file);
    QFETCH(bool, noSplash);
    QCommandLineParser parser;
    AddStartOptions(parser);
    QCOMPARE(parser.parse(QStringList { "sapla2" } + arguments), parsed);
    if (!parsed)
        return;
    const StartOptions options = ReadStartOptions(parser);
    QCOMPARE(options.file, file);
    QCOMPARE(options.noSplash, noSplash);
}

void TestStart::helpText()
{
    const ProgramRun run = runProgram({ "--help" });
    QCOMPARE(run.exitCode, 0);
    const QString text = QString::fromUtf8(run.out);
    QVERIFY2(text.contains("Sapla 2. The Kestrune IDE"), qPrintable(text));
    QVERIFY(text.contains("-f, --file <open>"));
    QVERIFY(text.contains("Open file"));
    QVERIFY(text.contains("--nosplash"));
    QVERIFY(text.contains("Don't show the splash screen"));
}

void TestStart::unknownOptionEndsProgram()
{
    const ProgramRun run = runProgram({ "--bogus" });
    QVERIFY(run.exitCode != 0 && run.exitCode != -1);
    QVERIFY2(run.err.contains("bogus"), run.err.constData());
}

void TestStart::placedCentred()
{
    QWidget window;
    window.resize(300, 200);
    PlaceMainWindow(window);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(window.size(), QSize(1600, 800).boundedTo(available.size()));
    QCOMPARE(window.geometry().center(), available.center());
    // Never larger than the screen, so the mode bar is not cut off on a small one.
    QVERIFY(available.contains(window.geometry()));
}
