#include "desktop/LimitsChangedListener.h"

#include "support/CapturedLog.h"
#include "support/PrivateSessionBus.h"
#include "support/QtEventLoop.h"
#include "support/TrayBus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brimlow {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A session bus at its limits refuses the listener's connection: the application goes on without the
// signal and says why in the log, instead of being aborted by the bus library.
TEST(LimitsChangedListenerTest, ABusThatRefusesConnectionsIsLoggedAndLeftAlone) {
    testing::qtApplication();
    testing::TemporaryFolder folder;
    testing::PrivateSessionBus bus(testing::BusConfig::limitedTo(1, folder));
    // The one connection that the bus takes.
    testing::BusConnection taken(bus.address());
    ASSERT_TRUE(taken.get().isConnected());

    testing::CapturedLog log;
    EXPECT_EQ(LimitsChangedListener::listen(), nullptr);
    EXPECT_THAT(log.lines("setup", Log::Level::error),
                ElementsAre(HasSubstr("maximum number of active connections")));
}

} // namespace
} // namespace brimlow
