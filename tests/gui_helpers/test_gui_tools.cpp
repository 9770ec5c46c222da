/*
 * Checks a set of GUI utilities: SVG tinting, the tree filter proxy, the delayed signal, atomic
 * file writing and typed settings keys. Each area is reduced to something easy to compare, such as
 * one rendered pixel, a tree flattened to strings, a signal count or a folder listing. The delay
 * tests use real time, so it matters whether a wait runs the event loop or blocks it. The writing
 * tests also check that a failure leaves the old content and the folder as they were.
 */
#include "test_classes.h"

#include "plugin_host/settings_key.h"
#include "utils/delayed_signal.h"
#include "utils/filtermodel.h"
#include "utils/save_file.h"
#include "utils/utils.h"

#include "file_limit.h"
#include "fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// The rectangle covers the whole 16 x 16 icon, so a pixel taken from the middle shows the fill.
// The file is closed on return and ready for the renderer.
QString WriteSvg(const QTemporaryDir& dir, const QString& fill)
{
    const QString path = dir.filePath("icon.svg");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QString("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                       "<rect x=\"0\" y=\"0\" width=\"16\" height=\"16\" fill=\"%1\"/></svg>")
                   .arg(fill)
                   .toUtf8());
    return path;
}

QColor CentrePixel(QSvgRenderer* renderer)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    // On a transparent image a renderer that draws nothing leaves alpha 0, which differs from the
    // opaque black expected in one of the rows.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer->render(&painter);
    painter.end();
    return image.pixelColor(8, 8);
}

// depth 0: Nodes; depth 1: Group, SeqGroup; depth 2: the leaves.
std::unique_ptr<QStandardItemModel> MakeTree()
{
    // Ownership passes along with appendRow(): the items belong to their parents and the top item
    // to the model, so freeing the model frees the lot.
    auto model = std::make_unique<QStandardItemModel>();
    auto* top = new QStandardItem("Nodes");
    auto* group = new QStandardItem("Group");
    group->appendRow(new QStandardItem("Sequence"));
    group->appendRow(new QStandardItem("Fallback"));
    auto* seqGroup = new QStandardItem("SeqGroup");
    seqGroup->appendRow(new QStandardItem("Fallback"));
    top->appendRow(group);
    top->appendRow(seqGroup);
    model->appendRow(top);
    return model;
}

// Walks the rows depth first and prefixes each name with its direct parent only, so a leaf reads
// "Group/Sequence" and not "Nodes/Group/Sequence". That prefix tells the two "Fallback" leaves
// apart.
QStringList Shown(const QAbstractItemModel& proxy, const QModelIndex& parent = {})
{
    QStringList names;
    for (int row = 0; row < proxy.rowCount(parent); ++row) {
        const QModelIndex index = proxy.index(row, 0, parent);
        const QString prefix = parent.isValid() ? parent.data().toString() + "/" : QString();
        names << prefix + index.data().toString();
        names << Shown(proxy, index);
    }
    return names;
}

} // namespace

void TestGuiTools::svgTint_data()
{
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("hex black") << "#000000" << QColor(255, 0, 0);
    QTest::newRow("currentColor") << "currentColor" << QColor(255, 0, 0);
    QTest::newRow("rgb percent") << "rgb(0%,0%,0%)" << QColor(255, 0, 0);
    // The tint goes by how the colour is written: the three spellings above are replaced, while
    // the word "black" stays.
    QTest::newRow("named black untouched") << "black" << QColor(0, 0, 0);
}

void TestGuiTools::svgTint()
{
    QFETCH(QString, fill);
    QFETCH(QColor, expected);
    QTemporaryDir dir;
    QObject parent;
    // The renderer belongs to the QObject passed in, so the test must not delete it.
    QSvgRenderer* renderer = GetSvgRendered(WriteSvg(dir, fill), QColor(255, 0, 0), &parent);
    QVERIFY(renderer->isValid());
    QCOMPARE(renderer->parent(), &parent);
    QCOMPARE(CentrePixel(renderer), expected);
}

void TestGuiTools::svgMissingFileIsInvalid()
{
    // With a null parent the caller owns the renderer, hence the unique_ptr. A missing file gives
    // an invalid object and not a null pointer.
    std::unique_ptr<QSvgRenderer> renderer(
        GetSvgRendered("/nonexistent/icon.svg", Qt::red, nullptr));
    QVERIFY(renderer);
    QVERIFY(!renderer->isValid());
}

void TestGuiTools::filterLevelTwo_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    // "Sequence" matches by its own name. "Fallback" under SeqGroup appears because its parent
    // matches, while the one under Group has neither and is dropped.
    QTest::newRow("seq") << "seq"
                         << QStringList { "Nodes", "Nodes/Group", "Group/Sequence",
                                "Nodes/SeqGroup", "SeqGroup/Fallback" };
    QTest::newRow("case ignored") << "FALL"
                                  << QStringList { "Nodes", "Nodes/Group", "Group/Fallback",
                                         "Nodes/SeqGroup", "SeqGroup/Fallback" };
    // With level 2 only the leaves are filtered, so the groups remain even when nothing is left
    // below them.
    QTest::newRow("no match keeps upper levels")
        << "zzz" << QStringList { "Nodes", "Nodes/Group", "Nodes/SeqGroup" };
}

void TestGuiTools::filterLevelTwo()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    auto source = MakeTree();
    FilterModel proxy;
    proxy.setSourceModel(source.get());
    // The level has to be set before the filter, because changing it does not filter again by
    // itself.
    proxy.setFilterLevel(2);
    proxy.setFilter(filter);
    QCOMPARE(Shown(proxy), shown);
}

void TestGuiTools::filterEmptyShowsAll()
{
    auto source = MakeTree();
    FilterModel proxy;
    proxy.setSourceModel(source.get());
    // The level is deeper than the tree, and an empty filter must still bring back all six items:
    // one top item, two groups and three leaves.
    proxy.setFilterLevel(5);
    proxy.setFilter("seq");
    proxy.setFilter("");
    QCOMPARE(Shown(proxy).size(), 6);
}

void TestGuiTools::filterLevelTakesEffectAtNextFiltering()
{
    auto source = MakeTree();
    FilterModel proxy; // level 1: the groups themselves are filtered
    proxy.setSourceModel(source.get());
    proxy.setFilter("Sequence");
    // Group stays because its child matches, though its own name does not. SeqGroup does not
    // contain "Sequence" and has no matching child, so it goes.
    QCOMPARE(Shown(proxy), (QStringList { "Nodes", "Nodes/Group", "Group/Sequence" }));
    proxy.setFilterLevel(2);
    // Still the three old entries, since the new level has not been applied yet.
    QCOMPARE(Shown(proxy).size(), 3);
    // The text is the same as before, so the proxy must not skip an unchanged filter. Now level 2
    // applies, and SeqGroup returns without its leaf.
    proxy.setFilter("Sequence");
    QCOMPARE(
        Shown(proxy), (QStringList { "Nodes", "Nodes/Group", "Group/Sequence", "Nodes/SeqGroup" }));
}

// Three triggers about 5 ms apart fall within one 20 ms delay and must produce a single signal.
void TestGuiTools::proxyCoalescesBurst()
{
    sapla::DelayedSignalProxy proxy(20);
    QSignalSpy spy(&proxy, &sapla::DelayedSignalProxy::delayedSignal);
    proxy.triggerSignal();
    QTest::qWait(5);
    proxy.triggerSignal();
    QTest::qWait(5);
    proxy.triggerSignal();
    QVERIFY(spy.wait(1000));
    // wait() returns at the first signal. Twice the delay on top gives a surplus second one time
    // to show up before the count is checked.
    QTest::qWait(40);
    QCOMPARE(spy.count(), 1);

    proxy.triggerSignal(); // a trigger after the signal starts a new burst
    QVERIFY(spy.wait(1000));
    QCOMPARE(spy.count(), 2);
}

void TestGuiTools::proxyDeadlineIsNotPushedBack()
{
    sapla::DelayedSignalProxy proxy(200);
    QSignalSpy spy(&proxy, &sapla::DelayedSignalProxy::delayedSignal);
    QElapsedTimer clock;
    clock.start();
    proxy.triggerSignal();
    // msleep blocks the thread without running the event loop. The second trigger therefore comes
    // at about 120 ms, with the first deadline of 200 ms still pending.
    QThread::msleep(120);
    proxy.triggerSignal();
    QVERIFY(spy.wait(2000));
    // A pushed-back deadline would come 320 ms after the first trigger.
    QVERIFY2(clock.elapsed() >= 180 && clock.elapsed() < 310,
        qPrintable(QString::number(clock.elapsed())));
}

void TestGuiTools::proxyEmitsPendingSignalOnDestruction()
{
    auto proxy = std::make_unique<sapla::DelayedSignalProxy>(20);
    int emitted = 0;
    QObject::connect(
        proxy.get(), &sapla::DelayedSignalProxy::delayedSignal, [&emitted] { ++emitted; });
    proxy->triggerSignal();
    // The event loop never runs between the trigger and reset(), so a timer could not have fired.
    // The one emission must come from the destructor.
    QThread::msleep(1);
    proxy.reset();
    QCOMPARE(emitted, 1);
}

void TestGuiTools::proxyIdleDestructionEmitsNothing()
{
    auto proxy = std::make_unique<sapla::DelayedSignalProxy>();
    int emitted = 0;
    QObject::connect(
        proxy.get(), &sapla::DelayedSignalProxy::delayedSignal, [&emitted] { ++emitted; });
    proxy->triggerSignal();
    // The signal has already gone out here, so the proxy must no longer count it as pending, or
    // destruction would send it twice.
    QTRY_COMPARE(emitted, 1);
    proxy.reset();
    QCOMPARE(emitted, 1);
}

void TestGuiTools::atomicWrite_data()
{
    QTest::addColumn<QString>("target"); // below a temporary folder
    QTest::addColumn<bool>("written");
    QTest::newRow("new file") << "new.txt" << true;
    QTest::newRow("replaces an existing file") << "old.txt" << true;
    QTest::newRow("folder missing") << "missing/new.txt" << false;
    QTest::newRow("target is a folder") << "folder" << false;
    // Here "old.txt" is used as if it were a folder. The attempt must fail and leave the content
    // of old.txt intact, as the other failing rows must.
    QTest::newRow("parent is a file") << "old.txt/new.txt" << false;
}

void TestGuiTools::atomicWrite()
{
    QFETCH(QString, target);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QFile old(dir.filePath("old.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("before") == 6);
    old.close();

    const QString path = dir.filePath(target);
    const sapla::Valid result = sapla::WriteFileAtomically(path, "after");
    QCOMPARE(result.has_value(), written);
    if (written) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("after"));
    } else {
        QVERIFY2(QString::fromStdString(result.error()).startsWith("Can't write " + path + ": "),
            result.error().c_str());
        // The file object was closed after setup, so it can be reopened here to see what is on
        // disk now.
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("before"));
    }
    // Nothing half-written is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), target == "new.txt" ? 2 : 1);
}

void TestGuiTools::cutWriteKeepsTheOldFile_data()
{
    QTest::addColumn<int>("size"); // of the new content; the cap is 500 bytes
    QTest::addColumn<int>("stage"); // of the failure
    // 600 bytes pass the cap of 500 but not the write buffer, so the error only surfaces when the
    // buffer is flushed. It must still be reported as a Write failure, like the large one.
    QTest::newRow("buffered: fails in the last flush")
        << 600 << int(sapla::WriteFailure::Stage::Write);
    QTest::newRow("past the buffer: fails in write")
        << 100000 << int(sapla::WriteFailure::Stage::Write);
}

void TestGuiTools::cutWriteKeepsTheOldFile()
{
    QFETCH(int, size);
    QFETCH(int, stage);
    QTemporaryDir dir;
    const QString path = dir.filePath("tree.xml");
    const QByteArray before(300, 'o');
    QVERIFY(WriteWholeFile(path, before));
    // A snapshot of the folder, compared again at the end to catch a temporary file left by the
    // failed write.
    const QStringList entries = FolderEntries(dir.path());

    sapla::WriteFailure failure;
    sapla::Valid result;
    {
        // The limit is confined to this block, so neither the setup before it nor the reads after
        // it run under the cap.
        FileSizeLimit limit(500);
        QVERIFY(limit.applied());
        result = sapla::WriteFileAtomically(path, QByteArray(size, 'n'), &failure);
    }
    QVERIFY(!result);
    QCOMPARE(int(failure.stage), stage);
    // The system's own words, not those of the cancel that follows.
    QCOMPARE(failure.cause, QStringLiteral("File too large"));
    QCOMPARE(QString::fromStdString(result.error()),
        QStringLiteral("Can't write %1: File too large").arg(path));
    QCOMPARE(ReadWholeFile(path), before);
    QCOMPARE(FolderEntries(dir.path()), entries);
}

// A missing folder already fails at the Open stage, so callers can tell it from a write cut short.
// The cause is only checked for being non-empty, as its wording is left open here.
void TestGuiTools::openFailureIsToldApart()
{
    QTemporaryDir dir;
    sapla::WriteFailure failure;
    QVERIFY(!sapla::WriteFileAtomically(dir.filePath("missing/tree.xml"), "x", &failure));
    QCOMPARE(int(failure.stage), int(sapla::WriteFailure::Stage::Open));
    QVERIFY(!failure.cause.isEmpty());
}

void TestGuiTools::settingsKeyDefaults()
{
    const sapla::SettingsKey<int> timeout { QStringLiteral("Test::timeout"), 500 };
    const sapla::SettingsKey<QString> name { QStringLiteral("Test::name"), QStringLiteral("x") };
    // Drops any value left under this key, so the next read really shows the default for a missing
    // key.
    timeout.remove();
    QCOMPARE(timeout.read(), 500);
    timeout.write(20);
    QCOMPARE(timeout.read(), 20);
    // Reads the raw setting to show that write() uses the key unchanged, so plain QSettings code
    // finds the same entry.
    QCOMPARE(QSettings().value("Test::timeout").toInt(), 20); // the key as written
    // A hand-edited value that is not a number falls back to the default, not to 0.
    QSettings().setValue("Test::timeout", "soon");
    QCOMPARE(timeout.read(), 500);
    name.write("y");
    QCOMPARE(name.read(), QStringLiteral("y"));
    timeout.remove();
}
