#include "update/LockRetry.h"

#include <QPointer>
#include <qcoro/qcorotimer.h>

namespace brimlow::LockRetry {

QCoro::Task<bool> untilDone(QObject* owner, std::function<bool()> step,
                            std::optional<std::chrono::milliseconds> patience) {
    // Held weakly: a step whose owner has gone is not tried again.
    const QPointer<QObject> alive(owner);
    const auto start = std::chrono::steady_clock::now();
    while (!step()) {
        if (patience && std::chrono::steady_clock::now() - start >= *patience) {
            co_return false;
        }
        co_await QCoro::sleepFor(interval);
        if (!alive) {
            co_return false;
        }
    }
    co_return true;
}

} // namespace brimlow::LockRetry
