#pragma once

#include "sapla2/tree.h"

#include <cstddef>

namespace sapla {

/// The deepest tree a tree file may hold, counting the root as level 1. The XML library refuses
/// documents nested deeper than 100 elements, and the file's `root` and `BehaviorTree` elements
/// take two of them; the log readers refuse deeper trees with the same bound, and the editor
/// refuses to save one, so that every file written can be opened again.
inline constexpr std::size_t MaxTreeDepth = 96;

/** The number of levels of the tree from its root (0 for a tree without nodes). A reference
    back up the chain of a broken tree is not followed. */
std::size_t TreeDepth(const TreeInstance& tree);

} // namespace sapla
