#pragma once

#include <sapla2/base.h>
#include <sapla2/bt_types.h>
#include <sapla2/monitor_protocol.h>

#include <QObject>

#include <cstdint>
#include <map>
#include <vector>

class ZMQCommunicationManager;

/// The hooks the user set on nodes of the monitored tree, at most one per node uid. While the
/// client is connected every change goes to the executor first and the registry follows its
/// answer; otherwise it changes locally and the monitor mode sends it all after connecting.
class HooksManager : public QObject
{
    Q_OBJECT

public:
    using Hook = sapla::Monitor::Hook;
    using UID = sapla::UID;

    /** The process-wide registry, created on first use (on the GUI thread). */
    static HooksManager* Instance();

    /** Registers or replaces the hook of its node uid. */
    void addHook(const Hook::Ptr& hook);
    /** Removes the hook of that uid. */
    void removeHook(UID uid);
    /** Removes every hook. */
    void removeAllHooks();
    /** Replaces the registry by `hooks`; an empty list changes nothing. */
    void loadHooks(std::vector<Hook::Ptr> hooks);
    /** A copy of the registered hook of that uid, or a new default hook; never null. */
    Hook::Ptr getHook(UID uid, Hook::Position position) const;
    /** The registered hooks themselves, ascending by uid. */
    std::vector<Hook::Ptr> getHooks() const;
    /** The waiting hook with the lowest uid, or "No breakpoint is locked!". */
    sapla::Expected<Hook::Ptr> lockedBreakpoint() const;
    /** Answers the breakpoint the executor waits at with `status`. */
    void unlockBreakpoint(UID uid, BT::NodeStatus status);

public slots:
    void onBreakpointReached(UID uid);
    void onHookAdded(const Hook::Ptr& hook);
    void onHookRemoved(UID uid);
    void onBreakpointUnlocked(UID uid, bool keep);

signals:
    void hookAdded(UID uid);
    void hookRemoved(UID uid);
    void breakpointReached(UID uid);
    void breakpointUnlocked(UID uid);

private:
    HooksManager();
    bool connected() const;
    /** Whether a failed request means the executor refused the change, as opposed to a
     *  transport failure after which the hook is kept and re-sent on the next connection. */
    static bool refused(const sapla::Valid& result);
    void onDisconnected();
    /// Takes the hook by value: removing it from the map must not free it under our feet.
    void endWait(UID uid, Hook::Ptr hook);

    ZMQCommunicationManager* _zmq_manager = nullptr;
    std::map<UID, Hook::Ptr> _hooks_map;
};
