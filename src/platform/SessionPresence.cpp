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

bool waylandRuns() {
    const std::string_view display = variable("WAYLAND_DISPLAY");
    if (display.empty()) {
        return true;
    }
    const std::string path = display.starts_with('/')
                                 ? std::string(display)
                                 : std::string(variable("XDG_RUNTIME_DIR")) + "/" + std::string(display);
    return answers({BusAddress::Kind::path, path});
}

// A local X display (":0", ":1.0", "unix:0") listens at /tmp/.X11-unix/X<number>, in the abstract
// namespace, on disk or both; a display on another host is not looked at.
bool x11Runs() {
    std::string_view display = variable("DISPLAY");
    if (display.starts_with("unix:")) {
        display.remove_prefix(4);
    }
    if (!display.starts_with(':')) {
        return true;
    }
    display.remove_prefix(1);
    const std::string number(display.substr(0, display.find('.')));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return true;
    }
    const std::string socket = "/tmp/.X11-unix/X" + number;
    return answers({BusAddress::Kind::abstract, socket}) || answers({BusAddress::Kind::path, socket});
}

} // namespace

bool sessionStillRuns() noexcept {
    try {
        return busRuns() && waylandRuns() && x11Runs();
    } catch (...) {
        return true;
    }
}

} // namespace brimlow
