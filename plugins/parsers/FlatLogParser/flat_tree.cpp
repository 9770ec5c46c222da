#include "flat_tree.h"

#include "flat_log_generated.h"

#include <sapla2/validation.h>

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

namespace sapla::flatlog {
namespace {

using ModelTable = std::unordered_map<std::string, NodeModel::Ptr>;

std::string text(const flatbuffers::String* s)
{
    return s ? std::string(s->c_str(), s->size()) : std::string();
}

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

void makeSubtreeModel(const Serialization::TreeNode& entry, NodeInstance& node)
{
    auto model = std::make_shared<NodeModel>();
    model->name = node.instance_name;
    model->type = BT::DECORATOR;
    model->num_children = { 1, 1 };
    model->icon_name = "SubTree.svg";
    if (entry.port_remaps()) {
        for (const auto* remap : *entry.port_remaps()) {
            std::string name = text(remap->port_name());
            const bool known = std::any_of(model->ports.begin(), model->ports.end(),
                [&](const PortModel& p) { return p.name == name; });
            if (known || !CheckPortName(name))
                continue;
            model->ports.push_back(PortModel::createSubtreeRemap(name));
            node.port_values.push_back(text(remap->remap()));
        }
    }
    node.model = std::move(model);
}

Valid bindModel(const Serialization::TreeNode& entry, const ModelTable& table, NodeInstance& node)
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
    node.port_values.assign(node.model->ports.size(), {});
    if (!entry.port_remaps())
        return {};
    for (const auto* remap : *entry.port_remaps()) {
        const std::string name = text(remap->port_name());
        const auto& ports = node.model->ports;
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (ports[i].name == name) {
                node.port_values[i] = text(remap->remap());
                break;
            }
        }
    }
    return {};
}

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

} // namespace

Expected<LogTree> BuildLogTree(
    const Serialization::BehaviorTree& log, std::vector<std::uint16_t>& uids)
{
    auto table = readModels(log);
    if (!table)
        return Unexpected(table.error());

    LogTree result;
    result.tree.tree_name = "MainTree";
    result.tree.tree_fullpath = "MainTree";
    result.tree.models_library = std::make_shared<NodeModelLibrary>();
    if (!log.nodes())
        return result;
    for (const auto* entry : *log.nodes()) {
        auto node = std::make_shared<NodeInstance>();
        node->uid = entry->uid();
        node->instance_name = text(entry->instance_name());
        node->state = nodeStatus(entry->status());
        uids.push_back(entry->uid());

        const std::string registration = text(entry->registration_name());
        const bool subtree = registration == "SubTree" || registration == "SubTreePlus";
        if (subtree)
            makeSubtreeModel(*entry, *node);
        else if (auto ok = bindModel(*entry, *table, *node); !ok)
            return Unexpected(ok.error());
        if (entry->children_uid()) {
            for (const std::uint16_t child : *entry->children_uid())
                node->children.push_back({ child, {} });
        }
        result.tree.nodes.push_back(std::move(node));
        result.is_subtree.push_back(subtree);
    }
    return result;
}

} // namespace sapla::flatlog
