/*
 * Runs an sd-bus connection from the Qt event loop: two socket notifiers and a single-shot timer
 * call process, which drains sd-bus, and arm re-points them at whatever sd-bus waits for next. arm
 * is called after every send or registration, because queuing a message changes what the socket
 * must wait for. Registrations come back as Slot handles; for calls and name watches the C++
 * handler is moved to the heap and sd-bus deletes it when the slot is freed. Each public method
 * checks bus_ first, so after a failed constructor every call fails.
 */
#include "desktop/MainLoopBus.h"

#include <QSocketNotifier>
#include <QTimer>
#include <climits>
#include <ctime>
#include <poll.h>
#include <systemd/sd-bus.h>

namespace brimlow {

namespace {

// A slot whose user data is a Handler of ours: sd-bus deletes it together with the slot.
template <typename Handler> MainLoopBus::Slot slotOwning(sd_bus_slot* slot) {
    // The destroy callback runs when sd-bus frees the slot, so the handler lives exactly as long
    // as the registration.
    sd_bus_slot_set_destroy_callback(slot, [](void* handler) { delete static_cast<Handler*>(handler); });
    return MainLoopBus::Slot(slot);
}

std::uint64_t monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Same monotonic base as sd_bus_get_timeout; 2 s and 500000 ns give 2000500 microseconds.
    return std::uint64_t(now.tv_sec) * 1000000u + std::uint64_t(now.tv_nsec) / 1000u;
}

int appendStrings(sd_bus_message* message, const std::vector<std::string>& strings) {
    for (const std::string& text : strings) {
        // Stops at the first failure and returns its negative code; the caller then drops the
        // whole message.
        if (const int result = sd_bus_message_append_basic(message, 's', text.c_str()); result < 0) {
            return result;
        }
    }
    return 0;
}

} // namespace

void MainLoopBus::SlotRelease::operator()(sd_bus_slot* slot) const {
    sd_bus_slot_unref(slot);
}

MainLoopBus::MainLoopBus(const QString& address, QObject* parent) : QObject(parent) {
    int result = 0;
    // An empty address means the user's session bus.
    if (address.isEmpty()) {
        result = sd_bus_open_user(&bus_);
    } else {
        result = sd_bus_new(&bus_);
        if (result >= 0) {
            result = sd_bus_set_address(bus_, address.toUtf8().constData());
        }
        if (result >= 0) {
            // As a bus client, starting the connection also sends the greeting that earns the
            // unique name.
            result = sd_bus_set_bus_client(bus_, 1);
        }
        if (result >= 0) {
            result = sd_bus_start(bus_);
        }
    }
    if (result < 0) {
        // sd_bus_unref returns null, so bus_ ends up null and no notifiers or timer are made.
        bus_ = sd_bus_unref(bus_);
        return;
    }
    const int socket = sd_bus_get_fd(bus_);
    // One socket serves both directions; arm right below narrows the notifiers to what sd-bus
    // waits for.
    readable_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    writable_ = new QSocketNotifier(socket, QSocketNotifier::Write, this);
    due_ = new QTimer(this);
    due_->setSingleShot(true);
    connect(readable_, &QSocketNotifier::activated, this, &MainLoopBus::process);
    connect(writable_, &QSocketNotifier::activated, this, &MainLoopBus::process);
    connect(due_, &QTimer::timeout, this, &MainLoopBus::process);
    // The greeting still has to be written and its answer read.
    arm();
}

MainLoopBus::~MainLoopBus() {
    // Closing gives up the connection's names at once; the bus tells the hosts. Whatever is still queued
    // is dropped rather than waited for.
    sd_bus_close_unref(bus_);
}

bool MainLoopBus::isOpen() const {
    return bus_ && sd_bus_is_open(bus_) > 0;
}

QString MainLoopBus::uniqueName() const {
    const char* name = nullptr;
    // Asking before the greeting is answered would wait for it.
    if (!bus_ || sd_bus_is_ready(bus_) <= 0 || sd_bus_get_unique_name(bus_, &name) < 0) {
        return {};
    }
    return QString::fromUtf8(name);
}

MainLoopBus::Slot MainLoopBus::addObject(const char* path, const char* interface, const sd_bus_vtable* vtable,
                                         void* owner) {
    sd_bus_slot* slot = nullptr;
    // `owner` is passed as user data, not owned: it has to outlive the slot.
    if (!bus_ || sd_bus_add_object_vtable(bus_, &slot, path, interface, vtable, owner) < 0) {
        return {};
    }
    return Slot(slot);
}

bool MainLoopBus::requestName(const QString& name) {
    // No slot and no callback: the bus's answer is dropped, so true means only that the request
    // was queued.
    const bool sent =
        bus_ && sd_bus_request_name_async(bus_, nullptr, name.toUtf8().constData(), 0, nullptr, nullptr) >= 0;
    // Enables the writable notifier so the queued request gets written.
    arm();
    return sent;
}

void MainLoopBus::releaseName(const QString& name) {
    if (bus_) {
        sd_bus_release_name_async(bus_, nullptr, name.toUtf8().constData(), nullptr, nullptr);
        arm();
    }
}

MainLoopBus::Slot MainLoopBus::call(const char* destination, const char* path, const char* interface,
                                    const char* member, const std::vector<std::string>& strings,
                                    ReplyHandler handler) {
    if (!bus_) {
        return {};
    }
    sd_bus_message* message = nullptr;
    int result = sd_bus_message_new_method_call(bus_, &message, destination, path, interface, member);
    if (result >= 0) {
        result = appendStrings(message, strings);
    }
    // Made before the result is checked; deleted on failure, otherwise handed to the slot below.
    auto* owned = new ReplyHandler(std::move(handler));
    sd_bus_slot* slot = nullptr;
    if (result >= 0) {
        // Zero: the bus library's default time limit for a reply.
        result = sd_bus_call_async(
            bus_, &slot, message,
            [](sd_bus_message* reply, void* handler, sd_bus_error*) {
                (*static_cast<ReplyHandler*>(handler))(reply);
                // Zero tells sd-bus the reply was handled.
                return 0;
            },
            owned, 0);
    }
    // Our reference ends here whether or not the call was queued.
    sd_bus_message_unref(message);
    if (result < 0) {
        delete owned;
        return {};
    }
    arm();
    return slotOwning<ReplyHandler>(slot);
}

MainLoopBus::Slot MainLoopBus::watchNameOwner(const QString& name,
                                              std::function<void(const QString&)> changed) {
    if (!bus_) {
        return {};
    }
    // The name is one of ours, a well-known bus name: nothing in it needs quoting.
    const std::string rule = "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                             "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
                             name.toStdString() + "'";
    using Handler = std::function<void(const QString&)>;
    // Same ownership as in call: deleted on failure, otherwise owned by the slot.
    auto* owned = new Handler(std::move(changed));
    sd_bus_slot* slot = nullptr;
    const int result = sd_bus_add_match_async(
        bus_, &slot, rule.c_str(),
        [](sd_bus_message* message, void* handler, sd_bus_error*) {
            const char* owner = nullptr;
            const char* previous = nullptr;
            const char* changedName = nullptr;
            // NameOwnerChanged carries the name, the old owner and the new owner in that order;
            // only the new owner is passed on, empty once the name is given up.
            if (sd_bus_message_read(message, "sss", &changedName, &previous, &owner) >= 0) {
                (*static_cast<Handler*>(handler))(QString::fromUtf8(owner));
            }
            return 0;
        },
        nullptr, owned);
    if (result < 0) {
        delete owned;
        return {};
    }
    arm();
    return slotOwning<Handler>(slot);
}

bool MainLoopBus::emitSignal(const char* path, const char* interface, const char* member,
                             const std::vector<std::string>& strings) {
    if (!bus_) {
        return false;
    }
    sd_bus_message* message = nullptr;
    int result = sd_bus_message_new_signal(bus_, &message, path, interface, member);
    if (result >= 0) {
        result = appendStrings(message, strings);
    }
    if (result >= 0) {
        result = sd_bus_send(bus_, message, nullptr);
    }
    sd_bus_message_unref(message);
    arm();
    return result >= 0;
}

bool MainLoopBus::isError(sd_bus_message* reply) {
    // A null error name matches any error reply.
    return sd_bus_message_is_method_error(reply, nullptr) > 0;
}

void MainLoopBus::process() {
    int result = 0;
    // Each round handles one message or one due step; the loop ends when nothing is left.
    do {
        // sd_bus_process returns a positive value while it did work, zero when idle and a negative
        // value on failure; both of the latter end the loop.
        result = sd_bus_process(bus_, nullptr);
    } while (result > 0);
    arm();
}

void MainLoopBus::arm() {
    // readable_ is null only when the constructor failed.
    if (!bus_ || !readable_) {
        return;
    }
    const int events = sd_bus_get_events(bus_);
    // sd_bus_get_events is negative once the connection is closed.
    if (events < 0) {
        // The connection has ended: nothing more will come.
        readable_->setEnabled(false);
        writable_->setEnabled(false);
        due_->stop();
        return;
    }
    readable_->setEnabled(events & POLLIN);
    writable_->setEnabled(events & POLLOUT);
    std::uint64_t until = UINT64_MAX;
    // Zero from sd_bus_get_timeout, or UINT64_MAX, means no deadline, so nothing needs the timer.
    if (sd_bus_get_timeout(bus_, &until) <= 0 || until == UINT64_MAX) {
        due_->stop();
        return;
    }
    // A call waiting for its reply keeps its deadline over many rounds; the timer stands as it is.
    if (until == armedUntil_ && due_->isActive()) {
        // Restarting would only recompute the same wait after every message.
        return;
    }
    armedUntil_ = until;
    const std::uint64_t now = monotonicMicroseconds();
    // Rounds up: a deadline 1500 microseconds away gives (1500+999)/1000 = 2 ms, so the timer
    // never fires early; a passed deadline gives 0.
    const std::uint64_t waitMs = until > now ? (until - now + 999) / 1000 : 0;
    // QTimer takes an int, so very long waits are clamped to INT_MAX milliseconds.
    due_->start(int(std::min<std::uint64_t>(waitMs, INT_MAX)));
}

} // namespace brimlow
