// The plug-in host, each case in a fresh process (the registries live for a whole process) on a
// folder of its own.
#include "test_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A build-time path to the folder of fake plug-ins; cases copy from it, so changed permissions and
// added names never touch the originals.
const QString FakeDir = QStringLiteral(FAKE_PLUGIN_DIR);

// Turns a bare name into the file name of a shared library, so "fake_dual" becomes
// "libfake_dual.so".
QString library(const QString& name)
{
    return QStringLiteral("lib%1.so").arg(name);
}

} // namespace

// Each case fills a folder, runs a separate probe program on it and checks the lines that the
// probe prints. The test framework uses one object for all cases, so init() has to renew the
// folders before each of them.
class TestPluginHost : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void emptyFolder();
    void nonPluginsArePassedOver();
    void duplicateNamesFirstListedKeeps();
    void pluginWithBothInterfaces();
    void namesInCodeUnitOrder();
    void loggerDefaultStoredOnce();
    void loggerSettingIsKept();
    void foreignPluginIsNeverInstantiated();
    void worldWritablePluginIsSkipped();
    void groupWritablePluginIsSkipped();
    void linkIsJudgedByTheRealFileAndItsFolder();
    void realPluginsOfTheBuild();

private:
    // Copies a fake plug-in into the case's folder, under its own library name unless `as` gives
    // another.
    void add(const QString& fake, const QString& as = {});
    // Starts the probe on `folder` and stores what it prints for lines() to search.
    QStringList run(const QString& folder);
    // Picks the stored lines that begin with `prefix` and returns them without it, in printed
    // order.
    QStringList lines(const QString& prefix) const;

    std::unique_ptr<QTemporaryDir> _folder;
    // Holds the settings and the marker file. It outlives a single run(), so a second run in the
    // same case sees what the first one stored.
    std::unique_ptr<QTemporaryDir> _home;
    QStringList _output;
};

void TestPluginHost::init()
{
    // Assigning a new pointer deletes the previous case's folder with all its files.
    _folder = std::make_unique<QTemporaryDir>();
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_folder->isValid() && _home->isValid());
}

void TestPluginHost::add(const QString& fake, const QString& as)
{
    const QString target = _folder->filePath(as.isEmpty() ? library(fake) : as);
    // QFile::copy never overwrites, so adding under a name already taken in the folder fails here.
    QVERIFY2(QFile::copy(QDir(FakeDir).filePath(library(fake)), target), qPrintable(target));
}

QStringList TestPluginHost::run(const QString& folder)
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QSettings looks for its files under this folder, which keeps the user's own settings out of
    // the test and unchanged.
    env.insert("XDG_CONFIG_HOME", _home->path());
    env.insert("FAKE_MARKER", _home->filePath("marker"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(HOST_PROBE), { folder });
    // False from waitForFinished covers a probe that did not start as well as one still running
    // after 60 seconds.
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return { QStringLiteral("probe failed: ") + probe.readAllStandardError() };
    // The newline that ends the output would otherwise add an empty last line.
    _output = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return _output;
}

QStringList TestPluginHost::lines(const QString& prefix) const
{
    QStringList found;
    for (const QString& line : _output) {
        // The space belongs to the match, so only the whole first word counts: "PARSER Dup fake"
        // gives "Dup fake" for the prefix "PARSER".
        if (line.startsWith(prefix + ' '))
            found << line.mid(prefix.size() + 1);
    }
    return found;
}

void TestPluginHost::emptyFolder()
{
    run(_folder->path());
    QCOMPARE(lines("PARSER"), QStringList());
    QCOMPARE(lines("WRITER"), QStringList());
    // Without a writer there is no name to store as the default logger, so the setting must stay
    // unset.
    QCOMPARE(lines("LOGGER"), QStringList { "(absent)" });
}

void TestPluginHost::nonPluginsArePassedOver()
{
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement.
    QVERIFY(QFile(_folder->filePath("libempty.so")).open(QIODevice::WriteOnly));
    QFile junk(_folder->filePath("libjunk.so"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the E
    // of "ELF" would become part of the escape.
    junk.write("\x7f"
               "ELF but nothing else");
    junk.close();
    QVERIFY(QFile(_folder->filePath("notes.txt")).open(QIODevice::WriteOnly));
    // A plug-in that loads elsewhere is put one level down, so finding a parser would mean that
    // subfolders are searched.
    QVERIFY(QDir(_folder->path()).mkdir("sub"));
    QVERIFY(QFile::copy(QDir(FakeDir).filePath(library("fake_parser_a")),
        _folder->filePath("sub/" + library("fake_parser_a"))));
    // The same working plug-in again, now under a hidden name, so only the leading dot can be why
    // it is left out.
    add("fake_parser_a", ".libhidden.so");
    add("fake_broken"); // declares the parser interface, fails to load
    run(_folder->path());
    QCOMPARE(lines("PARSER"), QStringList());
    QCOMPARE(lines("MSG"), QStringList());
}

void TestPluginHost::duplicateNamesFirstListedKeeps()
{
    add("fake_parser_a");
    add("fake_parser_b");
    run(_folder->path());
    QCOMPARE(lines("PARSER"), QStringList { "Dup fake" });
    // Both files load and report it, yet just one parser is listed. The messages are sorted
    // because their order is not part of this case.
    QStringList messages = lines("MSG");
    messages.sort();
    QCOMPARE(messages,
        (QStringList { "loaded Parser plugin: libfake_parser_a.so",
            "loaded Parser plugin: libfake_parser_b.so" }));
}

void TestPluginHost::pluginWithBothInterfaces()
{
    add("fake_dual");
    run(_folder->path());
    QCOMPARE(lines("PARSER"), QStringList { "Dual fake" });
    QCOMPARE(lines("WRITER"), QStringList { "Dual fake" });
    // One file brings two messages, the parser's before the writer's, and its writer also becomes
    // the default logger.
    QCOMPARE(lines("MSG"),
        (QStringList {
            "loaded Parser plugin: libfake_dual.so", "loaded Writer plugin: libfake_dual.so" }));
    QCOMPARE(lines("LOGGER"), QStringList { "Dual" });
}

void TestPluginHost::namesInCodeUnitOrder()
{
    add("fake_parser_lower");
    add("fake_parser_upper");
    run(_folder->path());
    // 'Z' is 0x5A and 'a' is 0x61, so "Zebra" comes first; an order that ignores case would put
    // "apple" first.
    QCOMPARE(lines("PARSER"), (QStringList { "Zebra fake", "apple fake" }));
}

void TestPluginHost::loggerDefaultStoredOnce()
{
    // Stored right after the first file that brings a writer, whatever comes later.
    add("fake_writer_b");
    run(_folder->path());
    QCOMPARE(lines("LOGGER"), QStringList { "WriterB" });
    // WriterA is listed ahead of WriterB in the second run, but the setting stored by the first
    // run is still in _home and wins.
    add("fake_writer_a");
    run(_folder->path());
    QCOMPARE(lines("WRITER"), (QStringList { "WriterA fake", "WriterB fake" }));
    QCOMPARE(lines("LOGGER"), QStringList { "WriterB" });
}

void TestPluginHost::loggerSettingIsKept()
{
    // The file must exist before the probe starts, at the place where QSettings looks below
    // XDG_CONFIG_HOME.
    QDir(_home->path()).mkpath("ZirorUravevir");
    QFile ini(_home->filePath("ZirorUravevir/Sapla2.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // QSettings writes ':' in a key as %3A and keeps keys without a group under [General], so this
    // sets "Settings::monitor_current_logger".
    ini.write("[General]\nSettings%3A%3Amonitor_current_logger=NotLoaded\n");
    // Closing flushes the text to disk, where the other process can read it.
    ini.close();
    add("fake_writer_a");
    run(_folder->path());
    // No loaded writer has this name, and still the setting is not replaced by WriterA.
    QCOMPARE(lines("LOGGER"), QStringList { "NotLoaded" });
}

void TestPluginHost::foreignPluginIsNeverInstantiated()
{
    add("fake_foreign");
    // A usable parser beside the foreign file shows that the folder was searched, so a missing
    // marker is not just the result of a run that did nothing.
    add("fake_parser_a");
    run(_folder->path());
    QCOMPARE(lines("PARSER"), QStringList { "Dup fake" });
    QVERIFY2(!QFile::exists(_home->filePath("marker")), "a plug-in of another interface was run");
}

void TestPluginHost::worldWritablePluginIsSkipped()
{
    add("fake_parser_a");
    QFile file(_folder->filePath(library("fake_parser_a")));
    // The bit is added to the permissions the copy already has, so nothing else about the file
    // changes.
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::WriteOther));
    run(_folder->path());
    QCOMPARE(lines("PARSER"), QStringList());

    // A folder anyone may write to is not searched at all.
    QVERIFY(file.setPermissions(file.permissions() & ~QFileDevice::WriteOther));
    QFile folder(_folder->path());
    // The file's own bit was cleared just above, which leaves the folder's as the only reason to
    // refuse.
    QVERIFY(folder.setPermissions(folder.permissions() | QFileDevice::WriteOther));
    run(_folder->path());
    QCOMPARE(lines("PARSER"), QStringList());
}

void TestPluginHost::groupWritablePluginIsSkipped()
{
    // regression: a file that the group may write was loaded and run
    add("fake_parser_a");
    QFile file(_folder->filePath(library("fake_parser_a")));
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::WriteGroup));
    run(_folder->path());
    QCOMPARE(lines("PARSER"), QStringList());
    // The count is checked first because first() needs a list that is not empty.
    QCOMPARE(lines("MSG").size(), 1);
    QVERIFY(lines("MSG").first().startsWith("not loading the plugin libfake_parser_a.so"));

    QVERIFY(file.setPermissions(file.permissions() & ~QFileDevice::WriteGroup));
    QFile folder(_folder->path());
    QVERIFY(folder.setPermissions(folder.permissions() | QFileDevice::WriteGroup));
    run(_folder->path());
    QCOMPARE(lines("PARSER"), QStringList());
    QVERIFY(folder.setPermissions(folder.permissions() & ~QFileDevice::WriteGroup));
    run(_folder->path());
    // With both bits cleared the same file loads, so the refusals above came from the group's
    // write permission alone.
    QCOMPARE(lines("PARSER"), QStringList { "Dup fake" });
}

void TestPluginHost::linkIsJudgedByTheRealFileAndItsFolder()
{
    // regression: only the listed path was checked, so a link led to any file anywhere
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString real = QDir(elsewhere.path()).filePath(library("fake_parser_a"));
    QVERIFY(QFile::copy(QDir(FakeDir).filePath(library("fake_parser_a")), real));
    // On Unix this makes a symbolic link; the listed entry lies in a private folder while the real
    // file lies in `elsewhere`.
    QVERIFY(QFile::link(real, _folder->filePath(library("fake_parser_a"))));

    // The real file in a folder that others may write to.
    QFile other(elsewhere.path());
    // Only the folder of the real file is opened to the group here; the file and the listed folder
    // stay as they were.
    QVERIFY(other.setPermissions(other.permissions() | QFileDevice::WriteGroup));
    run(_folder->path());
    QCOMPARE(lines("PARSER"), QStringList());

    // The real file itself writable by others.
    QVERIFY(other.setPermissions(other.permissions() & ~QFileDevice::WriteGroup));
    QFile file(real);
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::WriteOther));
    run(_folder->path());
    QCOMPARE(lines("PARSER"), QStringList());

    // Both kept to their owner: the link is followed.
    QVERIFY(file.setPermissions(file.permissions() & ~QFileDevice::WriteOther));
    run(_folder->path());
    QCOMPARE(lines("PARSER"), QStringList { "Dup fake" });

    // A listed folder that is a link to a folder others may write to is not searched.
    QTemporaryDir links;
    const QString folder_link = QDir(links.path()).filePath("plugins");
    QVERIFY(QFile::link(_folder->path(), folder_link));
    QFile folder(_folder->path());
    // The last run loaded the plug-in from this very folder, so the new permission on the link's
    // target is what stops the search.
    QVERIFY(folder.setPermissions(folder.permissions() | QFileDevice::WriteOther));
    run(folder_link);
    QCOMPARE(lines("PARSER"), QStringList());
}

void TestPluginHost::realPluginsOfTheBuild()
{
    run(QString::fromUtf8(sapla::test::BinDir()));
    // Each line is the parser's name followed by its file suffixes, joined by commas.
    QCOMPARE(lines("PARSER"),
        (QStringList { "FlatLogParser fbl", "SqlLogParser sqll,db3", "TraceLogParser btlog" }));
    QCOMPARE(lines("WRITER"), QStringList { "FileLogger2 btlog" });
    // The home folder is new and holds no setting, so the build's one writer is stored as the
    // default.
    QCOMPARE(lines("LOGGER"), QStringList { "FileLogger2" });
}

// The cases need an event-capable application object but no display. The include below it brings
// in the meta-object code, needed because the class is declared in a source file.
QTEST_GUILESS_MAIN(TestPluginHost)
#include "test_plugin_host.moc"
