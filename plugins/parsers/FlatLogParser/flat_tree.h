#pragma once

#include <sapla2/base.h>
#include <sapla2/tree.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Serialization {
struct BehaviorTree;
} // namespace Serialization

namespace sapla::flatlog {

/// The tree of a log as core records, before it is written.
struct LogTree
{
    TreeInstance tree;
    /// Per node: made from a "SubTree" or "SubTreePlus" registration.
    std::vector<bool> is_subtree;
};

/** Makes the models and nodes of the log's tree; appends every node's uid to `uids`. */
Expected<LogTree> BuildLogTree(
    const Serialization::BehaviorTree& log, std::vector<std::uint16_t>& uids);

/** Writes the tree as a generation-3 document that the program's own reader accepts. */
Expected<std::string> WriteLogTree(LogTree& log_tree);

} // namespace sapla::flatlog
