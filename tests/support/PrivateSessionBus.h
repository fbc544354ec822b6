#pragma once

#include "platform/ChildProcess.h"
#include "platform/LimitsChangedSignal.h"
#include "support/TemporaryHome.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace brimlow::testing {

// Reads a child's output line by line, each wait bounded.
class OutputLines {
public:
    explicit OutputLines(const ChildProcess& child) : child_(child) {}

    // The next line, or nothing when none came before the deadline or the output ended.
    std::optional<std::string> next(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            if (const auto end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd fd{child_.outputFd(), POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t count = ::read(child_.outputFd(), buffer, sizeof buffer);
            if (count <= 0) {
                return std::nullopt;
            }
            pending_.append(buffer, static_cast<std::size_t>(count));
        }
    }

private:
    const ChildProcess& child_;
    std::string pending_;
};

// The configuration file of a session bus for tests.
struct BusConfig {
    std::string file = BRIMLOW_TEST_BUS_CONFIG;

    // The tests' configuration, except that the bus takes at most `connections` connections of this
    // user at once and refuses any more, as a session bus at its limits does; written into `folder`.
    static BusConfig limitedTo(int connections, const TemporaryFolder& folder) {
        BusConfig config{(folder.path() / "limited-session-bus.conf").string()};
        std::ofstream out(config.file);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <include>" BRIMLOW_TEST_BUS_CONFIG "</include>\n"
               "  <limit name=\"max_connections_per_user\">"
            << connections << "</limit>\n</busconfig>\n";
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + config.file);
        }
        return config;
    }
};

// A session bus of the test's own: a dbus-daemon started for the test, named by
// DBUS_SESSION_BUS_ADDRESS while the object lives, so tests need no bus of the machine. It listens
// where `listenAddress` says (a socket in a fresh temporary folder when none is given). Its
// configuration has no activatable services, so nothing the test does starts another process.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const std::optional<std::string>& listenAddress = std::nullopt)
        : PrivateSessionBus(BusConfig{}, listenAddress) {}
    explicit PrivateSessionBus(const BusConfig& config,
                               const std::optional<std::string>& listenAddress = std::nullopt)
        : daemon_(ChildProcess::spawn(
              SpawnOptions{"/usr/bin/dbus-daemon", arguments(config, listenAddress), {}, {}})),
          address_(readAddress()), environment_("DBUS_SESSION_BUS_ADDRESS", address_) {}

    const std::string& address() const { return address_; }

private:
    static std::vector<std::string> arguments(const BusConfig& config,
                                              const std::optional<std::string>& listenAddress) {
        std::vector<std::string> arguments{"--config-file=" + config.file, "--nofork", "--nopidfile",
                                           "--print-address=1"};
        if (listenAddress) {
            arguments.push_back("--address=" + *listenAddress);
        }
        return arguments;
    }

    std::string readAddress() {
        OutputLines lines(daemon_);
        if (auto line = lines.next(std::chrono::steady_clock::now() + std::chrono::seconds(10))) {
            return *line;
        }
        throw std::runtime_error("dbus-daemon gave no address");
    }

    ChildProcess daemon_;
    std::string address_;
    ScopedEnvironment environment_;
};

// Counts the limits-changed signals that dbus-monitor sees on a bus (the one named by
// DBUS_SESSION_BUS_ADDRESS when no address is given).
class LimitsChangedListener {
public:
    explicit LimitsChangedListener(std::optional<std::string> address = std::nullopt)
        : monitor_(ChildProcess::spawn(
              SpawnOptions{"/usr/bin/dbus-monitor",
                           {"--address", address ? *address : busFromEnvironment(),
                            std::string("type='signal',interface='") + LimitsChangedSignal::interface + "'"},
                           std::nullopt,
                           std::nullopt})),
          lines_(monitor_) {
        // A monitor first sees its own name come and go; after that it sees everything.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (auto line = lines_.next(deadline)) {
            if (line->find("member=NameLost") != std::string::npos) {
                return;
            }
        }
        throw std::runtime_error("dbus-monitor did not start monitoring");
    }

    // Reads what the monitor printed until `count` signals have been seen in total or the time is up.
    // Each must be exactly our signal: our path, interface and member, sent to no one in particular.
    int waitFor(int count, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (received_ < count) {
            const auto line = lines_.next(deadline);
            if (!line) {
                break;
            }
            if (line->starts_with("signal ")) {
                const std::string expected = std::string("destination=(null destination) serial=2 path=") +
                                             LimitsChangedSignal::path +
                                             "; interface=" + LimitsChangedSignal::interface +
                                             "; member=" + LimitsChangedSignal::member;
                if (!line->ends_with(expected)) {
                    throw std::runtime_error("unexpected signal: " + *line);
                }
                ++received_;
            }
        }
        return received_;
    }

private:
    static std::string busFromEnvironment() {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address) {
            throw std::runtime_error("no session bus to listen on");
        }
        return address;
    }

    ChildProcess monitor_;
    OutputLines lines_;
    int received_ = 0;
};

} // namespace brimlow::testing
