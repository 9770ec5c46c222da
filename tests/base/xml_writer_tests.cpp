// Writing nodes, trees and models as XML elements, and the two printers.
#include "xml_support.h"

#include "sapla2/xml_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace sapla::test {
namespace {

// The element starts under a throwaway name; SaveNodeToXML gives it the real one, so "x" appears
// in none of the expected texts. Printing uses the plain layout.
std::string PrintNode(const NodeInstance& node, const SaveXMLParams& params)
{
    tinyxml2::XMLDocument doc;
    auto* element = doc.NewElement("x");
    doc.InsertEndChild(element);
    SaveNodeToXML(node, element, params);
    return PrintXML(doc, false);
}

// Only speed has a default value. That makes it possible to tell an empty value that is written
// (goal, note) from one that is dropped because the port has a default.
NodeModel::Ptr MoveTo()
{
    return MakeModel(BT::ACTION, "MoveTo",
        { { "goal", BT::INPUT, "", "", "" }, { "speed", BT::INPUT, "1.0", "", "" },
            { "note", BT::INPUT, "", "", "" } });
}

// Values go by position, one for each port of the model in order. An empty list leaves what the
// constructor set, whereas a list of empty strings does replace it.
NodeInstance::Ptr Node(NodeModel::Ptr model, std::vector<std::string> values = {})
{
    auto node = std::make_shared<NodeInstance>(std::move(model));
    if (!values.empty())
        node->port_values = std::move(values);
    return node;
}

struct NodeCase
{
    const char* name;
    // A function rather than a finished node, so that the node is made inside the test, after the
    // format has been set, and not while the cases are being registered.
    std::function<NodeInstance::Ptr()> make;
    // As the cases show, the first flag writes the uid, the second picks the older form with the
    // type as tag and the model name in ID, and the third leaves out ports with empty values.
    SaveXMLParams params;
    BT::BTFormat format;
    std::string expected;
};

class NodeWriter : public ::testing::TestWithParam<NodeCase>
{
};

TEST_P(NodeWriter, WritesTheElement)
{
    // Has to stay alive over both the making and the printing of the node, as both may depend on
    // the process-wide format. The old value returns at the end of the test.
    ScopedFormat format(GetParam().format);
    const auto node = GetParam().make();
    EXPECT_EQ(PrintNode(*node, GetParam().params), GetParam().expected);
}

// The same node gives three spellings of one attribute. Generation 4 writes _autoremap; generation
// 3 writes __autoremap when the model has the SubtreePlus option and __shared_blackboard when it
// does not.
NodeInstance::Ptr SubtreeNode(NodeModel::ModelOption options)
{
    auto model = createSubTreeModel("Dock", nullptr);
    // Assigns the whole set instead of adding a flag, so the model has exactly the options the
    // case asks for.
    model->options = options;
    // The port is added before the node is made, so the single value below lines up with it.
    model->ports.push_back(PortModel::createSubtreeRemap("target"));
    auto node = Node(model, { "{t}" });
    node->attributes[sub_autoremap] = "true";
    return node;
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeWriter,
    ::testing::Values(NodeCase { "NameLikeModelIsLeftOut",
                          [] {
                              return Node(MoveTo(), { "a", "2", "n" });
                          },
                          {}, BT::KSTRN_4, "<MoveTo goal=\"a\" speed=\"2\" note=\"n\"/>\n" },
        NodeCase { "OwnName",
            [] {
                auto n = Node(MoveTo(), { "a", "2", "n" });
                n->instance_name = "go";
                return n;
            },
            {}, BT::KSTRN_4, "<MoveTo name=\"go\" goal=\"a\" speed=\"2\" note=\"n\"/>\n" },
        NodeCase { "EmptyValues",
            [] {
                // goal and note come out as empty attributes, while speed is dropped because its
                // model has the default 1.0.
                return Node(MoveTo(), { "", "", "" });
            },
            {}, BT::KSTRN_4, "<MoveTo goal=\"\" note=\"\"/>\n" },
        NodeCase { "EmptyValuesOmitted",
            [] {
                // Same node as above, but with the third flag set even goal and note disappear.
                return Node(MoveTo(), { "", "", "" });
            },
            { false, false, true }, BT::KSTRN_4, "<MoveTo/>\n" },
        NodeCase { "OlderSyntax",
            [] {
                return Node(MoveTo(), { "a", "2", "n" });
            },
            { false, true, false }, BT::KSTRN_4,
            "<Action ID=\"MoveTo\" goal=\"a\" speed=\"2\" note=\"n\"/>\n" },
        NodeCase { "OlderSyntaxKeepsBuiltinNames",
            [] {
                auto model = MakeModel(BT::CONTROL, "Sequence");
                // Without this flag the older syntax would move the name into an ID attribute; a
                // built-in model keeps its name as the tag.
                model->setOption(NodeModel::Builtin, true);
                return Node(model);
            },
            { false, true, false }, BT::KSTRN_3, "<Sequence/>\n" },
        NodeCase { "UidFirstAfterID",
            [] {
                auto n = Node(MoveTo(), { "a", "", "" });
                // A fixed number, so that the expected text can spell it out.
                n->uid = 1234;
                n->instance_name = "go";
                n->attributes[comment] = "c";
                return n;
            },
            { true, true, true }, BT::KSTRN_4,
            "<Action ID=\"MoveTo\" _uid=\"1234\" name=\"go\" goal=\"a\" _description=\"c\"/>\n" },
        NodeCase { "AttributesInOrderEmptyOnesLeftOut",
            [] {
                auto n = Node(MoveTo(), { "a", "", "n" });
                // Set in the opposite order to the one expected, which shows that the written
                // order does not follow the order of assignment.
                n->attributes[post_onHalted] = "h";
                n->attributes[pre_failureIf] = "f";
                n->attributes[comment] = "";
                return n;
            },
            { false, false, true }, BT::KSTRN_4,
            "<MoveTo goal=\"a\" note=\"n\" _failureIf=\"f\" _onHalted=\"h\"/>\n" },
        NodeCase { "LineFeedInValue",
            [] {
                // The line feed must come out as a character reference, since an XML reader turns
                // a raw one inside an attribute value into a space.
                return Node(MoveTo(), { "a\nb", "", "x" });
            },
            { false, false, true }, BT::KSTRN_4, "<MoveTo goal=\"a&#10;b\" note=\"x\"/>\n" },
        NodeCase { "SubtreeBothSyntaxesGen4", [] { return SubtreeNode(NodeModel::Editable); },
            { false, true, false }, BT::KSTRN_4,
            "<SubTree ID=\"Dock\" target=\"{t}\" _autoremap=\"true\"/>\n" },
        NodeCase { "SubtreeGen3", [] { return SubtreeNode(NodeModel::Editable); },
            { false, false, false }, BT::KSTRN_3,
            "<SubTree ID=\"Dock\" target=\"{t}\" __shared_blackboard=\"true\"/>\n" },
        NodeCase { "SubtreePlusGen3", [] { return SubtreeNode(NodeModel::SubtreePlus); },
            { false, false, false }, BT::KSTRN_3,
            "<SubTree ID=\"Dock\" target=\"{t}\" __autoremap=\"true\"/>\n" },
        NodeCase { "RemapPortNamedLikeAttributeKeyEndsAsOne",
            [] {
                auto model = createSubTreeModel("Dock", nullptr);
                model->setOption(NodeModel::SubtreePlus, true);
                // This port has the very key that the attribute set below gets in generation 3.
                // The port is written first with "stale"; the attribute then overwrites the value
                // in place, so one attribute remains, "true", still ahead of b.
                model->ports.push_back(PortModel::createSubtreeRemap("__autoremap"));
                model->ports.push_back(PortModel::createSubtreeRemap("b"));
                auto n = Node(model, { "stale", "1" });
                n->attributes[sub_autoremap] = "true";
                return n;
            },
            { false, false, false }, BT::KSTRN_3,
            "<SubTree ID=\"Dock\" __autoremap=\"true\" b=\"1\"/>\n" }),
    [](const auto& info) { return std::string(info.param.name); });

// A root Sequence (0) with the children 1, 3 and 2, where 3 is a Sequence holding 4. The order of
// the references differs on purpose from that of the node list, so a writer that followed the list
// would be noticed.
TreeInstance SmallTree()
{
    auto sequence = MakeModel(BT::CONTROL, "Sequence");
    auto wait = MakeModel(BT::ACTION, "Wait");
    TreeInstance tree;
    tree.tree_name = "T";
    tree.tree_fullpath = "Top/T";
    // Nodes of the same kind share one model, but each is an instance of its own.
    for (auto model : { sequence, wait, wait, sequence, wait })
        tree.nodes.push_back(Node(model));
    // Sets both directions, the parent's uid in the child and the reference in the parent.
    // Children are written in the order of these calls.
    const auto link = [&](std::size_t parent, std::size_t child) {
        tree.nodes[child]->parent.uid = tree.nodes[parent]->uid;
        tree.nodes[parent]->children.push_back({ tree.nodes[child]->uid, tree.nodes[child] });
    };
    link(0, 1);
    link(0, 3);
    link(3, 4);
    link(0, 2);
    return tree;
}

std::string PrintTree(const TreeInstance& tree, const SaveXMLParams& params)
{
    tinyxml2::XMLDocument doc;
    auto* element = doc.NewElement("x");
    doc.InsertEndChild(element);
    SaveTreeToXML(tree, element, params);
    return PrintXML(doc, false);
}

TEST(TreeWriter, WritesChildrenInReferenceOrderWithUids)
{
    const TreeInstance tree = SmallTree();
    // Uids are not fixed here, so the expected text takes them from the tree itself.
    const auto uid = [&](std::size_t i) { return std::to_string(tree.nodes[i]->uid); };
    // The order is 0, 1, 3, 4, 2: the inner Sequence is finished with its own Wait before the
    // root's last child follows.
    EXPECT_EQ(PrintTree(tree, { true, false, false }),
        "<BehaviorTree ID=\"T\">\n"
        "    <Sequence _uid=\""
            + uid(0)
            + "\">\n"
              "        <Wait _uid=\""
            + uid(1)
            + "\"/>\n"
              "        <Sequence _uid=\""
            + uid(3)
            + "\">\n"
              "            <Wait _uid=\""
            + uid(4)
            + "\"/>\n"
              "        </Sequence>\n"
              "        <Wait _uid=\""
            + uid(2)
            + "\"/>\n"
              "    </Sequence>\n"
              "</BehaviorTree>\n");
}

TEST(TreeWriter, ChildrenGivenByUidOnlyAreFound)
{
    TreeInstance tree = SmallTree();
    // With the pointers gone only the uids are left, and the writer has to look each child up in
    // the tree's node list.
    for (auto& node : tree.nodes)
        for (auto& ref : node->children)
            ref.ptr.reset();
    EXPECT_EQ(PrintTree(tree, {}),
        "<BehaviorTree ID=\"T\">\n    <Sequence>\n        <Wait/>\n"
        "        <Sequence>\n            <Wait/>\n        </Sequence>\n"
        "        <Wait/>\n    </Sequence>\n</BehaviorTree>\n");
}

TEST(TreeWriter, UnresolvedChildIsSkippedWithItsSubtree)
{
    TreeInstance tree = SmallTree();
    // children[1] refers to node 3, because the root was linked to 1, 3 and 2. Clearing the
    // pointer and erasing the node below closes both ways to resolve the reference.
    tree.nodes[0]->children[1].ptr.reset();
    tree.nodes.erase(tree.nodes.begin() + 3); // the inner Sequence, whose Wait stays listed
    EXPECT_EQ(PrintTree(tree, {}),
        "<BehaviorTree ID=\"T\">\n    <Sequence>\n        <Wait/>\n        <Wait/>\n"
        "    </Sequence>\n</BehaviorTree>\n");
}

// Regression: an empty tree read nodes[0] of an empty list.
TEST(TreeWriter, EmptyTreeWritesAnEmptyBehaviorTree)
{
    TreeInstance tree;
    tree.tree_name = "Empty";
    EXPECT_EQ(PrintTree(tree, { true, true, true }), "<BehaviorTree ID=\"Empty\"/>\n");
}

TEST(TreeWriter, ReferenceCycleIsWrittenOnce)
{
    TreeInstance tree = SmallTree();
    // Closes the circle 0, 3, 4, 0. The writer must not go into the root a second time, or it
    // would not come to an end.
    tree.nodes[4]->children.push_back({ tree.nodes[0]->uid, tree.nodes[0] });
    // The two trees are separate objects, but the default parameters write no uids, so their texts
    // can be compared.
    EXPECT_EQ(PrintTree(tree, {}), PrintTree(SmallTree(), {}));
}

// ---- Models ----

TEST(ModelsWriter, LeavesOutBuiltinAndRemapOnlySubtreesInByteOrder)
{
    // A copy of the map, so the entries added here stay in this test. Its five built-in models
    // must not show up in the output.
    NodeModelLibrary library = *BuiltinLibrary();
    library["a"] = MakeModel(BT::ACTION, "a");
    library["B"] = MakeModel(BT::CONDITION, "B");
    // A subtree with remapping ports only, or with none like NoPorts, is not written. Sub has one
    // real port, so it is written, and only with that port.
    library["Remaps"] = MakeModel(BT::SUBTREE, "Remaps", { PortModel::createSubtreeRemap("x") });
    library["NoPorts"] = MakeModel(BT::SUBTREE, "NoPorts");
    library["Sub"] = MakeModel(BT::SUBTREE, "Sub",
        { PortModel::createSubtreeRemap("x"), { "in", BT::INPUT, "", "", "" } });

    tinyxml2::XMLDocument doc;
    auto* block = doc.NewElement("TreeNodesModel");
    doc.InsertEndChild(block);
    SaveModelsToXML(library, block);
    // Byte order puts capitals first: B is 66, S is 83 and a is 97, which gives B, Sub, a.
    EXPECT_EQ(PrintXML(doc, false),
        "<TreeNodesModel>\n"
        "    <Condition ID=\"B\"/>\n"
        "    <SubTree ID=\"Sub\">\n"
        "        <input_port name=\"in\"/>\n"
        "    </SubTree>\n"
        "    <Action ID=\"a\"/>\n"
        "</TreeNodesModel>\n");
}

TEST(ModelWriter, UndefinedTypeIsRefused)
{
    NodeModel model;
    model.name = "Nothing";
    tinyxml2::XMLDocument doc;
    auto* element = doc.NewElement("x");
    // Caught by hand because the message matters too; EXPECT_THROW would check only the type. FAIL
    // is reached only when nothing was thrown.
    try {
        SaveModelToXML(model, element);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "NodeType not recognized: Nothing");
    }
    // Printing a model directly must pass the same error on rather than return partial text.
    EXPECT_THROW(PrintXML(model, true), std::runtime_error);
}

// Its ports cover the different shapes of a port element: one with everything set, one without a
// default, one with a name only, and a remapping port that must not be written. The fields are
// name, direction, default, type and description, and the first description holds a line feed.
NodeModel Described()
{
    NodeModel model = *MakeModel(BT::ACTION, "Say",
        { { "text", BT::INPUT, "hi", "string", "first\nsecond" },
            { "heard", BT::OUTPUT, "", "bool", "" }, { "both", BT::INOUT, "", "", "" },
            PortModel::createSubtreeRemap("gone") });
    model.icon_name = "mouth";
    model.setOption(NodeModel::Editable, true);
    return model;
}

TEST(ModelWriter, CustomLayoutAlignsAttributes)
{
    // From the second attribute on, each gets a line of its own, aligned with the first. For
    // Action that is 8 columns, the bracket, six letters and a space; for input_port it is 14, two
    // of indent and 12 for the tag's start.
    EXPECT_EQ(PrintXML(Described(), true),
        "<Action ID=\"Say\"\n"
        "        editable=\"true\"\n"
        "        icon_name=\"mouth\">\n"
        "  <input_port name=\"text\"\n"
        "              default=\"hi\"\n"
        "              type=\"string\">first&#10;second</input_port>\n"
        "  <output_port name=\"heard\"\n"
        "               type=\"bool\"/>\n"
        "  <inout_port name=\"both\"/>\n"
        "</Action>\n");
}

TEST(ModelWriter, PlainLayout)
{
    // Four spaces of indent and all attributes on one line; the content is the same as in the
    // custom layout.
    EXPECT_EQ(PrintXML(Described(), false),
        "<Action ID=\"Say\" editable=\"true\" icon_name=\"mouth\">\n"
        "    <input_port name=\"text\" default=\"hi\" type=\"string\">first&#10;second"
        "</input_port>\n"
        "    <output_port name=\"heard\" type=\"bool\"/>\n"
        "    <inout_port name=\"both\"/>\n"
        "</Action>\n");
}

TEST(ModelWriter, PrintedModelReadsBack)
{
    // Both layouts have to read back to the same model, since they differ only in white space.
    for (bool custom : { true, false }) {
        const auto model = ParseNodeModel(PrintXML(Described(), custom));
        ASSERT_TRUE(model.has_value()) << model.error();
        NodeModel expected = Described();
        expected.ports.pop_back(); // remapping ports are not part of a model element
        expected.num_children = { 0, 0 };
        EXPECT_TRUE(expected.isSame(**model));
        EXPECT_EQ(GetHash(expected), GetHash(**model));
        EXPECT_EQ((*model)->icon_name, "mouth");
        // An exact comparison: reading sets Editable again and no other option.
        EXPECT_EQ((*model)->options, NodeModel::Editable);
    }
}

TEST(Printers, EscapeOnlyContentLineFeedsAndSpecialCharacters)
{
    tinyxml2::XMLDocument doc;
    auto* root = doc.NewElement("root");
    doc.InsertEndChild(root);
    auto* a = doc.NewElement("a");
    root->InsertEndChild(a);
    a->SetAttribute("v", "x\ny<&\"");
    a->SetText("1\n2 & 3");
    // Only line feeds inside the attribute and the text are escaped; those the printer adds
    // between elements stay raw.
    EXPECT_EQ(PrintXML(doc, false),
        "<root>\n    <a v=\"x&#10;y&lt;&amp;&quot;\">1&#10;2 &amp; 3</a>\n</root>\n");
    // The custom layout also puts a blank line before the closing root tag.
    EXPECT_EQ(PrintXML(doc, true),
        "<root>\n  <a v=\"x&#10;y&lt;&amp;&quot;\">1&#10;2 &amp; 3</a>\n\n</root>\n");
}

TEST(Printers, EmptyDocumentPrintsNothing)
{
    tinyxml2::XMLDocument doc;
    // No root and no declaration: the result is empty, without even a line feed.
    EXPECT_EQ(PrintXML(doc, true), "");
    EXPECT_EQ(PrintXML(doc, false), "");
}

// Without line feeds in the content the plain printer must print exactly what the XML
// library's own printer prints, in both entity modes.
TEST(Printers, PlainLayoutIsTheLibrarysOwn)
{
    // Brings together what the two printers could treat differently: declaration, DOCTYPE,
    // comment, entities, a two-byte UTF-8 character, CDATA, and text mixed with elements.
    const std::string text
        = "<?xml version=\"1.0\"?>\n<!DOCTYPE x>\n<!-- c -->\n"
          "<root a=\"&quot;q&quot; &amp; &lt;t&gt; &apos;s&apos; \xc3\xa9\" b=\"\">"
          "<e x=\"1\"><f/>text &amp; &lt;more&gt; \"'<![CDATA[<raw>]]></e>"
          "<g>mixed<h y=\"2\"/>tail</g></root>";
    // With false the parser leaves entities as they are written, and printing the whole document
    // does not escape them again.
    for (bool entities : { true, false }) {
        tinyxml2::XMLDocument doc(entities, tinyxml2::PRESERVE_WHITESPACE);
        ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
        tinyxml2::XMLPrinter library;
        doc.Print(&library);
        EXPECT_EQ(PrintXML(doc, false), library.CStr()) << "entities " << entities;
        // Visiting the root element alone skips the step where a printer takes the entity mode
        // from the document. It stays at its default and escapes even in the false case, and ours
        // has to do the same.
        tinyxml2::XMLPrinter element_only;
        doc.RootElement()->Accept(&element_only);
        BaseXmlPrinter ours;
        doc.RootElement()->Accept(&ours);
        EXPECT_EQ(ours.text(), element_only.CStr()) << "entities " << entities;
    }
}

// Large documents make the printed text grow several times on the way.
TEST(Printers, LargeDocumentMatchesTheLibrarysPrinter)
{
    std::string text = "<root>";
    // Each node prints as 65 bytes plus the digits of its index, about 1.39 million bytes in all
    // and thus above the 1,048,576 checked below.
    for (int i = 0; i < 20000; ++i)
        text += "<node index=\"" + std::to_string(i) + "\" note=\"a &amp; b\"><leaf/></node>";
    text += "</root>";
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    tinyxml2::XMLPrinter library;
    doc.Print(&library);
    const std::string printed = PrintXML(doc, false);
    EXPECT_GT(printed.size(), 1u << 20);
    EXPECT_EQ(printed, library.CStr());
}

// The printers keep their text in a string of their own; every byte must go through Write or
// Putc, none straight into the base's buffer.
TEST(Printers, EveryByteReachesTheirOwnText)
{
    tinyxml2::XMLDocument doc;
    ParseInto(doc, ReadFixture("xml_gen3_custom.xml"));
    BaseXmlPrinter plain;
    doc.Print(&plain);
    // CStrSize counts the terminating null, so 1 means that the base's own buffer holds no text.
    EXPECT_EQ(plain.CStrSize(), 1);
    EXPECT_EQ(plain.text(), ReadFixture("xml_gen3_plain.xml"));
    CustomXmlPrinter custom;
    doc.Print(&custom);
    EXPECT_EQ(custom.CStrSize(), 1);
    // The document was read from this same fixture, so the custom printer must reproduce its input
    // byte for byte.
    EXPECT_EQ(custom.text(), ReadFixture("xml_gen3_custom.xml"));
}

} // namespace
} // namespace sapla::test
