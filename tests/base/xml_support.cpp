/*
 * Turns XML text into trees and models for the tests, writes them back and compares the results,
 * reporting trouble as test failures. ParseInto gives the root element of a document; LoadModels
 * fills a library from it, and ReadTrees checks and parses the trees against that library, so the
 * models a tree needs are loaded first. WriteDocument goes the other way, from trees and library
 * to text, and reads the process-wide sapla::BTFormat while doing so. ExpectSameTree closes the
 * round trip by walking two trees in parallel.
 */
#include "xml_support.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace sapla::test {

// The allowed number of children follows from the type alone: a control node takes one or more, a
// decorator exactly one, a subtree none or one, and the remaining types none.
NodeModel::Ptr MakeModel(BT::NodeType type, const std::string& name, std::vector<PortModel> ports)
{
    auto model = std::make_shared<NodeModel>();
    model->name = name;
    model->type = type;
    switch (type) {
    case BT::CONTROL:
        model->num_children = { 1, Range::MAX };
        break;
    case BT::DECORATOR:
        model->num_children = { 1, 1 };
        break;
    case BT::SUBTREE:
        model->num_children = { 0, 1 };
        break;
    default:
        model->num_children = { 0, 0 };
    }
    model->ports = std::move(ports);
    return model;
}

std::shared_ptr<NodeModelLibrary> BuiltinLibrary()
{
    auto library = std::make_shared<NodeModelLibrary>();
    const auto add = [&](NodeModel::Ptr model) {
        // The flag has a visible effect on writing: SaveModelsToXML leaves such models out, and
        // the older syntax keeps their own names as tags.
        model->setOption(NodeModel::Builtin, true);
        (*library)[model->name] = model;
    };
    add(MakeModel(BT::CONTROL, "Sequence"));
    add(MakeModel(BT::CONTROL, "Fallback"));
    add(MakeModel(BT::DECORATOR, "Inverter"));
    add(MakeModel(BT::ACTION, "AlwaysSuccess"));
    add(MakeModel(BT::ACTION, "Sleep", { { "msec", BT::INPUT, "", "unsigned", "" } }));
    return library;
}

// A failed ASSERT leaves only this function, so the caller goes on with the models added up to
// that point.
void LoadModels(const tinyxml2::XMLElement* root, NodeModelLibrary& library)
{
    const auto* block = root->FirstChildElement("TreeNodesModel");
    ASSERT_NE(block, nullptr);
    for (auto* element = block->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        auto model = ParseNodeModel(*element);
        ASSERT_TRUE(model.has_value()) << model.error();
        // emplace keeps an entry that is already there, so a loaded model does not replace a
        // built-in one of the same name.
        library.emplace((*model)->name, *model);
    }
}

std::string ReadFixture(const std::string& name)
{
    // Binary mode keeps line ends as they are in the file, which the byte-for-byte comparisons
    // need.
    std::ifstream in(std::string(sapla::test::DataDir()) + "/base/" + name, std::ios::binary);
    // ASSERT needs a void function, so this is an EXPECT; a file that can't be opened gives a
    // failure and an empty string.
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<TreeInstance> ReadTrees(
    const tinyxml2::XMLElement* root, const std::shared_ptr<NodeModelLibrary>& library)
{
    std::vector<TreeInstance> trees;
    const Valid verified = VerifyXML(root, library);
    EXPECT_TRUE(verified.has_value()) << verified.error();
    for (auto* element = root->FirstChildElement("BehaviorTree"); element;
         element = element->NextSiblingElement("BehaviorTree")) {
        auto tree = ParseBehaviorTree(library, element);
        EXPECT_TRUE(tree.has_value()) << tree.error();
        // A tree that fails to parse is left out, so the result can be shorter than the document
        // and later trees move up.
        if (tree)
            trees.push_back(std::move(*tree));
    }
    return trees;
}

std::string WriteDocument(const std::vector<TreeInstance>& trees, const NodeModelLibrary& library,
    const SaveXMLParams& params, bool tree_comments, bool custom)
{
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    auto* root = doc.NewElement("root");
    doc.InsertEndChild(root);
    root->SetAttribute("KSTRN_format", static_cast<int>(sapla::BTFormat));
    // The first tree becomes the main one; the check keeps trees[0] from being read when the list
    // is empty.
    root->SetAttribute("main_tree_to_execute", trees.empty() ? "" : trees[0].tree_name.c_str());
    for (const TreeInstance& tree : trees) {
        if (tree_comments)
            root->InsertEndChild(doc.NewComment(" ////////// "));
        auto* element = doc.NewElement("BehaviorTree");
        root->InsertEndChild(element);
        SaveTreeToXML(tree, element, params);
    }
    root->InsertEndChild(doc.NewComment(" Description of Node Models (used by Sapla) "));
    auto* models = doc.NewElement("TreeNodesModel");
    root->InsertEndChild(models);
    SaveModelsToXML(library, models);
    return PrintXML(doc, custom);
}

namespace {

// Recurses through both trees at once. Without compare_uids the parent links are still checked,
// each against its own tree, so trees with different uids can match.
void ExpectSameNode(const NodeInstance& a, const NodeInstance& b, const TreeInstance& ta,
    const TreeInstance& tb, bool compare_uids)
{
    SCOPED_TRACE("node " + a.instance_name);
    EXPECT_EQ(a.instance_name, b.instance_name);
    ASSERT_TRUE(a.model && b.model);
    EXPECT_EQ(a.model->name, b.model->name);
    EXPECT_EQ(a.model->type, b.model->type);
    EXPECT_EQ(a.model->ports, b.model->ports);
    EXPECT_EQ(a.port_values, b.port_values);
    EXPECT_EQ(a.attributes, b.attributes);
    if (compare_uids) {
        EXPECT_EQ(a.uid, b.uid);
    }
    // The loop indexes both lists with one counter, so unequal sizes have to stop here.
    ASSERT_EQ(a.children.size(), b.children.size());
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        const auto ca = ta.find(a.children[i]);
        const auto cb = tb.find(b.children[i]);
        ASSERT_TRUE(ca && cb);
        EXPECT_EQ(ca->parent.uid, a.uid);
        EXPECT_EQ(cb->parent.uid, b.uid);
        ExpectSameNode(*ca, *cb, ta, tb, compare_uids);
    }
}

} // namespace

void ExpectSameTree(const TreeInstance& a, const TreeInstance& b, bool compare_uids)
{
    SCOPED_TRACE("tree " + a.tree_name);
    EXPECT_EQ(a.tree_name, b.tree_name);
    // The walk from the root sees only linked nodes; comparing the counts also notices a stray
    // node in one of the lists.
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    ASSERT_TRUE(a.root() && b.root());
    ExpectSameNode(*a.root(), *b.root(), a, b, compare_uids);
}

// The returned element belongs to doc and is valid only as long as doc lives and is not parsed
// again. After a parse error it can be null.
const tinyxml2::XMLElement* ParseInto(tinyxml2::XMLDocument& doc, const std::string& xml)
{
    const auto error = doc.Parse(xml.data(), xml.size());
    EXPECT_EQ(error, tinyxml2::XML_SUCCESS) << doc.ErrorStr();
    return doc.RootElement();
}

} // namespace sapla::test
