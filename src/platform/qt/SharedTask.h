#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace brimlow {

namespace detail {

// Resumes a suspended coroutine on a later turn of the application's event loop, never inline.
void resumeOnNextTurn(std::coroutine_handle<> coroutine);

// Awaiting this gives the event loop one turn before the coroutine goes on.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> coroutine) const { resumeOnNextTurn(coroutine); }
    void await_resume() const noexcept {}
};

} // namespace detail

// A piece of asynchronous main-thread work that any number of callers can await: a removal under
// way that a second caller joins, a send under way that a removal waits for. The work starts on the
// next turn of the event loop (never inside start()), so the caller can record the handle before any
// of it runs. Each awaiter is resumed on a later turn once the work has ended and gets its result or
// its exception. Waiting never spins a nested event loop.
template <typename T = void> class SharedTask {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        bool finished = false;
        std::exception_ptr error;
        std::optional<Stored> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    // An empty handle stands for no work; awaiting it does not suspend.
    SharedTask() = default;

    static SharedTask start(std::function<QCoro::Task<T>()> work) {
        SharedTask task;
        task.state_ = std::make_shared<State>();
        run(task.state_, std::move(work));
        return task;
    }

    bool isEmpty() const noexcept { return !state_; }
    bool isFinished() const noexcept { return !state_ || state_->finished; }

    // Two handles are equal when they stand for the same work.
    bool operator==(const SharedTask& other) const noexcept { return state_ == other.state_; }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<State> state;

            bool await_ready() const noexcept { return !state || state->finished; }
            void await_suspend(std::coroutine_handle<> coroutine) { state->waiters.push_back(coroutine); }
            T await_resume() const {
                if (!state) {
                    if constexpr (std::is_void_v<T>) {
                        return;
                    } else {
                        throw std::logic_error("awaited an empty task");
                    }
                }
                if (state->error) {
                    std::rethrow_exception(state->error);
                }
                if constexpr (!std::is_void_v<T>) {
                    return *state->value;
                }
            }
        };
        return Awaiter{state_};
    }

private:
    // Fire and forget: the coroutine frame frees itself when it ends.
    static QCoro::Task<void> run(std::shared_ptr<State> state, std::function<QCoro::Task<T>()> work) {
        co_await detail::NextTurn{};
        try {
            if constexpr (std::is_void_v<T>) {
                co_await work();
                state->value.emplace();
            } else {
                state->value.emplace(co_await work());
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finished = true;
        const auto waiters = std::exchange(state->waiters, {});
        for (const auto waiter : waiters) {
            detail::resumeOnNextTurn(waiter);
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace brimlow
