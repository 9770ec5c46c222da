#pragma once

#include <sapla2/models.h>
#include <sapla2/tree.h>

#include <QStringList>

#include <memory>
#include <string>
#include <utility>
#include <vector>

/** A model of `type` with input ports of the given names. */
inline sapla::NodeModel::Ptr MakeModel(
    const std::string& name, BT::NodeType type, const std::vector<std::string>& ports = {})
{
    auto model = std::make_shared<sapla::NodeModel>();
    model->name = name;
    model->type = type;
    for (const auto& port : ports)
        model->ports.push_back(sapla::PortModel { port, BT::INPUT, "", "", "" });
    return model;
}

/// One node of a hand-made tree.
struct NodeSpec
{
    NodeSpec(std::string name_, sapla::NodeModel::Ptr model_, sapla::UID uid_ = sapla::InvalidUID)
        : name(std::move(name_))
        , model(std::move(model_))
        , uid(uid_)
    {
    }

    std::string name;
    sapla::NodeModel::Ptr model;
    sapla::UID uid = sapla::InvalidUID; ///< InvalidUID: a fresh one
};

/** A tree whose nodes are listed root first (the parent links are left out). */
inline sapla::TreeInstance::Ptr MakeTree(
    const std::string& name, const std::vector<NodeSpec>& nodes, const std::string& fullpath = {})
{
    auto tree = std::make_shared<sapla::TreeInstance>();
    tree->tree_name = name;
    tree->tree_fullpath = fullpath;
    for (const auto& spec : nodes) {
        auto node = std::make_shared<sapla::NodeInstance>(spec.model);
        node->instance_name = spec.name;
        if (spec.uid != sapla::InvalidUID)
            node->uid = spec.uid;
        tree->nodes.push_back(node);
    }
    return tree;
}

/** The instance names of `nodes`, in order. */
inline QStringList InstanceNames(const std::vector<sapla::NodeInstance::Ptr>& nodes)
{
    QStringList names;
    for (const auto& node : nodes)
        names.append(QString::fromStdString(node->instance_name));
    return names;
}
