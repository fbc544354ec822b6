#include "platform/BusConnection.h"

#include "platform/BusAddress.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace brimlow {

namespace {

using Clock = BusConnection::Clock;

// The bus answers the authentication with one short line ("OK" and its id); anything longer is no bus.
constexpr std::size_t longestAuthenticationAnswer = 4096;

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

} // namespace

bool BusConnection::open(Clock::time_point deadline) {
    const char* addresses = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (isOpen() || !addresses || !*addresses) {
        return false;
    }
    deadline_ = deadline;
    // The first address that takes the connection is the bus; later ones are not tried after it.
    for (const BusAddress& address : BusAddress::parseList(addresses)) {
        FileDescriptor socket(address.connect(deadline_));
        if (socket.get() >= 0) {
            if (!sendAll(socket.get(), authentication(), deadline_)) {
                return false;
            }
            socket_ = std::move(socket);
            return true;
        }
    }
    return false;
}

bool BusConnection::send(std::string_view messages) {
    if (!isOpen()) {
        return false;
    }
    // The bus reads the messages that follow BEGIN in order, in the same piece.
    const bool sent = begun_ ? sendAll(socket_.get(), messages, deadline_)
                             : sendAll(socket_.get(), "BEGIN\r\n" + std::string(messages), deadline_);
    begun_ = true;
    if (!sent) {
        close();
    }
    return sent;
}

std::optional<DBusMessage> BusConnection::receive(std::chrono::microseconds polling) {
    const Clock::time_point pollUntil = std::min(deadline_, Clock::now() + polling);
    char buffer[4096];
    while (isOpen()) {
        // A peer that keeps sending never leaves the socket empty, so the deadline is checked on every
        // pass, not only before a wait.
        if (Clock::now() >= deadline_) {
            close();
            break;
        }
        if (std::optional<DBusMessage> message = nextReceived()) {
            return message;
        }
        if (!isOpen()) {
            break;
        }
        const ssize_t count = ::recv(socket_.get(), buffer, sizeof buffer, 0);
        if (count > 0) {
            received_.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0) {
            close(); // the bus hung up
        } else if (errno == EAGAIN) {
            if (Clock::now() < pollUntil) {
                ::sched_yield();
            } else if (!waitFor(socket_.get(), POLLIN, deadline_)) {
                close();
            }
        } else if (errno != EINTR) {
            close();
        }
    }
    return std::nullopt;
}

std::optional<DBusMessage> BusConnection::nextReceived() {
    if (!authenticated_) {
        const std::size_t lineEnd = received_.find("\r\n");
        if (lineEnd == std::string::npos) {
            if (received_.size() > longestAuthenticationAnswer) {
                close();
            }
            return std::nullopt;
        }
        if (!received_.starts_with("OK ")) {
            close(); // REJECTED, ERROR or anything else: not our bus
            return std::nullopt;
        }
        received_.erase(0, lineEnd + 2);
        authenticated_ = true;
    }
    // A message longer than lengthAtStart allows is none, so what waits here stays bounded.
    const std::optional<std::size_t> length = DBusMessage::lengthAtStart(received_);
    if (!length) {
        return std::nullopt;
    }
    std::optional<DBusMessage> message = *length > 0 ? DBusMessage::decode(received_) : std::nullopt;
    if (!message) {
        close();
        return std::nullopt;
    }
    received_.erase(0, *length);
    return message;
}

DBusMessage BusConnection::hello(std::uint32_t serial) {
    DBusMessage hello;
    hello.type = DBusMessage::Type::methodCall;
    hello.serial = serial;
    hello.path = "/org/freedesktop/DBus";
    hello.interface = "org.freedesktop.DBus";
    hello.member = "Hello";
    hello.destination = "org.freedesktop.DBus";
    return hello;
}

} // namespace brimlow
