/*
 * Checks MainLoopBus, an sd-bus connection whose replies and name-owner changes are delivered
 * through the Qt event loop. call and watchNameOwner return a Slot, and the callback lives only as
 * long as that Slot. The owner callback receives the new owner's unique name, or an empty string
 * once the name is released. The second test ends the bus under a pending call: the call must
 * fail, the connection must report closed and the event loop must keep running.
 */
#include "desktop/MainLoopBus.h"
#include "support/TrayBus.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <systemd/sd-bus.h>

namespace brimlow {
namespace {

using testing::runEventLoopUntil;

constexpr const char* busService = "org.freedesktop.DBus";
constexpr const char* busPath = "/org/freedesktop/DBus";

// read_basic returns a positive value only when a string was read, so an error reply or a reply
// without a string gives nullopt.
std::optional<QString> textOf(sd_bus_message* reply) {
    const char* text = nullptr;
    if (MainLoopBus::isError(reply) || sd_bus_message_read_basic(reply, 's', &text) <= 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(text);
}

TEST(MainLoopBusTest, AnswersAndOwnerChangesArriveInTheEventLoop) {
    testing::TrayBus bus;
    MainLoopBus connection(bus.address());
    ASSERT_TRUE(connection.isOpen());
    // Connecting does not wait for the bus: the greeting is answered in the event loop.
    EXPECT_EQ(connection.uniqueName(), QString());

    std::vector<QString> owners;
    // The watch Slot is kept until the end of the test, so both owner changes reach the callback.
    MainLoopBus::Slot watch =
        connection.watchNameOwner(QStringLiteral("net.quillonworks.brimlow.Probe"),
                                  [&](const QString& owner) { owners.push_back(owner); });
    std::optional<QString> ownerOfBus;
    // The bus daemon is asked who owns its own name, and it answers with that name itself.
    MainLoopBus::Slot call = connection.call(busService, busPath, busService, "GetNameOwner", {busService},
                                             [&](sd_bus_message* reply) { ownerOfBus = textOf(reply); });
    ASSERT_TRUE(runEventLoopUntil([&] { return ownerOfBus.has_value(); }));
    EXPECT_EQ(*ownerOfBus, QStringLiteral("org.freedesktop.DBus"));
    // Once a reply has come, the greeting has been answered too, and the unique name of the form
    // ":..." is known.
    EXPECT_TRUE(connection.uniqueName().startsWith(u':'));

    // A dropped call is never answered, even when its reply comes.
    bool droppedAnswered = false;
    // The returned Slot is a temporary destroyed at the end of this statement, which drops the
    // callback.
    connection.call(busService, busPath, busService, "GetId", {},
                    [&](sd_bus_message*) { droppedAnswered = true; });
    bool errorSeen = false;
    // Assigning replaces the earlier Slot, whose callback has already run. A name with no owner
    // gives an error reply. Sent after GetId, waiting for this error gives GetId's reply time to
    // arrive.
    call =
        connection.call(busService, busPath, busService, "GetNameOwner", {"net.quillonworks.brimlow.Nobody"},
                        [&](sd_bus_message* reply) { errorSeen = MainLoopBus::isError(reply); });
    ASSERT_TRUE(runEventLoopUntil([&] { return errorSeen; }));
    EXPECT_FALSE(droppedAnswered);

    // Taking the name on the desktop connection makes that connection's unique name the owner;
    // releasing it makes the owner empty.
    ASSERT_TRUE(bus.desktop().registerService(QStringLiteral("net.quillonworks.brimlow.Probe")));
    ASSERT_TRUE(runEventLoopUntil([&] { return owners.size() == 1; }));
    EXPECT_EQ(owners[0], bus.desktop().baseService());
    bus.desktop().unregisterService(QStringLiteral("net.quillonworks.brimlow.Probe"));
    ASSERT_TRUE(runEventLoopUntil([&] { return owners.size() == 2; }));
    EXPECT_EQ(owners[1], QString());
}

// A peer that takes every call and never answers.
class SilentPeer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.quillonworks.brimlow.Silent")
public:
    int calls = 0;
public slots:
    void Wait() {
        ++calls;
        // The reply is delayed and never sent, so the caller waits until the bus ends.
        setDelayedReply(true);
    }
};

TEST(MainLoopBusTest, ABusThatEndsFailsWhatWaitsForItAndLeavesTheLoopRunning) {
    // The bus is held in an optional so the test can end it partway through with reset.
    std::optional<testing::TrayBus> bus(std::in_place);
    SilentPeer peer;
    ASSERT_TRUE(
        bus->desktop().registerObject(QStringLiteral("/Silent"), &peer, QDBusConnection::ExportAllSlots));
    MainLoopBus connection(bus->address());
    std::optional<bool> failed;
    // No well-known name is registered, so the call is addressed to the desktop connection's
    // unique name.
    MainLoopBus::Slot call = connection.call(
        bus->desktop().baseService().toUtf8().constData(), "/Silent", "net.quillonworks.brimlow.Silent",
        "Wait", {}, [&](sd_bus_message* reply) { failed = MainLoopBus::isError(reply); });
    ASSERT_TRUE(runEventLoopUntil([&] { return peer.calls == 1; }));

    // The bus ends while Wait is still unanswered.
    bus.reset();
    ASSERT_TRUE(runEventLoopUntil([&] { return failed.has_value(); }));
    EXPECT_TRUE(*failed);
    EXPECT_FALSE(connection.isOpen());
    // On a closed connection a signal cannot be sent, and emitSignal reports false.
    EXPECT_FALSE(connection.emitSignal("/Silent", "net.quillonworks.brimlow.Silent", "Gone"));
    // The loop goes on: a timer still fires.
    bool ticked = false;
    QTimer::singleShot(20, [&] { ticked = true; });
    EXPECT_TRUE(runEventLoopUntil([&] { return ticked; }));
}

} // namespace
} // namespace brimlow

#include "MainLoopBusTest.moc"
