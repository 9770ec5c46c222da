#include "test_classes.h"

#include "mode_abstract.h"
#include "sapla_types.h"

#include <QAction>
#include <QDir>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <unordered_set>

namespace {

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void treeSent(TreeID id);
};

class TestMode : public QObject, public ModeAbstract
{
public:
    TestMode()
        : ModeAbstract(nullptr, nullptr)
    {
        _flags |= CopyPaste;
        _flags |= UndoRedo;
    }
    QString name() override { return "Test"; }
    QString iconPath() override { return ":/resources/icons_svg/edit-mode.svg"; }
    bool canExit(bool) override { return true; }
    QWidget* leftPanel() override { return &_panel; }

protected:
    void onConfigRequested(TreeID, QtNodes::NodeId, std::shared_ptr<sapla::NodeInstance>,
        QtNodes::ClickedArea, int) override
    {
    }

private:
    QWidget _panel;
};

} // namespace

void TestGuiDefinitions::treeIdOrder_data()
{
    QTest::addColumn<TreeID>("first");
    QTest::addColumn<TreeID>("second");
    QTest::newRow("names by code unit") << TreeID { "f.xml", "A" } << TreeID { "f.xml", "b" };
    QTest::newRow("paths are case-sensitive") << TreeID { "X", "t" } << TreeID { "x", "t" };
    QTest::newRow("path decides before name") << TreeID { "a.xml", "z" } << TreeID { "b.xml", "a" };
}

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

    const TreeID bare { "main.xml", "Patrol" };
    QCOMPARE(bare.toShortName(), QString("main.xml/Patrol"));
    QCOMPARE(bare.toFullName(), QDir::current().absoluteFilePath("main.xml") + "/Patrol");
}

void TestGuiDefinitions::treeIdHashAgreesWithEquality()
{
    const TreeID a { "/p/f.xml", "T" };
    const TreeID b { QString("/p/") + "f.xml", QString("T") };
    QCOMPARE(qHash(a), qHash(b));
    QCOMPARE(std::hash<TreeID> {}(a), std::hash<TreeID> {}(b));

    const quint64 hp = qHash(a.filePath, 0);
    const quint64 hn = qHash(a.treeName, 0);
    QCOMPARE(TreeIDHash(a), hp ^ (hn + 0x9E3779B9ULL + (hp << 6) + (hp >> 2)));

    QSet<TreeID> set { a, TreeID { "/p/g.xml", "T" } };
    set.insert(b);
    QCOMPARE(set.size(), 2);
    std::unordered_set<TreeID> stdSet { TreeID { "/p/g.xml", "T" }, b };
    stdSet.insert(a);
    QCOMPARE(stdSet.size(), size_t(2));
}

void TestGuiDefinitions::treeIdTravelsInVariantAndQueuedSignal()
{
    RegisterSaplaMetaTypes();
    const TreeID id { "/p/f.xml", "T" };
    QCOMPARE(QVariant::fromValue(id).value<TreeID>(), id);

    Emitter emitter;
    TreeID received;
    QObject::connect(
        &emitter, &Emitter::treeSent, &emitter, [&received](TreeID value) { received = value; },
        Qt::QueuedConnection);
    emit emitter.treeSent(id);
    QTRY_COMPARE(received, id);
}

void TestGuiDefinitions::modeFlagValues()
{
    const ModeFlags editor
        = ModeFlags(CopyPaste) | UndoRedo | DropNode | ContextMenuNode | ModifyTreeId;
    const ModeFlags viewer = ModeFlags(AllLocked) | AllNormalStyle | AllConfigable | ReorderOnStyle;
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
    SearchData::Type type = SearchData::InstanceName;
    SearchData::Type bad = SearchData::NodeType;
    in >> type >> bad;
    QCOMPARE(type, SearchData::NodeType);
    QCOMPARE(bad, SearchData::InstanceName); // out-of-range values do not become enumerators

    QString text;
    QDebug(&text) << SearchData::PortName;
    QVERIFY2(text.contains("PortName"), qPrintable(text));

    const auto results = std::make_shared<SearchResults>();
    QCOMPARE(results->currentIndex, qint64(-1));
    QVERIFY(results->nodes.empty());
}

void TestGuiDefinitions::modeDefaults()
{
    TestMode mode;
    QCOMPARE(mode.flags(), ModeFlags(CopyPaste) | UndoRedo);
    QVERIFY(mode.rightPanel() == nullptr);
    QVERIFY(mode.footerWidget() == nullptr);
    QVERIFY(mode.welcomeWidget() == nullptr);
    QVERIFY(mode.buttonActions().isEmpty());
    QVERIFY(mode.shortcutActions().isEmpty());
    QCOMPARE(mode.leftPanel(), mode.leftPanel());

    QAction action("Undo");
    const ButtonAction button(1, ":/icon.svg", &action, false);
    QCOMPARE(button.Position, ButtonAction::Bottom);
    QCOMPARE(button.IconPath, QString(":/icon.svg"));
    QCOMPARE(button.Action, &action);
    QVERIFY(!button.General);
    const ButtonAction copy = button;
    QCOMPARE(copy.Action, &action);
}

#include "test_gui_defs.moc"
