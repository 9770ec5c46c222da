/*
 * Checks the structure of a tree file without building or changing anything. It looks at the root
 * element first, then at the optional block of model definitions, and finally walks each behavior
 * tree recursively, comparing child counts with what the node's kind allows. The first problem
 * found ends the check and is returned as a message, with a line number except when the root
 * itself is wrong.
 */
#include "sapla2/xml_parsing.h"

#include "xml_tags.h"

#include <fmt/format.h>
#include <tinyxml2.h>

#include <cstring>
#include <string>

namespace sapla {

namespace {

using xml::Equals;
using xml::Tag;
using xml::TagOf;

// The tags that need an ID. SubTree belongs to them here, unlike in the reader's function of the
// same name, which asks where a model's name is found.
bool IsTypeTag(Tag tag)
{
    return tag == Tag::Action || tag == Tag::Condition || tag == Tag::Control
        || tag == Tag::Decorator || tag == Tag::SubTree;
}

std::unexpected<std::string> Fail(const tinyxml2::XMLElement* element, const char* text)
{
    return Unexpected(fmt::format("Error at line {}:\n{}", element->GetLineNum(), text));
}

// Comments and text between the elements are not counted.
int CountChildElements(const tinyxml2::XMLElement* element)
{
    int count = 0;
    for (auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        ++count;
    return count;
}

// UNDEFINED stands for a missing library, an unknown name and a null entry alike. No type rule
// applies to such an element, but CheckNode still goes through its children.
BT::NodeType ModelType(const char* name, const NodeModelLibrary* models)
{
    if (!models)
        return BT::UNDEFINED;
    const auto it = models->find(name);
    return it != models->end() && it->second ? it->second->type : BT::UNDEFINED;
}

// Checks an element before its descendants, in document order, so the outermost problem on a path
// is the one reported.
Valid CheckNode(const tinyxml2::XMLElement* element, const NodeModelLibrary* models)
{
    const int n = CountChildElements(element);
    const char* name = element->Name();
    const Tag tag = TagOf(name);
    if (IsTypeTag(tag) && !element->Attribute("ID")) {
        return Unexpected(fmt::format("Error at line {}:\nWhen using <{}>, the attribute [ID] "
                                      "is mandatory",
            element->GetLineNum(), name));
    }

    // Type-tag elements are judged by their name, model-tag elements by their model's type.
    const BT::NodeType t = ModelType(name, models);
    // Either source is enough: <Decorator ID="X"> matches by its tag, and <X> by the type the
    // library gives X. With two children both fail here.
    if (tag == Tag::Decorator || t == BT::DECORATOR) {
        if (n != 1)
            return Fail(element, "A Decorator node must have exactly 1 child");
    } else if (tag == Tag::Action || t == BT::ACTION) {
        if (n != 0)
            return Fail(element, "An Action node must not have any child");
    } else if (tag == Tag::Condition || t == BT::CONDITION) {
        if (n != 0)
            return Fail(element, "A Condition node must not have any child");
    } else if (tag == Tag::Control || t == BT::CONTROL) {
        if (n < 1)
            return Fail(element, "A Control node must have at least 1 child");
    } else if (tag == Tag::BehaviorTree) {
        if (n != 1)
            return Fail(element, "The node <BehaviorTree> must have exactly 1 child");
    } else if ((tag == Tag::SubTree || tag == Tag::SubTreePlus) && n > 0) {
        // The first child exists because this branch requires n > 0. The old <remap> form gets a
        // message of its own.
        if (Equals(element->FirstChildElement()->Name(), "remap"))
            return Fail(element, "<remap> was deprecated");
        return Fail(element, "<SubTree> should not have any child");
    }

    for (auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (auto checked = CheckNode(child, models); !checked)
            return checked;
    }
    return {};
}

} // namespace

// `models` may be null; elements are then judged by their tags alone. A root without any
// BehaviorTree passes.
Valid VerifyXML(const tinyxml2::XMLElement* root_element, std::shared_ptr<NodeModelLibrary> models)
{
    if (!root_element || !Equals(root_element->Name(), "root"))
        return Unexpected("The XML must have a root node called <root>");

    const tinyxml2::XMLElement* block = root_element->FirstChildElement("TreeNodesModel");
    if (block) {
        // The error carries the line of the second block, not of the first.
        if (auto* second = block->NextSiblingElement("TreeNodesModel"))
            return Fail(second, "XML should have contain only one node called <TreeNodesModel>");
        for (auto* model = block->FirstChildElement(); model; model = model->NextSiblingElement()) {
            if (IsTypeTag(TagOf(model->Name())) && !model->Attribute("ID"))
                return Fail(model, "The attribute [ID] is mandatory");
        }
    }

    for (auto* tree = root_element->FirstChildElement("BehaviorTree"); tree;
         tree = tree->NextSiblingElement("BehaviorTree")) {
        if (auto checked = CheckNode(tree, models.get()); !checked)
            return checked;
    }
    return {};
}

} // namespace sapla
