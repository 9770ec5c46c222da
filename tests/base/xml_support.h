#pragma once

#include "sapla2/xml_parsing.h"

#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

namespace sapla::test {

/// Sets the process-wide generation for one test and puts the old one back.
class ScopedFormat
{
public:
    explicit ScopedFormat(BT::BTFormat format)
        : _old(sapla::BTFormat)
    {
        sapla::BTFormat = format;
    }
    ~ScopedFormat() { sapla::BTFormat = _old; }
    ScopedFormat(const ScopedFormat&) = delete;
    ScopedFormat& operator=(const ScopedFormat&) = delete;

private:
    BT::BTFormat _old;
};

/** A few built-in models, as the program's lists would give them. */
std::shared_ptr<NodeModelLibrary> BuiltinLibrary();

/** A model made in code: type, name and ports of the given directions. */
NodeModel::Ptr MakeModel(
    BT::NodeType type, const std::string& name, std::vector<PortModel> ports = {});

/** Adds every model of the document's <TreeNodesModel> block to `library`. */
void LoadModels(const tinyxml2::XMLElement* root, NodeModelLibrary& library);

/** The bytes of a fixture file under tests/data/base. */
std::string ReadFixture(const std::string& name);

/** Every <BehaviorTree> of the document, verified and read; fails the test on an error. */
std::vector<TreeInstance> ReadTrees(
    const tinyxml2::XMLElement* root, const std::shared_ptr<NodeModelLibrary>& library);

/** What the editor writes: declaration, <root>, the trees (each after a comment when
    `tree_comments`), the model comment and <TreeNodesModel>, printed. */
std::string WriteDocument(const std::vector<TreeInstance>& trees, const NodeModelLibrary& library,
    const SaveXMLParams& params, bool tree_comments, bool custom);

/** Compares two trees node by node: names, models, values, attributes and shape. */
void ExpectSameTree(const TreeInstance& a, const TreeInstance& b, bool compare_uids);

/** Parses `xml` into `doc`; fails the test when it is not well-formed. */
const tinyxml2::XMLElement* ParseInto(tinyxml2::XMLDocument& doc, const std::string& xml);

} // namespace sapla::test
