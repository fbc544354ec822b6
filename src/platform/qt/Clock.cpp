#include "platform/qt/Clock.h"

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

// A one-shot timer on the boot-time clock, which keeps counting while the machine is suspended: a
// wait whose time passed during a suspension ends as soon as the machine wakes.
class BootTimeWait {
public:
    explicit BootTimeWait(double seconds)
        : fd_(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
        if (fd_ < 0) {
            return;
        }
        const double wait = std::max(0.0, seconds);
        itimerspec spec{};
        spec.it_value.tv_sec = static_cast<time_t>(std::floor(wait));
        spec.it_value.tv_nsec = static_cast<long>((wait - std::floor(wait)) * 1e9);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) {
            // A zero value would disarm the timer; the shortest wait still ends on a later turn.
            spec.it_value.tv_nsec = 1;
        }
        if (::timerfd_settime(fd_, 0, &spec, nullptr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~BootTimeWait() {
        notifier_.reset();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    BootTimeWait(const BootTimeWait&) = delete;
    BootTimeWait& operator=(const BootTimeWait&) = delete;

    bool isArmed() const noexcept { return fd_ >= 0; }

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
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this, coroutine] {
            // Resumed on a later turn, so the notifier is never destroyed inside its own signal.
            notifier_->setEnabled(false);
            detail::resumeOnNextTurn(coroutine);
        });
    }

    int fd_;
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
