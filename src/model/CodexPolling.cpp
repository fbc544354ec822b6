/*
 * Polls Codex for usage limits. `poll` finds the executable, then walks the Codex accounts that
 * are selected and active. For each one it awaits `readCodex_`, which by default runs
 * `CodexPoller::read` on a Qt worker thread that shares one cancellation handle. A good reading is
 * kept in the model and merged into the limits folder. A failure goes to the model's failure log,
 * which repeats a line only when it changes, and becomes the account's status line. `polling_` and
 * `pollRequested_` allow one poll at a time and replay a request made during it. After each
 * suspension a `QPointer` and the connection revision are checked, so results that arrive for a
 * destroyed model or a changed selection are dropped.
 */
#include "model/CodexPolling.h"

#include "connectors/CodexCancellation.h"
#include "desktop/LegacyLaunchAgent.h"
#include "limits/LimitsFile.h"
#include "limits/PlanNames.h"
#include "model/ModelTexts.h"
#include "phone/ShortTime.h"
#include "platform/ExceptionText.h"
#include "platform/qt/SharedTask.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <chrono>
#include <exception>
#include <system_error>
#include <variant>

namespace brimlow {

namespace {

// Time limit passed to each `CodexPoller::read`; the worker thread may block this long on one
// account.
constexpr auto codexReadLimit = std::chrono::seconds(30);
// How long the main thread waits for the limits folder's lock before giving up until the next poll.
constexpr double limitsLockWait = 0.2;

// Turns a stored exception into an account status line. The server, `noLimits` and `folderMissing`
// kinds each get their own text. `notFound`, `timedOut` and any other exception fall back to
// `codexSilent`; for example, a timed-out read shows the silent text.
std::string failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CodexPoller::Error& error) {
        switch (error.failure().kind) {
        case CodexPoller::Failure::Case::noLimits:
            return std::string(modelTexts::codexNoLimits);
        case CodexPoller::Failure::Case::server:
            return std::string(modelTexts::codexServer);
        case CodexPoller::Failure::Case::folderMissing:
            return std::string(CodexPoller::Failure::folderMissingText);
        case CodexPoller::Failure::Case::notFound:
        case CodexPoller::Failure::Case::timedOut:
            break;
        }
    } catch (...) {
    }
    return std::string(modelTexts::codexSilent);
}

// The exchange blocks for up to its limit, so it runs off the main thread; its error comes back as a
// value and is thrown again here. (A plain function, not a lambda: the coroutine frame keeps its own
// copies of everything it uses.)
QCoro::Task<CodexPoller::Reading> readOnWorkerThread(std::filesystem::path executable,
                                                     std::filesystem::path folder,
                                                     std::shared_ptr<CodexCancellation> cancellation) {
    using Outcome = std::variant<CodexPoller::Reading, std::exception_ptr>;
    // The lambda holds copies of its inputs. Any exception becomes a value, because it has to
    // cross from the worker thread back to the awaiting coroutine.
    QFuture<Outcome> future = QtConcurrent::run([executable, folder, cancellation] {
        try {
            return Outcome(CodexPoller::read(executable, folder, codexReadLimit, cancellation.get()));
        } catch (...) {
            return Outcome(std::current_exception());
        }
    });
    // The coroutine suspends here without blocking the caller's thread and resumes when the future
    // finishes.
    Outcome outcome = co_await future;
    if (const auto* failure = std::get_if<std::exception_ptr>(&outcome)) {
        std::rethrow_exception(*failure);
    }
    co_return std::get<CodexPoller::Reading>(std::move(outcome));
}

} // namespace

// A null `findCodex` is replaced by the candidate-path search. A null `readCodex` gets the
// worker-thread reader, and only in that case is a cancellation handle created, so the destructor
// never cancels an injected reader.
CodexPolling::CodexPolling(HelperModel& model, HelperModel::FindCodex findCodex,
                           HelperModel::ReadCodex readCodex)
    : model_(model),
      findCodex_(findCodex ? std::move(findCodex) : defaultFindCodex(model.home(), model.codexEnvironment())),
      readCodex_(std::move(readCodex)) {
    if (!readCodex_) {
        try {
            cancellation_ = std::make_shared<CodexCancellation>();
        } catch (const std::system_error&) {
            // Without it a read under way at the end simply runs to its own limit.
        }
        // `cancellation_` may still be null here. The reader keeps the shared pointer either way
        // and passes `get()` on to `read`.
        readCodex_ = readOnWorker(cancellation_);
    }
}

CodexPolling::~CodexPolling() {
    if (cancellation_) {
        cancellation_->cancel();
    }
}

HelperModel::FindCodex CodexPolling::defaultFindCodex(std::filesystem::path home,
                                                      std::map<std::string, std::string> environment) {
    // Home and environment are moved into the closure, so the search repeats at every poll and can
    // find a Codex installed later. The first candidate, in `candidatePaths` order, that is an
    // executable file wins.
    return [home = std::move(home), environment = std::move(environment)] {
        for (const auto& candidate : CodexPoller::candidatePaths(home, environment)) {
            if (ClaudeCodeSetup::isExecutableFile(candidate.string())) {
                return std::optional<std::filesystem::path>(candidate);
            }
        }
        return std::optional<std::filesystem::path>();
    };
}

HelperModel::ReadCodex CodexPolling::readOnWorker(std::shared_ptr<CodexCancellation> cancellation) {
    return [cancellation](std::filesystem::path executable, std::filesystem::path folder) {
        return readOnWorkerThread(std::move(executable), std::move(folder), cancellation);
    };
}

void CodexPolling::request() {
    // The returned task is not awaited. `startPoll` holds the model through a `QPointer` because
    // it resumes later, possibly after the model is destroyed.
    startPoll(&model_);
}

QCoro::Task<void> CodexPolling::startPoll(QPointer<HelperModel> model) {
    // Defers to a later turn, so a poll that is just finishing can call `request` without
    // re-entering `poll`.
    co_await detail::NextTurn{};
    if (model) {
        co_await model->pollCodex();
    }
}

QCoro::Task<void> CodexPolling::poll() {
    // Checked before `polling_` is set, so a skipped poll changes neither flag.
    if (!model_.codexEnabled() || model_.isRemoving()) {
        co_return;
    }
    if (polling_) {
        // Several requests during one poll collapse into a single replay at its end.
        pollRequested_ = true;
        co_return;
    }
    polling_ = true;
    // Taken before the first suspension: the `model_` reference alone cannot show that the model
    // was destroyed while a read was awaited.
    const QPointer<HelperModel> model(&model_);

    model_.refresh();
    if (model_.usesSystemServices()) {
        model_.removeLegacyCodexLaunchAgent();
    }
    const auto executable = findCodex_();
    if (!executable) {
        model_.setCodexStatus(std::string(modelTexts::codexNotFound));
    } else {
        bool finishedEarly = false;
        const auto accounts = model_.codexAccounts();
        for (const auto& account : accounts) {
            // Rechecked for each account, because the selection, the switch and the active set can
            // change while an earlier account's read is awaited.
            if (model_.codexSelection().excluded.contains(account.id()) || !model_.codexEnabled() ||
                !model_.activeCodexAccountIDs().contains(account.key)) {
                continue;
            }
            const Outcome outcome = co_await pollAccount(model, *executable, account);
            // `HelperModel` owns this object through `codexPolling_`, so the object is gone too.
            // Returning without touching `polling_` avoids writing to destroyed members.
            if (outcome == Outcome::modelGone) {
                co_return;
            }
            if (outcome == Outcome::stop) {
                // A stop leaves the overall status alone; only a poll that runs through every
                // account clears it.
                finishedEarly = true;
                break;
            }
        }
        if (!finishedEarly) {
            model_.setCodexStatus(std::nullopt);
        }
    }

    polling_ = false;
    // The queued poll starts through `request`, so it runs on a later turn instead of recursing
    // into this one.
    if (pollRequested_) {
        pollRequested_ = false;
        request();
    }
}

QCoro::Task<CodexPolling::Outcome> CodexPolling::pollAccount(QPointer<HelperModel> model,
                                                             std::filesystem::path executable,
                                                             CodexAccounts::Account account) {
    // `id()` keys the status line and the failure topic, while `account.key` keys the readings and
    // the active set.
    const std::string folder = account.id();
    // Recorded before the read. `setCodexEnabled` raises the revision on each real change of the
    // switch, so a read begun before an off-and-on cycle fails `stillWanted`.
    const long long revision = model_.codexConnectionRevision();
    std::optional<CodexPoller::Reading> reading;
    std::exception_ptr failure;
    try {
        // Any exception from the reader, including a worker failure rethrown by
        // `readOnWorkerThread`, is kept for the failure path instead of ending the poll.
        reading = co_await readCodex_(executable, account.directory);
    } catch (...) {
        failure = std::current_exception();
    }
    // Every access below goes through `model_`, so this check has to come straight after the
    // suspension.
    if (!model) {
        co_return Outcome::modelGone;
    }
    // A lambda, so both conditions are evaluated after the read, since the revision and the active
    // set may have changed meanwhile.
    const auto stillWanted = [&] {
        return revision == model_.codexConnectionRevision() &&
               model_.activeCodexAccountIDs().contains(account.key);
    };
    if (reading) {
        if (!model_.codexEnabled() || model_.isRemoving()) {
            // A switch-off or a removal during the read ends the whole poll, not just this
            // account.
            co_return Outcome::stop;
        }
        if (!stillWanted()) {
            co_return Outcome::next;
        }
        // The reading stays in the model even if storing fails. A store failure then sets
        // `failure` and falls through to the failure path below.
        model_.setReceivedCodexEntry(account.key, *reading);
        failure = store(account, *reading);
        if (!failure) {
            // Forgetting the topic means a later failure is logged again, even one identical to an
            // earlier line.
            model_.failures_.recovered("codex:" + folder);
            model_.setCodexAccountStatus(folder, shortTimeOfDay(model_.clock().now()) +
                                                     std::string(modelTexts::codexReceivedSuffix));
            model_.refresh();
            co_return Outcome::next;
        }
    }
    // Reached after a read or store failure. An account that is no longer wanted, or Codex
    // switched off, shows nothing.
    if (!stillWanted() || !model_.codexEnabled()) {
        co_return Outcome::next;
    }
    // The topic is per folder, so each account's failures are tracked apart, and an unchanged line
    // is not written twice.
    model_.failures_.failed("codex:" + folder, std::string(modelTexts::codexAccountUnreadableLog) +
                                                   account.key + ": " + exceptionText(failure));
    model_.setCodexAccountStatus(folder, failureText(failure));
    co_return Outcome::next;
}

std::exception_ptr CodexPolling::store(const CodexAccounts::Account& account,
                                       const CodexPoller::Reading& reading) {
    // Only a plan type that `codexPlanName` recognizes is passed on as the tier; otherwise no tier
    // is stored.
    const auto planTier = codexPlanName(reading.planType) ? reading.planType : std::nullopt;
    // The merge waits up to `limitsLockWait` seconds for the folder's lock. Any exception from it
    // is returned as a value, so `pollAccount` can show it as this account's failure.
    try {
        (void)LimitsFile::storeMerged("codex", account.key, reading.windows, planTier, false, 0,
                                      model_.clock().now(), model_.limitsDirectory(), limitsLockWait);
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace brimlow
