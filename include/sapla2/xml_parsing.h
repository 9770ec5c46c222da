#pragma once

#include "sapla2/base.h"
#include "sapla2/bt_types.h"
#include "sapla2/models.h"
#include "sapla2/tree.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

namespace sapla {

/// The current format generation of the process. The reader and the writer read it on every
/// call; only the data controller changes it.
extern BT::BTFormat BTFormat;

/// How the writer shapes node elements.
struct SaveXMLParams
{
    bool add_uid = false; ///< every node element gets "_uid"
    bool sapla1_syntax = false; ///< type-tag form: <Action ID="..."/>
    bool omit_empty = false; ///< leave out empty port values even without a default
};

/// A line feed as held in memory, and as the printers write it inside values.
inline constexpr const char* NewLine = "\n";
inline constexpr std::size_t NewLine_Size = 1;
inline constexpr const char* LF = "&#10;";
inline constexpr std::size_t LF_Size = 5;

// ---- Reader ----

/// The most attributes one element of a document may have. The XML library's parse (its check
/// for repeated names) and its attribute setter take time quadratic in an element's attribute
/// count, so larger elements are refused before that work starts. Real trees stay far below.
inline constexpr std::size_t MaxElementAttributes = 16384;

/** Refuses, by one linear scan of the text, a document with an element of more than
    MaxElementAttributes attributes; call it before parsing untrusted text. */
Valid CheckAttributeCounts(std::string_view xml);

/** CheckAttributeCounts, then the XML library's parse of `xml` into `doc`. */
Valid ParseXMLText(tinyxml2::XMLDocument& doc, std::string_view xml);

/** Reads a <BehaviorTree> element with all its nodes; the tree shares `models`. */
Expected<TreeInstance> ParseBehaviorTree(
    std::shared_ptr<NodeModelLibrary> models, const tinyxml2::XMLElement* bt_element);

/** Reads one node element (not its children), its model looked up in `models`. */
Expected<NodeInstance::Ptr> ParseNodeInstance(
    const tinyxml2::XMLElement* bt_element, std::shared_ptr<NodeModelLibrary> models);

/** Reads one node element (not its children) against the given model. */
Expected<NodeInstance::Ptr> ParseNodeInstance(
    const tinyxml2::XMLElement* bt_element, NodeModel::Ptr model);

/** Reads one model element of a <TreeNodesModel> block. */
Expected<NodeModel::Ptr> ParseNodeModel(const tinyxml2::XMLElement& element);

/** Parses `xml_string` and reads its first element as a model. */
Expected<NodeModel::Ptr> ParseNodeModel(std::string xml_string);

// ---- Verifier ----

/** Checks the structure of a whole document; errors carry the line of the offending element. */
Valid VerifyXML(const tinyxml2::XMLElement* root_element, std::shared_ptr<NodeModelLibrary> models);

// ---- Writer ----

/** Makes `element` the tree's <BehaviorTree> element and writes every node into it. */
void SaveTreeToXML(
    const TreeInstance& tree, tinyxml2::XMLElement* element, const SaveXMLParams& params);

/** Gives `nodeElement` the name and attributes of one node (no children). */
void SaveNodeToXML(
    const NodeInstance& node, tinyxml2::XMLElement* nodeElement, const SaveXMLParams& params);

/** Appends one element per model that belongs in a file, ordered by name. */
void SaveModelsToXML(const NodeModelLibrary& models, tinyxml2::XMLElement* element);

/** Gives `element` the name, attributes and port elements of one model.
    Throws std::runtime_error for a model without a type. */
void SaveModelToXML(const NodeModel& nodeModel, tinyxml2::XMLElement* element);

// ---- Printers ----

/** The document as text, in the program's layout or in the plain one. */
std::string PrintXML(const tinyxml2::XMLDocument& doc, bool use_custom_printer);

/** One model element as text, in the program's layout or in the plain one. */
std::string PrintXML(const NodeModel& model, bool use_custom_printer);

} // namespace sapla
