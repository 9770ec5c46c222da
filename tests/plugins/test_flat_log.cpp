/*
 * Tests the FlatBuffers log parser through its plug-in interface. A typical slot describes a tree
 * as a FlatTree, turns it into bytes with FlatHead and FlatRecord, writes them to the temporary
 * folder and parses that file. It then checks the XML, the node uids, the transitions or the exact
 * error text. Where the XML must also be usable, reload passes it through the core's own reader
 * and describe reduces the resulting tree to one string per node. All slots use one parser object,
 * whose getters reflect the latest parse.
 */
#include "flat_log_generated.h"
#include "log_fixtures.h"
#include "plugin_access.h"
#include "test_classes.h"

#include <sapla2/xml_parsing.h>

#include <QFile>
#include <QTest>

#include <tinyxml2.h>

using namespace fixtures;

namespace {

// The core of the test program reads the generated document as the program would.
struct Reloaded
{
    // Empty means that the tree was read; otherwise the tree is left empty.
    std::string error;
    sapla::TreeInstance tree;
};

Reloaded reload(const QByteArray& xml)
{
    // The format is a global of the core, so it is set before anything is parsed here.
    sapla::BTFormat = BT::KSTRN_3;
    // The first argument turns on entity decoding, without which escaped characters in names and
    // port values would not come back as they were.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(xml.constData(), static_cast<std::size_t>(xml.size())) != tinyxml2::XML_SUCCESS)
        return { doc.ErrorStr(), {} };
    auto library = std::make_shared<sapla::NodeModelLibrary>();
    const auto* root = doc.RootElement();
    // The models have to be read first: both the verification and the tree parser look nodes up in
    // this library.
    if (const auto* models = root ? root->FirstChildElement("TreeNodesModel") : nullptr) {
        for (auto* e = models->FirstChildElement(); e; e = e->NextSiblingElement()) {
            auto model = sapla::ParseNodeModel(*e);
            if (!model)
                return { model.error(), {} };
            library->emplace((*model)->name, *model);
        }
    }
    // The document is verified as a whole before the tree is built, so a fault in the XML shows up
    // as a text and not as an odd tree.
    if (auto ok = sapla::VerifyXML(root, library); !ok)
        return { ok.error(), {} };
    auto tree = sapla::ParseBehaviorTree(library, root->FirstChildElement("BehaviorTree"));
    if (!tree)
        return { tree.error(), {} };
    return { {}, *tree };
}

// Type 3 comes out as a Control element in the model table, as treeDocument checks.
FlatModel control(const std::string& name)
{
    return { name, 3, {} };
}

// Type 1 comes out as an Action element in the model table. Port directions are 0 for input and 1
// for output.
FlatModel action(const std::string& name, std::vector<FlatPort> ports = {})
{
    return { name, 1, std::move(ports) };
}

// Seq(1) -> [Wait(2), sub(3) -> [Check(4)]]
FlatTree sampleTree()
{
    // Node 3 is registered as SubTreePlus, for which the table has no model, so the parser has to
    // make one from the instance name and the remaps. The port "out" of Wait has no remap, which
    // tests how an unset port is written.
    FlatTree tree;
    tree.models = { control("Sequence"),
        action("Wait", { { "msec", 0, "int", "how long" }, { "out", 1, "", "" } }),
        action("Check") };
    tree.nodes = { { 1, { 2, 3 }, "Sequence", "Sequence", {}, 1 },
        { 2, {}, "pause", "Wait", { { "msec", "100" } }, 2 },
        { 3, { 4 }, "sub_a", "SubTreePlus", { { "goal", "{g}" }, { "speed", "3" } }, 0 },
        { 4, {}, "Check", "Check", {}, 0 } };
    return tree;
}

QStringList describe(const sapla::TreeInstance& tree)
{
    QStringList out;
    for (const auto& node : tree.nodes) {
        QStringList values;
        for (const auto& v : node->port_values)
            values << QString::fromStdString(v);
        // The uid is filled in first, and the three texts then go in by a single call. Chained
        // calls would replace a "%1" that happened to be part of a name or value. Node 2 of the
        // sample tree gives "2:pause:Wait[100,]", where the trailing comma stands for the empty
        // second port.
        out << QStringLiteral("%1:%2:%3[%4]")
                   .arg(node->uid)
                   .arg(QString::fromStdString(node->instance_name),
                       QString::fromStdString(node->model->name), values.join(','));
    }
    return out;
}

} // namespace

QString TestFlatLog::write(const QString& name, const QByteArray& bytes)
{
    // The temporary folder is private to this object, so fixed file names cannot clash with
    // another run.
    const QString path = _dir.filePath(name);
    return WriteFile(path, bytes) ? path : QString();
}

void TestFlatLog::initTestCase()
{
    // Without a folder or a parser no other slot could work, so both are checked here. The parser
    // is found only if the plug-ins were loaded before the tests started.
    QVERIFY(_dir.isValid());
    _parser = Parser("FlatLogParser");
    QVERIFY(_parser);
}

void TestFlatLog::identity()
{
    QCOMPARE(_parser->acceptingFileSuffix(), QStringList { "fbl" });
    QCOMPARE(_parser->name(), QString("FlatLogParser"));
    QVERIFY(_parser->isVersion3());
}

void TestFlatLog::treeDocument()
{
    QVERIFY(_parser->parse(write("tree.fbl", FlatHead(sampleTree()))));
    // The text is compared byte for byte, indentation included. It pins several rules: a name
    // attribute appears only where the instance name differs from the element, an unset port is
    // written as an empty attribute, and the model table is sorted by name with capitals first.
    // The subtree turns into a Decorator element named after its instance, with one inout port per
    // remap.
    const QByteArray expected
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<root KSTRN_format=\"3\">\n"
          "    <BehaviorTree ID=\"MainTree\">\n"
          "        <Sequence _uid=\"1\">\n"
          "            <Wait _uid=\"2\" name=\"pause\" msec=\"100\" out=\"\"/>\n"
          "            <sub_a _uid=\"3\" goal=\"{g}\" speed=\"3\">\n"
          "                <Check _uid=\"4\"/>\n"
          "            </sub_a>\n"
          "        </Sequence>\n"
          "    </BehaviorTree>\n"
          "    <TreeNodesModel>\n"
          "        <Action ID=\"Check\"/>\n"
          "        <Control ID=\"Sequence\"/>\n"
          "        <Action ID=\"Wait\">\n"
          "            <input_port name=\"msec\" type=\"int\">how long</input_port>\n"
          "            <output_port name=\"out\"/>\n"
          "        </Action>\n"
          "        <Decorator ID=\"sub_a\" icon_name=\"SubTree.svg\">\n"
          "            <inout_port name=\"goal\"/>\n"
          "            <inout_port name=\"speed\"/>\n"
          "        </Decorator>\n"
          "    </TreeNodesModel>\n"
          "</root>\n";
    QCOMPARE(_parser->getTreeXML(), expected);
    QCOMPARE(*_parser->getLogInfo()->node_uids, (std::vector<std::uint16_t> { 1, 2, 3, 4 }));
    QVERIFY(_parser->getLogInfo()->transitions.empty());
    QVERIFY(_parser->getLogInfo()->snapshots.empty());
}

void TestFlatLog::transitions()
{
    // Seconds and microseconds join into one count: 1 and 2 give 1000002. The second record uses
    // the largest 32-bit second, so the sum is right only in 64-bit arithmetic. Uids 5 and 7 are
    // not in the tree and are kept anyway. The final "x" is an incomplete record, which is
    // ignored.
    const QByteArray bytes = FlatHead(sampleTree()) + FlatRecord(1, 2, 5, 2)
        + FlatRecord(4294967295u, 999999, 7, 1) + "x";
    QVERIFY(_parser->parse(write("records.fbl", bytes)));
    const auto& t = _parser->getLogInfo()->transitions;
    QCOMPARE(t.size(), std::size_t { 2 });
    QCOMPARE(t[0].timestamp.count(), qint64(1000002));
    QCOMPARE(t[0].node_uid, std::uint16_t { 5 });
    QCOMPARE(t[0].status, BT::SUCCESS);
    QCOMPARE(t[1].timestamp.count(), qint64(4294967295999999));
    QCOMPARE(t[1].node_uid, std::uint16_t { 7 });
    QCOMPARE(t[1].status, BT::RUNNING);
}

void TestFlatLog::transitionsAcrossReadBlocks()
{
    // Far more records than the parser decodes per read, stored newest first: every one comes
    // back, and in time order across the block boundaries.
    constexpr std::uint32_t Count = 100000;
    QByteArray bytes = FlatHead(sampleTree());
    // Times fall from 99999 to 0 as the records go on, while the uid follows the storage order.
    // The remainder keeps it within 16 bits.
    for (std::uint32_t i = 0; i < Count; ++i)
        bytes += FlatRecord(0, Count - 1 - i, static_cast<std::uint16_t>(i % 60000), 2);
    // The 11 extra bytes are one short of a record, so they must not yield a further transition.
    QVERIFY(_parser->parse(write("blocks.fbl", bytes + "12345678901")));
    const auto& t = _parser->getLogInfo()->transitions;
    QCOMPARE(t.size(), std::size_t { Count });
    // After sorting, place i holds the record stored at Count - 1 - i. Place 0, for example, must
    // hold record 99999 with time 0 and uid 99999 - 60000 = 39999.
    for (std::uint32_t i = 0; i < Count; ++i) {
        if (t[i].timestamp.count() != qint64(i)
            || t[i].node_uid != static_cast<std::uint16_t>((Count - 1 - i) % 60000))
            QFAIL(qPrintable(QString("record %1 out of place").arg(i)));
    }
}

void TestFlatLog::malformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QString corrupted = "Log file is corrupted";
    const QString unverified = "Flatbuffer verification failed";
    // The later rows damage a copy of this valid head in one spot, so the error can be traced to
    // that spot.
    const QByteArray good = FlatHead(sampleTree());
    QTest::newRow("empty") << QByteArray() << corrupted;
    QTest::newRow("3 bytes") << QByteArray("abc") << corrupted;
    // These rows replace the four-byte size prefix and leave the buffer behind it whole.
    QTest::newRow("H is 0") << Little<std::uint32_t>(0) + good.mid(4) << corrupted;
    // The full length counts the prefix too, so it claims four bytes more than follow: in a file
    // of 500 bytes it says 500 where 496 are left.
    QTest::newRow("H past the end")
        << Little<std::uint32_t>(good.size()) + good.mid(4) << corrupted;
    QTest::newRow("H of 4 GiB") << Little<std::uint32_t>(0xFFFFFFFF) + good.mid(4) << corrupted;
    // The prefix matches the eight bytes that follow, so the size check passes and the verifier
    // has to refuse them.
    QTest::newRow("not a FlatBuffer")
        << Little<std::uint32_t>(8) + QByteArray(8, '\xff') << unverified;
    QByteArray badRoot = good;
    // A FlatBuffer begins with the offset of its root table, which lies in bytes 4 to 7 of the
    // file, behind the prefix.
    badRoot.replace(4, 4, Little<std::uint32_t>(0x7FFFFFF0));
    QTest::newRow("root offset past the end") << badRoot << unverified;
    QByteArray truncated = good.left(good.size() - 8);
    // The prefix is adjusted to the shorter buffer; otherwise the size check would refuse the file
    // before the verifier saw it.
    truncated.replace(
        0, 4, Little<std::uint32_t>(static_cast<std::uint32_t>(truncated.size() - 4)));
    QTest::newRow("truncated buffer") << truncated << unverified;

    // A node table without its required instance name.
    flatbuffers::FlatBufferBuilder builder;
    // The raw table calls skip the check for required fields that generated builders make when
    // they finish a table. The uid must differ from the default of 0, since a default value would
    // not be stored at all.
    const auto start = builder.StartTable();
    builder.AddElement<std::uint16_t>(Serialization::TreeNode::VT_UID, 1, 0);
    const flatbuffers::Offset<Serialization::TreeNode> node(builder.EndTable(start));
    builder.Finish(Serialization::CreateBehaviorTree(builder, 0, builder.CreateVector(&node, 1)));
    const QByteArray missing = Little<std::uint32_t>(builder.GetSize())
        + QByteArray(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
    QTest::newRow("required field absent") << missing << unverified;
}

void TestFlatLog::malformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    // The texts are compared exactly, which tells a refusal by the size check from one by the
    // verifier.
    const auto result = _parser->parse(write("bad.fbl", bytes));
    QVERIFY(!result);
    QCOMPARE(QString::fromStdString(result.error()), error);
}

void TestFlatLog::refusedTrees_data()
{
    // The number selects the tree that refusedTrees builds; both switches there must agree with
    // the rows here.
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown model")
        << 0 << "Log file is corrupted: node 'n' uses the unknown model 'Nope'";
    QTest::newRow("dropped SUBTREE model")
        << 1 << "Log file is corrupted: node 'n' uses the unknown model 'Sub'";
    QTest::newRow("UNDEFINED model")
        << 2 << "Log file is corrupted: model 'Undef' of node 'n' has no type";
    QTest::newRow("type outside the schema")
        << 3 << "Log file is corrupted: model 'Odd' has the unknown type 9";
    QTest::newRow("direction outside the schema")
        << 4 << "Log file is corrupted: a port of model 'Ports' has the unknown direction 3";
    QTest::newRow("node lists itself")
        << 5 << "Log file is corrupted: node 1 appears more than once in the tree";
    QTest::newRow("node lists an ancestor")
        << 6 << "Log file is corrupted: node 1 appears more than once in the tree";
    QTest::newRow("child shared by two parents")
        << 7 << "Log file is corrupted: node 2 appears more than once in the tree";
    QTest::newRow("chain too deep")
        << 8 << "Log file is corrupted: the tree is deeper than 96 levels";
}

void TestFlatLog::refusedTrees()
{
    QFETCH(int, variant);
    QFETCH(QString, error);
    FlatTree tree;
    // All variants start from these four models. Sub and Undef sit unused in the table in most
    // variants, so the expected error has to come from the part that a variant changes.
    tree.models = { control("Seq"), action("A"), { "Sub", 5, {} }, { "Undef", 0, {} } };
    switch (variant) {
    // Variants 3 and 4 spoil the model table alone and keep the plain one-node tree below. That
    // node uses another model, so the table must be checked even for entries no node refers to.
    case 3:
        tree.models.push_back({ "Odd", 9, {} });
        break;
    case 4:
        tree.models.push_back({ "Ports", 1, { { "p", 3, "", "" } } });
        break;
    default:
        break;
    }
    // A valid tree of one leaf, replaced by the variants whose fault lies in the nodes.
    tree.nodes = { { 1, {}, "n", "A", {}, 0 } };
    switch (variant) {
    case 0:
        tree.nodes = { { 1, {}, "n", "Nope", {}, 0 } };
        break;
    case 1:
        tree.nodes = { { 1, {}, "n", "Sub", {}, 0 } };
        break;
    case 2:
        tree.nodes = { { 1, {}, "n", "Undef", {}, 0 } };
        break;
    case 5:
        tree.nodes = { { 1, { 1 }, "s", "Seq", {}, 0 } };
        break;
    case 6:
        // The two nodes list each other, so following the children without a record of visited
        // nodes would not end.
        tree.nodes = { { 1, { 2 }, "s", "Seq", {}, 0 }, { 2, { 1 }, "t", "Seq", {}, 0 } };
        break;
    case 7:
        // No cycle here: node 2 is reached once from node 1 and once more through node 3, and the
        // second time is refused.
        tree.nodes = { { 1, { 2, 3 }, "s", "Seq", {}, 0 }, { 2, {}, "a", "A", {}, 0 },
            { 3, { 2 }, "t", "Seq", {}, 0 } };
        break;
    case 8:
        tree.nodes.clear();
        // Nodes 1 to 97 each list the next uid, and leaf 98 ends the chain, which makes 98 levels
        // against a limit of 96.
        for (std::uint16_t uid = 1; uid <= 97; ++uid)
            tree.nodes.push_back(
                { uid, { static_cast<std::uint16_t>(uid + 1) }, "s", "Seq", {}, 0 });
        tree.nodes.push_back({ 98, {}, "a", "A", {}, 0 });
        break;
    default:
        break;
    }
    const auto result = _parser->parse(write("refused.fbl", FlatHead(tree)));
    QVERIFY(!result);
    QCOMPARE(QString::fromStdString(result.error()), error);
}

void TestFlatLog::subtreeModel()
{
    QVERIFY(_parser->parse(write("sub.fbl", FlatHead(sampleTree()))));
    const Reloaded r = reload(_parser->getTreeXML());
    QVERIFY2(r.error.empty(), r.error.c_str());
    // Nodes are listed parent first, so index 2 is the node with uid 3.
    const auto& sub = r.tree.nodes[2];
    QCOMPARE(sub->model->name, std::string("sub_a"));
    QCOMPARE(sub->model->type, BT::DECORATOR);
    // A subtree that has a child in the log is modelled as a decorator, which takes exactly one
    // child. The port values keep the order of the remaps.
    QCOMPARE(sub->model->num_children, (sapla::Range { 1, 1 }));
    QCOMPARE(sub->model->icon_name, std::string("SubTree.svg"));
    QCOMPARE(sub->model->ports.size(), std::size_t { 2 });
    QCOMPARE(sub->port_values, (std::vector<std::string> { "{g}", "3" }));
}

void TestFlatLog::subtreeRemapsReloadInTheReader()
{
    QVERIFY(_parser->parse(write("remaps.fbl", FlatHead(sampleTree()))));
    const Reloaded r = reload(_parser->getTreeXML());
    QVERIFY2(r.error.empty(), r.error.c_str());
    // The reader must arrive at the same uids, instance names and port values as the log had, in
    // the same order.
    QCOMPARE(describe(r.tree),
        (QStringList { "1:Sequence:Sequence[]", "2:pause:Wait[100,]", "3:sub_a:sub_a[{g},3]",
            "4:Check:Check[]" }));
}

void TestFlatLog::namesThatAreNoXmlNamesReload()
{
    FlatTree tree;
    // A port name with a space, or one starting with a digit such as "9bad", cannot be an XML
    // attribute. Model names with a space cannot be element names, yet those models have to
    // survive.
    tree.models = { control("Sequence"),
        action("Check Battery", { { "bad name", 0, "", "" }, { "ok", 0, "", "" } }) };
    tree.nodes = { { 1, { 2, 3 }, "Sequence", "Sequence", {}, 0 },
        { 2, {}, "check", "Check Battery", { { "ok", "1" }, { "bad name", "2" } }, 0 },
        { 3, { 4 }, "My Sub", "SubTree", { { "goal", "<&>\"x\"" }, { "9bad", "y" } }, 0 },
        { 4, {}, "Check Battery", "Check Battery", {}, 0 } };
    QVERIFY(_parser->parse(write("names.fbl", FlatHead(tree))));
    const Reloaded r = reload(_parser->getTreeXML());
    QVERIFY2(r.error.empty(), (r.error + "\n" + _parser->getTreeXML().toStdString()).c_str());
    // Ports whose names do not fit are dropped, so node 2 shows the value of "ok" alone. The model
    // names come back with their spaces, and the value with markup characters comes back
    // unescaped. Node 4 prints empty brackets because its one port has an empty value.
    QCOMPARE(describe(r.tree),
        (QStringList { "1:Sequence:Sequence[]", "2:check:Check Battery[1]",
            "3:My Sub:My Sub[<&>\"x\"]", "4:Check Battery:Check Battery[]" }));
}

void TestFlatLog::childlessSubtreeReloads()
{
    FlatTree tree;
    tree.models = { control("Sequence") };
    tree.nodes = { { 1, { 2 }, "Sequence", "Sequence", {}, 0 },
        { 2, {}, "Nav", "SubTree", { { "goal", "{g}" } }, 0 } };
    QVERIFY(_parser->parse(write("leaf.fbl", FlatHead(tree))));
    // Without a child the subtree cannot be written as a decorator, which would need one. It stays
    // a SubTree element with its name in the ID attribute, and the reload gives it the SUBTREE
    // type.
    QVERIFY(_parser->getTreeXML().contains("<SubTree ID=\"Nav\" _uid=\"2\" goal=\"{g}\"/>"));
    const Reloaded r = reload(_parser->getTreeXML());
    QVERIFY2(r.error.empty(), r.error.c_str());
    QCOMPARE(r.tree.nodes[1]->model->type, BT::SUBTREE);
    QCOMPARE(r.tree.nodes[1]->port_values, std::vector<std::string> { "{g}" });
}

void TestFlatLog::collidingModelNamesReload()
{
    // A subtree named like a model, and two subtrees of one name with other remaps.
    FlatTree tree;
    // Wait is an action with the port "msec", while the two subtrees called Wait have the ports
    // "goal" and "other". Three different port lists cannot share one model name.
    tree.models = { control("Sequence"), action("Wait", { { "msec", 0, "", "" } }) };
    tree.nodes = { { 1, { 2, 3, 5 }, "Sequence", "Sequence", {}, 0 },
        { 2, {}, "w", "Wait", { { "msec", "5" } }, 0 },
        { 3, { 4 }, "Wait", "SubTree", { { "goal", "a" } }, 0 }, { 4, {}, "w2", "Wait", {}, 0 },
        { 5, { 6 }, "Wait", "SubTree", { { "other", "b" } }, 0 }, { 6, {}, "w3", "Wait", {}, 0 } };
    QVERIFY(_parser->parse(write("collide.fbl", FlatHead(tree))));
    const Reloaded r = reload(_parser->getTreeXML());
    QVERIFY2(r.error.empty(), (r.error + "\n" + _parser->getTreeXML().toStdString()).c_str());
    // The action from the table keeps its name, and the subtrees get the models Wait_2 and Wait_3
    // in the order of the nodes. Their instance names remain Wait, so what a user sees does not
    // change.
    QCOMPARE(describe(r.tree),
        (QStringList { "1:Sequence:Sequence[]", "2:w:Wait[5]", "3:Wait:Wait_2[a]", "4:w2:Wait[]",
            "5:Wait:Wait_3[b]", "6:w3:Wait[]" }));
}

void TestFlatLog::modelTableRules()
{
    FlatTree tree;
    // Two models share a name, and a third has type 5, the subtree type. The first of the equal
    // names wins, and the subtree entry is left out of the document.
    tree.models = { control("Sequence"), action("A", { { "first", 0, "", "" } }),
        action("A", { { "second", 0, "", "" } }), { "Sub", 5, { { "x", 0, "", "" } } } };
    // The remap "nothere" matches no port of the model, so it is dropped without failing the
    // parse.
    tree.nodes = { { 1, { 2 }, "Sequence", "Sequence", {}, 0 },
        { 2, {}, "A", "A", { { "first", "1" }, { "nothere", "2" } }, 0 } };
    QVERIFY(_parser->parse(write("table.fbl", FlatHead(tree))));
    const QByteArray xml = _parser->getTreeXML();
    QVERIFY(!xml.contains("Sub"));
    QVERIFY(!xml.contains("second"));
    QVERIFY(!xml.contains("nothere"));
    const Reloaded r = reload(xml);
    QVERIFY2(r.error.empty(), r.error.c_str());
    QCOMPARE(describe(r.tree), (QStringList { "1:Sequence:Sequence[]", "2:A:A[1]" }));
}

void TestFlatLog::reachability()
{
    FlatTree tree;
    tree.root_uid = 3; // not read: the first node is the root
    tree.models = { control("Sequence"), action("A") };
    // Child 77 refers to no node and is skipped. Node 3 is in the list, but no parent leads to it.
    tree.nodes = { { 1, { 2, 77 }, "Sequence", "Sequence", {}, 0 }, { 2, {}, "a", "A", {}, 0 },
        { 3, {}, "lost", "A", {}, 0 } };
    QVERIFY(_parser->parse(write("reach.fbl", FlatHead(tree))));
    // The uid list covers all stored nodes, including node 3, which the document leaves out.
    QCOMPARE(*_parser->getLogInfo()->node_uids, (std::vector<std::uint16_t> { 1, 2, 3 }));
    QVERIFY(!_parser->getTreeXML().contains("lost"));
    const Reloaded r = reload(_parser->getTreeXML());
    QVERIFY2(r.error.empty(), r.error.c_str());
    QCOMPARE(describe(r.tree), (QStringList { "1:Sequence:Sequence[]", "2:a:A[]" }));
}

void TestFlatLog::deepestAcceptedTreeReloads()
{
    FlatTree tree;
    tree.models = { { "D", 4, {} }, action("A") };
    // Uids 1 to 95 form a chain and the leaf has uid 96, which gives exactly the 96 levels
    // allowed. The reader has to cope with that depth as well.
    for (std::uint16_t uid = 1; uid < 96; ++uid)
        tree.nodes.push_back({ uid, { static_cast<std::uint16_t>(uid + 1) }, "d", "D", {}, 0 });
    tree.nodes.push_back({ 96, {}, "a", "A", {}, 0 });
    QVERIFY(_parser->parse(write("deep.fbl", FlatHead(tree))));
    const Reloaded r = reload(_parser->getTreeXML());
    QVERIFY2(r.error.empty(), r.error.c_str());
    QCOMPARE(r.tree.nodes.size(), std::size_t { 96 });
}

void TestFlatLog::emptyTree()
{
    // The two rounds differ in the file: first a node vector of length 0, then no vector at all.
    // Both must give an empty tree element and an empty uid list rather than an error.
    for (const bool omit : { false, true }) {
        FlatTree tree;
        tree.omit_nodes = omit;
        tree.models = { action("A") };
        QVERIFY(_parser->parse(write("empty.fbl", FlatHead(tree))));
        QVERIFY(_parser->getTreeXML().contains("<BehaviorTree ID=\"MainTree\"/>"));
        QVERIFY(_parser->getLogInfo()->node_uids->empty());
    }
}

void TestFlatLog::statusOutsideEnumerationIsKept()
{
    QByteArray bytes = FlatHead(sampleTree());
    QStringList expected;
    for (const int status : { 0, 1, 2, 3, 4, 5, 11, 12, 13, 14, 200 }) {
        // The status also serves as the microseconds, so sorting by time keeps the order of the
        // loop. For 200 the record lies 200 microseconds after the reference point and must come
        // back as 200.
        bytes += FlatRecord(
            0, static_cast<std::uint32_t>(status), 1, static_cast<std::uint8_t>(status));
        expected << QString::number(status);
    }
    QVERIFY(_parser->parse(write("status.fbl", bytes)));
    QStringList statuses;
    for (const auto& t : _parser->getLogInfo()->transitions)
        statuses << QString::number(int(t.status));
    QCOMPARE(statuses, expected);
}

void TestFlatLog::failureLeavesEmptyLog()
{
    QVERIFY(_parser->parse(write("good.fbl", FlatHead(sampleTree()) + FlatRecord(1, 0, 1, 1))));
    // Holding on to the first result shows whether a later parse creates a new log or clears the
    // old one in place.
    const auto earlier = _parser->getLogInfo();
    QVERIFY(!_parser->parse(write("bad.fbl", QByteArray("abc"))));
    QVERIFY(_parser->getTreeXML().isEmpty());
    // The uid list must exist even after a failure, because callers dereference it without asking.
    QVERIFY(_parser->getLogInfo()->node_uids);
    QVERIFY(_parser->getLogInfo()->node_uids->empty());
    QVERIFY(_parser->getLogInfo()->transitions.empty());
    QCOMPARE(earlier->transitions.size(), std::size_t { 1 }); // a handed-out record is kept intact
    const auto result = _parser->parse(_dir.filePath("nothing-here.fbl"));
    QCOMPARE(result.error(), std::string("Can't open file"));
}

void TestFlatLog::fileRewrittenWhileParsedDoesNotFault()
{
    // Another process truncates and rewrites the log while it is parsed: a mapped file would
    // fault on the pages cut away. Every parse must end with success or a text.
    QByteArray bytes = FlatHead(sampleTree());
    // The records take 300000 * 12 = 3600000 bytes, which RewriteWhile writes in more than 50
    // pieces, so a parse has many chances to meet a partial file.
    for (std::uint32_t i = 0; i < 300000; ++i)
        bytes += FlatRecord(i, 0, 1, 1);
    const QString file = write("rewritten.fbl", bytes);
    RewriteWhile(file, bytes, [&] {
        for (int i = 0; i < 40; ++i) {
            const auto result = _parser->parse(file);
            // The two texts cover a file cut inside the prefix or the tree; one cut within the
            // records still parses. A failing check returns from the lambda alone, so RewriteWhile
            // still stops and joins its writer.
            QVERIFY2(result || result.error() == "Log file is corrupted"
                    || result.error() == "Flatbuffer verification failed",
                result ? "" : result.error().c_str());
        }
    });
    // The writer has ended and the file is complete again, so this parse must find all the
    // records.
    QVERIFY(_parser->parse(file));
    QCOMPARE(_parser->getLogInfo()->transitions.size(), std::size_t { 300000 });
}

void TestFlatLog::oversizedFileIsNotRead()
{
    // Sparse files past what the verifier takes: judged by the size prefix alone.
    const struct
    {
        std::uint32_t header;
        // A prefix of 8 fits the file and gets as far as verification, whereas 0 is already
        // refused by the size check.
        const char* error;
    } cases[] = { { 8, "Flatbuffer verification failed" }, { 0, "Log file is corrupted" } };
    for (const auto& c : cases) {
        const QString file = write("huge.fbl", Little<std::uint32_t>(c.header));
        // Extends the four written bytes to 2147483656. The added range reads as zeros and takes
        // hardly any disk space where sparse files are supported.
        QVERIFY(QFile::resize(file, (qint64 { 1 } << 31) + 8));
        const auto result = _parser->parse(file);
        QVERIFY(!result);
        QCOMPARE(result.error(), std::string(c.error));
        QVERIFY(_parser->getTreeXML().isEmpty());
        // Removed at once, so that a file of this size does not stay until the folder is deleted.
        QVERIFY(QFile::remove(file));
    }
}

void TestFlatLog::deviceWithoutEndIsNotReadForever()
{
    // Character devices report the size 0 and never end: nothing past that size is read.
    for (const char* device : { "/dev/zero", "/dev/urandom" }) {
        // A size of 0 leaves no room for the prefix, so the error is that of an empty file,
        // whatever bytes the device would deliver.
        const auto result = _parser->parse(device);
        QVERIFY(!result);
        QCOMPARE(result.error(), std::string("Log file is corrupted"));
    }
}
