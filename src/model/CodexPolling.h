#pragma once

#include "connectors/CodexAccounts.h"
#include "model/HelperModel.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <filesystem>
#include <memory>

namespace brimlow {

class CodexCancellation;

// Fetching the Codex limits: one poll at a time, each selected account read through `readCodex`
// (by default on a worker thread), its limits stored in the limits folder and its status line set.
class CodexPolling {
public:
    CodexPolling(HelperModel& model, HelperModel::FindCodex findCodex, HelperModel::ReadCodex readCodex);
    // A read under way ends at once; its result finds the model gone and is dropped.
    ~CodexPolling();

    CodexPolling(const CodexPolling&) = delete;
    CodexPolling& operator=(const CodexPolling&) = delete;

    static HelperModel::FindCodex defaultFindCodex(std::filesystem::path home,
                                                   std::map<std::string, std::string> environment);

    const HelperModel::FindCodex& findCodex() const noexcept { return findCodex_; }
    const HelperModel::ReadCodex& readCodex() const noexcept { return readCodex_; }
    bool polling() const noexcept { return polling_; }
    bool pollRequested() const noexcept { return pollRequested_; }

    // One poll (one at a time; a request during a poll queues exactly one more).
    QCoro::Task<void> poll();
    // Starts a poll on a later turn of the event loop without waiting for it.
    void request();

private:
    enum class Outcome { next, stop, modelGone };

    // Reads one account and shows what came of it.
    QCoro::Task<Outcome> pollAccount(QPointer<HelperModel> model, std::filesystem::path executable,
                                     CodexAccounts::Account account);
    // Stores a reading in the limits folder; the failure, or nothing when it was stored.
    std::exception_ptr store(const CodexAccounts::Account& account, const CodexPoller::Reading& reading);
    static QCoro::Task<void> startPoll(QPointer<HelperModel> model);
    static HelperModel::ReadCodex readOnWorker(std::shared_ptr<CodexCancellation> cancellation);

    HelperModel& model_;
    HelperModel::FindCodex findCodex_;
    std::shared_ptr<CodexCancellation> cancellation_;
    HelperModel::ReadCodex readCodex_;
    bool polling_ = false;
    bool pollRequested_ = false;
};

} // namespace brimlow
