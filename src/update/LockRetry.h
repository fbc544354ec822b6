#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace brimlow::LockRetry {

// How often a step held up by another process's update lock is tried again.
inline constexpr std::chrono::milliseconds interval{500};

// The one way a step on the event loop gets the update lock, which it never waits for: runs `step` now
// and, for as long as it says it was held up (false), again every `interval` on the event loop, until it
// is done (true), `owner` is destroyed, or `patience` has passed (never, without one). Whether it was done.
// The event loop runs on meanwhile; the task may be left to run on its own.
QCoro::Task<bool> untilDone(QObject* owner, std::function<bool()> step,
                            std::optional<std::chrono::milliseconds> patience = std::nullopt);

// untilDone for a step that says it was held up by throwing UpdateError heldUp: once that is all it did
// within `patience`, or `owner` is gone, throws that; any other failure is thrown at once.
QCoro::Task<void> whenFree(QObject* owner, std::function<void()> step,
                           std::optional<std::chrono::milliseconds> patience = std::nullopt);

} // namespace brimlow::LockRetry
