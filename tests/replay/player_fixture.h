#pragma once

#include "replay/log_player.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace testlog {

using sapla::LogTransition;
using enum BT::NodeStatus;

inline LogTransition T(long long usec, std::uint16_t uid, BT::NodeStatus status)
{
    return { Microseconds { usec }, uid, status };
}

inline Microseconds us(long long v)
{
    return Microseconds { v };
}

/** A log of the given nodes and transitions with snapshots every `spacing` (none for 0). */
inline std::shared_ptr<sapla::LogInfo> MakeLog(
    std::vector<std::uint16_t> uids, std::vector<LogTransition> transitions, unsigned spacing)
{
    auto info = std::make_shared<sapla::LogInfo>();
    info->node_uids = std::make_shared<std::vector<std::uint16_t>>(std::move(uids));
    info->transitions = std::move(transitions);
    if (spacing > 0)
        info->snapshots = sapla::CreateLogSnapshots(info->node_uids, info->transitions, spacing);
    return info;
}

/** The statuses after applying transitions [0, count) to the listed nodes, all IDLE first. */
inline BT::NodeStatusMap Prefix(const sapla::LogInfo& info, std::size_t count)
{
    BT::NodeStatusMap map;
    for (std::uint16_t uid : *info.node_uids)
        map.emplace(uid, BT::IDLE);
    for (std::size_t i = 0; i < count && i < info.transitions.size(); ++i) {
        BT::NodeStatus& held = map[info.transitions[i].node_uid];
        held = sapla::NextStatus(held, info.transitions[i].status);
    }
    return map;
}

/** Number of transitions at or before usec, at least those at the first time. */
inline std::size_t CountUpTo(const sapla::LogInfo& info, Microseconds usec)
{
    const auto& ts = info.transitions;
    usec = std::max(usec, ts.front().timestamp);
    std::size_t n = 0;
    while (n < ts.size() && ts[n].timestamp <= usec)
        ++n;
    return n;
}

/** Counts the player's two signals. */
struct Spies
{
    explicit Spies(LogPlayer& player)
        : ready(&player, &LogPlayer::snapshotIsReady)
        , stopped(&player, &LogPlayer::stopped)
    {
    }
    void clear()
    {
        ready.clear();
        stopped.clear();
    }
    QSignalSpy ready;
    QSignalSpy stopped;
};

} // namespace testlog
