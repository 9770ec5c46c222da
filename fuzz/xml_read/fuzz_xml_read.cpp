// Feeds arbitrary documents through the whole read path and back out through the writer.
#include "sapla2/xml_parsing.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// 262144 bytes; an input of exactly this size still runs, a longer one is skipped whole.
constexpr std::size_t MaxInput = 256 * 1024;

sapla::NodeModel::Ptr Builtin(BT::NodeType type, const char* name, sapla::Range range)
{
    auto model = std::make_shared<sapla::NodeModel>();
    model->name = name;
    model->type = type;
    model->num_children = range;
    model->setOption(sapla::NodeModel::Builtin, true);
    return model;
}

// Builds the library that both reads of an input share. The four built-ins go in first and emplace
// never replaces an entry, so a document model named "Sequence" leaves the built-in in place, and
// of two document models with one name the first wins. A null root gives just the built-ins.
std::shared_ptr<sapla::NodeModelLibrary> MakeLibrary(const tinyxml2::XMLElement* root)
{
    auto library = std::make_shared<sapla::NodeModelLibrary>();
    for (auto model : { Builtin(BT::CONTROL, "Sequence", { 1, sapla::Range::MAX }),
             Builtin(BT::CONTROL, "Fallback", { 1, sapla::Range::MAX }),
             Builtin(BT::DECORATOR, "Inverter", { 1, 1 }),
             Builtin(BT::ACTION, "AlwaysSuccess", { 0, 0 }) })
        library->emplace(model->name, model);
    const auto* block = root ? root->FirstChildElement("TreeNodesModel") : nullptr;
    for (auto* element = block ? block->FirstChildElement() : nullptr; element;
         element = element->NextSiblingElement()) {
        if (auto model = sapla::ParseNodeModel(*element))
            library->emplace((*model)->name, *model);
    }
    return library;
}

/** Verifies the document and reads every tree; returns the trees that could be read. */
std::vector<sapla::TreeInstance> ReadAll(
    const tinyxml2::XMLElement* root, const std::shared_ptr<sapla::NodeModelLibrary>& library)
{
    (void)sapla::VerifyXML(root, library);
    std::vector<sapla::TreeInstance> trees;
    for (auto* element = root ? root->FirstChildElement("BehaviorTree") : nullptr; element;
         element = element->NextSiblingElement("BehaviorTree")) {
        if (auto tree = sapla::ParseBehaviorTree(library, element)) {
            // The hash is taken before the move, which leaves the contents of the source tree
            // unspecified.
            tree->updateHash();
            trees.push_back(std::move(*tree));
        }
    }
    return trees;
}

// Builds a fresh document from the parsed trees and the whole library, so the text shows what the
// models kept rather than what the input said.
std::string WriteAll(const std::vector<sapla::TreeInstance>& trees,
    const sapla::NodeModelLibrary& library, const sapla::SaveXMLParams& params, bool custom)
{
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    auto* root = doc.NewElement("root");
    doc.InsertEndChild(root);
    // The entry point sets this global from the input before any tree is read, so the output names
    // the generation it was read with.
    root->SetAttribute("KSTRN_format", static_cast<int>(sapla::BTFormat));
    for (const auto& tree : trees) {
        auto* element = doc.NewElement("BehaviorTree");
        root->InsertEndChild(element);
        sapla::SaveTreeToXML(tree, element, params);
    }
    auto* models = doc.NewElement("TreeNodesModel");
    root->InsertEndChild(models);
    sapla::SaveModelsToXML(library, models);
    return sapla::PrintXML(doc, custom);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)sapla::ParseNodeModel(text);

    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return 0;
    const tinyxml2::XMLElement* root = doc.RootElement();
    // The generation the document asks for; anything else reads as the current default.
    sapla::BTFormat
        = root && root->IntAttribute("KSTRN_format", 4) == 3 ? BT::KSTRN_3 : BT::KSTRN_4;

    // The library has to exist before ReadAll, which verifies and parses the trees against it.
    const auto library = MakeLibrary(root);
    const auto trees = ReadAll(root, library);
    // The low six bits of the input length choose the writer options, so no content byte is spent
    // on them. A length of 37 (32 + 4 + 1) sets the first and third parameter and the flag of the
    // model printing below, and leaves the other three off.
    const sapla::SaveXMLParams params { (size & 1) != 0, (size & 2) != 0, (size & 4) != 0 };
    const std::string printed = WriteAll(trees, *library, params, (size & 8) != 0);
    (void)sapla::PrintXML(doc, (size & 16) != 0);
    for (const auto& [name, model] : *library) {
        if (model->type != BT::UNDEFINED)
            (void)sapla::PrintXML(*model, (size & 32) != 0);
    }

    // What was written must read again without harm.
    tinyxml2::XMLDocument again;
    // The second read uses the same library instead of rebuilding it from the printed models.
    // Printed text that fails to parse is not treated as an error.
    if (again.Parse(printed.data(), printed.size()) == tinyxml2::XML_SUCCESS)
        (void)ReadAll(again.RootElement(), library);
    return 0;
}
