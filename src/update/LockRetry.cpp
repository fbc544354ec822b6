/*
 * Retries a step that is held up by the update lock, sleeping between tries so that the event loop
 * keeps running. whenFree adapts a step that throws into untilDone's true/false form, and rethrows
 * the last heldUp failure when retrying ends.
 */
#include "update/LockRetry.h"

#include "update/UpdateError.h"

#include <QPointer>
#include <qcoro/qcorotimer.h>

namespace brimlow::LockRetry {

QCoro::Task<bool> untilDone(QObject* owner, std::function<bool()> step,
                            std::optional<std::chrono::milliseconds> patience) {
    // Held weakly: a step whose owner has gone is not tried again.
    const QPointer<QObject> alive(owner);
    const auto start = std::chrono::steady_clock::now();
    while (!step()) {
        // Patience is checked only after a failed try. With 1200 ms, tries come at about 0, 500,
        // 1000 and 1500 ms, and the fourth failure ends the loop. Zero patience allows one try.
        if (patience && std::chrono::steady_clock::now() - start >= *patience) {
            co_return false;
        }
        co_await QCoro::sleepFor(interval);
        // An owner destroyed during the sleep ends the loop before the step runs again.
        if (!alive) {
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<void> whenFree(QObject* owner, std::function<void()> step,
                           std::optional<std::chrono::milliseconds> patience) {
    std::optional<UpdateError> heldUp;
    const std::function<bool()> attempt = [&step, &heldUp] {
        try {
            step();
            return true;
        } catch (const UpdateError& error) {
            if (error.failure() != UpdateError::Failure::heldUp) {
                throw;
            }
            heldUp = error;
            return false;
        }
    };
    const bool done = co_await untilDone(owner, attempt, patience);
    if (!done) {
        throw *heldUp;
    }
}

} // namespace brimlow::LockRetry
