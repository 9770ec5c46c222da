// Byte-exact layout of both printers in both generations, and read-write-read round trips.
#include "xml_support.h"

#include <gtest/gtest.h>

namespace sapla::test {
namespace {

// One print: the fixture to read, the printer settings, and the fixture the output must equal.
struct LayoutCase
{
    const char* name;
    BT::BTFormat format;
    const char* input;
    bool sapla1_syntax;
    bool tree_comments;
    bool custom;
    const char* expected;
};

class PrintedLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(PrintedLayout, MatchesFixtureByteForByte)
{
    const LayoutCase& c = GetParam();
    // Set before reading, because the meaning of some keys, such as "__autoremap", depends on the
    // generation.
    ScopedFormat format(c.format);
    // Owns the parsed elements, so it has to outlive root, which points into it.
    tinyxml2::XMLDocument doc;
    const auto* root = ParseInto(doc, ReadFixture(c.input));
    ASSERT_NE(root, nullptr);
    auto library = BuiltinLibrary();
    LoadModels(root, *library);
    const auto trees = ReadTrees(root, library);
    // Each input fixture holds three trees; stopping here keeps a failed read from showing up as a
    // layout difference.
    ASSERT_EQ(trees.size(), 3u);

    SaveXMLParams params;
    params.sapla1_syntax = c.sapla1_syntax;
    const std::string printed = WriteDocument(trees, *library, params, c.tree_comments, c.custom);
    EXPECT_EQ(printed, ReadFixture(c.expected));
}

// Some cases read one layout and print the other, so the output has to follow from the trees and
// models and not from how the input was laid out: Gen4PlainIntoCustom must arrive at the very file
// that Gen4Custom starts from.
INSTANTIATE_TEST_SUITE_P(BothGenerations, PrintedLayout,
    ::testing::Values(LayoutCase { "Gen4Custom", BT::KSTRN_4, "xml_gen4_custom.xml", false, false,
                          true, "xml_gen4_custom.xml" },
        LayoutCase { "Gen4Plain", BT::KSTRN_4, "xml_gen4_custom.xml", false, false, false,
            "xml_gen4_plain.xml" },
        LayoutCase { "Gen4PlainIntoCustom", BT::KSTRN_4, "xml_gen4_plain.xml", false, false, true,
            "xml_gen4_custom.xml" },
        LayoutCase { "Gen3Custom", BT::KSTRN_3, "xml_gen3_input.xml", true, true, true,
            "xml_gen3_custom.xml" },
        LayoutCase { "Gen3Plain", BT::KSTRN_3, "xml_gen3_input.xml", true, true, false,
            "xml_gen3_plain.xml" },
        LayoutCase { "Gen3CustomIntoPlain", BT::KSTRN_3, "xml_gen3_custom.xml", true, true, false,
            "xml_gen3_plain.xml" }),
    [](const auto& info) { return std::string(info.param.name); });

struct RoundTripCase
{
    const char* name;
    BT::BTFormat format;
    const char* input;
    // Filled by position in the cases below; their names give the order as uids, type tags,
    // omitted empty ports.
    SaveXMLParams params;
    bool custom;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(RoundTrip, ReadsBackTheSameTrees)
{
    const RoundTripCase& c = GetParam();
    ScopedFormat format(c.format);
    tinyxml2::XMLDocument first_doc;
    const auto* first_root = ParseInto(first_doc, ReadFixture(c.input));
    ASSERT_NE(first_root, nullptr);
    auto library = BuiltinLibrary();
    LoadModels(first_root, *library);
    const auto first = ReadTrees(first_root, library);

    const std::string written = WriteDocument(first, *library, c.params, false, c.custom);
    tinyxml2::XMLDocument second_doc;
    const auto* second_root = ParseInto(second_doc, written);
    ASSERT_NE(second_root, nullptr);
    // Starts from the built-in models alone, so the others can only come from the written text.
    // Reusing the first library would hide a model that was not written.
    auto second_library = BuiltinLibrary();
    LoadModels(second_root, *second_library);
    for (const auto& [name, model] : *library) {
        // Built-in models are in both libraries from the start and prove nothing about the text.
        if (!model->hasOption(NodeModel::Builtin)) {
            ASSERT_TRUE(second_library->contains(name)) << name;
            EXPECT_TRUE(model->isSame(*second_library->at(name))) << name;
            EXPECT_EQ(GetHash(*model), GetHash(*second_library->at(name))) << name;
        }
    }
    const auto second = ReadTrees(second_root, second_library);
    // The sizes must match before the loop uses one index for both lists.
    ASSERT_EQ(first.size(), second.size());
    // The text is meant to carry uids only when add_uid is set, so the flag is handed on to the
    // comparison.
    for (std::size_t i = 0; i < first.size(); ++i)
        ExpectSameTree(first[i], second[i], c.params.add_uid);
}

// The generation-3 cases start from the printed fixtures and not from xml_gen3_input.xml, whose
// SubTreePlus node would come back changed, as the test below shows.
INSTANTIATE_TEST_SUITE_P(BothSyntaxes, RoundTrip,
    ::testing::Values(RoundTripCase { "Gen4ModelTags", BT::KSTRN_4, "xml_gen4_custom.xml",
                          { false, false, false }, true },
        RoundTripCase { "Gen4TypeTagsWithUids", BT::KSTRN_4, "xml_gen4_custom.xml",
            { true, true, false }, false },
        RoundTripCase {
            "Gen4OmitEmpty", BT::KSTRN_4, "xml_gen4_plain.xml", { false, false, true }, true },
        RoundTripCase {
            "Gen3TypeTags", BT::KSTRN_3, "xml_gen3_plain.xml", { false, true, false }, true },
        RoundTripCase { "Gen3ModelTagsWithUids", BT::KSTRN_3, "xml_gen3_custom.xml",
            { true, false, false }, false }),
    [](const auto& info) { return std::string(info.param.name); });

// The one node that does not come back as it was: a generation-3 SubTreePlus is written as
// a plain SubTree, so its "__autoremap" flag turns into a remapping port.
TEST(RoundTripGen3, SubTreePlusComesBackAsPlainSubtree)
{
    ScopedFormat format(BT::KSTRN_3);
    tinyxml2::XMLDocument doc;
    const auto* root = ParseInto(doc, ReadFixture("xml_gen3_input.xml"));
    auto library = BuiltinLibrary();
    LoadModels(root, *library);
    const auto first = ReadTrees(root, library);
    // Nodes are stored in pre-order, so index 5 is the sixth node of the first tree in document
    // order; the name check catches a fixture whose nodes have shifted.
    const auto dock = first[0].nodes[5];
    ASSERT_EQ(dock->model->name, "Dock");
    EXPECT_TRUE(dock->model->hasOption(NodeModel::SubtreePlus));
    EXPECT_EQ(dock->attributes.at(sub_autoremap), "true");

    tinyxml2::XMLDocument again;
    const auto* again_root = ParseInto(again, WriteDocument(first, *library, {}, false, true));
    const auto second = ReadTrees(again_root, library);
    const auto dock_again = second[0].nodes[5];
    EXPECT_FALSE(dock_again->model->hasOption(NodeModel::SubtreePlus));
    EXPECT_FALSE(dock_again->attributes.contains(sub_autoremap));
    // The flag is not lost: on a plain SubTree the key is kept as a port alone, with its value at
    // the port's index in port_values.
    ASSERT_EQ(dock_again->model->ports.size(), 1u);
    EXPECT_EQ(dock_again->model->ports[0].name, "__autoremap");
    EXPECT_EQ(dock_again->port_values[0], "true");
}

} // namespace
} // namespace sapla::test
