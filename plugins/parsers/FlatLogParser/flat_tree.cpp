/*
 * Turns a flatbuffers behaviour-tree log into in-memory models and nodes. The log's models are
 * gathered in a table first; then one pass over its nodes gives each either a model of its own,
 * for subtree registrations, or one shared from the table. Child references start as bare uids and
 * are linked only after that pass. An unknown type, port direction or model name ends the build
 * with an error instead of a partial tree, but uids appended before the error stay in the caller's
 * vector.
 */
#include "flat_tree.h"

#include "flat_log_generated.h"

#include <sapla2/validation.h>

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace sapla::flatlog {
namespace {

using ModelTable = std::unordered_map<std::string, NodeModel::Ptr>;
/// Per model of the table: the index of the first port of each name, built on first use.
using PortTables
    = std::unordered_map<const NodeModel*, std::unordered_map<std::string_view, std::size_t>>;

// An absent string reads as empty, so callers need no null check. Passing the size keeps zero
// bytes inside the text.
std::string text(const flatbuffers::String* s)
{
    return s ? std::string(s->c_str(), s->size()) : std::string();
}

// Leaf types take no children. UNDEFINED lands in the default case too; bindModel refuses such a
// model once a node uses it.
Range childRange(BT::NodeType type)
{
    switch (type) {
    case BT::CONTROL:
        return { 1, Range::MAX };
    case BT::DECORATOR:
        return { 1, 1 };
    default:
        return { 0, 0 };
    }
}

Valid addPorts(const Serialization::NodeModel& entry, NodeModel& model)
{
    if (!entry.ports())
        return {};
    for (const auto* port : *entry.ports()) {
        // Held as a plain int so that a value outside the enumeration can be compared and reported
        // before the cast below.
        const int direction = port->direction();
        if (direction < 0 || direction > int { BT::INOUT }) {
            return Unexpected(fmt::format("Log file is corrupted: a port of model '{}' has the "
                                          "unknown direction {}",
                model.name, direction));
        }
        std::string name = text(port->port_name());
        // The reader leaves out such ports too; as attributes they would not even be XML.
        if (!CheckPortName(name))
            continue;
        model.ports.push_back({ std::move(name), static_cast<BT::PortDirection>(direction), {},
            text(port->type_info()), text(port->description()) });
    }
    return {};
}

Expected<ModelTable> readModels(const Serialization::BehaviorTree& log)
{
    ModelTable table;
    if (!log.node_models())
        return table;
    for (const auto* entry : *log.node_models()) {
        const int type = entry->type();
        std::string name = text(entry->registration_name());
        if (type < 0 || type > int { BT::SUBTREE }) {
            return Unexpected(fmt::format("Log file is corrupted: model '{}' has the unknown "
                                          "type {}",
                name, type));
        }
        // The first model of a name wins: a second "Foo" is dropped without its ports being read.
        // Subtree models are skipped because makeSubtreeModel builds one per node. The type check
        // comes first, so even a dropped entry must have a known type.
        if (type == int { BT::SUBTREE } || table.contains(name))
            continue;
        auto model = std::make_shared<NodeModel>();
        model->name = name;
        model->type = static_cast<BT::NodeType>(type);
        model->num_children = childRange(model->type);
        if (auto ok = addPorts(*entry, *model); !ok)
            return Unexpected(ok.error());
        table.emplace(std::move(name), std::move(model));
    }
    return table;
}

// Builds a private model for this node, since its ports come from the node's own remaps and two
// subtree nodes may differ. A port and its value are appended in the same round, which keeps
// port_values parallel to model->ports. The node's instance_name must already be set, as it
// becomes the model's name.
void makeSubtreeModel(const Serialization::TreeNode& entry, NodeInstance& node)
{
    auto model = std::make_shared<NodeModel>();
    model->name = node.instance_name;
    model->type = BT::DECORATOR;
    model->num_children = { 1, 1 };
    model->icon_name = "SubTree.svg";
    if (entry.port_remaps()) {
        // The first remap of a name wins; names are looked up, not compared with every port.
        // The set looks into the log's own strings, which outlive the build.
        const auto& remaps = *entry.port_remaps();
        std::unordered_set<std::string_view> known;
        known.reserve(remaps.size());
        model->ports.reserve(remaps.size());
        node.port_values.reserve(remaps.size());
        for (const auto* remap : remaps) {
            const auto* port_name = remap->port_name();
            const std::string_view key = port_name
                ? std::string_view(port_name->c_str(), port_name->size())
                : std::string_view();
            if (known.contains(key))
                continue;
            std::string name(key);
            if (!CheckPortName(name))
                continue;
            known.insert(key);
            PortModel& port = model->ports.emplace_back();
            port.name = std::move(name);
            port.direction = BT::REMAP;
            node.port_values.push_back(text(remap->remap()));
        }
    }
    node.model = std::move(model);
}

// The cache is keyed by the model's address and its inner keys are views of the port names, so a
// model must stay alive with its ports unchanged while `tables` is in use. A repeated port name
// keeps its first index: ports a, b, a give a=0 and b=1.
const std::unordered_map<std::string_view, std::size_t>& portTable(
    const NodeModel& model, PortTables& tables)
{
    auto [it, fresh] = tables.try_emplace(&model);
    if (fresh) {
        it->second.reserve(model.ports.size());
        for (std::size_t i = 0; i < model.ports.size(); ++i)
            it->second.try_emplace(std::string_view(model.ports[i].name), i);
    }
    return it->second;
}

// Attaches the table's model without copying it, so nodes of one registration share it. Remaps of
// names the model lacks are ignored, and a later remap of the same port overwrites an earlier one.
// With ports "in" and "out", the remaps out=x and foo=y give the values "" and "x".
Valid bindModel(const Serialization::TreeNode& entry, const ModelTable& table,
    PortTables& port_tables, NodeInstance& node)
{
    const std::string registration = text(entry.registration_name());
    const auto it = table.find(registration);
    if (it == table.end()) {
        return Unexpected(fmt::format("Log file is corrupted: node '{}' uses the unknown model "
                                      "'{}'",
            node.instance_name, registration));
    }
    if (it->second->type == BT::UNDEFINED) {
        return Unexpected(fmt::format("Log file is corrupted: model '{}' of node '{}' has no "
                                      "type",
            registration, node.instance_name));
    }
    node.model = it->second;
    // One empty value per port, so ports that have no remap still hold their place.
    node.port_values.assign(node.model->ports.size(), {});
    if (!entry.port_remaps())
        return {};
    const auto& ports = portTable(*node.model, port_tables);
    for (const auto* remap : *entry.port_remaps()) {
        const auto* name = remap->port_name();
        const std::string_view key
            = name ? std::string_view(name->c_str(), name->size()) : std::string_view();
        if (const auto found = ports.find(key); found != ports.end())
            node.port_values[found->second] = text(remap->remap());
    }
    return {};
}

// A value other than these three, known to the library or not, becomes IDLE rather than an error.
BT::NodeStatus nodeStatus(int value)
{
    switch (value) {
    case BT::RUNNING:
    case BT::SUCCESS:
    case BT::FAILURE:
        return static_cast<BT::NodeStatus>(value);
    default:
        return BT::IDLE;
    }
}

// Points each child reference at the first node with its uid, as TreeInstance::find would, and
// drops references that name no node: the writer then follows pointers instead of searching
// all nodes once per child.
void resolveChildren(TreeInstance& tree)
{
    // try_emplace keeps the earliest node: with uids 1, 2, 2 a reference to 2 leads to the second
    // node, not the third.
    std::unordered_map<UID, NodeInstance::Ptr> first;
    first.reserve(tree.nodes.size());
    for (const auto& node : tree.nodes)
        first.try_emplace(node->uid, node);
    for (const auto& node : tree.nodes) {
        std::erase_if(node->children, [&first](NodeInstance::Ref& ref) {
            const auto it = first.find(ref.uid);
            if (it == first.end())
                return true;
            ref.ptr = it->second;
            return false;
        });
    }
}

} // namespace

Expected<LogTree> BuildLogTree(
    const Serialization::BehaviorTree& log, std::vector<std::uint16_t>& uids)
{
    auto table = readModels(log);
    if (!table)
        return Unexpected(table.error());

    LogTree result;
    // Refers to models owned by `table`, which lives until this function returns.
    PortTables port_tables;
    result.tree.tree_name = "MainTree";
    result.tree.tree_fullpath = "MainTree";
    // Left empty here; WriteLogTree enters the models once it has settled clashes between their
    // names.
    result.tree.models_library = std::make_shared<NodeModelLibrary>();
    if (!log.nodes())
        return result;
    for (const auto* entry : *log.nodes()) {
        auto node = std::make_shared<NodeInstance>();
        node->uid = entry->uid();
        // Set before a model is attached: both paths below read it, for the model's name or for
        // error texts.
        node->instance_name = text(entry->instance_name());
        node->state = nodeStatus(entry->status());
        uids.push_back(entry->uid());

        const std::string registration = text(entry->registration_name());
        const bool subtree = registration == "SubTree" || registration == "SubTreePlus";
        if (subtree)
            makeSubtreeModel(*entry, *node);
        else if (auto ok = bindModel(*entry, *table, port_tables, *node); !ok)
            return Unexpected(ok.error());
        if (entry->children_uid()) {
            for (const std::uint16_t child : *entry->children_uid())
                node->children.push_back({ child, {} });
        }
        result.tree.nodes.push_back(std::move(node));
        // Pushed together with the node, so the flag at index i belongs to node i.
        result.is_subtree.push_back(subtree);
    }
    // Runs after the loop because a child may be listed later than its parent.
    resolveChildren(result.tree);
    return result;
}

} // namespace sapla::flatlog
