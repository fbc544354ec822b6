#pragma once

#include "support/QtEventLoop.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace brimlow::testing {

// Tasks start running as soon as they are made, so the application object must exist before any
// test body runs.
struct QtApplicationEnvironment : ::testing::Environment {
    void SetUp() override { qtApplication(); }
};
inline ::testing::Environment* const qtApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Runs the task to its end on the real event loop and gives its result, or throws its exception.
template <typename T> T awaitTask(QCoro::Task<T> task, int milliseconds = 10000) {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Stored> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result.emplace();
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    qtApplication();
    auto running = runner();
    if (!runEventLoopUntil([&] { return done; }, milliseconds)) {
        throw std::runtime_error("the task did not finish in time");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

} // namespace brimlow::testing
