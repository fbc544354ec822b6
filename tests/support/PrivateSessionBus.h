#pragma once

#include "platform/ChildProcess.h"
#include "platform/LimitsChangedSignal.h"
#include "support/TemporaryHome.h"

#include <chrono>
#include <memory>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <systemd/sd-bus.h>

namespace brimlow::testing {

// A session bus of the test's own: a dbus-daemon started for the test, named by
// DBUS_SESSION_BUS_ADDRESS while the object lives, so tests need no bus of the machine.
class PrivateSessionBus {
public:
    PrivateSessionBus()
        : daemon_(
              ChildProcess::spawn(SpawnOptions{"/usr/bin/dbus-daemon",
                                               {"--session", "--nofork", "--nopidfile", "--print-address=1"},
                                               {},
                                               {}})),
          address_(readAddress()), environment_("DBUS_SESSION_BUS_ADDRESS", address_) {}

    const std::string& address() const { return address_; }

private:
    std::string readAddress() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char c;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fd{daemon_.outputFd(), POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) {
                continue;
            }
            if (::read(daemon_.outputFd(), &c, 1) != 1) {
                break;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
        throw std::runtime_error("dbus-daemon gave no address");
    }

    ChildProcess daemon_;
    std::string address_;
    ScopedEnvironment environment_;
};

// Counts the limits-changed signals that reach the bus named by DBUS_SESSION_BUS_ADDRESS.
class LimitsChangedListener {
public:
    LimitsChangedListener() {
        sd_bus* bus = nullptr;
        if (sd_bus_open_user(&bus) < 0) {
            throw std::runtime_error("cannot connect to the session bus");
        }
        bus_.reset(bus);
        const std::string match = std::string("type='signal',interface='") + LimitsChangedSignal::interface +
                                  "',member='" + LimitsChangedSignal::member + "',path='" +
                                  LimitsChangedSignal::path + "'";
        if (sd_bus_add_match(bus, nullptr, match.c_str(), &LimitsChangedListener::onSignal, this) < 0) {
            throw std::runtime_error("cannot add the match");
        }
    }

    // Processes the bus until `count` signals have been seen in total or the time is up.
    int waitFor(int count, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (received_ < count && std::chrono::steady_clock::now() < deadline) {
            const int r = sd_bus_process(bus_.get(), nullptr);
            if (r < 0) {
                break;
            }
            if (r == 0) {
                sd_bus_wait(bus_.get(), 20'000);
            }
        }
        return received_;
    }

private:
    static int onSignal(sd_bus_message*, void* self, sd_bus_error*) {
        ++static_cast<LimitsChangedListener*>(self)->received_;
        return 0;
    }

    struct Unref {
        void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
    };
    std::unique_ptr<sd_bus, Unref> bus_;
    int received_ = 0;
};

} // namespace brimlow::testing
