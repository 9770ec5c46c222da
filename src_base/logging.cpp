#include "sapla2/logging.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace sapla {

BT::NodeStatusMap LogSnapshot::toNodeMap() const
{
    BT::NodeStatusMap map;
    if (!node_uids)
        return map;
    // A snapshot that came with a log may have fewer states than uids: pair what is there.
    const std::size_t count = std::min(node_uids->size(), states.size());
    map.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        map.try_emplace((*node_uids)[i], states[i]);
    return map;
}

Microseconds LogInfo::firstTime() const
{
    return transitions.empty() ? Microseconds { 0 } : transitions.front().timestamp;
}

Microseconds LogInfo::totalDuration() const
{
    if (transitions.empty())
        return Microseconds { 0 };
    // Times come from files: a span wider than the type holds is cut at its maximum.
    Microseconds::rep span = 0;
    if (__builtin_sub_overflow(
            transitions.back().timestamp.count(), transitions.front().timestamp.count(), &span))
        span = std::numeric_limits<Microseconds::rep>::max();
    return Microseconds { span };
}

namespace {

constexpr std::size_t kUidCount = std::size_t { std::numeric_limits<std::uint16_t>::max() } + 1;

// The statuses of a run while it is walked. Every 16-bit uid owns one cell: a listed uid the
// cell at its first place in the node list, any other uid a cell after those. A transition
// then costs one look-up and one store, and a snapshot is one copy of the listed cells.
class StatusTracker
{
public:
    explicit StatusTracker(const std::vector<std::uint16_t>& uids)
        : _cell_of(kUidCount, kUnlisted)
        , _cells(uids.size() + kUidCount, BT::IDLE)
    {
        for (std::size_t k = 0; k < uids.size(); ++k) {
            std::uint32_t& cell = _cell_of[uids[k]];
            if (cell == kUnlisted)
                cell = static_cast<std::uint32_t>(k);
            else
                _repeats.emplace_back(k, cell);
        }
        const std::size_t listed = uids.size();
        for (std::size_t uid = 0; uid < kUidCount; ++uid) {
            if (_cell_of[uid] == kUnlisted)
                _cell_of[uid] = static_cast<std::uint32_t>(listed + uid);
        }
        _listed = listed;
    }

    void apply(const LogTransition& t)
    {
        BT::NodeStatus& held = _cells[_cell_of[t.node_uid]];
        held = NextStatus(held, t.status);
    }

    std::vector<BT::NodeStatus> states() const
    {
        std::vector<BT::NodeStatus> out(_cells.begin(), _cells.begin() + _listed);
        // A uid listed more than once shows the same status at each of its places.
        for (const auto& [pos, first] : _repeats)
            out[pos] = out[first];
        return out;
    }

private:
    static constexpr std::uint32_t kUnlisted = std::numeric_limits<std::uint32_t>::max();

    std::vector<std::uint32_t> _cell_of; // uid -> cell
    std::vector<BT::NodeStatus> _cells; // the listed cells first, in list order
    std::vector<std::pair<std::size_t, std::uint32_t>> _repeats;
    std::ptrdiff_t _listed = 0;
};

} // namespace

std::size_t SnapshotMemoryBound(std::size_t transitions, std::size_t uids)
{
    const std::size_t log_bytes
        = transitions * sizeof(LogTransition) + uids * sizeof(std::uint16_t);
    return std::max(kSnapshotMemoryFloor, kSnapshotMemoryFactor * log_bytes);
}

std::size_t SnapshotSpacing(std::size_t transitions, std::size_t uids, unsigned int spacing)
{
    // A spacing of 0 would divide by zero; it means a snapshot at every transition.
    const std::size_t asked = spacing == 0 ? 1 : spacing;
    if (transitions == 0)
        return asked;
    // A log holds at most n / step + 1 snapshots; each costs its states and its record.
    const std::size_t per_snapshot = uids * sizeof(BT::NodeStatus) + sizeof(LogSnapshot);
    const std::size_t bound = SnapshotMemoryBound(transitions, uids);
    if (per_snapshot >= bound / 2)
        return transitions; // room for the first snapshot only
    const std::size_t fit = bound / per_snapshot - 1; // snapshots besides the first
    const std::size_t needed = (transitions + fit - 1) / fit;
    return std::max(asked, needed);
}

std::vector<LogSnapshot> CreateLogSnapshots(std::shared_ptr<std::vector<std::uint16_t>> nodes_uid,
    const std::vector<LogTransition>& transitions, unsigned int spacing)
{
    const std::size_t n = transitions.size();
    const std::size_t step = SnapshotSpacing(n, nodes_uid ? nodes_uid->size() : 0, spacing);
    std::vector<LogSnapshot> result;
    result.reserve(n / step + 2);

    static const std::vector<std::uint16_t> no_uids;
    StatusTracker tracker(nodes_uid ? *nodes_uid : no_uids);

    std::size_t i = 0;
    while (i < n) {
        const std::size_t grid = (i + step - 1) / step * step; // next multiple not yet passed
        if (grid >= n)
            break; // the tail is in no snapshot
        for (; i <= grid; ++i)
            tracker.apply(transitions[i]);
        // Take the IDLE run that follows along, so that it is never split between snapshots.
        std::size_t j = grid;
        while (j + 1 < n && transitions[j + 1].status == BT::IDLE)
            tracker.apply(transitions[++j]);

        LogSnapshot& snap = result.emplace_back();
        snap.timestamp = transitions[j].timestamp;
        snap.node_uids = nodes_uid;
        snap.states = tracker.states();
        snap.transition_index = static_cast<std::int64_t>(j);
        i = j + 1;
    }
    return result;
}

} // namespace sapla
