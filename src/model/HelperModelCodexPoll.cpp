/*
 * Polls Codex usage limits for every selected, active Codex account and stores each reading in the
 * limits folder. A poll runs as a coroutine on the main thread, and each account's read is handed
 * to a worker thread. Only one poll runs at a time: a request that arrives during a poll is
 * remembered and starts one more poll afterwards. After every await, the poll checks again that
 * the model still exists, that Codex is still enabled, and that the connection revision and active
 * accounts are unchanged before it trusts the result.
 */
#include "desktop/LegacyLaunchAgent.h"
#include "model/HelperModel.h"

#include "connectors/CodexCancellation.h"
#include "limits/HomeFolder.h"
#include "limits/LimitsFile.h"
#include "limits/PlanNames.h"
#include "phone/ShortTime.h"
#include "platform/ExceptionText.h"
#include "platform/qt/SharedTask.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <chrono>
#include <exception>
#include <variant>

// Fetching the Codex limits: one poll at a time, each selected account read on a worker thread.

namespace brimlow {

namespace {

// Upper bound on one account's read, passed to CodexPoller::read together with the shared
// cancellation.
constexpr auto codexReadLimit = std::chrono::seconds(30);
// How long the main thread waits for the limits folder's lock before giving up until the next poll.
constexpr double limitsLockWait = 0.2;

// Set as the overall Codex status when no candidate executable is found; the per-account texts
// below go to each account's status instead.
constexpr const char* codexNotFoundText = "codex를 못 찾았어요. ChatGPT 앱이나 codex CLI를 설치해 주세요.";
constexpr const char* codexReceivedSuffix = "에 받음";
constexpr const char* codexNoLimitsText = "한도가 없어요. 이 계정으로 Codex에 로그인했는지 확인해 주세요.";
constexpr const char* codexServerText = "조회하지 못했어요. 이 계정으로 Codex에 로그인했는지 확인해 주세요.";
constexpr const char* codexSilentText = "codex가 답하지 않았어요";

// Maps a poll failure to the text shown under its account. notFound, timedOut, any other exception
// type and an unmatched case all fall through to codexSilentText.
std::string failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CodexPoller::Error& error) {
        switch (error.failure().kind) {
        case CodexPoller::Failure::Case::noLimits:
            return codexNoLimitsText;
        case CodexPoller::Failure::Case::server:
            return codexServerText;
        case CodexPoller::Failure::Case::folderMissing:
            return std::string(CodexPoller::Failure::folderMissingText);
        case CodexPoller::Failure::Case::notFound:
        case CodexPoller::Failure::Case::timedOut:
            break;
        }
    } catch (...) {
    }
    return codexSilentText;
}

// The exchange blocks for up to its limit, so it runs off the main thread; its error comes back as a
// value and is thrown again here. (A plain function, not a lambda: the coroutine frame keeps its own
// copies of everything it uses.)
QCoro::Task<CodexPoller::Reading> readOnWorker(std::filesystem::path executable, std::filesystem::path folder,
                                               std::shared_ptr<CodexCancellation> cancellation) {
    using Outcome = std::variant<CodexPoller::Reading, std::exception_ptr>;
    // The lambda captures by value, so the worker owns its own paths and keeps the cancellation
    // alive until the read returns.
    QFuture<Outcome> future = QtConcurrent::run([executable, folder, cancellation] {
        try {
            return Outcome(CodexPoller::read(executable, folder, codexReadLimit, cancellation.get()));
        } catch (...) {
            return Outcome(std::current_exception());
        }
    });
    Outcome outcome = co_await future;
    if (const auto* failure = std::get_if<std::exception_ptr>(&outcome)) {
        std::rethrow_exception(*failure);
    }
    co_return std::get<CodexPoller::Reading>(std::move(outcome));
}

} // namespace

// The returned finder checks candidatePaths in their given order each time it is called and yields
// the first one that is an executable file, or nothing.
HelperModel::FindCodex HelperModel::defaultFindCodex(std::filesystem::path home,
                                                     std::map<std::string, std::string> environment) {
    return [home = std::move(home), environment = std::move(environment)] {
        for (const auto& candidate : CodexPoller::candidatePaths(home, environment)) {
            if (ClaudeCodeSetup::isExecutableFile(candidate.string())) {
                return std::optional<std::filesystem::path>(candidate);
            }
        }
        return std::optional<std::filesystem::path>();
    };
}

// Every read made through this function shares the one cancellation object, so cancelling it
// affects all of them.
HelperModel::ReadCodex HelperModel::readCodexOnWorker(std::shared_ptr<CodexCancellation> cancellation) {
    return [cancellation](std::filesystem::path executable, std::filesystem::path folder) {
        return readOnWorker(std::move(executable), std::move(folder), cancellation);
    };
}

// The returned task is not kept; startPoll carries the work on by itself.
void HelperModel::requestCodexPoll() {
    startPoll(this);
}

// Waits one event-loop turn so the caller finishes first; the QPointer drops the poll if the model
// has been destroyed by then.
QCoro::Task<void> HelperModel::startPoll(QPointer<HelperModel> model) {
    co_await detail::NextTurn{};
    if (model) {
        co_await model->pollCodex();
    }
}

// pollingCodex_ and codexPollRequested_ together merge any number of requests made during a poll
// into a single follow-up poll.
QCoro::Task<void> HelperModel::pollCodex() {
    if (!codexEnabled() || isRemoving()) {
        co_return;
    }
    if (pollingCodex_) {
        codexPollRequested_ = true;
        co_return;
    }
    // Set only after the early returns, so a disabled or removing model never blocks a later poll.
    pollingCodex_ = true;
    const QPointer<HelperModel> self(this);

    refresh();
    if (usesSystemServices_) {
        removeLegacyCodexLaunchAgent();
    }
    const auto executable = findCodex_();
    if (!executable) {
        setCodexStatus(codexNotFoundText);
    } else {
        bool finishedEarly = false;
        const auto accounts = codexAccounts();
        for (const auto& account : accounts) {
            const std::string folder = account.id();
            if (codexSelection().excluded.contains(folder) || !codexEnabled() ||
                !activeCodexAccountIDs().contains(account.key)) {
                continue;
            }
            // Taken before the await; if it differs afterwards, the connections changed meanwhile
            // and this account's result is dropped.
            const long long revision = codexConnectionRevision_;
            std::optional<CodexPoller::Reading> reading;
            std::exception_ptr failure;
            try {
                reading = co_await readCodex_(*executable, account.directory);
            } catch (...) {
                failure = std::current_exception();
            }
            // The model may be destroyed while the read runs; past this point no member may be
            // touched.
            if (!self) {
                co_return;
            }
            if (reading) {
                if (!codexEnabled() || isRemoving()) {
                    // Leaves the overall status as it is, because Codex was turned off or removal
                    // began during the read.
                    finishedEarly = true;
                    break;
                }
                if (revision != codexConnectionRevision_ || !activeCodexAccountIDs().contains(account.key)) {
                    continue;
                }
                setReceivedCodexEntry(account.key, *reading);
                // Only plan types that codexPlanName recognizes are written; any other value is
                // stored as no tier.
                const auto planTier = codexPlanName(reading->planType) ? reading->planType : std::nullopt;
                try {
                    (void)LimitsFile::storeMerged("codex", account.key, reading->windows, planTier, false, 0,
                                                  clock_.now(), limitsDirectory(), limitsLockWait);
                } catch (...) {
                    // A failed store turns a good reading into a failure, so it falls through to
                    // the error report below.
                    failure = std::current_exception();
                }
                if (!failure) {
                    failures_.recovered("codex:" + folder);
                    setCodexAccountStatus(folder, shortTimeOfDay(clock_.now()) + codexReceivedSuffix);
                    refresh();
                    continue;
                }
            }
            // Failures are reported only for accounts that are still current.
            if (revision != codexConnectionRevision_ || !codexEnabled() ||
                !activeCodexAccountIDs().contains(account.key)) {
                continue;
            }
            failures_.failed("codex:" + folder,
                             "Codex 계정을 읽지 못했다: " + account.key + ": " + exceptionText(failure));
            setCodexAccountStatus(folder, failureText(failure));
        }
        // Clears the status only when every account was visited.
        if (!finishedEarly) {
            setCodexStatus(std::nullopt);
        }
    }

    pollingCodex_ = false;
    // Restarts through requestCodexPoll, so the next poll begins on a later turn rather than
    // inside this one.
    if (codexPollRequested_) {
        codexPollRequested_ = false;
        requestCodexPoll();
    }
}

void HelperModel::removeLegacyCodexLaunchAgent() {
    brimlow::removeLegacyCodexLaunchAgent(home());
}

} // namespace brimlow
