#include "desktop/SingleInstance.h"

#include "connectors/ClaudeCodeSetupCommand.h"
#include "support/BusIntrospection.h"
#include "support/CapturedLog.h"
#include "support/OwnMountNamespace.h"
#include "support/PrivateJournal.h"
#include "support/PrivateSessionBus.h"
#include "support/QtEventLoop.h"
#include "support/TemporaryHome.h"
#include "support/TrayBus.h"
#include "update/UpdateTrial.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QProcess>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <pwd.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace brimlow {
namespace {

using testing::BusConnection;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::runEventLoopUntil;

// A connection that never reached a bus: a launch without a session bus.
QDBusConnection noBus() {
    return QDBusConnection(QStringLiteral("no bus"));
}

TEST(SingleInstanceTest, ASecondLaunchAsksTheFirstToReopenAndHandsOver) {
    testing::qtApplication();
    testing::PrivateSessionBus bus;
    testing::TemporaryFolder runtime;

    BusConnection firstConnection(bus.address());
    SingleInstance first;
    int reopens = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&] { ++reopens; });
    ASSERT_EQ(first.claim(firstConnection.get(), QString::fromStdString(runtime.string())),
              SingleInstance::Outcome::first);

    // The second launch blocks on its call as a real one would, so it runs on a thread of its own
    // while this one serves the first instance.
    auto second = std::async(std::launch::async, [&] {
        BusConnection connection(bus.address());
        SingleInstance instance;
        return instance.claim(connection.get(), QString::fromStdString(runtime.string()));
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
    BusConnection connection(bus.address());
    SingleInstance instance;
    int reopens = 0;
    QObject::connect(&instance, &SingleInstance::reopenRequested, [&] { ++reopens; });
    ASSERT_EQ(instance.claim(connection.get(), QString::fromStdString(runtime.string())),
              SingleInstance::Outcome::first);

    // A peer on a connection of its own; the instance answers from this thread's event loop.
    BusConnection peerConnection(bus.address());
    QDBusConnection& peer = peerConnection.get();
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
}

TEST(SingleInstanceTest, WithoutABusTheLockFileDecidesUntilItsHolderEnds) {
    testing::qtApplication();
    testing::TemporaryFolder runtime;
    ASSERT_FALSE(noBus().isConnected());

    std::optional<SingleInstance> first;
    first.emplace();
    ASSERT_EQ(first->claim(noBus(), QString::fromStdString(runtime.string())),
              SingleInstance::Outcome::first);
    // flock locks belong to the open file, so a second open in this process contends like another one.
    SingleInstance second;
    EXPECT_EQ(second.claim(noBus(), QString::fromStdString(runtime.string())),
              SingleInstance::Outcome::alreadyRunning);

    first.reset();
    SingleInstance third;
    EXPECT_EQ(third.claim(noBus(), QString::fromStdString(runtime.string())), SingleInstance::Outcome::first);
}

TEST(SingleInstanceTest, AnUnusableRuntimeFolderIsAFailureWithItsReason) {
    testing::qtApplication();
    SingleInstance instance;
    EXPECT_EQ(instance.claim(noBus(), QStringLiteral("/nonexistent/folder")),
              SingleInstance::Outcome::failed);
    EXPECT_TRUE(instance.failure().contains(QStringLiteral("/nonexistent/folder/brimlow.lock")));
}

// A version that an update started: the one it replaces quits right after starting it.
TEST(SingleInstanceTest, AStartAfterAnUpdateTakesTheNameOnceTheOldInstanceLetsGo) {
    testing::qtApplication();
    testing::PrivateSessionBus bus;
    testing::TemporaryFolder runtime;
    auto oldConnection = std::make_unique<BusConnection>(bus.address());
    auto old = std::make_unique<SingleInstance>();
    int reopens = 0;
    QObject::connect(old.get(), &SingleInstance::reopenRequested, [&] { ++reopens; });
    ASSERT_EQ(old->claim(oldConnection->get(), QString::fromStdString(runtime.string())),
              SingleInstance::Outcome::first);

    auto restarted = std::async(std::launch::async, [&] {
        BusConnection connection(bus.address());
        SingleInstance instance;
        return instance.claim(connection.get(), QString::fromStdString(runtime.string()),
                              std::chrono::seconds(10));
    });
    // The old instance is still busy quitting for a while, then its connection ends with it.
    runEventLoopUntil([] { return false; }, 300);
    old.reset();
    oldConnection.reset();
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return restarted.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000));
    EXPECT_EQ(restarted.get(), SingleInstance::Outcome::first);
    EXPECT_EQ(reopens, 0);
}

TEST(SingleInstanceTest, AStartAfterAnUpdateWaitsOnlySoLongForAnInstanceThatStays) {
    testing::qtApplication();
    testing::PrivateSessionBus bus;
    testing::TemporaryFolder runtime;
    BusConnection stayingConnection(bus.address());
    SingleInstance staying;
    int reopens = 0;
    QObject::connect(&staying, &SingleInstance::reopenRequested, [&] { ++reopens; });
    ASSERT_EQ(staying.claim(stayingConnection.get(), QString::fromStdString(runtime.string())),
              SingleInstance::Outcome::first);
    // With the name held throughout, the wait ends as a second launch does: the staying one reopens.
    auto restarted = std::async(std::launch::async, [&] {
        BusConnection connection(bus.address());
        SingleInstance instance;
        return instance.claim(connection.get(), QString::fromStdString(runtime.string()),
                              std::chrono::milliseconds(300));
    });
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return restarted.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000));
    EXPECT_EQ(restarted.get(), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(reopens, 1);

    // Without a bus the lock decides the same way.
    testing::TemporaryFolder lockRuntime;
    std::optional<SingleInstance> old;
    old.emplace();
    ASSERT_EQ(old->claim(noBus(), QString::fromStdString(lockRuntime.string())),
              SingleInstance::Outcome::first);
    SingleInstance refused;
    EXPECT_EQ(
        refused.claim(noBus(), QString::fromStdString(lockRuntime.string()), std::chrono::milliseconds(300)),
        SingleInstance::Outcome::alreadyRunning);
    auto lockedAfterUpdate = std::async(std::launch::async, [&] {
        SingleInstance instance;
        return instance.claim(noBus(), QString::fromStdString(lockRuntime.string()),
                              std::chrono::seconds(10));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    old.reset();
    EXPECT_EQ(lockedAfterUpdate.get(), SingleInstance::Outcome::first);
}

bool nameOwned(QDBusConnection& observer) {
    return observer.interface()->isServiceRegistered(QString::fromLatin1(SingleInstance::busName));
}

// One launch reaches the bus and the other cannot (a shell with a stale bus address): the lock that
// the one instance holds, whichever way it decided, keeps the other from becoming a second instance.
TEST(SingleInstanceTest, ALaunchThatDecidesTheOtherWayStillFindsTheOneInstance) {
    testing::qtApplication();
    struct Case {
        const char* name;
        bool firstOnTheBus;
    };
    for (const Case& each : {Case{"the first on the bus, the later one without", true},
                             Case{"the first without the bus, the later one on it", false}}) {
        SCOPED_TRACE(each.name);
        testing::PrivateSessionBus bus;
        testing::TemporaryFolder runtime;
        BusConnection firstConnection(bus.address());
        BusConnection laterConnection(bus.address());
        SingleInstance first;
        ASSERT_EQ(first.claim(each.firstOnTheBus ? firstConnection.get() : noBus(),
                              QString::fromStdString(runtime.string())),
                  SingleInstance::Outcome::first);
        SingleInstance later;
        EXPECT_EQ(later.claim(each.firstOnTheBus ? noBus() : laterConnection.get(),
                              QString::fromStdString(runtime.string())),
                  SingleInstance::Outcome::alreadyRunning);
        // A launch that gives up keeps nothing: the name stays with the one instance or with none.
        EXPECT_EQ(nameOwned(laterConnection.get()), each.firstOnTheBus);
    }
}

// The instance being replaced can lose its bus connection before it has ended; until it has, it still
// holds the lock, and the new release waits for that too.
TEST(SingleInstanceTest, AStartAfterAnUpdateWaitsForTheLockAsForTheName) {
    testing::qtApplication();
    testing::PrivateSessionBus bus;
    testing::TemporaryFolder runtime;
    auto oldConnection = std::make_unique<BusConnection>(bus.address());
    std::optional<SingleInstance> old;
    old.emplace();
    ASSERT_EQ(old->claim(oldConnection->get(), QString::fromStdString(runtime.string())),
              SingleInstance::Outcome::first);
    oldConnection.reset();

    std::atomic<bool> oldEnded{false};
    auto restarted = std::async(std::launch::async, [&] {
        BusConnection connection(bus.address());
        SingleInstance instance;
        const auto outcome = instance.claim(connection.get(), QString::fromStdString(runtime.string()),
                                            std::chrono::seconds(10));
        return std::pair(outcome, oldEnded.load());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    oldEnded = true;
    old.reset();
    const auto [outcome, afterTheOldEnded] = restarted.get();
    EXPECT_EQ(outcome, SingleInstance::Outcome::first);
    EXPECT_TRUE(afterTheOldEnded);
}

// Where the lock file cannot be made (a read-only runtime folder, or none at all), the name on the bus
// decides alone and the instance says in the log why it runs without the lock; without the bus there is
// nothing to decide by. A lock file that an earlier start left is locked where it cannot be written.
TEST(SingleInstanceTest, ALockFileThatCannotBeMadeLeavesTheDecisionToTheName) {
    if (testing::ranInOwnMountNamespace()) {
        return;
    }
    testing::qtApplication();
    enum class Folder { readOnly, readOnlyWithTheLockFile, none };
    using Outcome = SingleInstance::Outcome;
    struct Case {
        const char* name;
        Folder folder;
        bool onTheBus;
        Outcome outcome;
        // Whether a later launch without the bus finds the lock taken.
        bool lockTaken;
    };
    for (const Case& each : {
             Case{"a read-only folder, on the bus", Folder::readOnly, true, Outcome::first, false},
             Case{"a read-only folder, without the bus", Folder::readOnly, false, Outcome::failed, false},
             Case{"a read-only folder with the lock file, on the bus", Folder::readOnlyWithTheLockFile, true,
                  Outcome::first, true},
             Case{"a read-only folder with the lock file, without the bus", Folder::readOnlyWithTheLockFile,
                  false, Outcome::first, true},
             Case{"no runtime folder, on the bus", Folder::none, true, Outcome::first, false},
             Case{"no runtime folder, without the bus", Folder::none, false, Outcome::failed, false},
         }) {
        SCOPED_TRACE(each.name);
        testing::PrivateSessionBus bus;
        BusConnection connection(bus.address());
        testing::TemporaryFolder runtime;
        std::optional<testing::ScopedMount> mount;
        if (each.folder != Folder::none) {
            mount.emplace(runtime.path());
            if (each.folder == Folder::readOnlyWithTheLockFile) {
                std::ofstream(runtime.path() / SingleInstance::lockFileName);
            }
            mount->makeReadOnly();
        }
        const QString folder =
            each.folder == Folder::none ? QString() : QString::fromStdString(runtime.string());
        // Which file and why, where the lock cannot be had.
        const std::string reason = each.folder == Folder::none ? "no runtime folder to keep the lock in."
                                   : each.folder == Folder::readOnly
                                       ? runtime.string() + "/brimlow.lock: " + std::strerror(EROFS)
                                       : "";

        testing::CapturedLog log;
        SingleInstance instance;
        EXPECT_EQ(instance.claim(each.onTheBus ? connection.get() : noBus(), folder), each.outcome);
        EXPECT_EQ(nameOwned(connection.get()), each.onTheBus && each.outcome == Outcome::first);
        const std::vector<std::string> logged = log.lines(Log::setup().category(), Log::Level::error);
        if (each.outcome == Outcome::failed) {
            EXPECT_THAT(instance.failure().toStdString(), HasSubstr(reason));
            EXPECT_THAT(logged, IsEmpty());
        } else if (reason.empty()) {
            EXPECT_THAT(logged, IsEmpty());
        } else {
            EXPECT_THAT(logged, ElementsAre(HasSubstr(reason)));
        }

        SingleInstance withoutTheBus;
        EXPECT_EQ(withoutTheBus.claim(noBus(), folder),
                  each.lockTaken ? Outcome::alreadyRunning : Outcome::failed);
    }
}

// The real executable, as a user's second launch from the menu or a terminal would start it.
class SecondLaunchTest : public ::testing::Test {
protected:
    SecondLaunchTest() {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.home()));
        environment.insert(QStringLiteral("BRIMLOW_HOME"), QString::fromStdString(home.home()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home.config()));
        // Connecting Claude Code never falls back to a copy installed on the machine.
        environment.insert(QString::fromLatin1(ClaudeCodeSetup::installedCopiesVariable), QString());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path().c_str());
    }

    std::unique_ptr<QProcess> launch(const std::string& busAddress, bool restartedByUpdate = false) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment launched = environment;
        if (restartedByUpdate) {
            launched.insert(QString::fromLatin1(UpdateTrial::restartVariable), QStringLiteral("1"));
        } else {
            launched.remove(QString::fromLatin1(UpdateTrial::restartVariable));
        }
        launched.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(busAddress));
        process->setProcessEnvironment(launched);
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
    // What every launch runs with; a test may change it before it launches.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(SecondLaunchTest, ExitsZeroOnceTheFirstInstanceTookTheRequest) {
    testing::qtApplication();
    testing::PrivateSessionBus bus;
    BusConnection observer(bus.address());
    auto first = launch(bus.address());
    ASSERT_TRUE(runEventLoopUntil([&] { return nameOwned(observer.get()); }, 15000));

    auto second = launch(bus.address());
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);
}

// A release that an update started and that finds another Brimlow on the name past its wait has not
// failed, whether that one answers or hangs.
TEST_F(SecondLaunchTest, AStartAfterAnUpdateThatFindsTheNameKeptExitsAsNameTaken) {
    testing::qtApplication();
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the holder answers" : "the holder hangs");
        testing::PrivateSessionBus bus;
        testing::TemporaryFolder holderRuntime;
        BusConnection holderConnection(bus.address());
        SingleInstance holder;
        ASSERT_EQ(holder.claim(holderConnection.get(), QString::fromStdString(holderRuntime.string())),
                  SingleInstance::Outcome::first);

        auto restarted = launch(bus.address(), true);
        // The holder answers from this thread's event loop; a hung one is this thread blocked.
        if (answers) {
            ASSERT_TRUE(runEventLoopUntil([&] { return restarted->state() == QProcess::NotRunning; }, 40000));
        } else {
            ASSERT_TRUE(restarted->waitForFinished(40000));
        }
        EXPECT_EQ(restarted->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(restarted->exitCode(), UpdateTrial::nameTakenStatus)
            << restarted->readAllStandardError().toStdString();
    }
}

// Where the lock file cannot be made, the first launch still runs as the one instance, logs why, and a
// second launch on the bus hands over to it: a read-only runtime folder, or none at all, when no
// XDG_RUNTIME_DIR is set and the name of Qt's fallback folder under the temporary folder is taken.
enum class LockPlace { readOnlyRuntimeFolder, fallbackFolderTaken };

std::string lockPlaceName(LockPlace place) {
    return place == LockPlace::readOnlyRuntimeFolder ? "InAReadOnlyRuntimeFolder"
                                                     : "WithQtsFallbackFolderTaken";
}

void PrintTo(LockPlace place, std::ostream* out) {
    *out << lockPlaceName(place);
}

class LockFileNotMadeLaunchTest : public SecondLaunchTest, public ::testing::WithParamInterface<LockPlace> {};

TEST_P(LockFileNotMadeLaunchTest, TheNameAloneDecides) {
    if (testing::ranInOwnMountNamespace()) {
        return;
    }
    testing::qtApplication();
    testing::PrivateSessionBus bus;
    BusConnection observer(bus.address());
    testing::PrivateJournal journal;
    environment.insert(QStringLiteral("BRIMLOW_JOURNAL_SOCKET"), QString::fromStdString(journal.path()));
    testing::TemporaryFolder temporary;
    std::optional<testing::ScopedMount> mount;
    std::string reason;
    if (GetParam() == LockPlace::readOnlyRuntimeFolder) {
        mount.emplace(runtime.path());
        mount->makeReadOnly();
        reason = runtime.string() + "/brimlow.lock: " + std::strerror(EROFS);
    } else {
        // Another user can take that name first in the shared temporary folder; Qt refuses a folder that
        // is not the user's own, and a link whoever made it.
        const passwd* user = ::getpwuid(::geteuid());
        std::filesystem::create_directory_symlink(
            runtime.path(), temporary.path() / ("runtime-" + std::string(user ? user->pw_name : "")));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temporary.string()));
        reason = "no runtime folder to keep the lock in.";
    }

    auto first = launch(bus.address());
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return nameOwned(observer.get()) || first->state() == QProcess::NotRunning; }, 15000));
    ASSERT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();
    EXPECT_TRUE(journal.waitForMessage(reason, std::chrono::seconds(10)))
        << journal.messages() << first->readAllStandardError().toStdString();

    auto second = launch(bus.address());
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);
}

INSTANTIATE_TEST_SUITE_P(LockFile, LockFileNotMadeLaunchTest,
                         ::testing::Values(LockPlace::readOnlyRuntimeFolder, LockPlace::fallbackFolderTaken),
                         [](const ::testing::TestParamInfo<LockPlace>& info) {
                             return lockPlaceName(info.param);
                         });

// Whichever way the first instance decided (on the bus, or by the lock alone), a launch that cannot
// reach the bus (a shell with a stale bus address) finds it and ends with a message.
class UnreachableBusLaunchTest : public SecondLaunchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnreachableBusLaunchTest, ExitsOneWithAMessage) {
    testing::qtApplication();
    const std::string nowhere = "unix:path=" + runtime.string() + "/no-bus-here";
    std::optional<testing::PrivateSessionBus> bus;
    std::optional<BusConnection> observer;
    if (GetParam()) {
        bus.emplace();
        observer.emplace(bus->address());
    }
    auto first = launch(bus ? bus->address() : nowhere);
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            return observer ? nameOwned(observer->get())
                            : std::filesystem::exists(runtime.path() / SingleInstance::lockFileName);
        },
        15000));

    auto second = launch(nowhere);
    const bool ended = second->waitForFinished(20000);
    if (!ended) {
        stop(*second);
    }
    ASSERT_TRUE(ended) << "the launch without the bus runs as a second instance";
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(second->readAllStandardError().contains("already running"));
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);
}

INSTANTIATE_TEST_SUITE_P(FirstInstance, UnreachableBusLaunchTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OnTheBus" : "WithoutABus");
                         });

} // namespace
} // namespace brimlow
