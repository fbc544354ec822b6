#include "platform/SessionPresence.h"

#include "platform/BusAddress.h"
#include "platform/FileDescriptor.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow {

namespace {

// Whether a listening stream socket takes a connection at the address.
bool answers(const BusAddress& address) {
    return FileDescriptor(address.connect(std::chrono::steady_clock::now() + std::chrono::milliseconds(200)))
               .get() >= 0;
}

std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// A bus that is not named is not looked at, nor one reached by other means than a Unix socket.
bool busRuns() {
    const std::vector<BusAddress> addresses = BusAddress::parseList(variable("DBUS_SESSION_BUS_ADDRESS"));
    if (addresses.empty()) {
        return true;
    }
    for (const BusAddress& address : addresses) {
        if (answers(address)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool sessionEnded() noexcept {
    try {
        const bool named = !variable("DISPLAY").empty() || !variable("WAYLAND_DISPLAY").empty() ||
                           !variable("DBUS_SESSION_BUS_ADDRESS").empty();
        return !named || !busRuns();
    } catch (...) {
        return false;
    }
}

} // namespace brimlow
