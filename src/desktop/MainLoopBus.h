#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;
struct sd_bus_vtable;

namespace brimlow {

// A D-Bus connection (sd-bus) that the event loop of the thread that made it drives: what it sends is
// written at once, and what arrives is handled on this thread, with nothing in between. Made for the tray
// item, whose icon changes ten times a second: served through QtDBus, every notice and every host's
// question crossed to QtDBus's connection thread and back, which cost the item more than the drawing.
//
// Nothing here waits for the bus: connecting, taking a name and calls finish in the event loop.
class MainLoopBus : public QObject {
    Q_OBJECT
public:
    struct SlotRelease {
        void operator()(sd_bus_slot* slot) const;
    };
    // A registration (an exported object, a pending call, a signal match) that lasts as long as this
    // handle; dropping the handle ends it, and a reply that comes later is not delivered.
    using Slot = std::unique_ptr<sd_bus_slot, SlotRelease>;
    // A method's reply (or error, see isError) as sd-bus hands it over; valid during the call only.
    using ReplyHandler = std::function<void(sd_bus_message* reply)>;

    // Connects to the bus at `address` (a D-Bus address); the session bus when empty. Unconnected when
    // there is no such bus: isOpen() is then false and every call fails.
    explicit MainLoopBus(const QString& address = QString(), QObject* parent = nullptr);
    ~MainLoopBus() override;

    bool isOpen() const;
    // The connection's unique name once the bus has answered its greeting; empty before.
    QString uniqueName() const;

    // Exports `vtable` (sd-bus's interface table) at `path` under `interface`; the getters and methods
    // get `owner` as their user data. An empty slot when the bus refuses.
    Slot addObject(const char* path, const char* interface, const sd_bus_vtable* vtable, void* owner);
    // Asks for a well-known name without waiting for the answer. False when it could not be sent.
    bool requestName(const QString& name);
    void releaseName(const QString& name);
    // Calls a method whose arguments are all strings. `handler` gets the reply or the error once it
    // comes (a bus that ends first counts as an error); never while the slot stands unanswered.
    Slot call(const char* destination, const char* path, const char* interface, const char* member,
              const std::vector<std::string>& strings, ReplyHandler handler);
    // Calls `changed` with the new owner (empty: none) whenever the owner of the well-known `name`
    // changes.
    Slot watchNameOwner(const QString& name, std::function<void(const QString& owner)> changed);
    // Emits a signal whose arguments are all strings. False when it could not be sent.
    bool emitSignal(const char* path, const char* interface, const char* member,
                    const std::vector<std::string>& strings = {});

    // Whether a reply is an error.
    static bool isError(sd_bus_message* reply);

private:
    // Handles what has arrived and what is due, then waits for the socket and the next deadline again.
    void process();
    // Points the socket notifiers and the timer at what the connection waits for now.
    void arm();

    sd_bus* bus_ = nullptr;
    QSocketNotifier* readable_ = nullptr;
    QSocketNotifier* writable_ = nullptr;
    QTimer* due_ = nullptr;
    // The deadline the timer was last started for (sd-bus's monotonic microseconds).
    std::uint64_t armedUntil_ = 0;
};

} // namespace brimlow
