/*
 * Checks that the system clock's sleeps end only after their time has passed on the boot clock, a
 * zero wait included, and that finished sleeps leave no file descriptors open.
 */
#include "platform/qt/Clock.h"

#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <time.h>

namespace brimlow {
namespace {

double bootSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Counts the entries under /proc/self/fd, the process's open descriptors, so a timer left open
// shows as one more.
std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

QCoro::Task<void> sleepThenRecord(double seconds, std::vector<double>& woke) {
    co_await Clock::system().sleep(seconds);
    woke.push_back(bootSeconds());
}

TEST(SystemClockTest, SleepsEndAfterTheirTimeOnTheBootClockAndReleaseTheirTimers) {
    testing::qtApplication();
    const std::size_t descriptors = openDescriptors();
    std::vector<double> woke;
    const double start = bootSeconds();
    sleepThenRecord(0.15, woke);
    sleepThenRecord(0.05, woke);
    sleepThenRecord(0, woke);
    EXPECT_TRUE(woke.empty()) << "even a zero wait ends on a later turn";

    ASSERT_TRUE(testing::runEventLoopUntil([&] { return woke.size() == 3; }));
    // Sleepers wake in deadline order, so woke[1] is the 0.05 sleep and woke[2] the 0.15 one.
    EXPECT_GE(woke[1] - start, 0.05);
    EXPECT_GE(woke[2] - start, 0.15);
    testing::drainEventLoop();
    EXPECT_EQ(openDescriptors(), descriptors);
}

} // namespace
} // namespace brimlow
