#pragma once

#include "model/HelperModel.h"
#include "platform/qt/SharedTask.h"

#include <coroutine>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace brimlow::testing {

// A Codex read that waits until the test answers it, so a test decides what happens while a read
// is under way.
class FakeCodex {
public:
    struct Read {
        std::filesystem::path folder;
        std::coroutine_handle<> waiter;
        std::optional<CodexPoller::Reading> reading;
        std::exception_ptr failure;
    };

    // A plain function per read: the coroutine is no lambda, whose frames the compiler may mishandle.
    HelperModel::ReadCodex operation() {
        return [this](std::filesystem::path, std::filesystem::path folder) {
            return awaitAnswer(this, std::move(folder));
        };
    }

    // Answers the oldest pending read.
    void answer(CodexPoller::Reading reading) {
        auto read = take();
        read->reading = std::move(reading);
        detail::resumeOnNextTurn(read->waiter);
    }
    void fail(std::exception_ptr failure) {
        auto read = take();
        read->failure = std::move(failure);
        detail::resumeOnNextTurn(read->waiter);
    }

    std::vector<std::shared_ptr<Read>> pending;
    int started = 0;

private:
    static QCoro::Task<CodexPoller::Reading> awaitAnswer(FakeCodex* fake, std::filesystem::path folder) {
        auto read = std::make_shared<Read>();
        read->folder = std::move(folder);
        // Only trivially destructible awaiters: this compiler may destroy a co_await temporary twice.
        struct Wait {
            FakeCodex* fake;
            const std::shared_ptr<Read>* read;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiter) {
                (*read)->waiter = waiter;
                fake->pending.push_back(*read);
                ++fake->started;
            }
            void await_resume() const noexcept {}
        };
        co_await Wait{fake, &read};
        if (read->failure) {
            std::rethrow_exception(read->failure);
        }
        co_return *read->reading;
    }

    std::shared_ptr<Read> take() {
        auto read = pending.front();
        pending.erase(pending.begin());
        return read;
    }
};

inline CodexPoller::Reading codexReading(double sevenDayUsed, std::optional<std::string> planType = "pro") {
    return CodexPoller::Reading{
        {{"seven_day", {sevenDayUsed, 4102444800}}}, std::nullopt, std::move(planType)};
}

inline std::exception_ptr codexFailure(CodexPoller::Failure::Case kind) {
    return std::make_exception_ptr(CodexPoller::Error(CodexPoller::Failure{kind, "server said no"}));
}

} // namespace brimlow::testing
