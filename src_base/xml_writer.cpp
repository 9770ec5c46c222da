/*
 * Turns behavior trees and node models into tinyxml2 elements, and prints documents or single
 * models as text. A tree is written by a recursive walk from its root, in which one helper picks
 * the element name and a second one fills in the attributes; saving a single node uses the same
 * two helpers and leaves its children out. A model library is filtered and sorted before each
 * model is written by the single-model function. The save functions fill an element supplied by
 * the caller, and further elements are made by that element's own document.
 */
#include "sapla2/xml_parsing.h"

#include "sapla2/tree_depth.h"
#include "sapla2/xml_printers.h"

#include <fmt/format.h>
#include <tinyxml2.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

namespace sapla {

namespace {

// In the KSTRN_3 format sub_autoremap has two spellings, chosen by the model's SubtreePlus option;
// a null model counts as having no such option. Everything else gets its name from toStr.
const char* AttributeKey(NodeAttribute attr, const NodeModel* model)
{
    if (attr == sub_autoremap && BTFormat == BT::KSTRN_3) {
        const bool plus = model && model->hasOption(NodeModel::SubtreePlus);
        return plus ? "__autoremap" : "__shared_blackboard";
    }
    return toStr(attr);
}

// Null stands for a direction that has no element, such as REMAP; SaveModelToXML then leaves the
// port out.
const char* PortTag(BT::PortDirection direction)
{
    switch (direction) {
    case BT::INPUT:
        return "input_port";
    case BT::OUTPUT:
        return "output_port";
    case BT::INOUT:
        return "inout_port";
    default:
        return nullptr;
    }
}

// A subtree model is kept only if at least one port has a direction other than REMAP. With no
// ports at all any_of gives false, so a plain subtree is left out as well.
bool BelongsInFile(const NodeModel& model)
{
    if (model.hasOption(NodeModel::Builtin))
        return false;
    if (model.type != BT::SUBTREE)
        return true;
    return std::any_of(model.ports.begin(), model.ports.end(),
        [](const PortModel& port) { return port.direction != BT::REMAP; });
}

std::string Print(const tinyxml2::XMLDocument& doc, BaseXmlPrinter& printer)
{
    doc.Print(&printer);
    return printer.takeText();
}

/** The element name of a node: "SubTree", its model's name, or its type in the older syntax. */
const char* NodeElementName(const NodeInstance& node, const SaveXMLParams& params)
{
    const NodeModel* model = node.model.get();
    // The returned text belongs to the node or its model, so it must be used while both are alive.
    // SetName and NewElement copy it.
    if (!model)
        return node.instance_name.empty() ? "Undefined" : node.instance_name.c_str();
    if (model->type == BT::SUBTREE)
        return "SubTree";
    const char* type_text = BT::toStr(model->type);
    if (!params.sapla1_syntax || model->hasOption(NodeModel::Builtin) || !type_text)
        return model->name.c_str();
    return type_text;
}

/** Everything of a node but its element name, in the order the file shows it. */
void WriteNodeAttributes(
    const NodeInstance& node, tinyxml2::XMLElement* element, const SaveXMLParams& params)
{
    const NodeModel* model = node.model.get();
    if (!model)
        return; // without a model only the name is known
    // This must agree with NodeElementName: whenever the element is named after the type, the ID
    // is the one place left for the model's name. A subtree model called Dock becomes a SubTree
    // element with ID Dock.
    const bool type_tag = model->type == BT::SUBTREE
        || (params.sapla1_syntax && !model->hasOption(NodeModel::Builtin)
            && BT::toStr(model->type));
    if (type_tag)
        element->SetAttribute("ID", model->name.c_str());

    if (params.add_uid)
        element->SetAttribute("_uid", static_cast<unsigned>(node.uid));
    // A name equal to the model's name adds nothing and is left out.
    if (!node.instance_name.empty() && node.instance_name != model->name)
        element->SetAttribute("name", node.instance_name.c_str());

    // Values belong to ports by position, so the shorter list sets the limit and a surplus port or
    // value is ignored.
    const std::size_t count = std::min(model->ports.size(), node.port_values.size());
    for (std::size_t i = 0; i < count; ++i) {
        const PortModel& port = model->ports[i];
        const std::string& value = node.port_values[i];
        if (!value.empty())
            element->SetAttribute(port.name.c_str(), value.c_str());
        else if (!params.omit_empty && port.default_value.empty())
            element->SetAttribute(port.name.c_str(), "");
    }

    // These come after the ports, and SetAttribute overwrites an attribute of the same name, so
    // here the node's own attribute wins over a port value.
    for (const auto& [attr, value] : node.attributes) {
        const char* key = AttributeKey(attr, model);
        if (key && !value.empty())
            element->SetAttribute(key, value.c_str());
    }
}

void WriteNode(const TreeInstance& tree, const NodeInstance& node, tinyxml2::XMLElement* parent,
    const SaveXMLParams& params, std::vector<const NodeInstance*>& ancestors)
{
    tinyxml2::XMLElement* element
        = parent->GetDocument()->NewElement(NodeElementName(node, params));
    parent->InsertEndChild(element);
    WriteNodeAttributes(node, element, params);
    // The list holds the chain from the root down to this node while its children are written.
    // Popping it afterwards lets a sibling branch start from the same chain, so only references
    // back to an ancestor are skipped.
    ancestors.push_back(&node);
    for (const NodeInstance::Ref& ref : node.children) {
        // The live pointer first, as find() would, without copying the reference.
        NodeInstance::Ptr child = ref.ptr.lock();
        if (!child)
            child = tree.find(ref);
        // A reference back up the chain (a broken tree) would never end.
        if (child && std::find(ancestors.begin(), ancestors.end(), child.get()) == ancestors.end())
            WriteNode(tree, *child, element, params, ancestors);
    }
    ancestors.pop_back();
}

} // namespace

// Changing one of the two bounds alone stops the build.
static_assert(MaxTreeDepth + 4 == TINYXML2_MAX_ELEMENT_DEPTH,
    "the tree depth bound follows the XML library's nesting bound");

// Counts the nodes on the longest path down from the root: 0 without a root, 1 for a lone root, 3
// for a root with a child and a grandchild.
std::size_t TreeDepth(const TreeInstance& tree)
{
    const NodeInstance::Ptr root = tree.root();
    if (!root)
        return 0;
    // Depth first without recursion: a chain as deep as memory allows is measured all the same.
    struct Frame
    {
        const NodeInstance* node;
        std::size_t next = 0;
    };
    std::vector<Frame> path { { root.get() } };
    std::unordered_set<const NodeInstance*> onPath { root.get() };
    std::size_t deepest = 1;
    while (!path.empty()) {
        // This reference points into the vector and may dangle after push_back, so the child index
        // is advanced before anything is pushed.
        Frame& top = path.back();
        if (top.next == top.node->children.size()) {
            // Leaving the path frees the node to be entered again through another branch, where it
            // may lie deeper.
            onPath.erase(top.node);
            path.pop_back();
            continue;
        }
        const NodeInstance::Ref& ref = top.node->children[top.next++];
        NodeInstance::Ptr child = ref.ptr.lock();
        if (!child)
            child = tree.find(ref);
        // The insertion both tests and marks: if it fails, the node is already on the current path
        // and following it would go round in a circle.
        if (!child || !onPath.insert(child.get()).second)
            continue;
        // Frames keep raw pointers, so the tree must hold on to its nodes during the walk.
        path.push_back({ child.get() });
        deepest = std::max(deepest, path.size());
    }
    return deepest;
}

void SaveTreeToXML(
    const TreeInstance& tree, tinyxml2::XMLElement* element, const SaveXMLParams& params)
{
    // The second argument makes tinyxml2 keep the pointer instead of copying the text, which suits
    // a string literal only.
    element->SetName("BehaviorTree", true);
    element->SetAttribute("ID", tree.tree_name.c_str());
    // A tree without nodes is written as an empty <BehaviorTree>.
    if (const NodeInstance::Ptr root = tree.root()) {
        std::vector<const NodeInstance*> ancestors;
        WriteNode(tree, *root, element, params, ancestors);
    }
}

void SaveNodeToXML(
    const NodeInstance& node, tinyxml2::XMLElement* nodeElement, const SaveXMLParams& params)
{
    nodeElement->SetName(NodeElementName(node, params));
    WriteNodeAttributes(node, nodeElement, params);
}

void SaveModelsToXML(const NodeModelLibrary& models, tinyxml2::XMLElement* element)
{
    std::vector<const NodeModel*> ordered;
    ordered.reserve(models.size());
    for (const auto& [name, model] : models) {
        if (model && BelongsInFile(*model))
            ordered.push_back(model.get());
    }
    // Sorting makes the output independent of the library's own iteration order.
    std::sort(ordered.begin(), ordered.end(),
        [](const NodeModel* a, const NodeModel* b) { return a->name < b->name; });

    tinyxml2::XMLDocument* doc = element->GetDocument();
    for (const NodeModel* model : ordered) {
        // The name is provisional, as SaveModelToXML replaces it. If that call throws, the models
        // written before this one stay in the element.
        tinyxml2::XMLElement* child = doc->NewElement("Model");
        SaveModelToXML(*model, child);
        element->InsertEndChild(child);
    }
}

void SaveModelToXML(const NodeModel& nodeModel, tinyxml2::XMLElement* element)
{
    // The type is checked before the element is touched, so a failed call leaves it as it was.
    const char* type_text = BT::toStr(nodeModel.type);
    if (nodeModel.type == BT::UNDEFINED || !type_text)
        throw std::runtime_error(fmt::format("NodeType not recognized: {}", nodeModel.name));

    element->SetName(type_text);
    element->SetAttribute("ID", nodeModel.name.c_str());
    if (nodeModel.hasOption(NodeModel::Editable))
        element->SetAttribute("editable", "true");
    if (!nodeModel.icon_name.empty())
        element->SetAttribute("icon_name", nodeModel.icon_name.c_str());

    tinyxml2::XMLDocument* doc = element->GetDocument();
    for (const PortModel& port : nodeModel.ports) {
        const char* tag = PortTag(port.direction);
        if (!tag)
            continue;
        tinyxml2::XMLElement* port_element = doc->NewElement(tag);
        port_element->SetAttribute("name", port.name.c_str());
        if (!port.default_value.empty())
            port_element->SetAttribute("default", port.default_value.c_str());
        if (!port.type_id.empty())
            port_element->SetAttribute("type", port.type_id.c_str());
        if (!port.description.empty())
            port_element->SetText(port.description.c_str());
        element->InsertEndChild(port_element);
    }
}

std::string PrintXML(const tinyxml2::XMLDocument& doc, bool use_custom_printer)
{
    if (use_custom_printer) {
        CustomXmlPrinter printer;
        return Print(doc, printer);
    }
    BaseXmlPrinter printer;
    return Print(doc, printer);
}

// Wraps the model as the sole element of a temporary document and prints that; a model without a
// usable type throws as in SaveModelToXML.
std::string PrintXML(const NodeModel& model, bool use_custom_printer)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* element = doc.NewElement("Model");
    doc.InsertEndChild(element);
    SaveModelToXML(model, element);
    return PrintXML(doc, use_custom_printer);
}

} // namespace sapla
