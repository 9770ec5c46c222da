#pragma once

#include "sapla2/logging.h"
#include "sapla2/query.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

/// The playback engine of the replay: the status of every node of one recorded run at a
/// current time, moved forward, sought, or stepped one transition at a time inside a range.
///
/// The statuses always equal the log's transitions applied from the first up to the current
/// transition (the snapshots only shorten the way there), so every road to a moment gives the
/// same statuses. Positions are indexes into the log's transitions.
class LogPlayer : public QObject
{
    Q_OBJECT

public:
    explicit LogPlayer(QObject* parent = nullptr);

    /** Drops the log: no statuses, times 0, positions unset. */
    void clear();
    /** Loads a log, makes the whole log the range and goes to its start. */
    void setLogInfo(std::shared_ptr<sapla::LogInfo> info);
    /** Restricts playback to start ... start + duration. */
    void setTimeRange(Microseconds start, Microseconds duration);
    /** Plays forward to usec; past the range end it rewinds and emits stopped(). */
    void moveForward(Microseconds usec);
    /** Sets the statuses to those at usec. */
    void seek(Microseconds usec);
    /** Applies the next transition; with skipIdle up to the next one that is not IDLE. */
    void nextTransition(bool skipIdle);
    /** Steps back one transition; with skipIdle to the previous one that is not IDLE. */
    void previousTransition(bool skipIdle);

    /** The range length. */
    Microseconds duration() const { return _duration; }
    /** The range start. */
    Microseconds firstTimestamp() const { return _start_timestamp; }
    /** The statuses at the current time. */
    const BT::NodeStatusMap& currentStates() const { return _current_states; }
    /** The current time. */
    Microseconds currentTimestamp() const { return _current_timestamp; }
    /** Index of the transition applied last; -1 without a log or before the first. */
    int transitionIndex() const;
    /** Number of transitions of the log; 0 without a log. */
    int transitionsCount() const;
    /** The log's transitions; throws "invalid access to transitions" without a log. */
    const std::vector<sapla::LogTransition>& transitions() const;
    /** The RUNNING, SUCCESS and FAILURE transitions of one node over the whole log. */
    sapla::QueryResults results(std::uint16_t node_uid) const;

signals:
    void snapshotIsReady();
    void stopped();

protected:
    /** Whether greater lies in a later millisecond than lesser, counted from the first
     *  transition. */
    bool isGreaterThan(Microseconds greater, Microseconds lesser) const;
    /** Rewinds to the range start. */
    void reset();

private:
    using Index = std::ptrdiff_t;

    // Log times come from files: sums and differences of them saturate instead of overflowing.
    static Microseconds saturatingAdd(Microseconds a, Microseconds b);
    static Microseconds saturatingSub(Microseconds a, Microseconds b);

    bool hasTransitions() const { return _info && !_info->transitions.empty(); }
    bool hasSnapshots() const { return hasTransitions() && !_info->snapshots.empty(); }
    void seekTo(Microseconds usec, bool force);
    void playTo(Microseconds requested, Microseconds target);
    void restoreIndex(Index target);
    bool caughtUp(Microseconds usec) const;
    Index upperBound(Microseconds usec) const;
    void apply(Index i);
    void loadSnapshot(const sapla::LogSnapshot& snap);
    void loadInitial();
    void resolveSnapshotIndexes();
    void buildNodeIndex() const;

    std::shared_ptr<sapla::LogInfo> _info;
    BT::NodeStatusMap _current_states;
    Microseconds _current_timestamp { 0 };
    Microseconds _start_timestamp { 0 };
    Microseconds _duration { 0 };
    Index _start_iterator = 0; // first transition at or after the range start
    Index _last_iterator = 0; // one past the last transition of the range
    Index _current_transition = -1; // the transition applied last

    // The last transition each snapshot contains (see LogSnapshot::transition_index).
    std::vector<Index> _snapshot_last;
    // First place of each uid in the uid list of the snapshots, for loading them in place.
    const std::vector<std::uint16_t>* _slots_of = nullptr;
    std::vector<std::pair<std::uint16_t, std::size_t>> _first_slots;

    // Times and statuses of the log's transitions grouped by node (in log order within a
    // node), built on the first results() call: a query over many nodes then reads only their
    // transitions, in sequence, instead of the whole log once per node.
    mutable bool _node_index_built = false;
    mutable std::vector<std::size_t> _node_offsets; // uid -> first entry; uid + 1 -> end
    mutable std::unique_ptr<Microseconds[]> _node_times; // every entry written once
    mutable std::unique_ptr<BT::NodeStatus[]> _node_statuses;
};
