#include "flat_tree.h"

#include <sapla2/tree_depth.h>
#include <sapla2/xml_parsing.h>

#include <fmt/format.h>
#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <string_view>
#include <unordered_map>

namespace sapla::flatlog {
namespace {

// The program reads documents with tinyxml2, which refuses deeper nesting; the bound is the
// one every tree file of the program keeps.
constexpr int MaxDepth = static_cast<int>(sapla::MaxTreeDepth);

// Per node: the indexes of the children that its uids resolve to, as TreeInstance::find does
// for references holding only a uid (the first node with that uid).
using ChildIndexes = std::vector<std::vector<std::size_t>>;

ChildIndexes resolveChildren(const TreeInstance& tree)
{
    std::unordered_map<UID, std::size_t> first;
    for (std::size_t i = 0; i < tree.nodes.size(); ++i)
        first.try_emplace(tree.nodes[i]->uid, i);
    ChildIndexes children(tree.nodes.size());
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        for (const auto& ref : tree.nodes[i]->children) {
            if (const auto it = first.find(ref.uid); it != first.end())
                children[i].push_back(it->second);
        }
    }
    return children;
}

// The writer follows the children from the root recursively: a node reached twice (a cycle,
// or one shared by two parents) or a chain deeper than a document may be is refused here.
Expected<std::vector<bool>> reachable(const TreeInstance& tree, const ChildIndexes& children)
{
    std::vector<bool> seen(tree.nodes.size(), false);
    std::vector<std::pair<std::size_t, int>> stack { { 0, 1 } };
    seen[0] = true;
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        for (const std::size_t child : children[index]) {
            if (seen[child]) {
                return Unexpected(fmt::format("Log file is corrupted: node {} appears more than "
                                              "once in the tree",
                    tree.nodes[child]->uid));
            }
            if (depth + 1 > MaxDepth) {
                return Unexpected(fmt::format("Log file is corrupted: the tree is deeper than {} "
                                              "levels",
                    MaxDepth));
            }
            seen[child] = true;
            stack.emplace_back(child, depth + 1);
        }
    }
    return seen;
}

// A node element holds at most its ID, "_uid", "name", one attribute per port and the optional
// attributes; refused here, before the XML library is asked to set or later parse them.
Valid checkAttributeCount(const NodeInstance& node)
{
    const std::size_t count = 3 + node.model->ports.size() + node.attributes.size();
    if (count <= MaxElementAttributes)
        return {};
    return Unexpected(fmt::format("Log file is corrupted: node {} has more than {} attributes",
        node.uid, MaxElementAttributes));
}

// A subtree node's remaps must reach the reader as ports of its model: with a child it is a
// decorator whose ports are real (REMAP ports are left out of model elements); without one it
// is written as a plain SubTree node, whose attributes the reader turns into remaps itself.
void shapeSubtree(NodeInstance& node, bool has_child)
{
    auto model = std::make_shared<NodeModel>(*node.model);
    if (has_child) {
        for (auto& port : model->ports)
            port.direction = BT::INOUT;
    } else {
        model->type = BT::SUBTREE;
        model->num_children = { 0, 0 };
    }
    node.model = std::move(model);
}

// Per base name, the first suffix that may still be free: taken names never become free, so a
// search resumes where the last one for that name ended.
using NextSuffix = std::unordered_map<std::string, int>;

// Each written model name must stand for one model: a different model under a taken name is
// entered under a new name (the node keeps its instance name), the first free one of
// "X_2", "X_3", ...
void enterModel(NodeModelLibrary& library, NextSuffix& next_suffix, NodeInstance& node)
{
    NodeModel::Ptr& model = node.model;
    const auto it = library.find(model->name);
    if (it == library.end()) {
        library.emplace(model->name, model);
        return;
    }
    if (it->second == model || model->type == BT::SUBTREE)
        return;
    if (it->second->isSame(*model) && it->second->icon_name == model->icon_name) {
        model = it->second;
        return;
    }
    auto renamed = std::make_shared<NodeModel>(*model);
    int& n = next_suffix.try_emplace(model->name, 2).first->second;
    do
        renamed->name = fmt::format("{}_{}", model->name, n++);
    while (library.contains(renamed->name));
    library.emplace(renamed->name, renamed);
    model = std::move(renamed);
}

bool isNameStart(unsigned char c)
{
    return c >= 128 || std::isalpha(c) || c == ':' || c == '_';
}

// Whether a model name can be an element name that reads back as this model.
bool usableAsTag(std::string_view name)
{
    static constexpr std::array<std::string_view, 10> Reserved
        = { "Action", "Condition", "Control", "Decorator", "SubTree", "Subtree", "SubTreePlus",
              "BehaviorTree", "TreeNodesModel", "root" };
    if (name.empty() || !isNameStart(static_cast<unsigned char>(name[0])))
        return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!isNameStart(c) && !std::isdigit(c) && c != '.' && c != '-')
            return false;
    }
    return std::find(Reserved.begin(), Reserved.end(), name) == Reserved.end();
}

std::string print(const TreeInstance& tree, const SaveXMLParams& params)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    doc.InsertEndChild(doc.NewDeclaration());
    auto* root = doc.NewElement("root");
    root->SetAttribute("KSTRN_format", 3);
    doc.InsertEndChild(root);
    auto* tree_element = doc.NewElement("BehaviorTree");
    root->InsertEndChild(tree_element);
    if (tree.nodes.empty())
        tree_element->SetAttribute("ID", tree.tree_name.c_str());
    else
        SaveTreeToXML(tree, tree_element, params);
    auto* models = doc.NewElement("TreeNodesModel");
    root->InsertEndChild(models);
    SaveModelsToXML(*tree.models_library, models);
    return PrintXML(doc, false);
}

} // namespace

Expected<std::string> WriteLogTree(LogTree& log_tree)
{
    TreeInstance& tree = log_tree.tree;
    SaveXMLParams params { .add_uid = true, .sapla1_syntax = false, .omit_empty = false };
    if (!tree.nodes.empty()) {
        const ChildIndexes children = resolveChildren(tree);
        auto seen = reachable(tree, children);
        if (!seen)
            return Unexpected(seen.error());
        NextSuffix next_suffix;
        for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
            if ((*seen)[i]) {
                if (auto ok = checkAttributeCount(*tree.nodes[i]); !ok)
                    return Unexpected(ok.error());
            }
            if (log_tree.is_subtree[i])
                shapeSubtree(*tree.nodes[i], !children[i].empty());
            enterModel(*tree.models_library, next_suffix, *tree.nodes[i]);
            // Names that are no element names are written in the type-tag form, <Action ID="..."/>.
            const auto& model = *tree.nodes[i]->model;
            if ((*seen)[i] && model.type != BT::SUBTREE && !usableAsTag(model.name))
                params.sapla1_syntax = true;
        }
    }
    try {
        return print(tree, params);
    } catch (const std::exception& e) {
        return Unexpected(fmt::format("Log file is corrupted: {}", e.what()));
    }
}

} // namespace sapla::flatlog
