/*
 * Checks SharedTask, whose start schedules a coroutine's work for a later turn of the Qt event
 * loop and lets any number of awaiters share its single result or error. Gate keeps the work
 * suspended, yielding one turn at a time, until the test opens it.
 */
#include "platform/qt/SharedTask.h"

#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace brimlow {
namespace {

using testing::runEventLoopUntil;

// Work that stays suspended until the test lets it go.
struct Gate {
    bool open = false;
    // Checks open again on every turn, so the work stays suspended for as many turns as the test
    // runs.
    QCoro::Task<void> wait() {
        while (!open) {
            co_await detail::NextTurn{};
        }
    }
};

// Takes the task by value, so each awaiter holds its own handle to the shared work; errors are
// recorded as text instead of escaping the coroutine.
QCoro::Task<void> awaitInto(SharedTask<int> task, std::vector<std::string>& outcomes) {
    try {
        outcomes.push_back(std::to_string(co_await task));
    } catch (const std::exception& error) {
        outcomes.push_back(std::string("error: ") + error.what());
    }
}

TEST(SharedTaskTest, WorkStartsOnALaterTurnAndEveryAwaiterGetsTheResult) {
    testing::qtApplication();
    Gate gate;
    bool started = false;
    auto task = SharedTask<int>::start([&]() -> QCoro::Task<int> {
        started = true;
        co_await gate.wait();
        co_return 42;
    });
    EXPECT_FALSE(started) << "start() must not run any of the work itself";
    EXPECT_FALSE(task.isFinished());

    std::vector<std::string> outcomes;
    awaitInto(task, outcomes);
    awaitInto(task, outcomes);
    ASSERT_TRUE(runEventLoopUntil([&] { return started; }));
    // The work has started and is held at the gate, so neither awaiter has a result yet.
    EXPECT_TRUE(outcomes.empty());

    gate.open = true;
    ASSERT_TRUE(runEventLoopUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes, (std::vector<std::string>{"42", "42"}));
    EXPECT_TRUE(task.isFinished());

    // Awaiting a finished task gives its result at once.
    awaitInto(task, outcomes);
    EXPECT_EQ(outcomes.size(), 3u);
}

TEST(SharedTaskTest, AFailureReachesEveryAwaiter) {
    testing::qtApplication();
    Gate gate;
    auto task = SharedTask<int>::start([&]() -> QCoro::Task<int> {
        co_await gate.wait();
        // Thrown after suspending, so the failure comes on a later turn while both awaiters wait.
        throw std::runtime_error("gone");
    });
    std::vector<std::string> outcomes;
    awaitInto(task, outcomes);
    awaitInto(task, outcomes);
    gate.open = true;
    ASSERT_TRUE(runEventLoopUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes, (std::vector<std::string>{"error: gone", "error: gone"}));
}

TEST(SharedTaskTest, AnEmptyHandleIsFinishedAndDoesNotSuspend) {
    testing::qtApplication();
    // A default-built handle holds no work: it counts as finished, and co_await on it completes at
    // once, as the flag shows right after the call.
    SharedTask<> none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.isFinished());
    bool done = false;
    [](SharedTask<> task, bool& flag) -> QCoro::Task<void> {
        co_await task;
        flag = true;
    }(none, done);
    EXPECT_TRUE(done);
}

} // namespace
} // namespace brimlow
