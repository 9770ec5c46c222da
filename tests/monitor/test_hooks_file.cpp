// Saving and loading hooks files: the written layout, and files that must be refused.
#include "data_controller.h"
#include "data_prompts.h"
#include "file_limit.h"
#include "monitor/hooks_file.h"
#include "monitor/hooks_manager.h"
#include "test_paths.h"

#include <sapla2/models.h>
#include <sapla2/tree.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <memory>
#include <string>

using Hook = sapla::Monitor::Hook;

namespace {

// Ends in a slash, so file names are appended directly.
const QString kData = QString::fromUtf8(sapla::test::DataDir()) + "/monitor/hooks/";

// Position and enabled state stay as the Hook constructor sets them. A test that needs other
// values changes them on the returned or registered hook.
Hook::Ptr MakeHook(
    std::uint16_t uid, Hook::Mode mode, bool once = false, BT::NodeStatus status = BT::SKIPPED)
{
    auto hook = std::make_shared<Hook>(uid);
    hook->mode = mode;
    hook->remove_when_done = once;
    hook->desired_status = status;
    return hook;
}

/// One warning box as the user would have seen it.
struct Box
{
    QString title;
    QString text;
};

/// One row the hooks panel was asked to show.
struct Row
{
    sapla::UID uid;
    QString tree;
    QString node;
};

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The checks are macros that return from this helper only: a failure marks the test as failed, but
// the caller goes on. The file is closed, and so flushed, when the helper returns, which lets the
// code under test read all of it.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Runs HooksFile against the shared hook registry and a small hub of two trees. Warnings end up in
// _boxes and panel rows in _rows, so a test can check what the user would have seen as well as
// what was registered or written. Qt Test calls init() before each test and each data row, which
// gives every one an empty registry, a new hub and empty lists.
class TestHooksFile : public QObject
{
    Q_OBJECT

    std::unique_ptr<DataController> _hub;
    // Held as a member so that the replaced prompts stay in force for all tests, not just during
    // initTestCase().
    std::unique_ptr<ScopedPrompts> _prompts;
    QList<Box> _boxes;
    QList<Row> _rows;
    QTemporaryDir _dir;

    HooksManager* hooks() { return HooksManager::Instance(); }
    // Callback for load() that records rows instead of showing them. It captures this object, so
    // each row lands in _rows in the order in which load() reports it.
    HooksFile::AddRow addRow()
    {
        return [this](const Hook::Ptr& hook, const QString& tree, const QString& node) {
            _rows.append({ hook->node_uid, tree, node });
        };
    }
    QString temp(const QString& name) const { return _dir.filePath(name); }

    /** Two trees of the monitored server: uid 4 in Kitchen, uid 9 in Kitchen/Door. */
    void fillHub()
    {
        auto model = std::make_shared<sapla::NodeModel>();
        model->name = "Action";
        model->type = BT::ACTION;
        // Inserts one tree with a single node. All nodes share the same model and differ only in
        // uid and instance name.
        const auto tree = [&](const std::string& name, sapla::UID uid, const std::string& node) {
            auto t = std::make_shared<sapla::TreeInstance>();
            t->tree_name = name;
            auto n = std::make_shared<sapla::NodeInstance>(model);
            n->uid = uid;
            n->instance_name = node;
            t->nodes.push_back(n);
            _hub->insertTree(TreeID { "tcp://host:5555/" + QString::fromStdString(name),
                                 QString::fromStdString(name) },
                t);
        };
        tree("Kitchen", 4, "OpenDoor");
        // The name holds letters outside ASCII on purpose, so saving and loading also show that
        // text passes through as UTF-8.
        tree("Kitchen/Door", 9, "Tür öffnen");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        DataPrompts prompts;
        // Records the warning and answers Ok at once. A real message box would wait for a click
        // and stop the run.
        prompts.warning = [this](QWidget*, const QString& title, const QString& text,
                              QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            _boxes.append({ title, text });
            return QMessageBox::Ok;
        };
        _prompts = std::make_unique<ScopedPrompts>(prompts);
    }

    void init()
    {
        _hub = std::make_unique<DataController>(nullptr);
        fillHub();
        // The registry is reached through Instance() and outlives each test, so hooks of the
        // previous one must go. The lists are cleared last, so nothing recorded during this setup
        // counts in the test.
        hooks()->removeAllHooks();
        _boxes.clear();
        _rows.clear();
    }

    void saveWritesSortedTwoSpaceDocument()
    {
        // Added before uid 4, so the ascending order in the file must come from save() and not
        // from the order of adding.
        hooks()->addHook(MakeHook(9, Hook::REPLACE, false, BT::FAILURE));
        // Index 0 is uid 9 only because it is the sole hook at this point. The registry hands out
        // shared pointers, so the change reaches the registered hook itself.
        hooks()->getHooks()[0]->enabled = false;
        hooks()->getHooks()[0]->position = Hook::POST;
        hooks()->addHook(MakeHook(4, Hook::BREAKPOINT, true));
        hooks()->onBreakpointReached(4); // waiting is never written
        const QString path = temp("saved.bthooks");
        QVERIFY(HooksFile::save(path, *hooks(), *_hub, nullptr));
        QCOMPARE(_boxes.size(), 0);
        // Ascending uid, keys sorted at every level, 2 spaces, UTF-8 as is, no final line break.
        QCOMPARE(ReadAll(path), ReadAll(kData + "valid.bthooks"));
    }

    void saveReplacesTheWholeFile()
    {
        const QString path = temp("replaced.bthooks");
        // Longer than the new document, so a save that overwrote without truncating would leave a
        // tail of x. The document has no x of its own, which makes a single one proof of old
        // content.
        WriteAll(path, QByteArray(10000, 'x'));
        hooks()->addHook(MakeHook(4, Hook::REPLACE));
        QVERIFY(HooksFile::save(path, *hooks(), *_hub, nullptr));
        const QByteArray text = ReadAll(path);
        QVERIFY(text.startsWith("{\n  \"Hooks\": [\n"));
        QVERIFY(!text.contains('x'));
        QVERIFY(text.endsWith('}'));
    }

    void cutSaveKeepsTheOldFile()
    {
        const QString path = temp("kept.bthooks");
        const QByteArray before = ReadAll(kData + "valid.bthooks");
        WriteAll(path, before);
        // Listed before the save, so that a temporary file left behind by the failed write shows
        // up as a difference.
        const QStringList entries = FolderEntries(QFileInfo(path).absolutePath());
        hooks()->addHook(MakeHook(9, Hook::REPLACE, false, BT::FAILURE));
        hooks()->addHook(MakeHook(4, Hook::BREAKPOINT, true));
        // Starts as true, so the check after the block can only pass if save() really returned
        // false.
        bool saved = true;
        {
            FileSizeLimit limit(100); // the document is longer
            // Without the limit the save would succeed and the test would say nothing about a cut
            // write. The inner block ends the limit's life before the files are read back.
            QVERIFY(limit.applied());
            saved = HooksFile::save(path, *hooks(), *_hub, nullptr);
        }
        QVERIFY(!saved);
        QCOMPARE(ReadAll(path), before);
        QCOMPARE(FolderEntries(QFileInfo(path).absolutePath()), entries);
        QCOMPARE(_boxes.size(), 1);
        QCOMPARE(_boxes[0].title, QStringLiteral("Error writing file"));
        // The reason after the colon is the system's own error text, so save() must pass on the
        // cause of the failed write.
        QCOMPARE(_boxes[0].text, QStringLiteral("Can't write %1: File too large").arg(path));
    }

    void saveLeavesOutHooksWithoutNode()
    {
        hooks()->addHook(MakeHook(4, Hook::REPLACE));
        // No tree from fillHub() holds uid 500. The hook is left out of the file without a warning
        // being required, and save() still succeeds because uid 4 has a node.
        hooks()->addHook(MakeHook(500, Hook::REPLACE));
        const QString path = temp("partial.bthooks");
        QVERIFY(HooksFile::save(path, *hooks(), *_hub, nullptr));
        const auto entries = HooksFile::read(path);
        QVERIFY(entries);
        QCOMPARE(entries->size(), std::size_t(1));
        QCOMPARE(entries->front().hook->node_uid, 4);
    }

    // An empty text column means that the message isn't fixed: saveRefusals() then only asks for
    // some text. The title is compared in each row.
    void saveRefusals_data()
    {
        QTest::addColumn<QList<int>>("uids");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty registry") << QList<int> {} << "none.bthooks"
                                        << "Error reading file"
                                        << "No hooks present.";
        QTest::newRow("no node found") << QList<int> { 600, 601 } << "unknown.bthooks"
                                       << "Error writing file"
                                       << "None of the hooks is on a node of the monitored trees.";
        // The parent folders don't exist, so the write fails although uid 4 could be saved.
        QTest::newRow("unwritable folder") << QList<int> { 4 } << "missing/dir/x.bthooks"
                                           << "Error writing file"
                                           << "";
    }

    void saveRefusals()
    {
        QFETCH(QList<int>, uids);
        QFETCH(QString, path);
        for (int uid : uids)
            hooks()->addHook(MakeHook(static_cast<std::uint16_t>(uid), Hook::REPLACE));
        QVERIFY(!HooksFile::save(temp(path), *hooks(), *_hub, nullptr));
        // A refused save must not leave a file behind, not even an empty one.
        QVERIFY(!QFile::exists(temp(path)));
        QCOMPARE(_boxes.size(), 1);
        QTEST(_boxes[0].title, "title");
        QFETCH(QString, text);
        if (!text.isEmpty())
            QCOMPARE(_boxes[0].text, text);
        else
            QVERIFY(!_boxes[0].text.isEmpty());
        // The registry is as large as before: a failed save doesn't drop hooks.
        QCOMPARE(int(hooks()->getHooks().size()), uids.size());
    }

    void loadShowsRowsThenRegisters()
    {
        // Not in the file. It shows that a successful load replaces the registry instead of adding
        // to it.
        hooks()->addHook(MakeHook(77, Hook::REPLACE));
        QVERIFY(HooksFile::load(kData + "valid.bthooks", *hooks(), addRow(), nullptr));
        QCOMPARE(_boxes.size(), 0);
        QCOMPARE(_rows.size(), 2);
        QCOMPARE(_rows[0].uid, 4u);
        QCOMPARE(_rows[0].tree, QString("Kitchen"));
        QCOMPARE(_rows[1].node, QString("Tür öffnen"));
        const auto loaded = hooks()->getHooks();
        QCOMPARE(loaded.size(), std::size_t(2)); // uid 77 went
        QCOMPARE(loaded[0]->node_uid, 4);
        QCOMPARE(loaded[0]->mode, Hook::BREAKPOINT);
        QCOMPARE(loaded[0]->remove_when_done, true);
        QCOMPARE(loaded[0]->isWaiting, false);
        QCOMPARE(loaded[1]->enabled, false);
        QCOMPARE(loaded[1]->position, Hook::POST);
        QCOMPARE(loaded[1]->desired_status, BT::FAILURE);
    }

    void saveThenLoadGivesTheSameHooks()
    {
        hooks()->addHook(MakeHook(4, Hook::BREAKPOINT, true));
        hooks()->addHook(MakeHook(9, Hook::REPLACE, false, BT::SUCCESS));
        const QString path = temp("roundtrip.bthooks");
        QVERIFY(HooksFile::save(path, *hooks(), *_hub, nullptr));
        QVERIFY(HooksFile::load(path, *hooks(), addRow(), nullptr));
        QCOMPARE(_rows.size(), 2);
        QCOMPARE(_rows[1].tree, QString("Kitchen/Door"));
        const auto loaded = hooks()->getHooks();
        QCOMPARE(loaded.size(), std::size_t(2));
        nlohmann::json a;
        nlohmann::json b;
        // Comparing the JSON of both hooks covers each field that toJson() writes, without naming
        // them here. The expected hook is built anew, so the loaded one isn't compared with
        // itself.
        loaded[1]->toJson(a);
        MakeHook(9, Hook::REPLACE, false, BT::SUCCESS)->toJson(b);
        QCOMPARE(a, b);
    }

    // Each test row starts with uid 3 registered. The columns tell which uids are left after the
    // load and how many panel rows were asked for.
    void loadEdgeCases_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<int>>("registered");
        QTest::addColumn<int>("rows");
        // An empty list is a successful load that changes nothing: uid 3 stays, where a file with
        // entries would have replaced it.
        QTest::newRow("empty array keeps the registry")
            << "empty_array.bthooks" << QList<int> { 3 } << 0;
        // Both entries are reported as rows, hence 2, but the registry keeps one hook for the uid.
        QTest::newRow("later duplicate wins") << "duplicate_uid.bthooks" << QList<int> { 8 } << 2;
        QTest::newRow("loose values as the reader takes them")
            << "loose_values.bthooks" << QList<int> { 12 } << 1;
    }

    void loadEdgeCases()
    {
        QFETCH(QString, file);
        hooks()->addHook(MakeHook(3, Hook::REPLACE));
        QVERIFY(HooksFile::load(kData + file, *hooks(), addRow(), nullptr));
        QCOMPARE(_boxes.size(), 0);
        QList<int> uids;
        for (const auto& hook : hooks()->getHooks())
            uids.append(hook->node_uid);
        QTEST(uids, "registered");
        QTEST(int(_rows.size()), "rows");
    }

    void looseValuesAndUnknownUid()
    {
        // A uid that no tree holds is registered all the same; the file's names label the row.
        QVERIFY(HooksFile::load(kData + "loose_values.bthooks", *hooks(), addRow(), nullptr));
        const Hook::Ptr hook = hooks()->getHooks().at(0);
        QCOMPARE(hook->mode, Hook::REPLACE); // 1.9 taken toward zero
        QCOMPARE(hook->position, Hook::PRE); // false is 0
        QCOMPARE(hook->desired_status, BT::SKIPPED); // "DONE" names no status
        QCOMPARE(_rows[0].node, QString("<b>bold</b>"));
        QCOMPARE(_rows[0].tree, QString("Elsewhere"));

        // Second load within the same test, without init() in between. It replaces uid 12 from the
        // first file, so index 0 is now uid 8 with the values of the later entry. _rows keeps
        // growing and isn't checked after this.
        QVERIFY(HooksFile::load(kData + "duplicate_uid.bthooks", *hooks(), addRow(), nullptr));
        QCOMPARE(hooks()->getHooks().at(0)->mode, Hook::REPLACE);
        QCOMPARE(hooks()->getHooks().at(0)->remove_when_done, true);
    }

    // The text column holds a part of the message, since refusedFiles() looks for it with
    // contains().
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        const QString root = "Invalid file. Root element [Hooks] expected.";
        QTest::newRow("Hooks null") << "null_hooks.bthooks" << root;
        QTest::newRow("no Hooks member") << "no_hooks.bthooks" << root;
        QTest::newRow("root is an array") << "root_array.bthooks" << root;
        QTest::newRow("not JSON") << "truncated.bthooks"
                                  << "Invalid file. The text is not valid JSON";
        QTest::newRow("Hooks is an object") << "hooks_object.bthooks"
                                            << "Invalid file. [Hooks] must be an array.";
        QTest::newRow("entry not an object") << "entry_not_object.bthooks"
                                             << "Hook 1 of [Hooks]: an object expected";
        // Entries are counted from 1, so this is the second one. The first gets no complaint, yet
        // refusedFiles() expects no row and no new hook: the whole file has to be checked before
        // anything is changed.
        QTest::newRow("missing once") << "missing_once.bthooks"
                                      << "Hook 2 of [Hooks]: key 'once' not found";
        QTest::newRow("enabled a string") << "enabled_string.bthooks"
                                          << "type must be boolean, but is string";
        QTest::newRow("mode 7") << "mode_seven.bthooks"
                                << "[mode] must be 0, 1 or 2";
        // The range must be checked on the value as read, before it is narrowed. For example,
        // 65536 cut to 16 bits becomes 0 and would pass as a valid mode.
        QTest::newRow("mode wrapping to 0") << "mode_wraps_to_zero.bthooks"
                                            << "[mode] must be 0, 1 or 2";
        QTest::newRow("position 5") << "position_five.bthooks"
                                    << "[position] must be 0 or 1";
        // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464, a valid uid of some other node.
        // The value has to be refused, not converted.
        QTest::newRow("uid 70000") << "uid_too_large.bthooks"
                                   << "[uid] must lie between 0 and 65535";
        // Converted to 16 unsigned bits, -1 would turn into 65535, which lies inside the allowed
        // range.
        QTest::newRow("uid -1") << "uid_negative.bthooks"
                                << "[uid] must lie between 0 and 65535";
        // Converting a floating-point value that doesn't fit the integer type is undefined in C++,
        // so the bounds have to be compared before any cast.
        QTest::newRow("uid 1e300") << "uid_huge_float.bthooks"
                                   << "[uid] must lie between 0 and 65535";
        QTest::newRow("hook not an object") << "hook_not_object.bthooks"
                                            << "the object [hook] expected";
        QTest::newRow("node name a number") << "node_name_number.bthooks"
                                            << "type must be string, but is number";
        QTest::newRow("no tree name") << "missing_tree_name.bthooks"
                                      << "key 'treeName' not found";
        QTest::newRow("missing file") << "does_not_exist.bthooks"
                                      << "No such file or directory";
    }

    void refusedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        // Kept as a pointer for the last check, which compares addresses: the registry must still
        // hold this very hook, not an equal copy.
        const auto kept = MakeHook(3, Hook::REPLACE);
        hooks()->addHook(kept);
        QVERIFY(!HooksFile::load(kData + file, *hooks(), addRow(), nullptr));
        QCOMPARE(_boxes.size(), 1);
        QCOMPARE(_boxes[0].title, QString("Error reading file"));
        QVERIFY2(_boxes[0].text.contains(text), qPrintable(_boxes[0].text));
        // Nothing changed: no row, the same registry.
        QCOMPARE(_rows.size(), 0);
        QCOMPARE(hooks()->getHooks().size(), std::size_t(1));
        QCOMPARE(hooks()->getHooks()[0], kept);
    }

    void hostileSizesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QByteArray many = "{\"Hooks\": [";
        // Runs up to and including the bound, so the array has one entry too many: 200001 for a
        // bound of 200000. The entries are empty objects and invalid by themselves, so the
        // expected message also shows that the count is checked before the entries.
        for (std::size_t i = 0; i <= HooksFile::kMaxEntries; ++i)
            many += i ? ",{}" : "{}";
        many += "]}";
        QTest::newRow("too many entries") << many << "more than 200000";
        QByteArray large = "{\"Hooks\": [], \"pad\": \"";
        // The padding alone reaches the size bound, and the text around it takes the file past it.
        // Apart from its size the document is valid JSON with an empty list, so nothing else would
        // cause a refusal.
        large += QByteArray(HooksFile::kMaxFileSize, 'a');
        large += "\"}";
        QTest::newRow("too large") << large << "larger than 16 MiB";
        // Makes a file of about 1 MB, well below the size bound, so only the depth check can
        // refuse it. Handling such nesting by recursion could exhaust the stack.
        const int depth = 500'000;
        QByteArray deep = "{\"Hooks\": [";
        deep += QByteArray(depth, '[') + QByteArray(depth, ']') + "]}";
        QTest::newRow("deep nesting") << deep << "The text nests deeper than 16 levels.";
        QByteArray sixteen = "{\"Hooks\": [";
        // The root object and the Hooks array are two levels, and 14 more make exactly 16. The
        // depth check must let this pass, so the refusal comes from the entry check: entry 1 is an
        // array, not an object.
        sixteen += QByteArray(14, '[') + QByteArray(14, ']') + "]}";
        QTest::newRow("nesting at the bound") << sixteen << "Hook 1 of [Hooks]: an object expected";
    }

    void hostileSizesAreRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        const QString path = temp("hostile.bthooks");
        WriteAll(path, content);
        // Started after the file was written, so the 10 seconds cover the load alone. The bound is
        // generous and meant to catch a load that grows out of proportion, not to measure speed.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!HooksFile::load(path, *hooks(), addRow(), nullptr));
        QVERIFY(timer.elapsed() < 10000);
        QCOMPARE(_boxes.size(), 1);
        QVERIFY2(_boxes[0].text.contains(text), qPrintable(_boxes[0].text));
        QCOMPARE(_rows.size(), 0);
    }

    void pipeIsRefusedWithoutBlocking()
    {
        const QString path = temp("pipe.bthooks");
        // Opening a pipe for reading normally blocks until a writer opens it, and there is none
        // here. The load has to find out the file type without such a wait, or this test would
        // hang instead of failing.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QVERIFY(!HooksFile::load(path, *hooks(), addRow(), nullptr));
        QCOMPARE(_boxes.size(), 1);
        QCOMPARE(_boxes[0].text, QString("Invalid file. It is not a regular file."));
    }
};

// Gives this class a main() of its own. Qt Test runs the private slots in the order of their
// declaration and pairs each test with the slot of the same name ending in _data.
QTEST_MAIN(TestHooksFile)
#include "test_hooks_file.moc"
