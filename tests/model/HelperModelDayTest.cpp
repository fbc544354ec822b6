// A whole day of the running model on a manual clock: the loops, the watcher, Codex polls and the
// real status-line command writing files, without waits or descriptors piling up.
#include "model/AppTestSupport.h"
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>

namespace brimlow::testing {
namespace {

using namespace std::chrono_literals;

// Current wall-clock time in seconds since the epoch, used to start the manual clock at the real
// time.
double realNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Counts the entries of /proc/self/fd; the iterator's own descriptor is counted in both
// measurements alike, so the before and after counts compare fairly.
std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

// Counts each read and answers at once with a seven_day use of reads % 100, a fixed reset time and
// plan "plus".
QCoro::Task<CodexPoller::Reading> answerAtOnce(int* reads) {
    ++*reads;
    co_return CodexPoller::Reading{
        {{"seven_day", {static_cast<double>(*reads % 100), 4102444800}}}, std::nullopt, "plus"};
}

// The first limits card of the given provider, or nullptr when the model shows none.
const SubscriptionLimits* find(const HelperModel& model, SubscriptionLimits::Provider provider) {
    for (const auto& limits : model.limits()) {
        if (limits.provider == provider) {
            return &limits;
        }
    }
    return nullptr;
}

TEST(HelperModelDayTest, RunsADayWithoutPilingUpWaitsOrDescriptors) {
    ModelFixture fixture;
    ScopedEnvironment noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    ScopedEnvironment noConfigFolder{"CLAUDE_CONFIG_DIR", std::nullopt};
    ScopedEnvironment noChaining{"BRIMLOW_NEXT_STATUSLINE", std::nullopt};
    fixture.clock.set(realNow());
    fixture.claudeFolder(".claude", true);
    fixture.codexFolder(".codex");
    int codexReads = 0;
    auto options = fixture.options();
    options.usesSystemServices = true;
    options.findCodex = [] { return std::optional<std::filesystem::path>("/opt/codex/bin/codex"); };
    options.readCodex = [&codexReads](std::filesystem::path, std::filesystem::path) {
        return answerAtOnce(&codexReads);
    };
    auto model = fixture.makeModel(std::move(options));
    SignalCounter publishes(&model->iPhonePublisher(), &CloudPublisher::latestChanged);
    // Descriptors and waits are measured only once the three loops are each waiting on the clock.
    ASSERT_TRUE(runEventLoopUntil([&] { return fixture.clock.sleeperCount() >= 3; }));
    const std::size_t descriptors = openDescriptors();
    std::size_t mostWaits = 0;

    // Each minute moves the clock 60 seconds on; every 120 minutes the real executable, run with
    // --statusline, is fed a weekly use of minute / 120 and must exit successfully before a reload
    // is scheduled.
    for (int minute = 1; minute <= 24 * 60; ++minute) {
        if (minute % 120 == 0) {
            // Integer division: minute 120 gives 1 and minute 1440 gives 12.
            const double weeklyUsed = minute / 120;
            const std::string reading = R"({"rate_limits": {"seven_day": {"used_percentage": )" +
                                        std::to_string(weeklyUsed) + R"(, "resets_at": 4102444800}}})";
            ASSERT_EQ(runWithDeadline(
                          SpawnOptions{BRIMLOW_EXECUTABLE, {"--statusline"}, std::nullopt, std::nullopt},
                          reading, 20s)
                          .status,
                      (ExitStatus{true, 0, 0}));
            ASSERT_TRUE(runEventLoopUntil([&] { return model->reloadScheduled(); }));
        }
        fixture.clock.advance(60);
        drainEventLoop(5);
        ASSERT_TRUE(runEventLoopUntil([&] { return fixture.clock.sleeperCount() >= 3; }));
        mostWaits = std::max(mostWaits, fixture.clock.sleeperCount());
        // One minute after each status-line run, for example at minute 241, the Claude card must
        // show (241 - 1) / 120 = 2; minute 1 is skipped because nothing has run yet.
        if (minute % 120 == 1 && minute > 1) {
            const auto* claude = find(*model, SubscriptionLimits::Provider::claude);
            ASSERT_TRUE(claude && claude->sevenDay);
            EXPECT_EQ(claude->sevenDay->usedPercentage, (minute - 1) / 120) << "minute " << minute;
        }
    }

    EXPECT_LE(mostWaits, 4u) << "three loops and at most one delayed reload";
    // Twelve polls an hour over 24 hours is 288 reads, with a margin of two.
    EXPECT_NEAR(codexReads, 24 * 12, 2) << "a poll every five minutes";
    EXPECT_GE(publishes.count, 24 * 60) << "at least every minute";
    ASSERT_TRUE(find(*model, SubscriptionLimits::Provider::codex));
    for (const auto& [account, samples] : model->recentHistory().accounts) {
        EXPECT_LE(samples.size(), recentUsageSampleLimit) << account;
    }
    EXPECT_EQ(openDescriptors(), descriptors);

    // An hour asleep: every pending wait ends at once on waking.
    const int readsBefore = codexReads;
    const int publishesBefore = publishes.count;
    // One jump of an hour must give exactly one more Codex read and at least two more publishes.
    fixture.clock.advance(3600);
    ASSERT_TRUE(runEventLoopUntil([&] { return codexReads == readsBefore + 1; }));
    ASSERT_TRUE(runEventLoopUntil([&] { return publishes.count >= publishesBefore + 2; }));

    // endModel returns the number of waits still pending once the model is gone.
    EXPECT_EQ(fixture.endModel(model), 0u) << "no wait outlives the model";
}

} // namespace
} // namespace brimlow::testing
