/*
 * Opens sample trees on a canvas and compares the resulting graph with what the store holds. A
 * test names a tree, the fixture's open() puts it on the canvas, and the checks read the graph
 * model and the stored tree side by side. The graph has one node more than the store, the Root on
 * top. Loading has to be a pure copy: the store stays as it was, and node ids of an earlier load
 * don't come back.
 */
#include "canvas_fixture.h"
#include "prompt_recorder.h"
#include "test_classes.h"

#include <QtNodes/internal/basic_graphics_scene.h>

#include <QSignalSpy>
#include <QTest>

// QTest::addColumn and QFETCH pass values through QVariant, so an enum used as a column type has
// to be known to the metatype system.
Q_DECLARE_METATYPE(BT::BTFormat)
Q_DECLARE_METATYPE(QtNodes::PortLayout)

void TestCanvasLoad::initTestCase()
{
    ApplyTheme("dark");
}

void TestCanvasLoad::loadsTree_data()
{
    QTest::addColumn<BT::BTFormat>("format");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("structure");
    QTest::addColumn<int>("connections");
    QTest::addColumn<bool>("valid");

    // structure writes a node as name(children), children in order. connections equals the number
    // of nodes below Root, since a node hangs on its parent by one connection: Seq has main,
    // hello, not, door and fail, so 5. EmptyControl still loads whole and is merely reported as
    // invalid, because its control node has no child.
    const struct
    {
        const char* tree;
        const char* structure;
        int connections;
        bool valid;
    } rows[] = {
        { "Single", "Root(only)", 1, true },
        { "Seq", "Root(main(hello,not(door),fail))", 5, true },
        { "Deep", "Root(top(left(l1,l2,l3),middle,right(r1,r2(r3))))", 10, true },
        { "WithSub", "Root(choose(call_single,nap))", 3, true },
        { "EmptyControl", "Root(lonely)", 1, false },
    };
    for (BT::BTFormat format : { BT::KSTRN_3, BT::KSTRN_4 }) {
        for (const auto& row : rows) {
            QTest::addRow("gen%d %s", int(format), row.tree)
                << format << row.tree << row.structure << row.connections << row.valid;
        }
    }
}

void TestCanvasLoad::loadsTree()
{
    QFETCH(BT::BTFormat, format);
    QFETCH(QString, tree);
    QFETCH(QString, structure);
    QFETCH(int, connections);
    QFETCH(bool, valid);

    for (PortLayout layout : { PortLayout::Horizontal, PortLayout::Vertical }) {
        CanvasFixture fixture(format);
        fixture.open(tree, kEditorFlags, layout);
        auto* model = fixture.model();
        QCOMPARE(fixture.canvasStructure(), structure);
        QCOMPARE(int(model->ConnectionIdsOrdered().size()), connections);
        QCOMPARE(model->isTreeStateValid(), valid);
        QCOMPARE(model->loadedTree(), fixture.treeId(tree));
        // Every node has its item, every connection its item and ports 0.
        for (NodeId id : model->allNodeIds())
            QVERIFY(fixture.canvas()->scene()->nodeGraphicsObject(id));
        for (const ConnectionId& c : model->ConnectionIdsOrdered()) {
            QCOMPARE(c.outPortIndex, 0u);
            QCOMPARE(c.inPortIndex, 0u);
            QVERIFY(fixture.canvas()->scene()->connectionGraphicsObject(c));
        }
        // Uids, models and port values come over from the store.
        const auto stored = fixture.stored(tree);
        // Nodes are matched by uid, which store and canvas share. The canvas copy has no children
        // of its own, as the parent-child links live in the graph's connections.
        for (const auto& node : stored->nodes) {
            const auto id = model->nodeIdWithUID(node->uid);
            QVERIFY(id);
            const auto& copy = *model->getNodeInfo(*id)->instance;
            QCOMPARE(copy.instance_name, node->instance_name);
            QCOMPARE(copy.model, node->model);
            QCOMPARE(copy.port_values, node->port_values);
            QVERIFY(copy.children.empty());
        }
        QCOMPARE(model->thisTreeNodeIds().size(), stored->nodes.size());
    }
}

void TestCanvasLoad::loadLeavesStoreUntouched()
{
    CanvasFixture fixture;
    const auto before = fixture.stored("Deep");
    // The hash is copied out as a number because before may point at the very object the store
    // still uses; reading it through before later would compare a value with itself.
    const std::size_t hash = before->hash;
    const auto firstNode = before->nodes.front();
    fixture.open("Deep");
    // The spy starts after open(), so signals sent during the load itself don't count, only an
    // update that arrives late.
    QSignalSpy updated(fixture.model(), &BehaviorTreeInstanceGraphModel::treeUpdated);
    QTest::qWait(150); // the move proxy of the layout would have fired by now
    QCOMPARE(updated.count(), 0);
    QCOMPARE(fixture.stored("Deep")->hash, hash);
    // These are shared pointers, so identity is compared: the store must still hold the same node
    // object, not just an equal one.
    QCOMPARE(fixture.stored("Deep")->nodes.front(), firstNode);
}

void TestCanvasLoad::nodeIdsAreNeverReused()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    const auto first = fixture.model()->allNodeIds();
    const NodeId firstMax = *std::max_element(first.begin(), first.end());
    // The second load makes new nodes throughout, Root included. If the first had used ids up to
    // 5, this one would have to begin at 6 or higher, so an id kept from before can't mean another
    // node.
    fixture.open("Seq");
    const auto second = fixture.model()->allNodeIds();
    QCOMPARE(second.size(), first.size());
    QVERIFY(fixture.model()->getRootNodeId() > firstMax);
    for (NodeId id : second)
        QVERIFY(id > firstMax);
}

void TestCanvasLoad::missingTreeLeavesOnlyRoot()
{
    CanvasFixture fixture;
    PromptRecorder& prompts = fixture.prompts();
    // A good tree comes first, so that the failing load has something to remove before only the
    // Root is left.
    GraphicsWidget* canvas = fixture.open("Single");
    QSignalSpy validity(fixture.model(), &BehaviorTreeInstanceGraphModel::treeValidityChanged);
    canvas->loadFromTree(fixture.treeId("NoSuchTree"));

    QCOMPARE(prompts.warnings.size(), std::size_t(1));
    QCOMPARE(prompts.warnings.front().title, QString("Error"));
    QVERIFY(prompts.warnings.front().text.contains("[NoSuchTree]"));
    QCOMPARE(fixture.model()->allNodeIds().size(), std::size_t(1));
    QCOMPARE(fixture.model()->loadedTree(), TreeID());
    QVERIFY(!validity.isEmpty());
    QCOMPARE(validity.last().first().toBool(), false);
    QCOMPARE(fixture.model()->undoStack().count(), 0);
}

void TestCanvasLoad::nodeCopiesShareNothingWithStore()
{
    CanvasFixture fixture;
    fixture.open("Seq");
    const NodeId hello = fixture.node("hello");
    // instance is a shared pointer, so writing through copy changes the node on the canvas itself;
    // the stored node must not follow.
    auto copy = fixture.model()->getNodeInfo(hello)->instance;
    copy->port_values[0] = "changed";
    const auto stored = fixture.stored("Seq");
    for (const auto& node : stored->nodes) {
        QVERIFY(node != copy);
        if (node->instance_name == "hello")
            QCOMPARE(node->port_values[0], std::string("{greeting}"));
    }
}

void TestCanvasLoad::nodeDataRoles()
{
    CanvasFixture fixture;
    fixture.open("WithSub");
    auto* model = fixture.model();
    const NodeId root = model->getRootNodeId();
    const NodeId choose = fixture.node("choose");
    const NodeId sub = fixture.node("call_single");
    const NodeId nap = fixture.node("nap");

    QCOMPARE(model->nodeData(root, NodeRole::Caption).toString(), QString("Root"));
    QCOMPARE(model->nodeData(root, NodeRole::Type).toString(), QString("Undefined"));
    QCOMPARE(model->nodeData(root, NodeRole::InPortCount).toInt(), 0);
    QCOMPARE(model->nodeData(root, NodeRole::OutPortCount).toInt(), 1);
    QCOMPARE(model->nodeData(choose, NodeRole::Type).toString(), QString("Control"));
    QCOMPARE(model->nodeData(choose, NodeRole::Caption).toString(), QString("Fallback"));
    QCOMPARE(model->nodeData(choose, NodeRole::InternalData).toString(), QString("choose"));
    QCOMPARE(model->nodeData(sub, NodeRole::OutPortCount).toInt(), 0);
    QCOMPARE(model->nodeData(nap, NodeRole::OutPortCount).toInt(), 0);
    QCOMPARE(model->nodeData(nap, NodeRole::InPortCount).toInt(), 1);
    QVERIFY(model->nodeData(nap, NodeRole::Widget).value<QWidget*>());
    QVERIFY(model->nodeData(nap, NodeRole::Size).toSize().isValid());
    QVERIFY(!model->nodeData(QtNodes::InvalidNodeId, NodeRole::Caption).isValid());

    // Port index 5 is out of range on purpose: the policy depends on node and side only. A control
    // node takes many children, Root takes one, and a child takes a single parent.
    const auto policy = [&](NodeId id, QtNodes::PortType side) {
        return model->portData(id, side, 5, QtNodes::PortRole::ConnectionPolicyRole)
            .value<QtNodes::ConnectionPolicy>();
    };
    QCOMPARE(policy(choose, QtNodes::PortType::Out), QtNodes::ConnectionPolicy::Many);
    QCOMPARE(policy(choose, QtNodes::PortType::In), QtNodes::ConnectionPolicy::One);
    QCOMPARE(policy(root, QtNodes::PortType::Out), QtNodes::ConnectionPolicy::One);

    // A node's connections answer the same for any port index; any child in makes it exist.
    QCOMPARE(model->connections(choose, QtNodes::PortType::Out, 5).size(), std::size_t(2));
    // No link from nap to call_single was ever made; its parent is choose. The answer is still
    // true because call_single already has a parent, whichever node is asked about.
    QVERIFY(model->connectionExists({ nap, 0, sub, 0 }));
    QVERIFY(model->connections(choose, QtNodes::PortType::None, 0).empty());
}

void TestCanvasLoad::largeTreeLoads()
{
    // A tree of 150 nodes shows the progress dialog while it loads and ends whole.
    CanvasFixture fixture;
    // The stored tree is changed in place before it is opened, which works because stored() hands
    // out the object that open() reads.
    auto tree = fixture.stored("Seq");
    auto sequence = tree->nodes.front();
    auto leafModel = tree->models_library->at("AlwaysSuccess");
    std::vector<sapla::NodeInstance::Ptr> nodes { sequence };
    sequence->children.clear();
    for (int i = 0; i < 149; ++i) {
        auto leaf = std::make_shared<sapla::NodeInstance>(leafModel);
        // Parent and child are linked in both directions, by uid and pointer, and the leaf also
        // joins the flat list. The sequence and its 149 leaves make the 150 nodes checked below.
        leaf->parent = { sequence->uid, sequence };
        sequence->children.push_back({ leaf->uid, leaf });
        nodes.push_back(leaf);
    }
    tree->nodes = nodes;
    fixture.open("Seq");
    QCOMPARE(fixture.model()->thisTreeNodeIds().size(), std::size_t(150));
    QVERIFY(fixture.model()->isTreeStateValid());
    QCOMPARE(fixture.model()->getOrderedChildrenNodes(fixture.node("main"), true).size(),
        std::size_t(149));
}
