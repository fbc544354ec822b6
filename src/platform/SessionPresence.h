#pragma once

namespace brimlow {

// Whether the desktop session this process was started in is still there: its session bus still takes
// a connection, and so does its display where one is named (DISPLAY for X11, WAYLAND_DISPLAY). Where
// neither is named, nothing says that it ended. Tells a program that failed on its own from one that
// lost its session at logout.
bool sessionStillRuns() noexcept;

} // namespace brimlow
