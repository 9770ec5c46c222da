/*
 * Pins down the small value types the GUI code shares: TreeID, the mode flags and click areas, and
 * SearchData::Type. For TreeID the order, equality and hashes have to agree with each other, since
 * it is used as a key in hashed sets and sent through queued signals. The numeric checks fix the
 * values of flags and enumerators, so renumbering them shows up here.
 */
#include "test_classes.h"

#include "mode_abstract.h"
#include "sapla_types.h"

#include <QDir>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <unordered_set>

namespace {

// Exists only to send a TreeID through a real signal. As a Q_OBJECT class defined in a .cpp file
// it needs the .moc include at the end, or its meta-object code is missing at link time.
class Emitter : public QObject
{
    Q_OBJECT
signals:
    void treeSent(TreeID id);
};

} // namespace

void TestGuiDefinitions::treeIdOrder_data()
{
    QTest::addColumn<TreeID>("first");
    QTest::addColumn<TreeID>("second");
    QTest::newRow("names by code unit") << TreeID { "f.xml", "A" } << TreeID { "f.xml", "b" };
    // 'X' is 88 and 'x' is 120, so the capital sorts first. Ignoring case would make the two equal
    // and break the strict order.
    QTest::newRow("paths are case-sensitive") << TreeID { "X", "t" } << TreeID { "x", "t" };
    // The names alone would give the reverse order, as "z" comes after "a".
    QTest::newRow("path decides before name") << TreeID { "a.xml", "z" } << TreeID { "b.xml", "a" };
}

// Checks both directions, because a valid strict order must never hold both ways and must fit in
// with == and !=.
void TestGuiDefinitions::treeIdOrder()
{
    QFETCH(TreeID, first);
    QFETCH(TreeID, second);
    QVERIFY(first < second);
    QVERIFY(!(second < first));
    QVERIFY(first != second);
    QVERIFY(!(first == second));
}

void TestGuiDefinitions::treeIdNames()
{
    const TreeID id { "/a/b/main.xml", "Patrol" };
    QCOMPARE(id.toShortName(), QString("main.xml/Patrol"));
    QCOMPARE(id.toFullName(), QString("/a/b/main.xml/Patrol"));

    // The short name uses just the file name, while the full name resolves a relative path against
    // the current directory.
    const TreeID bare { "main.xml", "Patrol" };
    QCOMPARE(bare.toShortName(), QString("main.xml/Patrol"));
    QCOMPARE(bare.toFullName(), QDir::current().absoluteFilePath("main.xml") + "/Patrol");
}

void TestGuiDefinitions::treeIdHashAgreesWithEquality()
{
    const TreeID a { "/p/f.xml", "T" };
    // Assembled from pieces at run time, so equality and hash must depend on the characters and
    // not on shared string data.
    const TreeID b { QString("/p/") + "f.xml", QString("T") };
    QCOMPARE(qHash(a), qHash(b));
    QCOMPARE(std::hash<TreeID> {}(a), std::hash<TreeID> {}(b));
    // Swapping path and name must not collide: the combination is not symmetric.
    QVERIFY(TreeIDHash(TreeID { "x", "y" }) != TreeIDHash(TreeID { "y", "x" }));

    QSet<TreeID> set { a, TreeID { "/p/g.xml", "T" } };
    set.insert(b);
    // b equals a, so inserting it adds nothing and two entries remain. The standard set below
    // repeats this with the roles of a and b swapped.
    QCOMPARE(set.size(), 2);
    std::unordered_set<TreeID> stdSet { TreeID { "/p/g.xml", "T" }, b };
    stdSet.insert(a);
    QCOMPARE(stdSet.size(), size_t(2));
}

void TestGuiDefinitions::treeIdTravelsInVariantAndQueuedSignal()
{
    // A queued connection has to copy the argument into an event, so Qt must know the type before
    // the connection is made.
    RegisterSaplaMetaTypes();
    const TreeID id { "/p/f.xml", "T" };
    QCOMPARE(QVariant::fromValue(id).value<TreeID>(), id);

    Emitter emitter;
    TreeID received;
    QObject::connect(
        &emitter, &Emitter::treeSent, &emitter, [&received](TreeID value) { received = value; },
        Qt::QueuedConnection);
    emit emitter.treeSent(id);
    // The emit returns before the lambda has run. The retrying comparison spins the event loop,
    // which delivers the queued value.
    QTRY_COMPARE(received, id);
}

void TestGuiDefinitions::modeFlagValues()
{
    const ModeFlags editor
        = ModeFlags(CopyPaste) | UndoRedo | DropNode | ContextMenuNode | ModifyTreeId;
    const ModeFlags viewer = ModeFlags(AllLocked) | AllNormalStyle | AllConfigable | ReorderOnStyle;
    // 0x1F0 is bits 4 to 8 and 0x0F is bits 0 to 3, so the editor and viewer sets have no bit in
    // common.
    QCOMPARE(editor.toInt(), 0x1F0);
    QCOMPARE(viewer.toInt(), 0x0F);
    QCOMPARE(int(QtNodes::ClickedArea::kPreConditions), 0);
    QCOMPARE(int(QtNodes::ClickedArea::kNone), 4);
    QCOMPARE(int(SearchData::PortName), 2);
}

void TestGuiDefinitions::searchTypeStreams()
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << SearchData::NodeType << quint32(77);
    }
    QDataStream in(bytes);
    // Each variable starts with a value other than the one expected, so a read that changes
    // nothing would fail.
    SearchData::Type type = SearchData::InstanceName;
    SearchData::Type bad = SearchData::NodeType;
    in >> type >> bad;
    QCOMPARE(type, SearchData::NodeType);
    QCOMPARE(bad, SearchData::InstanceName); // out-of-range values do not become enumerators

    QString text;
    // The temporary QDebug ends with the statement, so the text is complete before it is examined.
    QDebug(&text) << SearchData::PortName;
    QVERIFY2(text.contains("PortName"), qPrintable(text));

    const auto results = std::make_shared<SearchResults>();
    QCOMPARE(results->currentIndex, qint64(-1));
    QVERIFY(results->nodes.empty());
}

#include "test_gui_defs.moc"
