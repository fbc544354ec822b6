#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

class QThreadPool;

namespace brimlow {

// The one thread on which the secret store's calls run, one after another. A keyring that answers
// slowly or never then holds up only those calls (each bounded by the store itself), never the main
// thread that awaits them.
QThreadPool& secretsThread();

// Runs `work` on the secrets thread and gives its result, or throws its exception, on the awaiting
// thread. `work` must keep alive everything it uses until it returns.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> onSecretsThread(Work work) {
    using Result = std::invoke_result_t<Work>;
    using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
    using Outcome = std::variant<Value, std::exception_ptr>;
    QFuture<Outcome> future = QtConcurrent::run(&secretsThread(), [work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                return Outcome(std::monostate{});
            } else {
                return Outcome(work());
            }
        } catch (...) {
            return Outcome(std::current_exception());
        }
    });
    Outcome outcome = co_await future;
    if (const auto* failure = std::get_if<std::exception_ptr>(&outcome)) {
        std::rethrow_exception(*failure);
    }
    if constexpr (!std::is_void_v<Result>) {
        co_return std::get<Value>(std::move(outcome));
    }
}

} // namespace brimlow
