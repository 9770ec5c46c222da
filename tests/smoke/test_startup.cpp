// Starts the real program offscreen, as a user would from a terminal, and ends it the way a
// desktop session does (SIGTERM): it must come up, stay up and close through its window.
#include "test_paths.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void comesUpAndQuitsCleanly();
    void quitsCleanlyFromTheMonitorMode();

private:
    void runAndTerminate(const QTemporaryDir& home);
    static QString settingsPath(const QTemporaryDir& home)
    {
        return home.filePath("config/ZirorUravevir/Sapla2.ini");
    }
};

// Runs the program with its folders below `home`, lets it come up, ends it with SIGTERM and
// checks that it closed through its window, which stores its geometry on the way out.
void TestStartup::runAndTerminate(const QTemporaryDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QString::fromUtf8(sapla::test::BinDir()) + "/sapla2", { "--nosplash" });
    QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));

    // Up: still running after the window has had time to be built and shown.
    QVERIFY2(!program.waitForFinished(3000), program.readAll().constData());

    // Only a running program is signalled: a pid of 0 would reach the whole process group.
    const qint64 pid = program.processId();
    QVERIFY(program.state() == QProcess::Running && pid > 0);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    QVERIFY2(program.waitForFinished(15000), "the program did not end after SIGTERM");
    const QByteArray output = program.readAll();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, output.constData());

    QSettings settings(settingsPath(home), QSettings::IniFormat);
    QVERIFY2(settings.contains("MainWindow::geometry"), output.constData());
}

void TestStartup::comesUpAndQuitsCleanly()
{
    QTemporaryDir home;
    runAndTerminate(home);
}

// Started in the monitor mode (remembered from the last run), the program ends through the
// mode's teardown: the monitor client's tasks and the mode's panels go without a crash.
void TestStartup::quitsCleanlyFromTheMonitorMode()
{
    QTemporaryDir home;
    QSettings(settingsPath(home), QSettings::IniFormat).setValue("APP::Mode", "Monitor");
    runAndTerminate(home);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
