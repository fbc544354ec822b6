#pragma once

#include "platform/BusConnection.h"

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

    // The same in steps, so that the bus's answers come while the caller does its own work:
    // open() connects and asks to authenticate, send() completes the authentication, says Hello and
    // sends the signal, finish() waits for the answer to the Hello. None of them waits for the bus but
    // finish(). Until send(), the bus has no name for the connection and tells nobody of it, so a
    // sender that is destroyed unsent has cost a connection and nothing else. The one-second limit
    // counts from the first step.
    class Sender {
    public:
        // False when there is no bus to talk to, or open() was called before.
        bool open() noexcept;
        // Opens first when open() was not called. False when there is no bus, opening failed or the
        // signal was sent already.
        bool send() noexcept;
        // Whether the bus took the signal; closes the connection. False when nothing was sent.
        bool finish() noexcept;

    private:
        BusConnection connection_;
        bool opened_ = false;
        bool sent_ = false;
    };
};

} // namespace brimlow
