#pragma once

namespace brimlow {

// Whether a release started now from this process could open its windows: a display server takes a
// connection where the toolkit would look for one (the X display that DISPLAY names, at its sockets and,
// named without a host, on TCP at localhost; the Wayland compositor that WAYLAND_DISPLAY names, or
// "wayland-0" in the runtime folder), or QT_QPA_PLATFORM asks first for a platform that needs no display
// server (offscreen, minimal, linuxfb, eglfs, vnc, ...). Not so at a text console or over ssh without a
// display, nor once the display's server is gone: the toolkit would abort there, whatever the release.
// The answer can be wrong either way (a server out of sight, a socket that someone else keeps), so it
// only ever decides how a release's ending is judged, never whether one starts.
bool sessionDisplayAnswers() noexcept;

// Whether the desktop session this process was started in is still there: a display answers as above,
// and so does its session bus where one is named. Where neither a display nor a bus is named, nothing
// shows that a session runs at all. Tells a program that failed on its own from one that lost its
// session at logout or never had one.
bool sessionStillRuns() noexcept;

} // namespace brimlow
