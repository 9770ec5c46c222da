#pragma once

#include "sapla2/base.h"
#include "sapla2/bt_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sapla {

/// One port of a node model.
struct PortModel
{
    std::string name;
    BT::PortDirection direction = BT::INPUT;
    std::string default_value;
    std::string type_id;
    std::string description;

    /** The remapping port {name, REMAP} of a subtree node, everything else empty. */
    static PortModel createSubtreeRemap(const std::string& name);

    bool operator==(const PortModel&) const = default;
};

/// One kind of node that trees may use.
struct NodeModel
{
    using Ptr = std::shared_ptr<NodeModel>;

    enum ModelOption : std::uint32_t {
        NoOption = 0,
        Builtin = 1,
        Editable = 2,
        SubtreePlus = 4,
    };

    std::string name;
    std::string icon_name;
    BT::NodeType type = BT::UNDEFINED;
    Range num_children = { 0, 0 };
    std::vector<PortModel> ports;
    ModelOption options = NoOption;

    /** Copies every field of `other` except `icon_name`, which keeps its value. */
    void copyFrom(const NodeModel& other);
    /** Same name, type, child range and ports (name, type, direction, default) in order. */
    bool isSame(const NodeModel& other) const;
    /** Sets (`enable` true) or clears the bits of `option`. */
    void setOption(ModelOption option, bool enable);
    /** True when any bit of `option` is set. */
    bool hasOption(ModelOption option) const;
};

/** Union of two option sets. */
constexpr NodeModel::ModelOption operator|(NodeModel::ModelOption a, NodeModel::ModelOption b)
{
    return static_cast<NodeModel::ModelOption>(
        static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

/** Intersection of two option sets. */
constexpr NodeModel::ModelOption operator&(NodeModel::ModelOption a, NodeModel::ModelOption b)
{
    return static_cast<NodeModel::ModelOption>(
        static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}

/// Model name to model; always held through a shared pointer so that everyone sees one map.
using NodeModelLibrary = std::unordered_map<std::string, NodeModel::Ptr>;

/** Content hash of a port: default, description, direction, name, type. */
std::size_t GetHash(const PortModel& model);
/** Content hash of a model: name, child range, type, then each port; not icon or options. */
std::size_t GetHash(const NodeModel& model);

/** A new SUBTREE model named `name` with range {0, 0}; ports and options from `baseModel`,
    or no ports and Editable when it is null. Not entered into any library. */
NodeModel::Ptr createSubTreeModel(const std::string& name, NodeModel::Ptr baseModel);

} // namespace sapla
