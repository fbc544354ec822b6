#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace brimlow {

// A transient scope unit of the systemd user manager holding one process, as desktops start one for
// each app they launch.
//
// A session may start Brimlow as a systemd user service. Under systemd 249 and older such a unit
// stops when its main process exits and kills everything left in its control group, so a process
// that Brimlow starts to outlive it (the update watcher, and the new release the watcher starts)
// would die with it. Moved into a scope of its own, that process no longer belongs to Brimlow's unit.
struct TransientScope {
    // The application's id in scope names: the name of its desktop entry.
    static constexpr const char* applicationId = "net.quillonworks.brimlow";
    static constexpr std::chrono::milliseconds defaultLimit{2500};

    // Call right after starting `pid`, a child that is to outlive the caller; once this returns, the
    // caller may exit. True once the systemd user manager on the session bus has moved `pid` into its
    // own new scope unit, unitName(pid): the manager has finished the job that started the scope. Only
    // the connection that owns the manager's name when this asks the bus is the manager: an answer to
    // the call or an end of the job from any other is passed over.
    // False when that is not known to have happened: no session bus, no systemd user manager on it
    // (no process is started to provide one), an error answer (such as a process that is gone), a
    // job that did not succeed, or no answer within `limit`. Nothing else is done, then, and the
    // caller goes on as it would without systemd. Blocks for at most `limit`; without a manager, only
    // as long as the bus takes to say so. Plain POSIX and a few bytes of D-Bus on a connection of its
    // own: it loads no library and leaves the caller's other connections and signals alone.
    static bool moveInto(pid_t pid, std::chrono::milliseconds limit = defaultLimit) noexcept;

    // "app-<applicationId, escaped>-<pid>.scope".
    static std::string unitName(pid_t pid);

    // `text` escaped as systemd escapes a part of a unit name: "/" becomes "-", and every byte but
    // ASCII letters, digits, ":", "_" and a "." that does not lead becomes "\xNN" (lower-case hex).
    static std::string escapedForUnitName(std::string_view text);
};

} // namespace brimlow
