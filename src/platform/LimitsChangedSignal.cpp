#include "platform/LimitsChangedSignal.h"

#include "platform/BusAddress.h"
#include "platform/DBusMessage.h"
#include "platform/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace brimlow {

// The status-line process starts on every Claude Code status update, so it speaks the few bytes of
// D-Bus it needs itself instead of loading a D-Bus library: it connects, authenticates, says Hello,
// sends the signal and waits for the answer to the Hello, all in one round trip.

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a busy bus, short enough that a wedged one cannot hold up a status update.
constexpr std::chrono::milliseconds busTimeout{1000};
// The bus answers within a fraction of a millisecond. Sleeping until it does would add the wake-up of
// an idle processor to every status update that stores (more than the answer itself takes on a
// virtual machine), so the socket is polled for this long first, giving the processor to anything
// else that wants it in between.
constexpr std::chrono::microseconds answerPolling{1000};
constexpr std::uint32_t helloSerial = 1;
constexpr std::uint32_t signalSerial = 2;
// More than a bus sends before its answer to Hello; anything longer is no bus we can use.
constexpr std::size_t longestAnswer = 1 << 20;

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the socket is ready for `events`; false at the deadline or on a hang-up without them.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const int left = millisecondsUntil(deadline);
        if (left <= 0) {
            return false;
        }
        pollfd descriptor{fd, events, 0};
        const int ready = ::poll(&descriptor, 1, left);
        if (ready > 0) {
            return (descriptor.revents & (events | POLLHUP | POLLERR)) != 0;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// A connected, non-blocking socket to the address, or -1.
int connectTo(const BusAddress& address, Clock::time_point deadline) {
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    const bool abstract = address.kind == BusAddress::Kind::abstract;
    // An abstract name starts after a zero byte; a path needs room for its terminating zero.
    if (address.name.size() + 1 > sizeof socketAddress.sun_path) {
        return -1;
    }
    std::memcpy(socketAddress.sun_path + (abstract ? 1 : 0), address.name.data(), address.name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.name.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), length) == 0) {
            return fd;
        }
        // A full backlog refuses a non-blocking connect for now; try again until the deadline.
        if (errno == EINTR || (errno == EAGAIN && Clock::now() < deadline)) {
            if (errno == EAGAIN) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            continue;
        }
        ::close(fd);
        return -1;
    }
}

bool sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno == EAGAIN) {
            if (!waitFor(fd, POLLOUT, deadline)) {
                return false;
            }
        } else if (!(sent < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

std::string signalMessage() {
    DBusMessage signal;
    signal.type = DBusMessage::Type::signal;
    signal.serial = signalSerial;
    signal.path = LimitsChangedSignal::path;
    signal.interface = LimitsChangedSignal::interface;
    signal.member = LimitsChangedSignal::member;
    return signal.encode();
}

// The authentication request: EXTERNAL authentication names our user id (its decimal digits,
// hex-encoded).
std::string authentication() {
    std::string request("\0AUTH EXTERNAL ", 15);
    for (const char digit : std::to_string(::geteuid())) {
        static constexpr char hex[] = "0123456789abcdef";
        request += hex[static_cast<unsigned char>(digit) >> 4];
        request += hex[static_cast<unsigned char>(digit) & 0xf];
    }
    request += "\r\n";
    return request;
}

// Everything after the authentication request, in one piece: the bus takes the messages that follow
// BEGIN in order, and reads the signal together with the Hello.
std::string helloAndSignal() {
    DBusMessage hello;
    hello.type = DBusMessage::Type::methodCall;
    hello.serial = helloSerial;
    hello.path = "/org/freedesktop/DBus";
    hello.interface = "org.freedesktop.DBus";
    hello.member = "Hello";
    hello.destination = "org.freedesktop.DBus";
    return "BEGIN\r\n" + hello.encode() + signalMessage();
}

// What the bus has said so far, read as far as it decides the outcome: accepted (the answer to Hello
// arrived, so the bus has the signal, which came after it), refused, or not yet known.
std::optional<bool> outcome(std::string& received, bool& authenticated) {
    if (!authenticated) {
        const std::size_t lineEnd = received.find("\r\n");
        if (lineEnd == std::string::npos) {
            return std::nullopt;
        }
        if (!received.starts_with("OK ")) {
            return false; // REJECTED, ERROR or anything else: not our bus
        }
        received.erase(0, lineEnd + 2);
        authenticated = true;
    }
    for (;;) {
        const std::optional<std::size_t> length = DBusMessage::lengthAtStart(received);
        if (!length) {
            return std::nullopt;
        }
        const std::optional<DBusMessage> message = DBusMessage::decodeHeader(received);
        if (!message) {
            return false;
        }
        if (message->replySerial == helloSerial) {
            return message->type == DBusMessage::Type::methodReturn;
        }
        received.erase(0, *length);
    }
}

// Waits for the answer to the Hello: the bus handles a connection's messages in order, so once that
// answer is here the bus has the signal too, which came with the Hello.
bool confirmation(int fd, Clock::time_point deadline) {
    const Clock::time_point pollUntil = std::min(deadline, Clock::now() + answerPolling);
    std::string received;
    bool authenticated = false;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count > 0) {
            received.append(buffer, static_cast<std::size_t>(count));
            if (const std::optional<bool> decided = outcome(received, authenticated)) {
                return *decided;
            }
            if (received.size() > longestAnswer) {
                return false;
            }
        } else if (count == 0) {
            return false; // the bus closed the connection
        } else if (errno == EAGAIN) {
            if (Clock::now() < pollUntil) {
                ::sched_yield();
            } else if (!waitFor(fd, POLLIN, deadline)) {
                return false;
            }
        } else if (errno != EINTR) {
            return false;
        }
    }
}

} // namespace

bool LimitsChangedSignal::post() noexcept {
    Sender sender;
    return sender.send() && sender.finish();
}

bool LimitsChangedSignal::Sender::open() noexcept {
    const char* addresses = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (opened_ || !addresses || !*addresses) {
        return false;
    }
    opened_ = true;
    try {
        deadline_ = Clock::now() + busTimeout;
        // The first address that takes the connection is the bus; later ones are not tried after it.
        for (const BusAddress& address : BusAddress::parseList(addresses)) {
            FileDescriptor socket(connectTo(address, deadline_));
            if (socket.get() >= 0) {
                if (!sendAll(socket.get(), authentication(), deadline_)) {
                    return false;
                }
                connection_.reset(socket.release());
                return true;
            }
        }
    } catch (...) {
        // Out of memory: the signal is not sent, as with any other failure.
    }
    return false;
}

bool LimitsChangedSignal::Sender::send() noexcept {
    // A connection that failed is not tried again: the one-second limit holds for all steps together.
    if (sent_ || (!opened_ && !open()) || connection_.get() < 0) {
        return false;
    }
    sent_ = true;
    try {
        if (sendAll(connection_.get(), helloAndSignal(), deadline_)) {
            return true;
        }
    } catch (...) {
        // Out of memory: as any other failure.
    }
    connection_.reset();
    return false;
}

bool LimitsChangedSignal::Sender::finish() noexcept {
    const FileDescriptor socket(connection_.release());
    if (socket.get() < 0 || !sent_) {
        return false;
    }
    try {
        return confirmation(socket.get(), deadline_);
    } catch (...) {
        return false;
    }
}

} // namespace brimlow
