#pragma once

#include "platform/qt/Clock.h"

#include <coroutine>
#include <vector>

namespace brimlow {

// A clock that only moves when told to; sleepers wake (on a later event-loop turn) once the clock
// has been moved to or past their deadline. For tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1'800'000'000.0) : now_(start) {}

    double now() const override { return now_; }
    QCoro::Task<void> sleep(double seconds) override;

    void set(double time);
    void advance(double seconds) { set(now_ + seconds); }

    // How many coroutines are asleep on this clock.
    std::size_t sleeperCount() const noexcept { return sleepers_.size(); }

private:
    struct Sleeper {
        double deadline;
        std::coroutine_handle<> coroutine;
    };

    double now_;
    std::vector<Sleeper> sleepers_;
};

} // namespace brimlow
