#pragma once

#include "platform/FileDescriptor.h"

#include <chrono>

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

    // The same in two steps, so that the bus's answer can come while the caller writes the file the
    // signal announces: begin() connects, authenticates and says Hello without waiting; finish() sends
    // the signal and waits for the answer to the Hello. The one-second limit counts from begin().
    // Destroying a sender that did not finish sends nothing.
    class Sender {
    public:
        // False when there is no bus to talk to; finish() then sends nothing.
        bool begin() noexcept;
        // Whether the bus took the signal.
        bool finish() noexcept;

    private:
        FileDescriptor connection_;
        std::chrono::steady_clock::time_point deadline_{};
    };
};

} // namespace brimlow
