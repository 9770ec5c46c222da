#include "log_player.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

using Rep = Microseconds::rep;

} // namespace

Microseconds LogPlayer::saturatingAdd(Microseconds a, Microseconds b)
{
    Rep out = 0;
    if (__builtin_add_overflow(a.count(), b.count(), &out))
        out = b.count() > 0 ? std::numeric_limits<Rep>::max() : std::numeric_limits<Rep>::min();
    return Microseconds { out };
}

Microseconds LogPlayer::saturatingSub(Microseconds a, Microseconds b)
{
    Rep out = 0;
    if (__builtin_sub_overflow(a.count(), b.count(), &out))
        out = b.count() < 0 ? std::numeric_limits<Rep>::max() : std::numeric_limits<Rep>::min();
    return Microseconds { out };
}

LogPlayer::LogPlayer(QObject* parent)
    : QObject(parent)
{
}

void LogPlayer::clear()
{
    _info.reset();
    _current_states.clear();
    _current_timestamp = _start_timestamp = _duration = Microseconds { 0 };
    _start_iterator = _last_iterator = 0;
    _current_transition = -1;
    _snapshot_last.clear();
    _slots_of = nullptr;
    _first_slots.clear();
    _node_index_built = false;
    _node_offsets = {};
    _node_times.reset();
    _node_statuses.reset();
}

void LogPlayer::setLogInfo(std::shared_ptr<sapla::LogInfo> info)
{
    clear();
    if (!info)
        return;
    _info = std::move(info);
    const auto& ts = _info->transitions;
    _start_timestamp = _info->firstTime();
    _duration = _info->totalDuration();
    _start_iterator = 0;
    _last_iterator = static_cast<Index>(ts.size());
    resolveSnapshotIndexes();
    // Load the start even when it has the current time (0 after clear()).
    if (hasSnapshots())
        seekTo(_start_timestamp, true);
}

void LogPlayer::setTimeRange(Microseconds start, Microseconds duration)
{
    if (!_info)
        return;
    _start_timestamp = start;
    _duration = std::max(duration, Microseconds { 0 });
    const auto& ts = _info->transitions;
    const auto first = std::partition_point(
        ts.begin(), ts.end(), [&](const sapla::LogTransition& t) { return t.timestamp < start; });
    _start_iterator = first - ts.begin();
    const Microseconds end = saturatingAdd(start, _duration);
    const auto last = std::partition_point(first, ts.end(),
        [&](const sapla::LogTransition& t) { return !isGreaterThan(t.timestamp, end); });
    _last_iterator = last - ts.begin();

    if (_current_timestamp < start) {
        seek(start);
    } else if (isGreaterThan(_current_timestamp, end)) {
        reset();
        emit stopped();
    }
}

void LogPlayer::moveForward(Microseconds usec)
{
    if (hasTransitions())
        playTo(usec, usec);
}

// Plays to `target`; the range end is checked on `requested`, the time asked for. A seek before
// the log's start plays to the first transition, and a range that ends before the log starts
// would otherwise send that rewind straight into another rewind.
void LogPlayer::playTo(Microseconds requested, Microseconds target)
{
    if (isGreaterThan(requested, saturatingAdd(_start_timestamp, _duration))) {
        reset();
        emit stopped();
        return;
    }
    // Resume right after the transition applied last: transitions that share its time and
    // were not applied yet (after a step or a seek) are applied now, none twice.
    const auto& ts = _info->transitions;
    for (Index i = _current_transition + 1; i < _last_iterator && ts[i].timestamp <= target; ++i) {
        apply(i);
        _current_transition = i;
    }
    _current_timestamp = std::clamp(target, ts.front().timestamp, ts.back().timestamp);
    emit snapshotIsReady();
}

void LogPlayer::seek(Microseconds usec)
{
    seekTo(usec, false);
}

void LogPlayer::seekTo(Microseconds usec, bool force)
{
    if (!hasSnapshots())
        return;
    // Before the first transition the player shows the first moment, as playback does.
    const Microseconds at = std::max(usec, _info->transitions.front().timestamp);
    if (!force && caughtUp(at))
        return;
    const auto& snaps = _info->snapshots;
    const auto after = std::partition_point(
        snaps.begin(), snaps.end(), [&](const sapla::LogSnapshot& s) { return s.timestamp <= at; });
    if (after == snaps.begin()) {
        // Every snapshot is later (the first one took an IDLE run along): replay from the
        // beginning rather than show what has not happened yet.
        loadInitial();
        _current_transition = -1;
    } else {
        const std::size_t k = static_cast<std::size_t>(after - snaps.begin()) - 1;
        loadSnapshot(snaps[k]);
        _current_timestamp = snaps[k].timestamp;
        _current_transition = _snapshot_last[k];
    }
    playTo(usec, at);
}

bool LogPlayer::caughtUp(Microseconds usec) const
{
    // Same time, and every transition of the range up to that time is applied.
    return usec == _current_timestamp
        && _current_transition + 1 == std::min(upperBound(usec), _last_iterator);
}

void LogPlayer::nextTransition(bool skipIdle)
{
    if (!hasTransitions())
        return;
    const auto& ts = _info->transitions;
    for (;;) {
        const Index next = _current_transition + 1;
        if (next >= _last_iterator) {
            reset();
            emit stopped();
            return;
        }
        apply(next);
        _current_transition = next;
        if (!skipIdle || ts[next].status != BT::IDLE) {
            _current_timestamp = ts[next].timestamp;
            emit snapshotIsReady();
            return;
        }
    }
}

void LogPlayer::previousTransition(bool skipIdle)
{
    if (!hasTransitions() || _current_transition <= _start_iterator)
        return;
    const auto& ts = _info->transitions;
    Index target = _current_transition - 1;
    while (skipIdle && target > _start_iterator && target > 0 && ts[target].status == BT::IDLE)
        --target;
    restoreIndex(target);
}

void LogPlayer::restoreIndex(Index target)
{
    // Start from the latest snapshot that holds nothing after the target, then replay.
    const auto after = std::upper_bound(_snapshot_last.begin(), _snapshot_last.end(), target);
    Index from = 0;
    if (after == _snapshot_last.begin()) {
        loadInitial();
    } else {
        const std::size_t k = static_cast<std::size_t>(after - _snapshot_last.begin()) - 1;
        loadSnapshot(_info->snapshots[k]);
        from = _snapshot_last[k] + 1;
    }
    for (Index i = from; i <= target; ++i)
        apply(i);
    _current_transition = target;
    _current_timestamp = _info->transitions[static_cast<std::size_t>(target)].timestamp;
    emit snapshotIsReady();
}

void LogPlayer::reset()
{
    if (!hasSnapshots())
        return;
    // The seek sets the position; it does nothing when the start is already shown.
    seekTo(_start_timestamp, false);
}

bool LogPlayer::isGreaterThan(Microseconds greater, Microseconds lesser) const
{
    const Microseconds t0
        = hasTransitions() ? _info->transitions.front().timestamp : Microseconds { 0 };
    return saturatingSub(greater, t0).count() / 1000 > saturatingSub(lesser, t0).count() / 1000;
}

int LogPlayer::transitionIndex() const
{
    return _info ? static_cast<int>(_current_transition) : -1;
}

int LogPlayer::transitionsCount() const
{
    return _info ? static_cast<int>(_info->transitions.size()) : 0;
}

const std::vector<sapla::LogTransition>& LogPlayer::transitions() const
{
    if (!_info)
        throw std::runtime_error("invalid access to transitions");
    return _info->transitions;
}

LogPlayer::Index LogPlayer::upperBound(Microseconds usec) const
{
    const auto& ts = _info->transitions;
    const auto it = std::partition_point(
        ts.begin(), ts.end(), [&](const sapla::LogTransition& t) { return t.timestamp <= usec; });
    return it - ts.begin();
}

void LogPlayer::apply(Index i)
{
    const sapla::LogTransition& t = _info->transitions[static_cast<std::size_t>(i)];
    BT::NodeStatus& held = _current_states[t.node_uid]; // a new entry starts IDLE
    held = sapla::NextStatus(held, t.status);
}

void LogPlayer::resolveSnapshotIndexes()
{
    const auto& ts = _info->transitions;
    const auto n = static_cast<Index>(ts.size());
    _snapshot_last.reserve(_info->snapshots.size());
    Index previous = -1;
    for (const sapla::LogSnapshot& snap : _info->snapshots) {
        Index last = snap.transition_index;
        // Snapshots that came with the log hold, at best, everything up to their time.
        if (last < 0 || last >= n)
            last = upperBound(snap.timestamp) - 1;
        previous = std::max(previous, last); // keep the list sorted for the searches
        _snapshot_last.push_back(previous);
    }
}

void LogPlayer::loadSnapshot(const sapla::LogSnapshot& snap)
{
    if (snap.node_uids.get() != _slots_of) {
        _slots_of = snap.node_uids.get();
        _first_slots.clear();
        BT::NodeStatusMap seen;
        if (_slots_of) {
            for (std::size_t k = 0; k < _slots_of->size(); ++k) {
                if (seen.try_emplace((*_slots_of)[k], BT::IDLE).second)
                    _first_slots.emplace_back((*_slots_of)[k], k);
            }
        }
    }
    // Overwrite in place; rebuild only when the map holds uids the snapshot lacks.
    std::size_t loaded = 0;
    for (const auto& [uid, k] : _first_slots) {
        if (k < snap.states.size()) {
            _current_states[uid] = snap.states[k];
            ++loaded;
        }
    }
    if (_current_states.size() == loaded)
        return;
    _current_states.clear();
    for (const auto& [uid, k] : _first_slots) {
        if (k < snap.states.size())
            _current_states.emplace(uid, snap.states[k]);
    }
}

void LogPlayer::loadInitial()
{
    _current_states.clear();
    if (_info->node_uids) {
        for (std::uint16_t uid : *_info->node_uids)
            _current_states.emplace(uid, BT::IDLE);
    }
}
