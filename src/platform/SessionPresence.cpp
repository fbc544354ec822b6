#include "platform/SessionPresence.h"

#include "platform/BusAddress.h"
#include "platform/FileDescriptor.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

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

// The compositor's socket: WAYLAND_DISPLAY, a path or a name in the runtime folder, and "wayland-0"
// there when it is not set, as the toolkit's Wayland client library looks for one.
bool waylandAnswers() {
    std::string_view display = variable("WAYLAND_DISPLAY");
    if (display.empty()) {
        display = "wayland-0";
    }
    if (display.starts_with('/')) {
        return answers({BusAddress::Kind::path, std::string(display)});
    }
    const std::string_view runtime = variable("XDG_RUNTIME_DIR");
    return !runtime.empty() &&
           answers({BusAddress::Kind::path, std::string(runtime) + "/" + std::string(display)});
}

// Whether a server on this machine takes a TCP connection at `port`, on any address "localhost" has.
bool localhostAnswers(std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo("localhost", std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    bool answered = false;
    for (const addrinfo* address = found; address && !answered; address = address->ai_next) {
        const FileDescriptor socket(
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (socket.get() < 0) {
            continue;
        }
        if (::connect(socket.get(), address->ai_addr, address->ai_addrlen) == 0) {
            answered = true;
            continue;
        }
        if (errno != EINPROGRESS) {
            continue;
        }
        // Refused at once where nothing listens; a firewall that drops the packets costs the bound.
        pollfd waiting{socket.get(), POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        answered = ::poll(&waiting, 1, 200) == 1 &&
                   ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::freeaddrinfo(found);
    return answered;
}

// A local X display (":0", ":1.0", "unix:0") listens at /tmp/.X11-unix/X<number>, in the abstract
// namespace, on disk or both; one named without a host (":0") also on TCP at localhost:6000+<number>,
// which the toolkit's X library tries after the two sockets (an X server that listens on TCP only, such
// as one on another system beside this one). A display on another host is named but not looked at.
bool x11Answers() {
    std::string_view display = variable("DISPLAY");
    if (display.empty()) {
        return false;
    }
    const bool withoutHost = display.starts_with(':');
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
    if (answers({BusAddress::Kind::abstract, socket}) || answers({BusAddress::Kind::path, socket})) {
        return true;
    }
    if (!withoutHost || number.size() > 5) {
        return false;
    }
    const unsigned long port = 6000 + std::stoul(number);
    return port <= 65535 && localhostAnswers(static_cast<std::uint16_t>(port));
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

SessionPresence sessionPresence() noexcept {
    try {
        if (!displayAnswers()) {
            return SessionPresence::withoutDisplay;
        }
        const bool named = !variable("DISPLAY").empty() || !variable("WAYLAND_DISPLAY").empty() ||
                           !variable("DBUS_SESSION_BUS_ADDRESS").empty();
        return named && busRuns() ? SessionPresence::running : SessionPresence::gone;
    } catch (...) {
        return SessionPresence::running;
    }
}

} // namespace brimlow
