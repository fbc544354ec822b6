// What keeps the model current on its own: the delayed reload, the limits-folder watcher and the
// limits-changed signal of the status-line command on a real session bus.
#include "model/AppTestSupport.h"
#include "platform/ChildProcess.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

// The process environment, which runStatusline copies so that the child command inherits
// everything except the two folder variables it overrides.
extern char** environ;

namespace brimlow::testing {
namespace {

using namespace std::chrono_literals;

class HelperModelRefreshTest : public ::testing::Test {
protected:
    // A ".claude" folder is made before each test, so a limits file written for claude/default
    // shows up as one card.
    void SetUp() override { fixture.claudeFolder(".claude", true); }

    ModelFixture fixture;
    // Members are built in declaration order, but each test makes its model later, so the model
    // always starts with no session bus address and relies on the folder watcher and the delayed
    // reload alone.
    ScopedEnvironment noBus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
};

// Worked timing: ten events 0.01 s apart bring the clock to 0.10 s, and 0.19 more brings it to
// 0.29 s with no reload yet. The next 0.01 s reaches 0.30 s and gives exactly one reload. The
// delay therefore runs from the first event; if each event restarted it, the reload would come at
// 0.40 s.
TEST_F(HelperModelRefreshTest, ABurstOfEventsGivesOneReloadAfterThreeTenthsOfASecond) {
    const auto model = fixture.makeModel();
    // Each finished reload publishes to the iPhone publisher, so its latestChanged count stands
    // for the number of reloads.
    SignalCounter reloads(&model->iPhonePublisher(), &CloudPublisher::latestChanged);
    fixture.writeLimits("claude", "default", 10, 20);

    for (int event = 0; event < 10; ++event) {
        model->scheduleLimitsReload();
        fixture.clock.advance(0.01);
    }
    // The bus path, limitsChangedReceived, joins the reload already pending instead of adding a
    // second one.
    model->limitsChangedReceived();
    EXPECT_TRUE(model->reloadScheduled());
    fixture.clock.advance(0.19);
    // Runs the queued events so that a reload due before 0.30 s would already have been counted.
    drainEventLoop();
    EXPECT_EQ(reloads.count, 0) << "0.29 seconds after the first event";

    fixture.clock.advance(0.01);
    ASSERT_TRUE(runEventLoopUntil([&] { return reloads.count == 1; }));
    EXPECT_FALSE(model->reloadScheduled());
    EXPECT_EQ(model->limits().size(), 1u);
    // Five quiet seconds bring no further reload, so the timer fires once per burst.
    fixture.clock.advance(5);
    drainEventLoop();
    EXPECT_EQ(reloads.count, 1);

    // Once the reload is done, a new event starts a fresh 0.3 s wait.
    model->scheduleLimitsReload();
    fixture.clock.advance(0.3);
    ASSERT_TRUE(runEventLoopUntil([&] { return reloads.count == 2; })) << "an event after the reload";
}

TEST_F(HelperModelRefreshTest, TheWatcherFollowsTheFolderWhenItIsRemovedAndMadeAgain) {
    auto model = fixture.makeRunningModel();
    ASSERT_TRUE(model->isWatchingLimits());
    EXPECT_FALSE(model->isListeningForLimitsChanged()) << "no bus, no listener";

    // True only when there is exactly one card and its weekly window shows the given used
    // percentage.
    const auto shows = [&](double weeklyUsed) {
        const auto& limits = model->limits();
        return limits.size() == 1 && limits[0].sevenDay && limits[0].sevenDay->usedPercentage == weeklyUsed;
    };
    // Writing the file must make the watcher schedule a reload, which the 0.3 s advance then lets
    // run. It returns false if either wait times out.
    const auto writeAndReload = [&](double weeklyUsed) {
        fixture.writeLimits("claude", "default", 10, weeklyUsed);
        if (!runEventLoopUntil([&] { return model->reloadScheduled(); })) {
            return false;
        }
        fixture.clock.advance(0.3);
        return runEventLoopUntil([&] { return shows(weeklyUsed); });
    };

    ASSERT_TRUE(writeAndReload(20));
    std::filesystem::remove_all(fixture.limitsFolder());
    ASSERT_TRUE(runEventLoopUntil([&] { return !model->isWatchingLimits(); }));
    // Lets any reload started by the removal finish, so the next write has to schedule its own.
    fixture.clock.advance(0.3);
    drainEventLoop();
    EXPECT_TRUE(writeAndReload(30)) << "a folder made again is watched again";
    EXPECT_TRUE(model->isWatchingLimits());
    EXPECT_EQ(fixture.endModel(model), 0u);
}

// A plain file sits where the model's folder belongs, so at start there is nothing to watch. The
// test passes only if the model notices the folder once writeLimits creates it.
TEST_F(HelperModelRefreshTest, AFolderThatCannotBeMadeAtStartIsWatchedOnceItExists) {
    writeText(fixture.home.path() / ".brimlow", "a file where the folder belongs");
    auto model = fixture.makeRunningModel();
    EXPECT_FALSE(model->isWatchingLimits());

    std::filesystem::remove(fixture.home.path() / ".brimlow");
    fixture.writeLimits("claude", "default", 10, 20);
    ASSERT_TRUE(runEventLoopUntil([&] { return model->reloadScheduled(); }));
    fixture.clock.advance(0.3);
    ASSERT_TRUE(runEventLoopUntil([&] { return model->limits().size() == 1; }));
    EXPECT_TRUE(model->isWatchingLimits());
    EXPECT_EQ(fixture.endModel(model), 0u);
}

// Runs `brimlow --statusline` as Claude Code would, with its own home folder, so only the signal on
// the bus can tell the model about it.
RunResult runStatusline(const std::string& home, double weeklyUsed) {
    // Drops BRIMLOW_HOME and CLAUDE_CONFIG_DIR from the inherited environment so the child cannot
    // write into the fixture's folders.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("BRIMLOW_HOME=") && !text.starts_with("CLAUDE_CONFIG_DIR=")) {
            environment.emplace_back(text);
        }
    }
    environment.push_back("BRIMLOW_HOME=" + home);
    // The status line input is JSON on standard input. std::to_string turns 10 into "10.000000",
    // which is still a valid JSON number.
    const std::string reading = R"({"rate_limits": {"seven_day": {"used_percentage": )" +
                                std::to_string(weeklyUsed) + R"(, "resets_at": 4102444800}}})";
    return runWithDeadline(SpawnOptions{BRIMLOW_EXECUTABLE, {"--statusline"}, environment, std::nullopt},
                           reading, 20s);
}

TEST(HelperModelSignalTest, TheStatusLineCommandsSignalReachesTheModelOverTheSessionBus) {
    ModelFixture fixture;
    // The private bus exists before the model is built, so the model finds a bus and starts
    // listening.
    PrivateSessionBus bus;
    auto model = fixture.makeRunningModel();
    ASSERT_TRUE(model->isListeningForLimitsChanged());
    drainEventLoop();

    TemporaryFolder statuslineHome;
    bool signalled = false;
    // The listener's subscription reaches the bus asynchronously; a later reading is sent again.
    for (int attempt = 0; attempt < 3 && !signalled; ++attempt) {
        // Each attempt sends a different weekly value: 10, 11, then 12.
        ASSERT_EQ(runStatusline(statuslineHome.string(), 10 + attempt).status, (ExitStatus{true, 0, 0}));
        signalled = runEventLoopUntil([&] { return model->reloadScheduled(); }, 3000);
    }
    ASSERT_TRUE(signalled);
    // Created after the signal arrives, so it counts only the reload that the signal scheduled.
    SignalCounter reloads(&model->iPhonePublisher(), &CloudPublisher::latestChanged);
    fixture.clock.advance(0.3);
    ASSERT_TRUE(runEventLoopUntil([&] { return reloads.count == 1; }));
    EXPECT_EQ(fixture.endModel(model), 0u);
}

} // namespace
} // namespace brimlow::testing
