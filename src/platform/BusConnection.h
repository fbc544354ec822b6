#pragma once

#include "platform/DBusMessage.h"
#include "platform/FileDescriptor.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimlow {

// A short exchange with the session bus, spoken without a D-Bus library so that the core's callers
// (the status-line command among them) load none. Every step waits at most until one deadline, set
// when the connection opens. It authenticates as our user (EXTERNAL) and does not wait for the bus to
// agree before it sends its first messages, as the protocol allows: a refusal shows when it reads.
class BusConnection {
public:
    using Clock = std::chrono::steady_clock;

    // Connects to the first address of DBUS_SESSION_BUS_ADDRESS that takes a connection and asks to
    // authenticate. False without that variable or an address that connects, or at the deadline; it
    // never starts a bus.
    bool open(Clock::time_point deadline);
    bool isOpen() const { return socket_.get() >= 0; }
    // Sends the encoded messages whole; the first call also ends the authentication. The first
    // message must be Hello. False when it could not, after which the connection is closed.
    bool send(std::string_view messages);
    // The next message from the bus. Nothing at the deadline, when the bus refused us, hung up or
    // sent bytes that are no message (a message longer than the connection ever expects is none);
    // the connection is closed then. Before it sleeps waiting for the bus, it polls the socket for
    // `polling`, giving the processor away in between: worth it where the answer is due in a fraction
    // of a millisecond and waking from sleep would take longer.
    std::optional<DBusMessage> receive(std::chrono::microseconds polling = std::chrono::microseconds::zero());
    void close() { socket_.reset(); }

    // The call that starts every connection; the bus answers it with our unique name.
    static DBusMessage hello(std::uint32_t serial);

private:
    // What arrived so far, as far as it goes: the answer to the authentication, then a whole message.
    std::optional<DBusMessage> nextReceived();

    FileDescriptor socket_;
    Clock::time_point deadline_{};
    std::string received_;
    bool begun_ = false;
    bool authenticated_ = false;
};

} // namespace brimlow
