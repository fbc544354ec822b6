#include "platform/SessionPresence.h"

#include "platform/BusAddress.h"
#include "platform/FileDescriptor.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

namespace brimlow {

namespace {

// Whether a listening stream socket takes a connection at the address; a full backlog counts as there.
bool answers(const BusAddress& address) {
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    const bool abstract = address.kind == BusAddress::Kind::abstract;
    if (address.name.empty() || address.name.size() + 1 > sizeof socketAddress.sun_path) {
        return false;
    }
    std::memcpy(socketAddress.sun_path + (abstract ? 1 : 0), address.name.data(), address.name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.name.size() + 1);
    const FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        return false;
    }
    return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&socketAddress), length) == 0 ||
           errno == EAGAIN || errno == EINPROGRESS;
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
