// Reading trees, nodes and models from tree XML.
#include "xml_support.h"

#include <gtest/gtest.h>

namespace sapla::test {
namespace {

// Adds two models to the built-in ones: an action with one port that has a default and one that
// has none, and a subtree with a single declared port. The error texts and port values expected
// below depend on these names, defaults and their order.
std::shared_ptr<NodeModelLibrary> ReaderLibrary()
{
    auto library = BuiltinLibrary();
    (*library)["Wait"] = MakeModel(BT::ACTION, "Wait",
        { { "seconds", BT::INPUT, "1", "double", "" }, { "label", BT::INPUT, "", "", "" } });
    (*library)["Nav"]
        = MakeModel(BT::SUBTREE, "Nav", { { "map", BT::INPUT, "default_map", "", "" } });
    return library;
}

// The default argument is evaluated at each call, so ReaderLibrary runs again whenever the library
// is left out. A test that compares model pointers must therefore create the library itself and
// pass it in. The document is destroyed on return, so the result must not point into it.
Expected<TreeInstance> ReadTree(
    const std::string& xml, std::shared_ptr<NodeModelLibrary> library = ReaderLibrary())
{
    tinyxml2::XMLDocument doc;
    const auto* element = ParseInto(doc, xml);
    return ParseBehaviorTree(library, element);
}

/** The root node of a one-node tree; fails the test when it cannot be read. */
NodeInstance::Ptr ReadSingle(
    const std::string& node_xml, std::shared_ptr<NodeModelLibrary> library = ReaderLibrary())
{
    // The wrapper sends the node through the whole tree reader, so the child-count check and the
    // handling of missing models apply as they do for a stored file.
    auto tree = ReadTree("<BehaviorTree ID=\"T\">" + node_xml + "</BehaviorTree>", library);
    // GoogleTest evaluates the streamed text only when the expectation fails, so error() is not
    // asked of a tree that was read.
    EXPECT_TRUE(tree.has_value()) << tree.error();
    // EXPECT lets the function run on after a failure, hence the null result; callers test the
    // pointer before they use it.
    return tree ? tree->root() : nullptr;
}

// Serves two suites: for the tree reader xml is a whole <BehaviorTree>, for the model reader it is
// a single model tag.
struct ErrorCase
{
    // Becomes the suffix of the test name through the lambda in each instantiation. GoogleTest
    // wants it unique within the suite and made of letters, digits and underscores.
    const char* name;
    const char* xml;
    const char* error;
};

class TreeReaderErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(TreeReaderErrors, ReportTheFirstProblem)
{
    const auto tree = ReadTree(GetParam().xml);
    ASSERT_FALSE(tree.has_value());
    EXPECT_EQ(tree.error(), GetParam().error);
}

// The cases also fix the order of the checks. UnknownPortNamesTheInstance has its name after the
// bad attribute and is still reported as 'w1', so the name is known before ports are judged. In
// ChildErrorBeforeParentCount the Inverter has one child too many, yet the error is that of its
// first child: children are read before they are counted, and reading stops at the first failure.
// The uid limits are those of a signed 32-bit integer, each missed by one.
INSTANTIATE_TEST_SUITE_P(Texts, TreeReaderErrors,
    ::testing::Values(ErrorCase { "WrongTag", R"(<Tree ID="T"><AlwaysSuccess/></Tree>)",
                          "Function ParseBehaviorTree expectes tag <BehaviorTree>" },
        ErrorCase { "TreeWithoutID", R"(<BehaviorTree><AlwaysSuccess/></BehaviorTree>)",
            "Tag <BehaviorTree> must have attribute [ID]" },
        ErrorCase { "EmptyTree", R"(<BehaviorTree ID="T"/>)",
            "The node <BehaviorTree> must have exactly 1 child" },
        ErrorCase { "ActionWithoutID", R"(<BehaviorTree ID="T"><Action/></BehaviorTree>)",
            "Missing attribute ID" },
        ErrorCase { "SubTreeWithoutID", R"(<BehaviorTree ID="T"><SubTree/></BehaviorTree>)",
            "Missing attribute ID" },
        ErrorCase { "MissingModel",
            "<BehaviorTree ID=\"T\"><Sequence><Unknown a=\"1\"><AlwaysSuccess/></Unknown>"
            "</Sequence></BehaviorTree>",
            "Not found in NodeModelLibrary: <Unknown a=\"1\">\n    <AlwaysSuccess/>\n"
            "</Unknown>\n" },
        ErrorCase { "MissingModelOfTypeTag",
            R"(<BehaviorTree ID="T"><Action ID="Nope"/></BehaviorTree>)",
            "Not found in NodeModelLibrary: <Action ID=\"Nope\"/>\n" },
        ErrorCase { "UnknownPort", R"(<BehaviorTree ID="T"><Wait bogus="1"/></BehaviorTree>)",
            "Node 'Wait' contains port 'bogus' in the XML that doesn't match a any of the "
            "ports in the model" },
        ErrorCase { "UnknownPortNamesTheInstance",
            R"(<BehaviorTree ID="T"><Wait bogus="1" name="w1"/></BehaviorTree>)",
            "Node 'w1' contains port 'bogus' in the XML that doesn't match a any of the "
            "ports in the model" },
        ErrorCase { "SubtreeAttributeThatCannotBeAPort",
            R"(<BehaviorTree ID="T"><SubTree ID="Nav" a-b="1"/></BehaviorTree>)",
            "Node 'Nav' contains port 'a-b' in the XML that doesn't match a any of the "
            "ports in the model" },
        ErrorCase { "ControlWithoutChildren", R"(<BehaviorTree ID="T"><Sequence/></BehaviorTree>)",
            "The number of children (0) in 'Sequence' is not consistent with its model" },
        ErrorCase { "DecoratorWithTwoChildren",
            "<BehaviorTree ID=\"T\"><Inverter name=\"not\"><AlwaysSuccess/><AlwaysSuccess/>"
            "</Inverter></BehaviorTree>",
            "The number of children (2) in 'not' is not consistent with its model" },
        ErrorCase { "UidNotANumber", R"(<BehaviorTree ID="T"><Wait _uid="abc"/></BehaviorTree>)",
            "Invalid value of attribute [_uid]: 'abc'" },
        ErrorCase { "UidAboveRange",
            R"(<BehaviorTree ID="T"><Wait _uid="2147483648"/></BehaviorTree>)",
            "Invalid value of attribute [_uid]: '2147483648'" },
        ErrorCase { "UidBelowRange",
            R"(<BehaviorTree ID="T"><Wait _uid="-2147483649"/></BehaviorTree>)",
            "Invalid value of attribute [_uid]: '-2147483649'" },
        ErrorCase { "UidTooLongForAnyInteger",
            R"(<BehaviorTree ID="T"><Wait _uid="99999999999999999999999"/></BehaviorTree>)",
            "Invalid value of attribute [_uid]: '99999999999999999999999'" },
        ErrorCase { "FirstErrorInDocumentOrder",
            "<BehaviorTree ID=\"T\"><Sequence><Wait bogus=\"1\"/><Unknown/></Sequence>"
            "</BehaviorTree>",
            "Node 'Wait' contains port 'bogus' in the XML that doesn't match a any of the "
            "ports in the model" },
        ErrorCase { "ChildErrorBeforeParentCount",
            "<BehaviorTree ID=\"T\"><Inverter><Unknown/><Wait _uid=\"x\"/></Inverter>"
            "</BehaviorTree>",
            "Not found in NodeModelLibrary: <Unknown/>\n" }),
    [](const auto& info) { return std::string(info.param.name); });

// Tests without a ScopedFormat run under this value, so a test that changes the generation must
// not leave the change behind.
TEST(Generation, ProcessStartsInGeneration4)
{
    EXPECT_EQ(sapla::BTFormat, BT::KSTRN_4);
}

// Pre-order puts a parent before its children and finishes one child's subtree before the next
// child: seq is 0, Inverter 1, its Wait 2, and AlwaysSuccess 3, although AlwaysSuccess is the
// second child of seq.
TEST(TreeReader, StoresNodesInPreOrderWithParentsAndChildren)
{
    auto library = ReaderLibrary();
    auto tree = ReadTree(R"(<BehaviorTree ID="Main" _fullpath="Top/Main">
        <Sequence name="seq">
            <Inverter><Wait/></Inverter>
            <AlwaysSuccess/>
        </Sequence></BehaviorTree>)",
        library);
    ASSERT_TRUE(tree.has_value()) << tree.error();
    EXPECT_EQ(tree->tree_name, "Main");
    EXPECT_EQ(tree->tree_fullpath, "Top/Main");
    // The same library object, not a copy with equal content.
    EXPECT_EQ(tree->models_library, library);
    // The reader leaves the hash at zero.
    EXPECT_EQ(tree->hash, 0u);
    ASSERT_EQ(tree->nodes.size(), 4u);
    const auto& n = tree->nodes;
    EXPECT_EQ(n[0]->instance_name, "seq");
    EXPECT_EQ(n[1]->model->name, "Inverter");
    EXPECT_EQ(n[2]->model->name, "Wait");
    EXPECT_EQ(n[3]->model->name, "AlwaysSuccess");
    // The root has no parent, which is expressed by the invalid uid and not by a missing field.
    EXPECT_EQ(n[0]->parent.uid, InvalidUID);
    EXPECT_EQ(n[1]->parent.uid, n[0]->uid);
    EXPECT_EQ(n[2]->parent.uid, n[1]->uid);
    EXPECT_EQ(n[3]->parent.uid, n[0]->uid);
    EXPECT_TRUE(n[1]->parent.ptr.expired()); // the reader gives parents by uid only
    ASSERT_EQ(n[0]->children.size(), 2u);
    EXPECT_EQ(n[0]->children[0].uid, n[1]->uid);
    // Child links carry a weak pointer beside the uid, so it is the list of nodes that keeps the
    // children alive.
    EXPECT_EQ(n[0]->children[0].ptr.lock(), n[1]);
    EXPECT_EQ(n[0]->children[1].ptr.lock(), n[3]);
    EXPECT_EQ(n[2]->model, library->at("Wait")); // shared with the library
}

TEST(NodeReader, TypeTagAndModelTagReadToTheSameNode)
{
    const auto type_tag = ReadSingle(R"(<Action ID="Wait" seconds="3" name="w"/>)");
    const auto model_tag = ReadSingle(R"(<Wait seconds="3" name="w"/>)");
    // An ID attribute decides the model even when the tag is unknown, so "Whatever" is not looked
    // up.
    const auto id_on_model_tag = ReadSingle(R"(<Whatever ID="Wait" seconds="3" name="w"/>)");
    for (const auto& node : { type_tag, model_tag, id_on_model_tag }) {
        ASSERT_TRUE(node);
        EXPECT_EQ(node->model->name, "Wait");
        EXPECT_EQ(node->instance_name, "w");
        EXPECT_EQ(node->port_values, (std::vector<std::string> { "3", "" }));
    }
}

TEST(NodeReader, PortsWithoutAttributeGetTheirDefault)
{
    const auto node = ReadSingle(R"(<Wait label="x"/>)");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->instance_name, "Wait");
    // Values follow the order of the model's ports, not of the attributes: index 0 is seconds with
    // its default "1", index 1 is label. Without a name attribute the instance takes the name of
    // its model.
    EXPECT_EQ(node->port_values, (std::vector<std::string> { "1", "x" }));
}

TEST(NodeReader, LineFeedsInPortValues)
{
    // A character reference arrives as a line feed; the five characters "&#10;" (saved as
    // "&amp;#10;") are turned into one as well, as stored files expect.
    const auto node = ReadSingle(R"(<Wait seconds="a&#10;b" label="c&amp;#10;d&amp;#10;"/>)");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->port_values, (std::vector<std::string> { "a\nb", "c\nd\n" }));
}

TEST(NodeReader, NodeAttributesAndIgnoredUnderscoreNames)
{
    const auto node
        = ReadSingle(R"(<Wait _description="d" _skipIf="s" _while="w" _post="p" _foo="ignored"/>)");
    ASSERT_TRUE(node);
    // The whole map is compared, so this also shows that "_foo" leaves no trace. An unknown name
    // without the underscore is an error instead, as in the UnknownPort case.
    const std::map<NodeAttribute, std::string> expected
        = { { comment, "d" }, { pre_skipIf, "s" }, { pre_whileDo, "w" }, { post_postScript, "p" } };
    EXPECT_EQ(node->attributes, expected);
}

// A single child under an action passes the count check, and so do two under a subtree. Compare
// the error cases above, where a decorator with two children and a control node with none are
// refused.
TEST(NodeReader, OneChildIsAcceptedWhateverTheModelAllows)
{
    EXPECT_TRUE(ReadSingle(R"(<Wait><AlwaysSuccess/></Wait>)"));
    EXPECT_TRUE(ReadSingle(R"(<SubTree ID="Nav"><AlwaysSuccess/><Wait/></SubTree>)"));
}

struct UidCase
{
    const char* text;
    UID uid;
};

class UidReader : public ::testing::TestWithParam<UidCase>
{
};

TEST_P(UidReader, ReadsTheLeadingNumber)
{
    const auto node = ReadSingle(std::string("<Wait _uid=\"") + GetParam().text + "\"/>");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->uid, GetParam().uid);
}

// Leading blanks and a plus sign are accepted, and reading stops at the first character that is
// not a digit. Negative numbers are taken as signed 32-bit values and wrap around: -2147483648
// becomes 4294967296 - 2147483648 = 2147483648. The same number written without the sign is out of
// range and refused above.
INSTANTIATE_TEST_SUITE_P(Texts, UidReader,
    ::testing::Values(UidCase { "42", 42 }, UidCase { "7abc", 7 }, UidCase { "  12", 12 },
        UidCase { "+5", 5 }, UidCase { "-1", InvalidUID }, UidCase { "2147483647", 2147483647u },
        UidCase { "-2147483648", 2147483648u }));

TEST(SubtreeReader, UnknownAttributesBecomeRemappingPortsOfAPrivateModel)
{
    auto library = ReaderLibrary();
    const auto node = ReadSingle(R"(<SubTree ID="Nav" goal="{g}" map="m1"/>)", library);
    ASSERT_TRUE(node);
    // Needs the test's own library, since the point is that the node's model is a different object
    // from the entry stored there.
    const auto& nav = library->at("Nav");
    EXPECT_NE(node->model, nav);
    EXPECT_EQ(nav->ports.size(), 1u); // the library keeps its model
    EXPECT_EQ(node->model->type, BT::SUBTREE);
    // A SubTree model read from its own tag allows zero or one child, while the model made for
    // this node allows none.
    EXPECT_EQ(node->model->num_children, (Range { 0, 0 }));
    ASSERT_EQ(node->model->ports.size(), 2u);
    EXPECT_EQ(node->model->ports[0], nav->ports[0]);
    EXPECT_EQ(node->model->ports[1], PortModel::createSubtreeRemap("goal"));
    // The declared port comes first and the added one after it, so "m1" precedes "{g}" although
    // goal is written first.
    EXPECT_EQ(node->port_values, (std::vector<std::string> { "m1", "{g}" }));
}

// An unknown Action is an error, but an unknown subtree gets a model built from its ID and
// attributes. Here "_x" becomes a port, while an unknown underscore name on an ordinary node is
// dropped; "_skipIf" is a known node attribute and stays out of the ports.
TEST(SubtreeReader, SubtreeWithoutModelIsEditable)
{
    const auto node = ReadSingle(R"(<Subtree ID="Ghost" a="1" _x="2" _skipIf="s"/>)");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->model->name, "Ghost");
    EXPECT_EQ(node->model->options, NodeModel::Editable);
    ASSERT_EQ(node->model->ports.size(), 2u);
    EXPECT_EQ(node->model->ports[0], PortModel::createSubtreeRemap("a"));
    EXPECT_EQ(node->model->ports[1], PortModel::createSubtreeRemap("_x"));
    EXPECT_EQ(node->port_values, (std::vector<std::string> { "1", "2" }));
    EXPECT_EQ(node->attributes.at(pre_skipIf), "s");
}

// Regression: "_uid" and "_fullpath" pass the port-name check but are read by the reader
// itself; as remapping ports they were written back as stale copies.
TEST(SubtreeReader, UidAndFullpathDoNotBecomeRemappingPorts)
{
    const auto node = ReadSingle(R"(<SubTree ID="Ghost" _uid="77" _fullpath="A/B" x="1"/>)");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->uid, 77u);
    // The path is still kept, as an attribute of the node.
    EXPECT_EQ(node->attributes.at(sub_fullpath), "A/B");
    ASSERT_EQ(node->model->ports.size(), 1u);
    EXPECT_EQ(node->model->ports[0].name, "x");
}

TEST(SubtreeReader, AttributeThatCannotBeAPortIsRefused)
{
    // The name and the ID stay what they are; "a.b" is neither a port name nor a known key.
    const auto tree = ReadTree(
        R"(<BehaviorTree ID="T"><SubTree ID="Ghost" name="n" x="1" a.b="2"/></BehaviorTree>)");
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error(),
        "Node 'n' contains port 'a.b' in the XML that doesn't match a any of the ports in the "
        "model");
    const auto named = ReadSingle(R"(<SubTree ID="Ghost" name="n" x="1"/>)");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->instance_name, "n");
    // Only x is left: name and ID are consumed by the reader and do not turn into ports.
    ASSERT_EQ(named->model->ports.size(), 1u);
    EXPECT_EQ(named->port_values, (std::vector<std::string> { "1" }));
}

TEST(SubtreeReader, Gen3SubTreePlusAutoremap)
{
    ScopedFormat format(BT::KSTRN_3);
    const auto plus = ReadSingle(R"(<SubTreePlus ID="Ghost" __autoremap="true"/>)");
    ASSERT_TRUE(plus);
    EXPECT_TRUE(plus->model->hasOption(NodeModel::SubtreePlus));
    // Generation 3 records the flag twice, as an attribute of the node and as a remapping port. A
    // change that drops either copy breaks this test.
    EXPECT_EQ(plus->attributes.at(sub_autoremap), "true");
    ASSERT_EQ(plus->model->ports.size(), 1u);
    EXPECT_EQ(plus->model->ports[0], PortModel::createSubtreeRemap("__autoremap"));
    EXPECT_EQ(plus->port_values[0], "true");

    // The older key sets the same attribute but adds no port, in line with CheckPortName, which
    // refuses "__shared_blackboard" as reserved and accepts "__autoremap".
    const auto shared = ReadSingle(R"(<SubTree ID="Ghost" __shared_blackboard="true"/>)");
    ASSERT_TRUE(shared);
    EXPECT_FALSE(shared->model->hasOption(NodeModel::SubtreePlus));
    EXPECT_EQ(shared->attributes.at(sub_autoremap), "true");
    EXPECT_TRUE(shared->model->ports.empty());
}

TEST(SubtreeReader, Gen4AutoremapKeys)
{
    ScopedFormat format(BT::KSTRN_4);
    // In generation 4 the tag reads as a plain subtree, and the key with two underscores is an
    // ordinary port name without effect on the attribute.
    const auto plus = ReadSingle(R"(<SubTreePlus ID="Ghost" __autoremap="true"/>)");
    ASSERT_TRUE(plus);
    EXPECT_FALSE(plus->model->hasOption(NodeModel::SubtreePlus));
    EXPECT_FALSE(plus->attributes.contains(sub_autoremap));
    ASSERT_EQ(plus->model->ports.size(), 1u);
    EXPECT_EQ(plus->model->ports[0].name, "__autoremap");

    // The key with one underscore is the one that sets the attribute here. Its text is stored as
    // written, so "false" is present and not the same as a missing attribute.
    const auto node = ReadSingle(R"(<SubTree ID="Ghost" _autoremap="false"/>)");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->attributes.at(sub_autoremap), "false");
    EXPECT_TRUE(node->model->ports.empty());
}

TEST(NodeReader, DirectCallsWithoutElementOrModelFail)
{
    EXPECT_FALSE(ParseNodeInstance(nullptr, ReaderLibrary()).has_value());
    tinyxml2::XMLDocument doc;
    const auto* element = ParseInto(doc, "<Wait/>");
    // The empty pointers are typed because ParseNodeInstance can be given either a model or a
    // library, and the type selects which one is tried.
    EXPECT_FALSE(ParseNodeInstance(element, NodeModel::Ptr()).has_value());
    EXPECT_FALSE(ParseNodeInstance(element, std::shared_ptr<NodeModelLibrary>()).has_value());
}

// ---- Models ----

TEST(ModelReader, ReadsEveryField)
{
    // The port's description is the text inside its element. A child element that is not a port is
    // skipped without an error, and a missing type or default reads as an empty string.
    const auto model = ParseNodeModel(
        R"(<Decorator ID="Delay" icon_name="clock" editable="true">
             <input_port name="delay_msec" type="unsigned int" default="10">Tick the child after a few milliseconds</input_port>
             <output_port name="done"/>
             <inout_port name="io" type="int"/>
             <description>not a port</description>
           </Decorator>)");
    ASSERT_TRUE(model.has_value()) << model.error();
    // Refers into the object held by model, which must stay in scope while m is used.
    const NodeModel& m = **model;
    EXPECT_EQ(m.name, "Delay");
    EXPECT_EQ(m.icon_name, "clock");
    EXPECT_EQ(m.type, BT::DECORATOR);
    EXPECT_EQ(m.num_children, (Range { 1, 1 }));
    EXPECT_EQ(m.options, NodeModel::Editable);
    const std::vector<PortModel> ports = { { "delay_msec", BT::INPUT, "10", "unsigned int",
                                               "Tick the child after a few milliseconds" },
        { "done", BT::OUTPUT, "", "", "" }, { "io", BT::INOUT, "", "int", "" } };
    // Vector equality also fixes the order, which is that of the document across input, output and
    // in-out ports.
    EXPECT_EQ(m.ports, ports);
}

struct TypeCase
{
    const char* tag;
    BT::NodeType type;
    Range range;
};

class ModelTypes : public ::testing::TestWithParam<TypeCase>
{
};

TEST_P(ModelTypes, SetTypeAndChildRange)
{
    // Only the ID is given, so the child range must come from the tag alone and no option may be
    // set.
    const auto model = ParseNodeModel(std::string("<") + GetParam().tag + " ID=\"M\"/>");
    ASSERT_TRUE(model.has_value()) << model.error();
    EXPECT_EQ((*model)->type, GetParam().type);
    EXPECT_EQ((*model)->num_children, GetParam().range);
    EXPECT_EQ((*model)->options, NodeModel::NoOption);
}

// Both spellings of the subtree tag are accepted. A control node needs at least one child, with
// Range::MAX as its upper end.
INSTANTIATE_TEST_SUITE_P(Tags, ModelTypes,
    ::testing::Values(TypeCase { "Action", BT::ACTION, { 0, 0 } },
        TypeCase { "Condition", BT::CONDITION, { 0, 0 } },
        TypeCase { "Control", BT::CONTROL, { 1, Range::MAX } },
        TypeCase { "Decorator", BT::DECORATOR, { 1, 1 } },
        TypeCase { "SubTree", BT::SUBTREE, { 0, 1 } },
        TypeCase { "Subtree", BT::SUBTREE, { 0, 1 } }));

class ModelReaderErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(ModelReaderErrors, ReportTheProblem)
{
    const auto model = ParseNodeModel(std::string(GetParam().xml));
    ASSERT_FALSE(model.has_value());
    EXPECT_EQ(model.error(), GetParam().error);
}

// SubTreePlus is accepted as a node in a tree but not as the tag of a model. A name does not stand
// in for the ID. The NoElement text is well-formed for the XML parser, so the reader has to notice
// the missing element and supply a message of its own.
INSTANTIATE_TEST_SUITE_P(Texts, ModelReaderErrors,
    ::testing::Values(ErrorCase { "SubTreePlus", R"(<SubTreePlus ID="M"/>)",
                          "NodeType not recognized: SubTreePlus" },
        ErrorCase { "UnknownTag", R"(<Node ID="M"/>)", "NodeType not recognized: Node" },
        ErrorCase { "NoID", R"(<Action name="M"/>)", "Mandatory attribute [ID] missing in Action" },
        ErrorCase { "PortWithoutName", R"(<Action ID="M"><input_port type="int"/></Action>)",
            "Mandatory attribute [name] missing in input_port" },
        ErrorCase { "NoElement", "<!-- nothing here -->",
            "Error parsing the XML:\nthe text holds no element" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModelReader, MalformedTextCarriesTheParserMessage)
{
    // The tag is never closed, which makes the parser itself fail.
    const std::string text = "<Action ID=\"M\">";
    tinyxml2::XMLDocument doc;
    doc.Parse(text.c_str());
    ASSERT_TRUE(doc.Error());
    const auto model = ParseNodeModel(text);
    ASSERT_FALSE(model.has_value());
    // The expected text is taken from the parser at run time, because its wording belongs to
    // tinyxml2 and may change with the library.
    EXPECT_EQ(model.error(), std::string("Error parsing the XML:\n") + doc.ErrorStr());
}

TEST(ModelReader, EditableMustBeExactlyTrue)
{
    // The comparison is by case, so "True" leaves the option off and raises no error.
    EXPECT_FALSE(
        (*ParseNodeModel(R"(<Action ID="M" editable="True"/>)"))->hasOption(NodeModel::Editable));
    EXPECT_TRUE(
        (*ParseNodeModel(R"(<Action ID="M" editable="true"/>)"))->hasOption(NodeModel::Editable));
}

TEST(ModelReader, PortsWithInvalidNamesAreLeftOut)
{
    // The three inputs fail CheckPortName for different reasons: a leading digit, a reserved word
    // and an empty name. Such ports are dropped and the model is still read, whereas a port with
    // no name attribute at all fails the whole model, as PortWithoutName shows.
    const auto model = ParseNodeModel(R"(<Action ID="M">
        <input_port name="2x"/><input_port name="ID"/><input_port name=""/>
        <output_port name="ok"/></Action>)");
    ASSERT_TRUE(model.has_value()) << model.error();
    ASSERT_EQ((*model)->ports.size(), 1u);
    EXPECT_EQ((*model)->ports[0].name, "ok");
}

} // namespace
} // namespace sapla::test
