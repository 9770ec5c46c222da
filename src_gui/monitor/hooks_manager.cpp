/*
 * Keeps one shared hook record per node uid and announces changes to the set through signals.
 * Requests such as addHook and removeHook consult the client when it is connected, then hand over
 * to onHookAdded or onHookRemoved, which change the map before they emit, so a slot reading the
 * registry sees the new state. The wait flag on a record ties the rest together:
 * onBreakpointReached sets it, and the paths that end a wait clear it and emit breakpointUnlocked.
 */
#include "hooks_manager.h"

#include "zmq_communication_manager.h"

#include <memory>
#include <utility>

using Hook = sapla::Monitor::Hook;

HooksManager* HooksManager::Instance()
{
    static HooksManager instance;
    return &instance;
}

HooksManager::HooksManager()
    : _zmq_manager(ZMQCommunicationManager::Instance())
{
    // The client's tasks emit from their threads; these arrive queued on ours.
    connect(
        _zmq_manager, &ZMQCommunicationManager::disconnected, this, &HooksManager::onDisconnected);
    connect(_zmq_manager, &ZMQCommunicationManager::breakpointReached, this,
        [this](uint16_t uid) { onBreakpointReached(uid); });
}

bool HooksManager::connected() const
{
    return _zmq_manager->state() == ZMQCommunicationManager::Connected;
}

bool HooksManager::refused(const sapla::Valid& result)
{
    return !result && ZMQCommunicationManager::isRefusal(result.error());
}

// Callers may edit the returned copy without touching the registry. The position plays no part in
// the lookup, because the uid alone is the key.
Hook::Ptr HooksManager::getHook(UID uid, Hook::Position) const
{
    if (const auto it = _hooks_map.find(uid); it != _hooks_map.end())
        return std::make_shared<Hook>(*it->second);
    return std::make_shared<Hook>(static_cast<std::uint16_t>(uid));
}

// Unlike getHook, this shares the records: changing one changes the registry.
std::vector<Hook::Ptr> HooksManager::getHooks() const
{
    std::vector<Hook::Ptr> hooks;
    hooks.reserve(_hooks_map.size());
    for (const auto& [uid, hook] : _hooks_map)
        hooks.push_back(hook);
    return hooks;
}

sapla::Expected<Hook::Ptr> HooksManager::lockedBreakpoint() const
{
    for (const auto& [uid, hook] : _hooks_map) {
        if (hook->isWaiting)
            return hook;
    }
    return sapla::Unexpected("No breakpoint is locked!");
}

void HooksManager::addHook(const Hook::Ptr& hook)
{
    if (!hook)
        return;
    if (connected()) {
        // Only a refusal drops the hook; after a lost reply it stays registered, and the next
        // connection sends it again.
        if (const sapla::Valid sent = _zmq_manager->insertHook(hook); refused(sent)) {
            // The uid may not be registered yet; hookRemoved still goes out, so listeners can drop
            // what they show for it.
            onHookRemoved(hook->node_uid);
            return;
        }
    }
    onHookAdded(hook);
}

void HooksManager::onHookAdded(const Hook::Ptr& hook)
{
    if (!hook)
        return;
    const UID uid = hook->node_uid;
    const auto old = _hooks_map.find(uid);
    // Read before the map entry is overwritten, since the wait belongs to the node and must carry
    // over to the new record.
    const bool waiting = old != _hooks_map.end() && old->second->isWaiting;
    _hooks_map[uid] = hook;
    hook->isWaiting = waiting;
    emit hookAdded(uid);
    // A waiting breakpoint turned into another kind of hook: the wait is over.
    if (waiting && hook->mode != Hook::BREAKPOINT)
        endWait(uid, hook);
}

void HooksManager::endWait(UID uid, Hook::Ptr hook)
{
    // The wait flag is left set on this path, because onHookRemoved emits breakpointUnlocked only
    // if it finds it set.
    if (hook->remove_when_done) {
        onHookRemoved(uid);
        return;
    }
    hook->isWaiting = false;
    emit breakpointUnlocked(uid);
}

void HooksManager::removeHook(UID uid)
{
    const Hook::Ptr copy = getHook(uid, Hook::PRE);
    // Here a failure of either kind keeps the hook, whereas addHook tells a refusal from a
    // transport error.
    if (connected() && !_zmq_manager->removeHook(copy))
        return;
    onHookRemoved(uid);
}

void HooksManager::onHookRemoved(UID uid)
{
    if (const auto it = _hooks_map.find(uid); it != _hooks_map.end()) {
        // The wait ends with the hook: a caller still holding the record sees that too.
        const bool waiting = std::exchange(it->second->isWaiting, false);
        _hooks_map.erase(it);
        if (waiting)
            emit breakpointUnlocked(uid);
    }
    emit hookRemoved(uid);
}

void HooksManager::removeAllHooks()
{
    if (connected() && !_zmq_manager->removeAllHooks(false))
        return;
    // The uids are collected first because onHookRemoved erases from the map, which would
    // invalidate a running iteration.
    std::vector<UID> uids;
    uids.reserve(_hooks_map.size());
    for (const auto& [uid, hook] : _hooks_map)
        uids.push_back(uid);
    for (const UID uid : uids)
        onHookRemoved(uid);
}

void HooksManager::loadHooks(std::vector<Hook::Ptr> hooks)
{
    if (hooks.empty())
        return;
    removeAllHooks();
    for (const Hook::Ptr& hook : hooks) {
        if (!hook)
            continue;
        if (connected() && refused(_zmq_manager->insertHook(hook)))
            onHookRemoved(hook->node_uid);
        else
            onHookAdded(hook);
    }
}

void HooksManager::onBreakpointReached(UID uid)
{
    const auto it = _hooks_map.find(uid);
    if (it == _hooks_map.end())
        return;
    const Hook::Ptr hook = it->second; // listeners may change the map
    if (hook->mode == Hook::BREAKPOINT) {
        hook->isWaiting = true;
        emit breakpointReached(uid);
    } else if (hook->remove_when_done) {
        // A once-only replacement has acted.
        onHookRemoved(uid);
    }
}

void HooksManager::unlockBreakpoint(UID uid, BT::NodeStatus status)
{
    const Hook::Ptr copy = getHook(uid, Hook::PRE);
    if (!copy->isWaiting)
        return;
    // The status goes into the copy only. If the request fails, the registered record still waits
    // and can be answered again.
    copy->desired_status = status;
    if (!_zmq_manager->unlockBreakpoint(copy, false))
        return;
    const auto it = _hooks_map.find(uid);
    if (it == _hooks_map.end())
        return;
    endWait(uid, it->second);
}

void HooksManager::onBreakpointUnlocked(UID uid, bool keep)
{
    const auto it = _hooks_map.find(uid);
    if (it == _hooks_map.end())
        return;
    // A once-only hook survives the unlock only when keep is true.
    if (!it->second->remove_when_done || keep) {
        it->second->isWaiting = false;
        emit breakpointUnlocked(uid);
    } else {
        onHookRemoved(uid);
    }
}

void HooksManager::onDisconnected()
{
    // Listeners may change the registry; walk a list of the waiting uids instead of the map.
    std::vector<UID> waiting;
    for (const auto& [uid, hook] : _hooks_map) {
        if (hook->isWaiting)
            waiting.push_back(uid);
    }
    for (const UID uid : waiting) {
        // A slot called for an earlier uid may have removed this hook or ended its wait, so both
        // are checked again.
        const auto it = _hooks_map.find(uid);
        if (it == _hooks_map.end() || !it->second->isWaiting)
            continue;
        it->second->isWaiting = false;
        emit breakpointUnlocked(uid);
    }
}
