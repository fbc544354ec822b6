#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow {

// One Unix-socket address of a D-Bus bus: a socket path, or a name in the abstract namespace.
struct BusAddress {
    enum class Kind { path, abstract };

    Kind kind = Kind::path;
    std::string name;

    bool operator==(const BusAddress&) const = default;

    // The Unix-socket addresses of a D-Bus address list ("unix:path=/run/user/1000/bus",
    // "unix:abstract=/tmp/dbus-x,guid=..."; entries separated by ";"), in order, with their escapes
    // ("%2f") undone. Other transports, listening-only forms (such as "unix:tmpdir=") and malformed
    // entries are skipped; "autolaunch:" therefore never starts a bus.
    static std::vector<BusAddress> parseList(std::string_view addresses);

    // A connected, non-blocking, close-on-exec stream socket to the address, or -1. A full backlog
    // refuses a non-blocking connect for now: that is tried again until the deadline.
    int connect(std::chrono::steady_clock::time_point deadline) const;
};

} // namespace brimlow
