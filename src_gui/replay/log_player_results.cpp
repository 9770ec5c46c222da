/*
 * Answers a query about one node from an index that groups the log's transitions by uid. The first
 * query builds the index; later ones reuse it for as long as its flag stays set, so the flag must
 * not outlive the log it was built from. A query reads its node's slice twice, first to size the
 * output and then to fill it.
 */
#include "log_player.h"

#include <limits>
#include <memory>

namespace {

constexpr std::size_t kUidCount = std::size_t { std::numeric_limits<std::uint16_t>::max() } + 1;

} // namespace

void LogPlayer::buildNodeIndex() const
{
    // A counting sort by uid that keeps log order within each node.
    const auto& ts = _info->transitions;
    // One entry more than there are uids, so that uid + 1 is a valid place even for uid 65535.
    _node_offsets.assign(kUidCount + 1, 0);
    for (const sapla::LogTransition& t : ts)
        ++_node_offsets[t.node_uid + 1u];
    // Each count was stored one place up, so the running sum gives starts: two transitions of uid
    // 0 and three of uid 1 make the offsets begin 0, 2, 5.
    for (std::size_t u = 1; u <= kUidCount; ++u)
        _node_offsets[u] += _node_offsets[u - 1];
    // Filled below without being cleared first: a pass less over a large log.
    _node_times = std::make_unique_for_overwrite<Microseconds[]>(ts.size());
    _node_statuses = std::make_unique_for_overwrite<BT::NodeStatus[]>(ts.size());
    // The next free place of each uid. It is a copy because the offsets must keep their values for
    // the queries.
    std::vector<std::size_t> fill(_node_offsets.begin(), _node_offsets.end() - 1);
    for (const sapla::LogTransition& t : ts) {
        const std::size_t at = fill[t.node_uid]++;
        _node_times[at] = t.timestamp;
        _node_statuses[at] = t.status;
    }
    // Set last, so that an allocation that throws above leaves the index to be built by the next
    // query.
    _node_index_built = true;
}

namespace {

// Must accept exactly the statuses that results() writes an entry for: the output is sized by this
// and then filled through a bare pointer.
bool Counted(BT::NodeStatus status)
{
    return status == BT::RUNNING || status == BT::SUCCESS || status == BT::FAILURE;
}

} // namespace

sapla::QueryResults LogPlayer::results(std::uint16_t node_uid) const
{
    sapla::QueryResults out;
    if (!_info)
        return out;
    if (!_node_index_built)
        buildNodeIndex();

    const std::size_t first = _node_offsets[node_uid];
    const std::size_t n = _node_offsets[node_uid + 1u] - first;
    const Microseconds* times = _node_times.get() + first;
    const BT::NodeStatus* statuses = _node_statuses.get() + first;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < n; ++k)
        kept += Counted(statuses[k]);
    out.transitions.resize(kept);
    sapla::QueryTransition* entry = out.transitions.data();
    for (std::size_t k = 0; k < n; ++k) {
        const sapla::LogTransition t { times[k], node_uid, statuses[k] };
        switch (t.status) {
        case BT::RUNNING: {
            // Until the node's next transition, whatever it is; the last one has none.
            const Microseconds until
                = k + 1 < n ? saturatingSub(times[k + 1], t.timestamp) : Microseconds { 0 };
            *entry++ = { t, until };
            // RUNNING at 100, RUNNING at 250 and SUCCESS at 400 give two running entries of 150
            // each and a sum of 300.
            out.running_duration = saturatingAdd(out.running_duration, until);
            break;
        }
        case BT::SUCCESS:
            *entry++ = { t, Microseconds { 0 } };
            ++out.success_count;
            break;
        case BT::FAILURE:
            *entry++ = { t, Microseconds { 0 } };
            ++out.failure_count;
            break;
        default:
            break; // IDLE, SKIPPED and the idle-after values are not counted
        }
    }
    return out;
}
