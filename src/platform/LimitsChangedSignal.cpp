#include "platform/LimitsChangedSignal.h"

#include "platform/DBusMessage.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace brimlow {

// The status-line process starts on every Claude Code status update, so it speaks the few bytes of
// D-Bus it needs itself instead of loading a D-Bus library: it connects, authenticates, says Hello,
// sends the signal and waits for the answer to the Hello, all in one round trip.

namespace {

// Long enough for a busy bus, short enough that a wedged one cannot hold up a status update.
constexpr std::chrono::milliseconds busTimeout{1000};
// The bus answers within a fraction of a millisecond. Sleeping until it does would add the wake-up of
// an idle processor to every status update that stores (more than the answer itself takes on a
// virtual machine), so the socket is polled for this long first.
constexpr std::chrono::microseconds answerPolling{1000};
constexpr std::uint32_t helloSerial = 1;
constexpr std::uint32_t signalSerial = 2;

// The Hello and the signal in one piece: the bus reads the signal together with the Hello.
std::string helloAndSignal() {
    DBusMessage signal;
    signal.type = DBusMessage::Type::signal;
    signal.serial = signalSerial;
    signal.path = LimitsChangedSignal::path;
    signal.interface = LimitsChangedSignal::interface;
    signal.member = LimitsChangedSignal::member;
    return BusConnection::hello(helloSerial).encode() + signal.encode();
}

// Waits for the answer to the Hello: the bus handles a connection's messages in order, so once that
// answer is here the bus has the signal too, which came with the Hello.
bool confirmation(BusConnection& connection) {
    while (const std::optional<DBusMessage> message = connection.receive(answerPolling)) {
        if (message->replySerial == helloSerial) {
            return message->type == DBusMessage::Type::methodReturn;
        }
    }
    return false;
}

} // namespace

bool LimitsChangedSignal::post() noexcept {
    Sender sender;
    return sender.send() && sender.finish();
}

bool LimitsChangedSignal::Sender::open() noexcept {
    if (opened_) {
        return false;
    }
    opened_ = true;
    try {
        return connection_.open(BusConnection::Clock::now() + busTimeout);
    } catch (...) {
        // Out of memory: the signal is not sent, as with any other failure.
        connection_.close();
        return false;
    }
}

bool LimitsChangedSignal::Sender::send() noexcept {
    // A connection that failed is not tried again: the one-second limit holds for all steps together.
    if (sent_ || (!opened_ && !open()) || !connection_.isOpen()) {
        return false;
    }
    sent_ = true;
    try {
        return connection_.send(helloAndSignal());
    } catch (...) {
        // Out of memory: as any other failure.
        connection_.close();
        return false;
    }
}

bool LimitsChangedSignal::Sender::finish() noexcept {
    BusConnection connection = std::move(connection_);
    connection_.close();
    if (!connection.isOpen() || !sent_) {
        return false;
    }
    try {
        return confirmation(connection);
    } catch (...) {
        return false;
    }
}

} // namespace brimlow
