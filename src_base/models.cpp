/*
 * Builds, copies, compares and hashes the descriptions of tree nodes and their ports. Neither
 * isSame nor GetHash looks at a model's options, but GetHash mixes in port descriptions while
 * isSame skips them, so one can't stand in for the other.
 */
#include "sapla2/models.h"

namespace sapla {

PortModel PortModel::createSubtreeRemap(const std::string& name)
{
    PortModel port;
    port.name = name;
    port.direction = BT::REMAP;
    return port;
}

void NodeModel::copyFrom(const NodeModel& other)
{
    // The icon is a local choice of this model, so it survives the copy.
    name = other.name;
    type = other.type;
    num_children = other.num_children;
    ports = other.ports;
    options = other.options;
}

bool NodeModel::isSame(const NodeModel& other) const
{
    if (name != other.name)
        return false;
    if (type != other.type || num_children.min != other.num_children.min
        || num_children.max != other.num_children.max)
        return false;
    if (ports.size() != other.ports.size())
        return false;
    // Ports are compared by position, so the same ports in another order make a different model.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const PortModel& a = ports[i];
        const PortModel& b = other.ports[i];
        if (a.name != b.name || a.type_id != b.type_id || a.direction != b.direction
            || a.default_value != b.default_value)
            return false;
    }
    return true;
}

void NodeModel::setOption(ModelOption option, bool enable)
{
    // Options are bit flags, combined as integers: with 1 held, enabling 2 gives 3, and disabling
    // 1 then leaves 2.
    const auto bits = static_cast<std::uint32_t>(option);
    auto value = static_cast<std::uint32_t>(options);
    value = enable ? (value | bits) : (value & ~bits);
    options = static_cast<ModelOption>(value);
}

// Given several flags at once, one of them being set is enough.
bool NodeModel::hasOption(ModelOption option) const
{
    return (static_cast<std::uint32_t>(options) & static_cast<std::uint32_t>(option)) != 0;
}

std::size_t GetHash(const PortModel& model)
{
    std::size_t seed = 0;
    HashCombine(
        seed, model.default_value, model.description, model.direction, model.name, model.type_id);
    return seed;
}

std::size_t GetHash(const NodeModel& model)
{
    std::size_t seed = 0;
    HashCombine(seed, model.name, model.num_children.min, model.num_children.max, model.type);
    for (const PortModel& port : model.ports)
        HashCombine(seed, static_cast<std::uint64_t>(GetHash(port)));
    return seed;
}

// Takes only ports and options from the base model; its name, type and child limits are not used.
// Without a base the model has no ports copied in and is made editable.
NodeModel::Ptr createSubTreeModel(const std::string& name, NodeModel::Ptr baseModel)
{
    auto model = std::make_shared<NodeModel>();
    model->name = name;
    model->type = BT::SUBTREE;
    model->num_children = { 0, 0 };
    if (baseModel) {
        model->ports = baseModel->ports;
        model->options = baseModel->options;
    } else {
        model->setOption(NodeModel::Editable, true);
    }
    return model;
}

} // namespace sapla
