#pragma once

#include "phone/CloudDatabase.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace brimlow {

// A cloud database held in memory, for tests: it keeps records with change tags and applies the save
// policies as the service does, answers after a delay on the event loop, gives up with networkFailure
// when that delay exceeds the call's time-outs, and plays back scripted faults.
class MemoryCloudDatabase final : public CloudDatabase {
public:
    // One call as the database received it.
    struct Call {
        enum class Operation { accountStatus, fetch, save, remove };
        Operation operation;
        QString recordName;
        std::optional<CloudSavePolicy> savePolicy;
        std::optional<CloudOperationConfiguration> configuration;
        // The record as it was sent, for saves.
        std::optional<CloudRecord> record;
    };

    QCoro::Task<CloudAccountStatus> accountStatus() override;
    QCoro::Task<CloudRecord> fetchRecord(QString recordName,
                                         CloudOperationConfiguration configuration) override;
    QCoro::Task<std::optional<CloudSaveResult>>
    modifyRecord(CloudRecord record, CloudSavePolicy policy,
                 CloudOperationConfiguration configuration) override;
    QCoro::Task<void> deleteRecord(QString recordName, CloudOperationConfiguration configuration) override;

    // The server side, as another machine sees it.
    void setAccountStatus(CloudAccountStatus status) { accountStatus_ = status; }
    std::optional<CloudRecord> serverRecord(const QString& recordName) const;
    // Stores the record as another writer would, under a new change tag; gives the stored copy.
    CloudRecord putServerRecord(CloudRecord record);
    void removeServerRecord(const QString& recordName);

    // How long every call takes before it answers; zero still answers on a later turn of the loop.
    void setLatency(std::chrono::milliseconds latency) { latency_ = latency; }

    // Scripted faults, each used up by the next call of its kind, in the order they were added.
    void failNextAccountStatus(CloudError error);
    void failNextFetch(CloudError error);
    void failNextDelete(CloudError error);
    // The save call as a whole fails.
    void failNextSaveCall(CloudError error);
    // The save call succeeds, but the record's outcome is this error; nothing is stored.
    void failNextSave(CloudError error);
    // The record's outcome is serverRecordChanged, carrying the server's current copy (when asked and
    // there is one) or no copy; nothing is stored.
    void conflictNextSave(bool withServerCopy);
    // The record is stored, but the call gives no outcome for it.
    void omitNextSaveResult();
    // Runs when the next save arrives, before it is applied: lets another writer step in between.
    void beforeNextSave(std::function<void()> action);

    const std::vector<Call>& calls() const { return calls_; }
    int saveCount() const;

private:
    struct SaveScript {
        enum class Kind { callError, recordError, conflict, conflictWithoutCopy, noResult, action };
        Kind kind;
        std::optional<CloudError> error;
        std::function<void()> action;
    };

    QCoro::Task<void> respond(std::optional<CloudOperationConfiguration> configuration);
    static std::optional<CloudError> takeFault(std::deque<CloudError>& faults);
    CloudSaveResult applySave(const CloudRecord& record, CloudSavePolicy policy);
    QString nextChangeTag();

    CloudAccountStatus accountStatus_ = CloudAccountStatus::available;
    std::map<QString, CloudRecord> records_;
    std::chrono::milliseconds latency_{0};
    long long tagCounter_ = 0;
    std::deque<CloudError> accountFaults_;
    std::deque<CloudError> fetchFaults_;
    std::deque<CloudError> deleteFaults_;
    std::deque<SaveScript> saveScripts_;
    std::vector<Call> calls_;
};

} // namespace brimlow
