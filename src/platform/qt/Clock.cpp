#include "platform/qt/Clock.h"

#include "platform/FileDescriptor.h"
#include "platform/qt/SharedTask.h"

#include <QSocketNotifier>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <sys/timerfd.h>
#include <unistd.h>

namespace brimlow {

namespace {

// A timer descriptor on the boot-time clock that expires once after `seconds`, or -1 where there is
// none. That clock keeps counting while the machine is suspended, so a wait whose time passed during
// a suspension ends as soon as the machine wakes.
int armedBootTimer(double seconds) {
    FileDescriptor timer(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC));
    if (timer.get() < 0) {
        return -1;
    }
    const double wait = std::max(0.0, seconds);
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(std::floor(wait));
    expiry.it_value.tv_nsec = static_cast<long>((wait - std::floor(wait)) * 1e9);
    if (expiry.it_value.tv_sec == 0 && expiry.it_value.tv_nsec == 0) {
        // A zero value would disarm the timer; the shortest wait still ends on a later turn.
        expiry.it_value.tv_nsec = 1;
    }
    if (::timerfd_settime(timer.get(), 0, &expiry, nullptr) != 0) {
        return -1;
    }
    return timer.release();
}

// A one-shot wait on a boot-time timer, awaited by a coroutine.
class BootTimeWait {
public:
    explicit BootTimeWait(double seconds) : fd_(armedBootTimer(seconds)) {}

    bool isArmed() const noexcept { return fd_.get() >= 0; }

    // Awaiting the returned object suspends until the timer expires.
    auto expiry() {
        struct Awaiter {
            BootTimeWait* wait;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> coroutine) { wait->watch(coroutine); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    void watch(std::coroutine_handle<> coroutine) {
        notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this, coroutine] {
            // Resumed on a later turn, so the notifier is never destroyed inside its own signal.
            notifier_->setEnabled(false);
            detail::resumeOnNextTurn(coroutine);
        });
    }

    FileDescriptor fd_;
    // Declared after the descriptor, so it goes first.
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

QCoro::Task<void> SystemClock::sleep(double seconds) {
    BootTimeWait wait(seconds);
    if (wait.isArmed()) {
        co_await wait.expiry();
        co_return;
    }
    // Without a boot-time timer the wait pauses with the machine.
    const auto milliseconds =
        std::chrono::milliseconds(static_cast<long long>(std::ceil(std::max(0.0, seconds) * 1000.0)));
    co_await QCoro::sleepFor(milliseconds);
}

} // namespace brimlow
