#include "platform/qt/Clock.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace brimlow {

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

QCoro::Task<void> SystemClock::sleep(double seconds) {
    const auto milliseconds =
        std::chrono::milliseconds(static_cast<long long>(std::ceil(std::max(0.0, seconds) * 1000.0)));
    co_await QCoro::sleepFor(milliseconds);
}

} // namespace brimlow
