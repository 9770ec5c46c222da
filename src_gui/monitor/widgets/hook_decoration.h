#pragma once

#include <sapla2/monitor_protocol.h>

#include <QString>

/// What a node's header shows for its hook: an icon resource and a tool tip, both empty for
/// no hook. The node widget draws the icon in red.
struct HookDecoration
{
    QString iconPath;
    QString toolTip;

    /** The decoration of `hook`; a mode outside the known ones counts as no hook. */
    static HookDecoration of(const sapla::Monitor::Hook& hook);

    static constexpr const char* kBreakpointIcon = ":/resources/icons_svg/bell.svg";
    static constexpr const char* kSuccessIcon = ":/resources/icons_svg/check-circled.svg";
    static constexpr const char* kFailureIcon = ":/resources/icons_svg/cross-circled.svg";
};
