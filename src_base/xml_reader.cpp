/*
 * Builds tree, node and model objects from tinyxml2 elements. A tree is read by walking its
 * elements depth first: each element is resolved to a model, by library look-up or by a model made
 * for that one subtree node, and its attributes then fill the port values and fixed fields in one
 * pass. Port definitions come from a separate path that turns a model element, or a text holding
 * one, into a model. Errors travel up as return values, and the first one ends the whole read. The
 * global BTFormat decides which subtree keys are understood, so it has to be set before reading
 * starts.
 */
#include "sapla2/xml_parsing.h"

#include "sapla2/validation.h"

#include "port_name.h"
#include "xml_port_index.h"
#include "xml_tags.h"

#include <fmt/format.h>
#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace sapla {

// Shared by every read and consulted again for each node, so a change in the middle of a tree
// would have its remaining nodes read under other subtree keys.
BT::BTFormat BTFormat = BT::KSTRN_4;

namespace {

using xml::Equals;
using xml::Tag;
using xml::TagOf;

// The tags whose ID attribute names the model, as in <Action ID="Foo"/>. Subtree tags are left out
// because they take a path of their own in ParseNodeInstance.
bool IsTypeTag(Tag tag)
{
    return tag == Tag::Action || tag == Tag::Decorator || tag == Tag::Condition
        || tag == Tag::Control;
}

bool IsSubtreeTag(Tag tag)
{
    return tag == Tag::SubTree || tag == Tag::Subtree || tag == Tag::SubTreePlus;
}

/** The XML key of `attr` for this model, with the older generation's subtree keys. */
const char* AttributeKey(NodeAttribute attr, const NodeModel& model)
{
    // The answer depends on the model's SubtreePlus option, so that option must be set before any
    // attribute of the node is read.
    if (attr == sub_autoremap && BTFormat == BT::KSTRN_3)
        return model.hasOption(NodeModel::SubtreePlus) ? "__autoremap" : "__shared_blackboard";
    return toStr(attr);
}

/** The element as the XML library prints it, indented and ending in a line feed. */
std::string PrintElement(const tinyxml2::XMLElement& element)
{
    tinyxml2::XMLPrinter printer;
    element.Accept(&printer);
    // CStrSize counts the terminating null, which must not end up inside the string.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

/** Reads a decimal uid the way strtol does, limited to the signed 32-bit range. */
Expected<UID> ParseUID(const char* text)
{
    // std::from_chars skips neither blanks nor a plus sign, so both are stepped over by hand.
    // Space and the range from tab to carriage return are what isspace accepts in the C locale.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    // The plus stays in place when another sign follows. Otherwise "+-5" would lose its plus and
    // be read as -5; as it is, from_chars stops at the plus and reports an error.
    if (*p == '+' && p[1] != '-' && p[1] != '+')
        ++p;
    const char* end = p + std::strlen(p);
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(p, end, value);
    // Parsing into 64 bits lets the range test see values just outside 32 bits: 3000000000 parses
    // without error and is refused here. Empty text and numbers beyond 64 bits already come back
    // as an error from from_chars.
    if (error != std::errc() || value < std::numeric_limits<std::int32_t>::min()
        || value > std::numeric_limits<std::int32_t>::max()) {
        return Unexpected(fmt::format("Invalid value of attribute [_uid]: '{}'", text));
    }
    return static_cast<UID>(static_cast<std::int32_t>(value));
}

std::string ReplaceLF(const char* text)
{
    // Turns each LF escape in a value into NewLine. Text without an '&' is returned at once, which
    // is right only as long as LF itself contains that character.
    const std::string_view value(text);
    if (value.find('&') == std::string_view::npos)
        return std::string(value);
    std::string out;
    out.reserve(value.size());
    std::size_t pos = 0;
    // The search resumes behind each match, so inserted text is never scanned again. With no match
    // the loop body is skipped and the append below copies the whole value.
    for (std::size_t hit; (hit = value.find(LF, pos)) != std::string_view::npos;
         pos = hit + LF_Size) {
        out.append(value, pos, hit - pos);
        out.append(NewLine, NewLine_Size);
    }
    out.append(value, pos, std::string_view::npos);
    return out;
}

// Reads one element and everything below it, adding each node to `tree.nodes`. The recursion goes
// one call deeper per nesting level. On failure the nodes added so far stay in `tree`, which
// ParseBehaviorTree then drops.
Expected<NodeInstance::Ptr> ParseNodeStep(TreeInstance& tree, const tinyxml2::XMLElement* element,
    const std::shared_ptr<NodeModelLibrary>& models)
{
    auto parsed = ParseNodeInstance(element, models);
    if (!parsed)
        return parsed;
    NodeInstance::Ptr node = std::move(*parsed);
    // Added before the children are read, so parents precede their descendants: A holding B and D,
    // with C inside B, gives A, B, C, D.
    tree.nodes.push_back(node);

    int count = 0;
    std::size_t expected = 0;
    for (auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        ++expected;
    node->children.reserve(expected);
    for (auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        auto sub = ParseNodeStep(tree, child, models);
        if (!sub)
            return sub;
        (*sub)->parent.uid = node->uid;
        // Both uids are settled by now, since FixedAttributes::finish has run for the child and
        // for this node before either was returned.
        node->children.push_back({ (*sub)->uid, *sub });
        ++count;
    }

    const NodeModel& model = *node->model;
    // Checked after the children, so a fault deeper in the tree is reported first. A Decorator
    // model with the range {1, 1} and no child fails on 0 >= 1, while subtree nodes are exempt
    // from the range.
    const bool fits = model.type == BT::SUBTREE || count == 1
        || (count >= model.num_children.min && count <= model.num_children.max);
    if (!fits) {
        return Unexpected(
            fmt::format("The number of children ({}) in '{}' is not consistent with its model",
                count, node->instance_name));
    }
    return node;
}

/// The fixed attributes of a node met in its one pass over the attributes: name, uid and the
/// node-attribute keys; the first key that is neither one of them nor a port is kept for the
/// error.
class FixedAttributes
{
public:
    FixedAttributes(NodeInstance& node, const NodeModel& model)
        : _node(node)
        , _model(model)
    {
    }

    // `matched` tells that the caller has already stored the value in a port. Names starting with
    // an underscore never count as unknown ports, whether or not a key fits them.
    void read(const tinyxml2::XMLAttribute& attr, const char* name, bool matched)
    {
        if (name[0] == '_') {
            if (Equals(name, "_uid"))
                _uid_text = attr.Value();
            for (NodeAttribute key : AllNodeAttributes()) {
                const char* text = AttributeKey(key, _model);
                // Comparing the second character first avoids a full comparison for most keys that
                // cannot match.
                if (text[1] == name[1] && Equals(name, text)) {
                    _node.attributes[key] = attr.Value();
                    break;
                }
            }
        } else if (name[0] == 'n' && Equals(name, "name")) {
            // Done even when a port is called "name" too; the value then goes to both places.
            _node.instance_name = attr.Value();
        } else if (!matched && !_unknown_port && !Equals(name, "ID")) {
            // Only remembered here, because the message quotes the instance name and that
            // attribute may still follow.
            _unknown_port = name;
        }
    }

    // To be called once, after the last attribute. It writes the uid through the node reference
    // although it is const, and reports an unknown port ahead of a bad uid. Without a _uid
    // attribute the node keeps the uid it was created with.
    Valid finish() const
    {
        if (_unknown_port) {
            return Unexpected(fmt::format("Node '{}' contains port '{}' in the XML that doesn't "
                                          "match a any of the ports in the model",
                _node.instance_name, _unknown_port));
        }
        if (_uid_text) {
            auto uid = ParseUID(_uid_text);
            if (!uid)
                return Unexpected(uid.error());
            _node.uid = *uid;
        }
        return {};
    }

private:
    NodeInstance& _node;
    const NodeModel& _model;
    // This pointer and the next borrow text from the XML document, so they are valid only while it
    // is alive and unchanged.
    const char* _unknown_port = nullptr;
    const char* _uid_text = nullptr;
};

/** A subtree node with its private model: the base's ports plus one remapping port per
    attribute that can be a port. The model and the values are built in the same single pass
    over the attributes, which on a wide element is what costs: each attribute object is met
    once. */
Expected<NodeInstance::Ptr> ParseSubtreeNode(
    const tinyxml2::XMLElement* element, Tag tag, const char* id, const NodeModelLibrary* models)
{
    // Stays null when there is no library or it lacks this id; a subtree node is therefore built
    // even when its tree is unknown.
    NodeModel::Ptr base;
    if (models) {
        if (auto it = models->find(id); it != models->end())
            base = it->second;
    }
    NodeModel::Ptr model = createSubTreeModel(id, base);
    // Must come before the attribute loop, where AttributeKey picks the autoremap key by this
    // option.
    if (BTFormat == BT::KSTRN_3 && tag == Tag::SubTreePlus)
        model->setOption(NodeModel::SubtreePlus, true);

    // Room for every remap first: growing the lists while reading costs more than the count.
    std::size_t attributes = 0;
    for (auto* attr = element->FirstAttribute(); attr; attr = attr->Next())
        ++attributes;
    model->ports.reserve(model->ports.size() + attributes);
    // The node first, holding the base's defaults; each remap then adds its port to the model
    // and its value to the node, so both lists stay in step.
    auto node = std::make_shared<NodeInstance>(model);
    // Sized by the ports' capacity, so both lists have room for the worst case: 2 base ports and 3
    // attributes reserve at least 5 places in each.
    node->port_values.reserve(model->ports.capacity());
    // Covers the base ports only. The index refers to the list by position and its count is fixed
    // here, so ports appended in the loop do not disturb it. They need no look-up, as tinyxml2
    // rejects a repeated attribute.
    const xml::PortIndex own(model->ports, model->ports.size());
    FixedAttributes fixed(*node, *model);
    for (auto* attr = element->FirstAttribute(); attr; attr = attr->Next()) {
        const char* name = attr->Name();
        const std::string_view name_view(name);
        bool matched = own.forEach(
            name_view, [&](std::size_t i) { node->port_values[i] = ReplaceLF(attr->Value()); });
        // The reader interprets _uid and _fullpath itself; as ports they would shadow the real
        // uid and path.
        if (!matched && !Equals(name, "_uid") && !Equals(name, "_fullpath")
            && detail::IsPortName(name_view)) {
            // What createSubtreeRemap makes, built in place.
            model->ports.emplace_back(std::string(name_view), BT::REMAP);
            node->port_values.push_back(ReplaceLF(attr->Value()));
            // Tells FixedAttributes that the name is now a port, or it would be reported as
            // unknown.
            matched = true;
        }
        fixed.read(*attr, name, matched);
    }
    if (auto ok = fixed.finish(); !ok)
        return Unexpected(ok.error());
    return node;
}

} // namespace

// The library may be null, but then only subtree nodes can be resolved. _fullpath is optional,
// while a missing ID is an error.
Expected<TreeInstance> ParseBehaviorTree(
    std::shared_ptr<NodeModelLibrary> models, const tinyxml2::XMLElement* bt_element)
{
    TreeInstance tree;
    tree.models_library = models;
    if (!bt_element || TagOf(bt_element->Name()) != Tag::BehaviorTree)
        return Unexpected("Function ParseBehaviorTree expectes tag <BehaviorTree>");
    const char* id = bt_element->Attribute("ID");
    if (!id)
        return Unexpected("Tag <BehaviorTree> must have attribute [ID]");
    tree.tree_name = id;
    if (const char* fullpath = bt_element->Attribute("_fullpath"))
        tree.tree_fullpath = fullpath;

    const tinyxml2::XMLElement* root = bt_element->FirstChildElement();
    if (!root)
        return Unexpected("The node <BehaviorTree> must have exactly 1 child");
    if (auto parsed = ParseNodeStep(tree, root, models); !parsed)
        return Unexpected(parsed.error());
    return tree;
}

// Finds the model for an element and reads the node with it. Both notations end in the same
// look-up: <Action ID="Foo"/> and <Foo/> each search for "Foo".
Expected<NodeInstance::Ptr> ParseNodeInstance(
    const tinyxml2::XMLElement* bt_element, std::shared_ptr<NodeModelLibrary> models)
{
    if (!bt_element)
        return Unexpected("Missing node element");
    const char* tag = bt_element->Name();
    Tag kind = TagOf(tag);
    // Looked up once: without an ID the search walks every attribute.
    const char* id = nullptr;
    if (IsTypeTag(kind)) {
        id = tag = bt_element->Attribute("ID");
        if (!tag)
            return Unexpected("Missing attribute ID");
        // Classified again by the ID, so <Action ID="SubTree"/> is read as a subtree node.
        kind = TagOf(tag);
    } else {
        id = bt_element->Attribute("ID");
    }

    if (!IsSubtreeTag(kind)) {
        // An ID wins over the element name. A library entry holding a null model is treated as not
        // found.
        const char* model_name = id ? id : tag;
        if (models) {
            if (auto it = models->find(model_name); it != models->end() && it->second)
                return ParseNodeInstance(bt_element, it->second);
        }
        return Unexpected(
            fmt::format("Not found in NodeModelLibrary: {}", PrintElement(*bt_element)));
    }

    if (!id)
        return Unexpected("Missing attribute ID");
    return ParseSubtreeNode(bt_element, kind, id, models.get());
}

Expected<NodeInstance::Ptr> ParseNodeInstance(
    const tinyxml2::XMLElement* bt_element, NodeModel::Ptr model)
{
    if (!bt_element || !model)
        return Unexpected("Missing node element or model");
    auto node = std::make_shared<NodeInstance>(model);
    // Looked up by name: a subtree node may carry thousands of remapping ports.
    const xml::PortIndex ports(
        model->ports, std::min(model->ports.size(), node->port_values.size()));

    // One pass over the attributes: tinyxml2 refuses duplicates, so each key is met once.
    FixedAttributes fixed(*node, *model);
    for (auto* attr = bt_element->FirstAttribute(); attr; attr = attr->Next()) {
        const char* name = attr->Name();
        const bool matched = ports.forEach(
            name, [&](std::size_t i) { node->port_values[i] = ReplaceLF(attr->Value()); });
        fixed.read(*attr, name, matched);
    }
    if (auto ok = fixed.finish(); !ok)
        return Unexpected(ok.error());
    return node;
}

// Reads a model definition. The child ranges set here are the ones ParseNodeStep later holds nodes
// against.
Expected<NodeModel::Ptr> ParseNodeModel(const tinyxml2::XMLElement& element)
{
    auto model = std::make_shared<NodeModel>();
    const char* tag = element.Name();
    if (Equals(tag, "Action")) {
        model->type = BT::ACTION;
        model->num_children = { 0, 0 };
    } else if (Equals(tag, "Condition")) {
        model->type = BT::CONDITION;
        model->num_children = { 0, 0 };
    } else if (Equals(tag, "Control")) {
        model->type = BT::CONTROL;
        model->num_children = { 1, Range::MAX };
    } else if (Equals(tag, "Decorator")) {
        model->type = BT::DECORATOR;
        model->num_children = { 1, 1 };
    } else if (Equals(tag, "Subtree") || Equals(tag, "SubTree")) {
        model->type = BT::SUBTREE;
        model->num_children = { 0, 1 };
    } else {
        return Unexpected(fmt::format("NodeType not recognized: {}", tag));
    }

    const char* id = element.Attribute("ID");
    if (!id)
        return Unexpected(fmt::format("Mandatory attribute [ID] missing in {}", tag));
    model->name = id;
    if (const char* icon = element.Attribute("icon_name"))
        model->icon_name = icon;
    // Only the exact text "true" sets the option; "True" or "1" leaves it as it was.
    if (const char* editable = element.Attribute("editable"); editable && Equals(editable, "true"))
        model->setOption(NodeModel::Editable, true);

    // Children other than the three port tags are skipped, so `direction` is always set beyond the
    // chain below. A port without a name fails the whole model, whereas one whose name
    // CheckPortName refuses is just left out.
    for (auto* port = element.FirstChildElement(); port; port = port->NextSiblingElement()) {
        const char* port_tag = port->Name();
        BT::PortDirection direction;
        if (Equals(port_tag, "input_port"))
            direction = BT::INPUT;
        else if (Equals(port_tag, "output_port"))
            direction = BT::OUTPUT;
        else if (Equals(port_tag, "inout_port"))
            direction = BT::INOUT;
        else
            continue;

        const char* name = port->Attribute("name");
        if (!name)
            return Unexpected(fmt::format("Mandatory attribute [name] missing in {}", port_tag));
        if (!CheckPortName(name))
            continue;
        const char* default_value = port->Attribute("default");
        const char* type = port->Attribute("type");
        const char* description = port->GetText();
        // Each of the three pointers is null when its attribute or text is absent, hence the empty
        // strings.
        model->ports.push_back({ name, direction, default_value ? default_value : "",
            type ? type : "", description ? description : "" });
    }
    return model;
}

Valid ParseXMLText(tinyxml2::XMLDocument& doc, std::string_view xml)
{
    // Has to run before Parse: tinyxml2 looks for duplicates by walking the attributes already
    // read, so the cost of one element grows with the square of their number.
    if (auto ok = CheckAttributeCounts(xml); !ok)
        return ok;
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
        return Unexpected(fmt::format("Error parsing the XML:\n{}", doc.ErrorStr()));
    return {};
}

Expected<NodeModel::Ptr> ParseNodeModel(std::string xml_string)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (auto parsed = ParseXMLText(doc, xml_string); !parsed)
        return Unexpected(parsed.error());
    const tinyxml2::XMLElement* element = doc.FirstChildElement();
    // Text made up of just a comment parses without error, yet has no element to read.
    if (!element)
        return Unexpected("Error parsing the XML:\nthe text holds no element");
    return ParseNodeModel(*element);
}

} // namespace sapla
