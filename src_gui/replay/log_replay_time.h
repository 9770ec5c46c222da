#pragma once

// Sums and differences of log times for the replay mode: the times come from files, so they
// saturate instead of overflowing.

#include "sapla2/bt_types.h"

#include <limits>

namespace replay_time {

inline Microseconds Add(Microseconds a, Microseconds b)
{
    Microseconds::rep out = 0;
    if (__builtin_add_overflow(a.count(), b.count(), &out))
        out = b.count() > 0 ? std::numeric_limits<Microseconds::rep>::max()
                            : std::numeric_limits<Microseconds::rep>::min();
    return Microseconds { out };
}

inline Microseconds Sub(Microseconds a, Microseconds b)
{
    Microseconds::rep out = 0;
    if (__builtin_sub_overflow(a.count(), b.count(), &out))
        out = b.count() < 0 ? std::numeric_limits<Microseconds::rep>::max()
                            : std::numeric_limits<Microseconds::rep>::min();
    return Microseconds { out };
}

} // namespace replay_time
