/*
 * Maps a hook's mode, and for a replacement its desired status, to an icon path and a tool tip; a
 * replacement status other than SUCCESS reads as a forced failure.
 */
#include "hook_decoration.h"

using Hook = sapla::Monitor::Hook;

HookDecoration HookDecoration::of(const Hook& hook)
{
    switch (hook.mode) {
    case Hook::BREAKPOINT:
        return { QString::fromLatin1(kBreakpointIcon), QStringLiteral("Breakpoint") };
    case Hook::REPLACE:
        if (hook.desired_status == BT::SUCCESS)
            return { QString::fromLatin1(kSuccessIcon), QStringLiteral("Force Success") };
        return { QString::fromLatin1(kFailureIcon), QStringLiteral("Force Failure") };
    default:
        return {};
    }
}
