/*
 * sleep() registers the coroutine with its deadline. set() moves the clock and queues every
 * sleeper that is due, so each is resumed on a later event-loop turn.
 */
#include "platform/qt/ManualClock.h"

#include "platform/qt/SharedTask.h"

#include <algorithm>

namespace brimlow {

QCoro::Task<void> ManualClock::sleep(double seconds) {
    struct Wait {
        ManualClock* clock;
        double deadline;
        // A deadline already reached does not suspend at all, so sleep(0) returns at once.
        bool await_ready() const noexcept { return clock->now_ >= deadline; }
        void await_suspend(std::coroutine_handle<> coroutine) {
            clock->sleepers_.push_back({deadline, coroutine});
        }
        void await_resume() const noexcept {}
    };
    co_await Wait{this, now_ + seconds};
}

void ManualClock::set(double time) {
    now_ = time;
    std::vector<Sleeper> due;
    std::erase_if(sleepers_, [&](const Sleeper& sleeper) {
        if (sleeper.deadline <= now_) {
            due.push_back(sleeper);
            return true;
        }
        return false;
    });
    // Stable, so sleepers with equal deadlines wake in the order they fell asleep.
    std::stable_sort(due.begin(), due.end(),
                     [](const Sleeper& a, const Sleeper& b) { return a.deadline < b.deadline; });
    for (const auto& sleeper : due) {
        detail::resumeOnNextTurn(sleeper.coroutine);
    }
}

} // namespace brimlow
