#pragma once

namespace brimlow {

// What this process finds of the desktop session it was started in; tells a program that failed on its
// own from one that had no display, lost its session at logout or never had one.
enum class SessionPresence {
    // No window could open from here: no display server takes a connection where the toolkit would look
    // for one (the X display that DISPLAY names, at its sockets and, named without a host, on TCP at
    // localhost; the Wayland compositor that WAYLAND_DISPLAY names, or "wayland-0" in the runtime
    // folder), and QT_QPA_PLATFORM does not ask first for a platform that needs no display server
    // (offscreen, minimal, linuxfb, eglfs, vnc, ...). So at a text console or over ssh without a display,
    // and once the display's server is gone: the toolkit would abort there, whatever the release.
    withoutDisplay,
    // Windows could open, but nothing shows a session any more: neither a display nor a bus is named, or
    // the session bus named no longer answers.
    gone,
    // Windows could open, and the session bus answers where one is named.
    running,
};

// Looks now. The answer can be wrong either way (a server out of sight, a socket that someone else
// keeps), so it only ever decides how a program's ending is judged, never whether one starts; where the
// looking itself fails, the session counts as running.
SessionPresence sessionPresence() noexcept;

} // namespace brimlow
