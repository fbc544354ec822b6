#pragma once

// What a display check or a toolkit meets where the test sets up a session: sockets of the test's own
// where a bus or a display server would be.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace brimlow::testing {

// A Unix stream socket of the test's own at `path`: one that takes connections, as a bus or a display
// server does, or one bound there that nobody listens on, as a server that is gone leaves it.
class UnixSocket {
public:
    UnixSocket(const std::string& path, bool listening) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            EXPECT_EQ(::listen(socket_, 64), 0);
        }
    }
    ~UnixSocket() { ::close(socket_); }
    UnixSocket(const UnixSocket&) = delete;
    UnixSocket& operator=(const UnixSocket&) = delete;

    int socket() const { return socket_; }

private:
    int socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
};

// An X server of the test's own that listens on TCP only, at localhost:6000+N for the display ":N" it
// names, as one on another system beside this one does.
class TcpOnlyDisplay {
public:
    TcpOnlyDisplay() {
        for (int number = 100; number < 3000; ++number) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                EXPECT_EQ(::listen(socket_, 64), 0);
                name_ = ":" + std::to_string(number);
                return;
            }
        }
        ADD_FAILURE() << "no free port for a display";
    }
    ~TcpOnlyDisplay() { ::close(socket_); }
    TcpOnlyDisplay(const TcpOnlyDisplay&) = delete;
    TcpOnlyDisplay& operator=(const TcpOnlyDisplay&) = delete;

    const std::string& name() const { return name_; }
    int socket() const { return socket_; }

private:
    int socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::string name_;
};

// Takes each connection to a listening socket, sends it `answer` (if any) and hangs up, on a thread of
// its own, until it goes.
class HangingUp {
public:
    HangingUp(int listening, std::string answer) {
        answering_ = std::thread([this, listening, answer = std::move(answer)] {
            for (;;) {
                pollfd ready[2] = {{listening, POLLIN, 0}, {stop_, POLLIN, 0}};
                if (::poll(ready, 2, -1) < 0 || ready[1].revents != 0) {
                    return;
                }
                const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) {
                    continue;
                }
                if (!answer.empty()) {
                    (void)::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
                }
                ::close(connection);
            }
        });
    }
    ~HangingUp() {
        const std::uint64_t one = 1;
        (void)::write(stop_, &one, sizeof one);
        answering_.join();
        ::close(stop_);
    }
    HangingUp(const HangingUp&) = delete;
    HangingUp& operator=(const HangingUp&) = delete;

private:
    int stop_ = ::eventfd(0, EFD_CLOEXEC);
    std::thread answering_;
};

// Another program that listens on the TCP port of the X display ":N" where no X server runs, and answers
// whatever comes with an error and hangs up, as a web server on port 6000+N would.
class OtherServiceOnDisplayPort {
public:
    // The display whose port it holds, ":N".
    const std::string& name() const { return listening_.name(); }

private:
    TcpOnlyDisplay listening_;
    HangingUp answering_{listening_.socket(), "HTTP/1.0 400 Bad Request\r\n\r\n"};
};

// A compositor's socket at `path` that takes each connection and closes it at once, as a compositor
// that breaks down while a client connects does.
class ClosingSocket {
public:
    explicit ClosingSocket(const std::string& path) : listening_(path, true) {}

private:
    UnixSocket listening_;
    HangingUp closing_{listening_.socket(), ""};
};

} // namespace brimlow::testing
