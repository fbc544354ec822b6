#include "platform/LimitsChangedSignal.h"

#include "platform/PrivateSessionBus.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace brimlow
