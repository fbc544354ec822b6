#include "desktop/SingleInstance.h"

#include "connectors/ClaudeCodeSetupCommand.h"
#include "support/BusIntrospection.h"
#include "support/PrivateSessionBus.h"
#include "support/QtEventLoop.h"
#include "support/TemporaryHome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QProcess>
#include <atomic>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

namespace brimlow {
namespace {

using testing::runEventLoopUntil;

QDBusConnection connectTo(const testing::PrivateSessionBus& bus) {
    static std::atomic<int> counter{0};
    return QDBusConnection::connectToBus(QString::fromStdString(bus.address()),
                                         QStringLiteral("instance%1").arg(++counter));
}

TEST(SingleInstanceTest, ASecondLaunchAsksTheFirstToReopenAndHandsOver) {
    testing::qtApplication();
    testing::PrivateSessionBus bus;
    testing::TemporaryFolder runtime;

    SingleInstance first;
    int reopens = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopens; });
    ASSERT_EQ(first.claim(connectTo(bus), QString::fromStdString(runtime.string())),
              SingleInstance::Outcome::first);

    // The second launch blocks on its call as a real one would, so it runs on a thread of its own
    // while this one serves the first instance.
    auto second = std::async(std::launch::async, [&] {
        SingleInstance instance;
        return instance.claim(connectTo(bus), QString::fromStdString(runtime.string()));
    });
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(second.get(), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(reopens, 1);
}

TEST(SingleInstanceTest, TheApplicationInterfaceIsPublishedAsDeclaredAndOpenAlsoReopens) {
    testing::qtApplication();
    testing::PrivateSessionBus bus;
    testing::TemporaryFolder runtime;
    SingleInstance instance;
    int reopens = 0;
    QObject::connect(&instance, &SingleInstance::reopenRequested, [&] { ++reopens; });
    ASSERT_EQ(instance.claim(connectTo(bus), QString::fromStdString(runtime.string())),
              SingleInstance::Outcome::first);

    // A peer on a connection of its own; the instance answers from this thread's event loop.
    QDBusConnection peer = connectTo(bus);
    const auto call = [&](const QString& interface, const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(SingleInstance::busName),
                                                              QString::fromLatin1(SingleInstance::objectPath),
                                                              interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = peer.asyncCall(message);
        EXPECT_TRUE(runEventLoopUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    };
    const QDBusMessage introspection =
        call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {});
    const testing::BusMembers expected{
        {QStringLiteral("method Activate"), QStringLiteral("a{sv}")},
        {QStringLiteral("method Open"), QStringLiteral("asa{sv}")},
        {QStringLiteral("method ActivateAction"), QStringLiteral("sava{sv}")},
    };
    EXPECT_EQ(testing::membersOf(introspection.arguments().value(0).toString(),
                                 QStringLiteral("org.freedesktop.Application")),
              expected);

    const QString application = QStringLiteral("org.freedesktop.Application");
    EXPECT_EQ(call(application, QStringLiteral("Open"), {QStringList{}, QVariantMap()}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(application, QStringLiteral("ActivateAction"),
                   {QStringLiteral("quit"), QVariantList(), QVariantMap()})
                  .type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(reopens, 1);
    QDBusConnection::disconnectFromBus(peer.name());
}

TEST(SingleInstanceTest, WithoutABusTheLockFileDecidesUntilItsHolderEnds) {
    testing::qtApplication();
    testing::TemporaryFolder runtime;
    const QDBusConnection noBus(QStringLiteral("no bus"));
    ASSERT_FALSE(noBus.isConnected());

    std::optional<SingleInstance> first;
    first.emplace();
    ASSERT_EQ(first->claim(noBus, QString::fromStdString(runtime.string())), SingleInstance::Outcome::first);
    // flock locks belong to the open file, so a second open in this process contends like another one.
    SingleInstance second;
    EXPECT_EQ(second.claim(noBus, QString::fromStdString(runtime.string())),
              SingleInstance::Outcome::alreadyRunning);

    first.reset();
    SingleInstance third;
    EXPECT_EQ(third.claim(noBus, QString::fromStdString(runtime.string())), SingleInstance::Outcome::first);
}

TEST(SingleInstanceTest, AnUnusableRuntimeFolderIsAFailureWithItsReason) {
    testing::qtApplication();
    const QDBusConnection noBus(QStringLiteral("no bus"));
    SingleInstance instance;
    EXPECT_EQ(instance.claim(noBus, QStringLiteral("/nonexistent/folder")), SingleInstance::Outcome::failed);
    EXPECT_TRUE(instance.failure().contains(QStringLiteral("/nonexistent/folder/brimlow.lock")));
}

// A version that an update started: the one it replaces quits right after starting it.
TEST(SingleInstanceTest, AStartAfterAnUpdateTakesTheNameOnceTheOldInstanceLetsGo) {
    testing::qtApplication();
    testing::PrivateSessionBus bus;
    testing::TemporaryFolder runtime;
    const QString oldConnection = QStringLiteral("old instance");
    auto old = std::make_unique<SingleInstance>();
    int reopens = 0;
    QObject::connect(old.get(), &SingleInstance::reopenRequested, [&] { ++reopens; });
    ASSERT_EQ(old->claim(QDBusConnection::connectToBus(QString::fromStdString(bus.address()), oldConnection),
                         QString::fromStdString(runtime.string())),
              SingleInstance::Outcome::first);

    auto restarted = std::async(std::launch::async, [&] {
        SingleInstance instance;
        return instance.claim(connectTo(bus), QString::fromStdString(runtime.string()),
                              std::chrono::seconds(10));
    });
    // The old instance is still busy quitting for a while, then its connection ends with it.
    runEventLoopUntil([] { return false; }, 300);
    old.reset();
    QDBusConnection::disconnectFromBus(oldConnection);
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return restarted.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000));
    EXPECT_EQ(restarted.get(), SingleInstance::Outcome::first);
    EXPECT_EQ(reopens, 0);
}

TEST(SingleInstanceTest, AStartAfterAnUpdateWaitsOnlySoLongForAnInstanceThatStays) {
    testing::qtApplication();
    testing::PrivateSessionBus bus;
    testing::TemporaryFolder runtime;
    SingleInstance staying;
    int reopens = 0;
    QObject::connect(&staying, &SingleInstance::reopenRequested, [&] { ++reopens; });
    ASSERT_EQ(staying.claim(connectTo(bus), QString::fromStdString(runtime.string())),
              SingleInstance::Outcome::first);
    // With the name held throughout, the wait ends as a second launch does: the staying one reopens.
    auto restarted = std::async(std::launch::async, [&] {
        SingleInstance instance;
        return instance.claim(connectTo(bus), QString::fromStdString(runtime.string()),
                              std::chrono::milliseconds(300));
    });
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return restarted.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000));
    EXPECT_EQ(restarted.get(), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(reopens, 1);

    // Without a bus the lock decides the same way.
    const QDBusConnection noBus(QStringLiteral("no bus"));
    std::optional<SingleInstance> old;
    old.emplace();
    ASSERT_EQ(old->claim(noBus, QString::fromStdString(runtime.string())), SingleInstance::Outcome::first);
    SingleInstance refused;
    EXPECT_EQ(refused.claim(noBus, QString::fromStdString(runtime.string()), std::chrono::milliseconds(300)),
              SingleInstance::Outcome::alreadyRunning);
    auto lockedAfterUpdate = std::async(std::launch::async, [&] {
        SingleInstance instance;
        return instance.claim(noBus, QString::fromStdString(runtime.string()), std::chrono::seconds(10));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    old.reset();
    EXPECT_EQ(lockedAfterUpdate.get(), SingleInstance::Outcome::first);
}

// The real executable, as a user's second launch from the menu or a terminal would start it.
class SecondLaunchTest : public ::testing::Test {
protected:
    std::unique_ptr<QProcess> launch(const std::string& busAddress) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.home()));
        environment.insert(QStringLiteral("BRIMLOW_HOME"), QString::fromStdString(home.home()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home.config()));
        // Connecting Claude Code never falls back to a copy installed on the machine.
        environment.insert(QString::fromLatin1(ClaudeCodeSetup::installedCopiesVariable), QString());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path().c_str());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(busAddress));
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(BRIMLOW_EXECUTABLE), {});
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    static void stop(QProcess& process) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }

    testing::TemporaryHome home;
    testing::TemporaryFolder runtime;
};

bool nameOwned(const testing::PrivateSessionBus& bus) {
    QDBusConnection connection = connectTo(bus);
    return connection.interface()->isServiceRegistered(QString::fromLatin1(SingleInstance::busName));
}

TEST_F(SecondLaunchTest, ExitsZeroOnceTheFirstInstanceTookTheRequest) {
    testing::qtApplication();
    testing::PrivateSessionBus bus;
    auto first = launch(bus.address());
    ASSERT_TRUE(runEventLoopUntil([&] { return nameOwned(bus); }, 15000));

    auto second = launch(bus.address());
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);
}

TEST_F(SecondLaunchTest, WithoutASessionBusExitsOneWithAMessage) {
    testing::qtApplication();
    const std::string nowhere = "unix:path=" + runtime.string() + "/no-bus-here";
    auto first = launch(nowhere);
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return std::filesystem::exists(runtime.path() / SingleInstance::lockFileName); }, 15000));

    auto second = launch(nowhere);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(second->readAllStandardError().contains("already running"));
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);
}

} // namespace
} // namespace brimlow
