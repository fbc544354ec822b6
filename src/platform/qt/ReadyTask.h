#pragma once

#include <qcoro/qcorotask.h>

namespace brimlow {

// A task that has already ended with the given value: for an asynchronous interface whose answer
// is known at once, such as a still-current check.
template <typename T> QCoro::Task<T> readyTask(T value) {
    co_return value;
}

// A task that has already ended: the work of an owner that is gone by the time its task starts.
inline QCoro::Task<void> readyTask() {
    co_return;
}

} // namespace brimlow
