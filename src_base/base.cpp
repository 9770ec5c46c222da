/*
 * Hands out increasing ids from 1000 through one atomic counter shared by threads.
 */
#include "sapla2/base.h"

namespace sapla {

UID GetUID()
{
    static std::atomic<UID> counter { 1000 };
    return counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace sapla
