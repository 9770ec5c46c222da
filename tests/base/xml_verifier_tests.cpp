// Structure checks of whole documents, with the line of the offending element.
#include "xml_support.h"

#include <gtest/gtest.h>

namespace sapla::test {
namespace {

// Builds a new library on each call, so no case can affect another. Wait, IsOk and Nav give the
// cases an action, a condition and a subtree besides the built-in control and decorator nodes.
std::shared_ptr<NodeModelLibrary> VerifierLibrary()
{
    auto library = BuiltinLibrary();
    (*library)["Wait"] = MakeModel(BT::ACTION, "Wait");
    (*library)["IsOk"] = MakeModel(BT::CONDITION, "IsOk");
    (*library)["Nav"] = MakeModel(BT::SUBTREE, "Nav");
    return library;
}

// The document ends with this call and only the result leaves it. Malformed text is reported by
// ParseInto as a failure of its own, so a case must be well-formed XML even when its structure is
// wrong.
Valid Verify(const std::string& xml)
{
    tinyxml2::XMLDocument doc;
    const auto* root = ParseInto(doc, xml);
    return VerifyXML(root, VerifierLibrary());
}

// One document and the verdict expected for it. The error is compared as a whole, line number
// included, so moving a line feed in the XML changes what the case has to expect.
struct VerifyCase
{
    // Becomes part of the test's name, so it must be unique in the list and made of letters,
    // digits or underscores.
    const char* name;
    const char* xml;
    const char* error; ///< null: the document passes
};

// The parameterized cases are registered as Documents/Verifier, apart from the plain tests at the
// end, which use the bare name Verifier.
class Verifier : public ::testing::TestWithParam<VerifyCase>
{
};

TEST_P(Verifier, JudgesTheDocument)
{
    const Valid result = Verify(GetParam().xml);
    // A null error has to be handled before the comparison below, which would otherwise read text
    // through a null pointer.
    if (!GetParam().error) {
        EXPECT_TRUE(result.has_value()) << result.error();
        return;
    }
    // Stops the test on an unexpected pass, since error() may only be read from a result that
    // holds one.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Documents, Verifier,
    ::testing::Values(
        VerifyCase { "RootNamedRoot", "<Root/>", "The XML must have a root node called <root>" },
        VerifyCase { "NoTreesPasses", "<root>\n<include path=\"a.xml\"/>\n</root>", nullptr },
        VerifyCase { "ValidDocument",
            "<root>\n"
            "<BehaviorTree ID=\"T\">\n"
            "  <Sequence>\n"
            "    <Inverter><Wait/></Inverter>\n"
            "    <Action ID=\"Wait\"/>\n"
            "    <SubTree ID=\"Nav\"/>\n"
            "  </Sequence>\n"
            "</BehaviorTree>\n"
            "<TreeNodesModel><Action ID=\"Wait\"/></TreeNodesModel>\n"
            "</root>",
            nullptr },
        VerifyCase { "TwoModelBlocks", "<root>\n<TreeNodesModel/>\n\n<TreeNodesModel/>\n</root>",
            "Error at line 4:\nXML should have contain only one node called "
            "<TreeNodesModel>" },
        VerifyCase { "ModelWithoutID",
            "<root>\n<TreeNodesModel>\n<Action ID=\"A\"/>\n<Condition/>\n"
            "</TreeNodesModel>\n</root>",
            "Error at line 4:\nThe attribute [ID] is mandatory" },
        VerifyCase { "UnknownModelTagWithoutIDPasses",
            "<root>\n<TreeNodesModel>\n<Subtree/>\n<Whatever/>\n</TreeNodesModel>\n</root>",
            nullptr },
        VerifyCase { "TypeTagNodeWithoutID",
            "<root>\n<BehaviorTree ID=\"T\">\n<Action/>\n</BehaviorTree>\n</root>",
            "Error at line 3:\nWhen using <Action>, the attribute [ID] is mandatory" },
        VerifyCase { "SubTreeNodeWithoutID",
            "<root>\n<BehaviorTree ID=\"T\">\n<SubTree/>\n</BehaviorTree>\n</root>",
            "Error at line 3:\nWhen using <SubTree>, the attribute [ID] is mandatory" },
        VerifyCase { "ActionModelWithChild",
            "<root>\n<BehaviorTree ID=\"T\">\n<Wait>\n<Wait/>\n</Wait>\n</BehaviorTree>\n"
            "</root>",
            "Error at line 3:\nAn Action node must not have any child" },
        VerifyCase { "ConditionTypeTagWithChild",
            "<root>\n<BehaviorTree ID=\"T\">\n<Condition ID=\"IsOk\"><Wait/></Condition>\n"
            "</BehaviorTree>\n</root>",
            "Error at line 3:\nA Condition node must not have any child" },
        VerifyCase { "ConditionModelWithChild",
            "<root>\n<BehaviorTree ID=\"T\">\n<IsOk><Wait/></IsOk>\n</BehaviorTree>\n"
            "</root>",
            "Error at line 3:\nA Condition node must not have any child" },
        VerifyCase { "ControlModelWithoutChildren",
            "<root>\n<BehaviorTree ID=\"T\">\n<Sequence/>\n</BehaviorTree>\n</root>",
            "Error at line 3:\nA Control node must have at least 1 child" },
        VerifyCase { "ControlTypeTagWithoutChildren",
            "<root>\n<BehaviorTree ID=\"T\">\n<Control ID=\"Sequence\"/>\n"
            "</BehaviorTree>\n</root>",
            "Error at line 3:\nA Control node must have at least 1 child" },
        VerifyCase { "DecoratorModelWithTwoChildren",
            "<root>\n<BehaviorTree ID=\"T\">\n<Inverter>\n<Wait/><Wait/>\n</Inverter>\n"
            "</BehaviorTree>\n</root>",
            "Error at line 3:\nA Decorator node must have exactly 1 child" },
        VerifyCase { "DecoratorTagJudgedByItsName",
            "<root>\n<BehaviorTree ID=\"T\">\n<Decorator ID=\"Wait\"/>\n"
            "</BehaviorTree>\n</root>",
            "Error at line 3:\nA Decorator node must have exactly 1 child" },
        VerifyCase { "TreeWithTwoRoots",
            "<root>\n<BehaviorTree ID=\"T\">\n<Wait/>\n<Wait/>\n</BehaviorTree>\n</root>",
            "Error at line 2:\nThe node <BehaviorTree> must have exactly 1 child" },
        VerifyCase { "EmptyTree", "<root>\n\n<BehaviorTree ID=\"T\"/>\n</root>",
            "Error at line 3:\nThe node <BehaviorTree> must have exactly 1 child" },
        VerifyCase { "SubTreeWithRemap",
            "<root>\n<BehaviorTree ID=\"T\">\n<SubTree ID=\"Nav\">\n"
            "<remap internal=\"a\" external=\"b\"/>\n</SubTree>\n</BehaviorTree>\n</root>",
            "Error at line 3:\n<remap> was deprecated" },
        VerifyCase { "SubTreePlusWithChild",
            "<root>\n<BehaviorTree ID=\"T\">\n<SubTreePlus ID=\"Nav\">\n<Wait/>\n"
            "</SubTreePlus>\n</BehaviorTree>\n</root>",
            "Error at line 3:\n<SubTree> should not have any child" },
        VerifyCase { "SubtreeSpelledLowerCasePasses",
            "<root>\n<BehaviorTree ID=\"T\">\n<Subtree ID=\"Nav\"><Wait/><Wait/></Subtree>\n"
            "</BehaviorTree>\n</root>",
            nullptr },
        VerifyCase { "UnknownNodePassesWhateverItsChildren",
            "<root>\n<BehaviorTree ID=\"T\">\n<Mystery><Wait/><Wait/></Mystery>\n"
            "</BehaviorTree>\n</root>",
            nullptr },
        VerifyCase { "NestedErrorInSecondTree",
            "<root>\n<BehaviorTree ID=\"A\"><Wait/></BehaviorTree>\n"
            "<BehaviorTree ID=\"B\">\n<Sequence>\n<Wait/>\n<Inverter/>\n</Sequence>\n"
            "</BehaviorTree>\n</root>",
            "Error at line 6:\nA Decorator node must have exactly 1 child" }),
    [](const auto& info) { return std::string(info.param.name); });

// Calls VerifyXML directly, because Verify goes through ParseInto and always starts from text. A
// missing root gives the same message as a root with the wrong name.
TEST(Verifier, NullRootFails)
{
    const Valid result = VerifyXML(nullptr, VerifierLibrary());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The XML must have a root node called <root>");
}

TEST(Verifier, WorksWithoutLibrary)
{
    tinyxml2::XMLDocument doc;
    const auto* root
        = ParseInto(doc, "<root><BehaviorTree ID=\"T\"><Action/></BehaviorTree></root>");
    const Valid result = VerifyXML(root, nullptr);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(
        result.error(), "Error at line 1:\nWhen using <Action>, the attribute [ID] is mandatory");
}

} // namespace
} // namespace sapla::test
