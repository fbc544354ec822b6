/*
 * Checks that a manual clock wakes each sleeping coroutine only when advance or set brings its
 * time to that sleeper's deadline, and that the system clock counts seconds since the Unix epoch.
 * Woken coroutines resume only while the test runs the Qt event loop.
 */
#include "platform/qt/ManualClock.h"

#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace brimlow {
namespace {

QCoro::Task<void> sleepThenRecord(Clock& clock, double seconds, std::vector<double>& woke) {
    co_await clock.sleep(seconds);
    woke.push_back(clock.now());
}

TEST(ManualClockTest, SleepersWakeOnlyOnceTheClockReachesTheirDeadline) {
    testing::qtApplication();
    ManualClock clock(1000.0);
    std::vector<double> woke;
    sleepThenRecord(clock, 60, woke);
    sleepThenRecord(clock, 300, woke);
    EXPECT_EQ(clock.sleeperCount(), 2u);

    // 1000 + 59.5 = 1059.5, half a second before the first deadline of 1060, so draining the loop
    // must wake no one.
    clock.advance(59.5);
    testing::drainEventLoop();
    EXPECT_TRUE(woke.empty());

    clock.advance(0.5);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return woke.size() == 1; }));
    EXPECT_EQ(woke[0], 1060.0);

    clock.set(2000.0);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return woke.size() == 2; }));
    EXPECT_EQ(clock.sleeperCount(), 0u);

    sleepThenRecord(clock, 0, woke);
    EXPECT_EQ(woke.size(), 3u) << "a sleep that is already due does not suspend";
}

TEST(ManualClockTest, TheSystemClockCountsSecondsSince1970) {
    EXPECT_GT(Clock::system().now(), 1.7e9);
}

} // namespace
} // namespace brimlow
