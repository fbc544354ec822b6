#pragma once

namespace brimlow {

// The session-bus signal that tells the running application a limits file was written.
struct LimitsChangedSignal {
    static constexpr const char* path = "/net/quillonworks/brimlow";
    static constexpr const char* interface = "net.quillonworks.brimlow";
    static constexpr const char* member = "limitsChanged";

    // Emits the signal, without arguments, on the session bus named by DBUS_SESSION_BUS_ADDRESS.
    // Without that variable nothing is sent and no bus is started. Returns whether the signal went
    // out; a missing or unresponsive bus is not an error for the caller to handle. Gives up after about a
    // second on a bus that does not answer.
    static bool post() noexcept;
};

} // namespace brimlow
