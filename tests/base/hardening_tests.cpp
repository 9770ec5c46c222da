// Hostile and large inputs to the XML layer: the reader's linear matching, the attribute bound
// and the printer's bounded layout.
#include "xml_support.h"

#include "sapla2/xml_printers.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace sapla::test {
namespace {

/// The best of a few runs, in seconds: the least disturbed by the machine.
double BestTime(const std::function<void()>& work, int runs = 3)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

/// A SubTree node with `remaps` remapping attributes.
std::string SubtreeDocument(int remaps)
{
    std::string xml = "<root KSTRN_format=\"4\"><BehaviorTree ID=\"Main\"><SubTree ID=\"Sub\"";
    for (int i = 0; i < remaps; ++i)
        xml += fmt::format(" p{}=\"{{v{}}}\"", i, i);
    xml += "/></BehaviorTree></root>";
    return xml;
}

TEST(ReaderSpeed, SubtreeRemapsAreMatchedInLinearTime)
{
    // regression: every attribute was compared with every port (16,000 remaps took seconds)
    ScopedFormat format(BT::KSTRN_4);
    auto library = std::make_shared<NodeModelLibrary>();
    tinyxml2::XMLDocument small_doc, large_doc;
    const auto* small = ParseInto(small_doc, SubtreeDocument(2000));
    const auto* large = ParseInto(large_doc, SubtreeDocument(16000));
    ASSERT_TRUE(small && large);
    const auto read = [&](const tinyxml2::XMLElement* root) {
        auto tree = ParseBehaviorTree(library, root->FirstChildElement("BehaviorTree"));
        ASSERT_TRUE(tree) << tree.error();
        ASSERT_EQ(tree->nodes.size(), 1u);
    };
    const double t_small = BestTime([&] { read(small); });
    const double t_large = BestTime([&] { read(large); });
    // Eight times the attributes: linear work takes about 8 times as long (more once the tables
    // leave the cache), quadratic 64 times; a busy machine adds noise to the small case.
    EXPECT_LT(t_large, 40 * std::max(t_small, 1e-3)) << t_small << " s, " << t_large << " s";

    auto tree = ParseBehaviorTree(library, large->FirstChildElement("BehaviorTree"));
    ASSERT_TRUE(tree);
    const NodeInstance& node = *tree->nodes.front();
    ASSERT_EQ(node.model->ports.size(), 16000u);
    EXPECT_EQ(node.model->ports[15999].name, "p15999");
    EXPECT_EQ(node.port_values[15999], "{v15999}");
}

TEST(ReaderSpeed, RepeatedPortNamesAllTakeTheValue)
{
    // A model may list a name twice; both ports get the attribute's value, as before.
    std::vector<PortModel> ports;
    for (int i = 0; i < 20; ++i)
        ports.push_back({ fmt::format("p{}", i % 10), BT::INPUT, "", "", "" });
    const auto model = MakeModel(BT::ACTION, "Many", ports);
    tinyxml2::XMLDocument doc;
    const auto* element = ParseInto(doc, "<Many p3=\"x\" p9=\"y\"/>");
    auto node = ParseNodeInstance(element, model);
    ASSERT_TRUE(node) << node.error();
    EXPECT_EQ((*node)->port_values[3], "x");
    EXPECT_EQ((*node)->port_values[13], "x");
    EXPECT_EQ((*node)->port_values[19], "y");
    EXPECT_EQ((*node)->port_values[0], "");
}

std::string ElementWith(std::size_t attributes)
{
    std::string xml = "<root><A";
    for (std::size_t i = 0; i < attributes; ++i)
        xml += fmt::format(" a{}=\"\"", i);
    return xml + "/></root>";
}

TEST(AttributeBound, ElementsUpToTheLimitPass)
{
    EXPECT_TRUE(CheckAttributeCounts(ElementWith(MaxElementAttributes)));
    tinyxml2::XMLDocument doc;
    EXPECT_TRUE(ParseXMLText(doc, ElementWith(10)));
    EXPECT_NE(doc.RootElement(), nullptr);
}

TEST(AttributeBound, LargerElementIsRefusedBeforeTheParse)
{
    // regression: tinyxml2 took seconds on one element with tens of thousands of attributes
    const std::string xml = "<root>\n<B/>\n" + ElementWith(MaxElementAttributes + 1) + "</root>";
    const auto checked = CheckAttributeCounts(xml);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(),
        fmt::format("Error parsing the XML:\nthe element at line 3 has more than {} attributes",
            MaxElementAttributes));
    tinyxml2::XMLDocument doc;
    const auto parsed = ParseXMLText(doc, xml);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), checked.error());
    EXPECT_EQ(doc.RootElement(), nullptr); // never parsed

    const auto model = ParseNodeModel(ElementWith(MaxElementAttributes + 1));
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error(),
        fmt::format("Error parsing the XML:\nthe element at line 1 has more than {} attributes",
            MaxElementAttributes));
}

TEST(AttributeBound, OnlyRealAttributesCount)
{
    // Equals signs in values, comments, CDATA, declarations and text are no attributes.
    const std::string many_equals(MaxElementAttributes + 5, '=');
    const std::string xml = "<?xml version=\"1.0\"?><!-- " + many_equals + " --><root a=\""
        + many_equals + "\" b='" + many_equals + "'><![CDATA[" + many_equals + "]]>" + many_equals
        + "</root>";
    EXPECT_TRUE(CheckAttributeCounts(xml));
    EXPECT_TRUE(CheckAttributeCounts(""));
    EXPECT_TRUE(CheckAttributeCounts("<unterminated a=\"1\" b"));
}

TEST(PrinterBound, LongTagWithManyAttributesStaysSmall)
{
    // regression: each further attribute was indented by the whole tag's width (a 458 KB
    // document printed as 500 MB)
    const std::string name(20000, 'N');
    tinyxml2::XMLDocument doc;
    auto* element = doc.NewElement(name.c_str());
    doc.InsertEndChild(element);
    for (int i = 0; i < 2000; ++i)
        element->SetAttribute(fmt::format("a{}", i).c_str(), "v");
    const std::string printed = PrintXML(doc, true);
    // Name, attributes ("a1999="v"" and a line feed each) and at most the column's spaces.
    const std::size_t column = CustomXmlPrinter::MaxAttributeColumn;
    EXPECT_LE(printed.size(), name.size() + 2000 * (column + 16));
    EXPECT_NE(printed.find("\n" + std::string(column, ' ') + " a1=\"v\""), std::string::npos);
    // Still the same document.
    tinyxml2::XMLDocument again;
    ASSERT_EQ(again.Parse(printed.c_str()), tinyxml2::XML_SUCCESS);
    EXPECT_STREQ(again.RootElement()->Attribute("a1999"), "v");
}

TEST(PrinterBound, RealLayoutAlignsUnderTheFirstAttribute)
{
    const std::string name(CustomXmlPrinter::MaxAttributeColumn - 1, 'M'); // "<" + name fills it
    tinyxml2::XMLDocument doc;
    auto* element = doc.NewElement(name.c_str());
    doc.InsertEndChild(element);
    element->SetAttribute("a", "1");
    element->SetAttribute("b", "2");
    const std::string printed = PrintXML(doc, true);
    EXPECT_EQ(printed,
        "<" + name + " a=\"1\"\n" + std::string(CustomXmlPrinter::MaxAttributeColumn, ' ')
            + " b=\"2\"/>\n");
}

} // namespace
} // namespace sapla::test
