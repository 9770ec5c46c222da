#pragma once

#include "sapla2/bt_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sapla {

/// One status change of one node in a recorded run.
struct LogTransition
{
    Microseconds timestamp { 0 };
    std::uint16_t node_uid = 0;
    BT::NodeStatus status = BT::IDLE; ///< as recorded
};

/// The status of every node of a run at one moment.
struct LogSnapshot
{
    Microseconds timestamp { 0 }; ///< time of the last transition the snapshot contains
    std::shared_ptr<std::vector<std::uint16_t>> node_uids; ///< shared by every snapshot of a run
    std::vector<BT::NodeStatus> states; ///< aligned with node_uids
    /// Index of the last transition the snapshot contains, or -1 when unknown (snapshots that
    /// came with a log). Several transitions may share the snapshot's timestamp and only some
    /// of them be in it, so a seek resumes from here rather than from the time.
    std::int64_t transition_index = -1;

    /** Each uid of node_uids to the state at the same index; the first occurrence wins. */
    BT::NodeStatusMap toNodeMap() const;
};

/// The in-memory form of a recorded run.
struct LogInfo
{
    std::shared_ptr<std::vector<std::uint16_t>> node_uids;
    std::vector<LogSnapshot> snapshots; ///< filled by the replay; parsers leave it empty
    std::vector<LogTransition> transitions; ///< in recorded (time) order

    /** The first transition's timestamp, 0 without transitions. */
    Microseconds firstTime() const;
    /** Last timestamp minus first, 0 without transitions. */
    Microseconds totalDuration() const;
};

/** The status a node holds after a transition to `recorded` while holding `held`: IDLE after a
 *  non-IDLE value X becomes X + 10 (so RUNNING, SUCCESS, FAILURE give 11, 12, 13). */
inline BT::NodeStatus NextStatus(BT::NodeStatus held, BT::NodeStatus recorded)
{
    if (recorded != BT::IDLE || held == BT::IDLE)
        return recorded;
    return static_cast<BT::NodeStatus>(static_cast<std::uint32_t>(held) + 10u);
}

/// The snapshots of one log take at most this many times the log's own memory (its transitions
/// and its uid list), and never less room than the floor.
inline constexpr std::size_t kSnapshotMemoryFactor = 4;
inline constexpr std::size_t kSnapshotMemoryFloor = std::size_t { 16 } << 20;

/** The most memory the snapshots of a log of `transitions` records and `uids` listed uids take. */
std::size_t SnapshotMemoryBound(std::size_t transitions, std::size_t uids);

/** The spacing CreateLogSnapshots uses: `spacing` (0 counts as 1), widened where the snapshots
 *  would otherwise take more than SnapshotMemoryBound. */
std::size_t SnapshotSpacing(std::size_t transitions, std::size_t uids, unsigned int spacing);

/** Snapshots at transition 0 and every SnapshotSpacing() transitions after it, each also taking
 *  the run of IDLE transitions that directly follows. A seek from a snapshot replays the
 *  transitions after its `transition_index`, so a widened spacing changes no status. */
std::vector<LogSnapshot> CreateLogSnapshots(std::shared_ptr<std::vector<std::uint16_t>> nodes_uid,
    const std::vector<LogTransition>& transitions, unsigned int spacing);

} // namespace sapla
