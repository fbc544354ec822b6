#include "platform/LimitsChangedSignal.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <systemd/sd-bus.h>
#include <type_traits>

namespace brimlow {

namespace {

// Long enough for a busy bus, short enough that a wedged one cannot hold up a status update.
constexpr std::chrono::milliseconds busTimeout{1000};

// sd-bus, opened on first use. The status-line process starts on every Claude Code status update and
// most runs send nothing, so it does not pay for loading libsystemd and its dependencies at start.
struct SdBus {
    decltype(&sd_bus_new) busNew = nullptr;
    decltype(&sd_bus_set_address) setAddress = nullptr;
    decltype(&sd_bus_set_bus_client) setBusClient = nullptr;
    decltype(&sd_bus_start) start = nullptr;
    decltype(&sd_bus_emit_signal) emitSignal = nullptr;
    decltype(&sd_bus_process) process = nullptr;
    decltype(&sd_bus_wait) wait = nullptr;
    decltype(&sd_bus_is_ready) isReady = nullptr;
    decltype(&sd_bus_get_n_queued_write) queuedWrites = nullptr;
    decltype(&sd_bus_close) close = nullptr;
    decltype(&sd_bus_unref) unref = nullptr;

    static const SdBus* load() noexcept {
        static const SdBus* const loaded = []() -> const SdBus* {
            void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!library) {
                return nullptr;
            }
            static SdBus bus;
            bool complete = true;
            auto bind = [&](auto& function, const char* name) {
                function =
                    reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
                complete = complete && function;
            };
            bind(bus.busNew, "sd_bus_new");
            bind(bus.setAddress, "sd_bus_set_address");
            bind(bus.setBusClient, "sd_bus_set_bus_client");
            bind(bus.start, "sd_bus_start");
            bind(bus.emitSignal, "sd_bus_emit_signal");
            bind(bus.process, "sd_bus_process");
            bind(bus.wait, "sd_bus_wait");
            bind(bus.isReady, "sd_bus_is_ready");
            bind(bus.queuedWrites, "sd_bus_get_n_queued_write");
            bind(bus.close, "sd_bus_close");
            bind(bus.unref, "sd_bus_unref");
            return complete ? &bus : nullptr;
        }();
        return loaded;
    }
};

// Drives the connection until the bus has accepted us and everything queued is written, or until the
// deadline. sd_bus_flush would wait for the bus's own authentication timeout, a minute and more on a bus
// that accepts the connection but never answers.
bool deliveredBefore(const SdBus& sd, sd_bus* bus, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const int processed = sd.process(bus, nullptr);
        if (processed < 0) {
            return false;
        }
        std::uint64_t queued = 0;
        if (processed == 0 && sd.isReady(bus) > 0 && sd.queuedWrites(bus, &queued) >= 0 && queued == 0) {
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (processed == 0 && sd.wait(bus, static_cast<std::uint64_t>(left.count())) < 0) {
            return false;
        }
    }
}

} // namespace

bool LimitsChangedSignal::post() noexcept {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        return false;
    }
    const SdBus* sd = SdBus::load();
    if (!sd) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + busTimeout;
    sd_bus* bus = nullptr;
    if (sd->busNew(&bus) < 0) {
        return false;
    }
    const bool sent = sd->setAddress(bus, address) >= 0 && sd->setBusClient(bus, 1) >= 0 &&
                      sd->start(bus) >= 0 && sd->emitSignal(bus, path, interface, member, nullptr) >= 0 &&
                      deliveredBefore(*sd, bus, deadline);
    // Closed without another flush, which could block again.
    sd->close(bus);
    sd->unref(bus);
    return sent;
}

} // namespace brimlow
