#include "platform/SessionPresence.h"

#include "platform/BusAddress.h"
#include "platform/FileDescriptor.h"

#include <array>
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

bool waylandAnswers() {
    const std::string_view display = variable("WAYLAND_DISPLAY");
    if (display.empty()) {
        return false;
    }
    const std::string path = display.starts_with('/')
                                 ? std::string(display)
                                 : std::string(variable("XDG_RUNTIME_DIR")) + "/" + std::string(display);
    return answers({BusAddress::Kind::path, path});
}

// A local X display (":0", ":1.0", "unix:0") listens at /tmp/.X11-unix/X<number>, in the abstract
// namespace, on disk or both; a display on another host is named but not looked at.
bool x11Answers() {
    std::string_view display = variable("DISPLAY");
    if (display.empty()) {
        return false;
    }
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

// Whether the platform the toolkit tries first ("offscreen", or "eglfs:/dev/fb1;xcb": the first entry
// of the list, without its options) draws without a display server.
bool platformNeedsNoDisplay() {
    std::string_view platform = variable("QT_QPA_PLATFORM");
    platform = platform.substr(0, platform.find(';'));
    platform = platform.substr(0, platform.find(':'));
    constexpr std::array<std::string_view, 7> withoutDisplay = {
        "offscreen", "minimal", "minimalegl", "linuxfb", "eglfs", "vnc", "vkkhrdisplay"};
    for (const std::string_view name : withoutDisplay) {
        if (platform == name) {
            return true;
        }
    }
    return false;
}

bool displayAnswers() {
    return platformNeedsNoDisplay() || waylandAnswers() || x11Answers();
}

} // namespace

bool sessionDisplayAnswers() noexcept {
    try {
        return displayAnswers();
    } catch (...) {
        return true;
    }
}

bool sessionStillRuns() noexcept {
    try {
        const bool named = !variable("DISPLAY").empty() || !variable("WAYLAND_DISPLAY").empty() ||
                           !variable("DBUS_SESSION_BUS_ADDRESS").empty();
        return named && busRuns() && displayAnswers();
    } catch (...) {
        return true;
    }
}

} // namespace brimlow
