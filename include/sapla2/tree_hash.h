#pragma once

#include "sapla2/tree.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace sapla {

// The steps of GetHash and TreeInstance::updateHash, for callers that keep the hashes of the
// subtrees that did not change and fold only the changed path again.

/** The node's own content hash: GetHash without children, its model's GetHash given. */
std::size_t GetNodeHash(const NodeInstance& instance, std::uint64_t model_hash);
/** Folds the next child's GetHash with children into its parent's hash. */
void CombineChildHash(std::size_t& seed, std::size_t child_hash);
/** What updateHash gives a tree of that name whose root's GetHash with children is root_hash. */
std::size_t TreeHash(const std::string& tree_name, std::size_t root_hash);

} // namespace sapla
