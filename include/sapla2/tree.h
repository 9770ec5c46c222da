#pragma once

#include "sapla2/base.h"
#include "sapla2/bt_types.h"
#include "sapla2/models.h"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sapla {

/// The optional attributes of a node; see toStr for their XML keys.
enum NodeAttribute : int {
    comment = 0,
    pre_skipIf = 1,
    pre_successIf = 2,
    pre_failureIf = 3,
    pre_whileDo = 4,
    post_onSuccess = 5,
    post_onFailure = 6,
    post_onHalted = 7,
    post_postScript = 8,
    sub_autoremap = 9,
    sub_fullpath = 10,
    COUNT = 11,
};

inline constexpr std::array<NodeAttribute, 4> PreConditions
    = { pre_skipIf, pre_successIf, pre_failureIf, pre_whileDo };
inline constexpr std::array<NodeAttribute, 4> PostConditions
    = { post_onSuccess, post_onFailure, post_onHalted, post_postScript };

/** The XML key of `attr` ("_description" .. "_fullpath"); nullptr for COUNT or any other value. */
const char* toStr(const NodeAttribute& attr);

/** The eleven attributes `comment` to `sub_fullpath`, in enumerator order. */
const std::vector<NodeAttribute>& AllNodeAttributes();

/// One node of a tree.
struct NodeInstance
{
    using Ptr = std::shared_ptr<NodeInstance>;
    using Ref = ObjRef<NodeInstance>;

    UID uid = InvalidUID;
    std::string instance_name;
    NodeModel::Ptr model;
    Ref parent;
    std::vector<Ref> children;
    BT::NodeStatus state = BT::IDLE;
    /// One value per port of `model`, in the model's port order.
    std::vector<std::string> port_values;
    std::map<NodeAttribute, std::string> attributes;

    NodeInstance() = default;
    /** A node of `model_ptr` with a fresh uid, the model's name and the ports' defaults. */
    explicit NodeInstance(NodeModel::Ptr model_ptr);

    /** Rebinds the node to a changed model, keeping port values by port name. */
    void updateModel(NodeModel::Ptr new_model);
};

/// One behavior tree: its nodes with the root first.
struct TreeInstance
{
    using Ptr = std::shared_ptr<TreeInstance>;

    std::string tree_name;
    std::string tree_fullpath;
    std::shared_ptr<NodeModelLibrary> models_library;
    /// Owning list of all nodes; nodes[0] is the root.
    std::vector<NodeInstance::Ptr> nodes;
    std::size_t hash = 0;

    /** nodes[0], or null when the tree has no nodes. */
    NodeInstance::Ptr root() const;
    /** The referenced node: through the live weak pointer, else by uid in `nodes`; or null. */
    NodeInstance::Ptr find(NodeInstance::Ref ref) const;
    /** Recomputes `hash` from the tree name and the root's whole subtree. */
    const std::size_t& updateHash();
};

/** Content hash of a node, with its whole subtree when `include_children_recursively`. */
std::size_t GetHash(const NodeInstance& instance, bool include_children_recursively);

} // namespace sapla
