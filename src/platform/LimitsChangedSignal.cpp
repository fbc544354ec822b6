#include "platform/LimitsChangedSignal.h"

#include <cstdlib>
#include <dlfcn.h>
#include <systemd/sd-bus.h>
#include <type_traits>

namespace brimlow {

namespace {

// Long enough for a busy bus, short enough that a wedged one cannot hold up a status update.
constexpr uint64_t busTimeoutMicroseconds = 1'000'000;

// sd-bus, opened on first use. The status-line process starts on every Claude Code status update and
// most runs send nothing, so it does not pay for loading libsystemd and its dependencies at start.
struct SdBus {
    decltype(&sd_bus_new) busNew = nullptr;
    decltype(&sd_bus_set_address) setAddress = nullptr;
    decltype(&sd_bus_set_bus_client) setBusClient = nullptr;
    decltype(&sd_bus_set_method_call_timeout) setMethodCallTimeout = nullptr;
    decltype(&sd_bus_start) start = nullptr;
    decltype(&sd_bus_emit_signal) emitSignal = nullptr;
    decltype(&sd_bus_flush) flush = nullptr;
    decltype(&sd_bus_flush_close_unref) flushCloseUnref = nullptr;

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
            bind(bus.setMethodCallTimeout, "sd_bus_set_method_call_timeout");
            bind(bus.start, "sd_bus_start");
            bind(bus.emitSignal, "sd_bus_emit_signal");
            bind(bus.flush, "sd_bus_flush");
            bind(bus.flushCloseUnref, "sd_bus_flush_close_unref");
            return complete ? &bus : nullptr;
        }();
        return loaded;
    }
};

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
    sd_bus* bus = nullptr;
    if (sd->busNew(&bus) < 0) {
        return false;
    }
    const bool sent = sd->setAddress(bus, address) >= 0 && sd->setBusClient(bus, 1) >= 0 &&
                      sd->setMethodCallTimeout(bus, busTimeoutMicroseconds) >= 0 && sd->start(bus) >= 0 &&
                      sd->emitSignal(bus, path, interface, member, nullptr) >= 0 && sd->flush(bus) >= 0;
    sd->flushCloseUnref(bus);
    return sent;
}

} // namespace brimlow
