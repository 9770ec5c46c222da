#include "sapla2/tree.h"

#include "sapla2/tree_hash.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace sapla {

namespace {

constexpr std::array<const char*, COUNT> AttributeKeys = {
    "_description",
    "_skipIf",
    "_successIf",
    "_failureIf",
    "_while",
    "_onSuccess",
    "_onFailure",
    "_onHalted",
    "_post",
    "_autoremap",
    "_fullpath",
};

/// What one hash of a tree walks with: the nodes on the current chain, and the hash of each
/// model met so far (many nodes share a model, and its ports need hashing only once).
struct HashWalk
{
    std::unordered_set<const NodeInstance*> chain;
    std::unordered_map<const NodeModel*, std::uint64_t> models;
};

std::uint64_t ModelHash(const NodeModel& model, HashWalk& walk)
{
    const auto [it, fresh] = walk.models.try_emplace(&model, 0);
    if (fresh)
        it->second = GetHash(model);
    return it->second;
}

std::size_t HashNode(const NodeInstance& instance, bool recursive, HashWalk& walk)
{
    std::unordered_set<const NodeInstance*>& chain = walk.chain;
    const std::uint64_t model_hash = instance.model ? ModelHash(*instance.model, walk) : 0;
    std::size_t seed = GetNodeHash(instance, model_hash);
    if (!recursive)
        return seed;

    // A reference back to a node on the current chain would recurse for ever; leave it out.
    chain.insert(&instance);
    for (const NodeInstance::Ref& ref : instance.children) {
        const NodeInstance::Ptr child = ref.ptr.lock();
        if (child && !chain.contains(child.get()))
            CombineChildHash(seed, HashNode(*child, true, walk));
    }
    chain.erase(&instance);
    return seed;
}

} // namespace

const char* toStr(const NodeAttribute& attr)
{
    if (attr < 0 || attr >= COUNT)
        return nullptr;
    return AttributeKeys[static_cast<std::size_t>(attr)];
}

const std::vector<NodeAttribute>& AllNodeAttributes()
{
    static const std::vector<NodeAttribute> all = [] {
        std::vector<NodeAttribute> list;
        for (int i = 0; i < COUNT; ++i)
            list.push_back(static_cast<NodeAttribute>(i));
        return list;
    }();
    return all;
}

NodeInstance::NodeInstance(NodeModel::Ptr model_ptr)
    : uid(GetUID())
    , model(std::move(model_ptr))
{
    if (!model)
        return;
    instance_name = model->name;
    port_values.reserve(model->ports.size());
    for (const PortModel& port : model->ports)
        port_values.push_back(port.default_value);
}

void NodeInstance::updateModel(NodeModel::Ptr new_model)
{
    if (!new_model)
        return;
    const std::string old_name = model ? model->name : std::string();
    if (instance_name == old_name)
        instance_name = new_model->name;

    // Old values by port name; a later port of the same name wins. The name list keeps
    // the old port order so that extra remapping ports come out in a stable order.
    std::unordered_map<std::string, std::string> old_values;
    std::vector<std::string> old_names;
    if (model) {
        const std::size_t known = std::min(model->ports.size(), port_values.size());
        for (std::size_t i = 0; i < known; ++i) {
            const std::string& port_name = model->ports[i].name;
            if (old_values.insert_or_assign(port_name, port_values[i]).second)
                old_names.push_back(port_name);
        }
    }

    std::unordered_map<std::string, std::string> new_values;
    port_values.clear();
    for (const PortModel& port : new_model->ports) {
        const auto found = old_values.find(port.name);
        std::string value = found != old_values.end() ? found->second : port.default_value;
        new_values.insert_or_assign(port.name, value);
        port_values.push_back(std::move(value));
    }

    if (new_model->type != BT::SUBTREE) {
        model = std::move(new_model);
        return;
    }

    // A subtree node gets a model of its own, so that values without a port survive as
    // remappings without touching the library's model. A node that had no model takes the
    // rest from the new one, so that it does not end up a subtree of type UNDEFINED.
    auto own = std::make_shared<NodeModel>(model ? *model : *new_model);
    own->name = new_model->name;
    own->ports = new_model->ports;
    for (const std::string& port_name : old_names) {
        if (new_values.contains(port_name))
            continue;
        port_values.push_back(old_values[port_name]);
        own->ports.push_back(PortModel::createSubtreeRemap(port_name));
    }
    model = std::move(own);
}

NodeInstance::Ptr TreeInstance::root() const
{
    return nodes.empty() ? nullptr : nodes.front();
}

NodeInstance::Ptr TreeInstance::find(NodeInstance::Ref ref) const
{
    if (NodeInstance::Ptr node = ref.ptr.lock())
        return node;
    const auto it = std::find_if(nodes.begin(), nodes.end(),
        [&ref](const NodeInstance::Ptr& n) { return n && n->uid == ref.uid; });
    return it != nodes.end() ? *it : nullptr;
}

const std::size_t& TreeInstance::updateHash()
{
    // A tree without nodes (from a log or an emptied canvas) hashes by its name alone.
    if (const NodeInstance::Ptr top = root()) {
        hash = TreeHash(tree_name, GetHash(*top, true));
    } else {
        hash = 0;
        HashCombine(hash, tree_name);
    }
    return hash;
}

std::size_t GetNodeHash(const NodeInstance& instance, std::uint64_t model_hash)
{
    std::size_t seed = 0;
    HashCombine(seed, model_hash, instance.instance_name, instance.state);
    for (const auto& [attribute, text] : instance.attributes)
        HashCombine(seed, text);
    for (const std::string& value : instance.port_values)
        HashCombine(seed, value);
    return seed;
}

void CombineChildHash(std::size_t& seed, std::size_t child_hash)
{
    HashCombine(seed, static_cast<std::uint64_t>(child_hash));
}

std::size_t TreeHash(const std::string& tree_name, std::size_t root_hash)
{
    std::size_t hash = 0;
    HashCombine(hash, tree_name, static_cast<std::uint64_t>(root_hash));
    return hash;
}

std::size_t GetHash(const NodeInstance& instance, bool include_children_recursively)
{
    HashWalk walk;
    return HashNode(instance, include_children_recursively, walk);
}

} // namespace sapla
