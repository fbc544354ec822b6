#pragma once

#include <qcoro/qcorotask.h>

namespace brimlow {

// Where the app layer takes the time and waits: the system clock in the application, a clock that
// tests move by hand elsewhere.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since 1 January 1970 UTC, with fraction.
    virtual double now() const = 0;

    // Suspends the calling coroutine (without a nested event loop) for the given number of seconds.
    virtual QCoro::Task<void> sleep(double seconds) = 0;

    // The process-wide system clock.
    static Clock& system();
};

// Its waits run on the boot-time clock, which keeps counting while the machine is suspended: a wait
// whose time passed during a suspension ends as soon as the machine wakes.
class SystemClock final : public Clock {
public:
    double now() const override;
    QCoro::Task<void> sleep(double seconds) override;
};

} // namespace brimlow
