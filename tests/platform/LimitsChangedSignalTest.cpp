#include "platform/LimitsChangedSignal.h"

#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace brimlow {
namespace {

using namespace std::chrono_literals;

TEST(LimitsChangedSignalTest, ReachesListenersOnTheSessionBus) {
    testing::PrivateSessionBus bus;
    testing::LimitsChangedListener listener;
    EXPECT_TRUE(LimitsChangedSignal::post());
    EXPECT_TRUE(LimitsChangedSignal::post());
    EXPECT_EQ(listener.waitFor(2, 5s), 2);
}

TEST(LimitsChangedSignalTest, WithoutASessionBusNothingIsSentOrStarted) {
    testing::ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    EXPECT_FALSE(LimitsChangedSignal::post());
}

TEST(LimitsChangedSignalTest, AnAddressWithNoBusBehindItFailsQuietly) {
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment deadBus("DBUS_SESSION_BUS_ADDRESS",
                                       "unix:path=" + folder.string() + "/no-bus");
    EXPECT_FALSE(LimitsChangedSignal::post());
}

TEST(LimitsChangedSignalTest, ABusThatNeverAnswersDoesNotHoldUpTheCaller) {
    // A socket that takes connections (into its backlog) but never speaks.
    testing::TemporaryFolder folder;
    const std::string socketPath = folder.string() + "/silent-bus";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    testing::ScopedEnvironment silentBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socketPath);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(LimitsChangedSignal::post());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    ::close(listener);
}

} // namespace
} // namespace brimlow
