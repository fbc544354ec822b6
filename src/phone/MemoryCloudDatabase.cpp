/*
 * Simulates the cloud database in memory. Records live in a map keyed by name, each stored save
 * gets a new change tag, and every call is logged before it waits out the set latency. Queued
 * faults make the next account, fetch or delete call throw. A separate queue of save scripts can
 * run actions, throw, return a per-record error, fake a conflict or drop the result. Saves under
 * ifServerRecordUnchanged compare change tags before writing.
 */
#include "phone/MemoryCloudDatabase.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace brimlow {

QCoro::Task<CloudAccountStatus> MemoryCloudDatabase::accountStatus() {
    // Logged before the delay, so a call that later times out or fails is still recorded.
    calls_.push_back({Call::Operation::accountStatus, {}, std::nullopt, std::nullopt, std::nullopt});
    // With no configuration there is no timeout check; only the latency applies.
    co_await respond(std::nullopt);
    if (auto fault = takeFault(accountFaults_)) {
        throw *fault;
    }
    co_return accountStatus_;
}

QCoro::Task<CloudRecord> MemoryCloudDatabase::fetchRecord(QString recordName,
                                                          CloudOperationConfiguration configuration) {
    calls_.push_back({Call::Operation::fetch, recordName, std::nullopt, configuration, std::nullopt});
    co_await respond(configuration);
    if (auto fault = takeFault(fetchFaults_)) {
        throw *fault;
    }
    const auto found = records_.find(recordName);
    if (found == records_.end()) {
        // A missing record fails with unknownItem.
        throw CloudError(CloudError::Code::unknownItem);
    }
    // A copy: QCoro moves from a non-const lvalue given to co_return, which would empty the stored record.
    co_return CloudRecord(found->second);
}

QCoro::Task<std::optional<CloudSaveResult>>
MemoryCloudDatabase::modifyRecord(CloudRecord record, CloudSavePolicy policy,
                                  CloudOperationConfiguration configuration) {
    calls_.push_back({Call::Operation::save, record.recordName, policy, configuration, record});
    co_await respond(configuration);

    std::optional<SaveScript> script;
    // Action scripts run in order and are used up until the first non-action script, which decides
    // this save; with none left, the save is applied normally. For example, with the queue
    // [action, conflict, action] the first action runs, the conflict is returned, and the last
    // action waits for the next save.
    while (!saveScripts_.empty()) {
        script = std::move(saveScripts_.front());
        saveScripts_.pop_front();
        if (script->kind != SaveScript::Kind::action) {
            break;
        }
        script->action();
        script.reset();
    }
    if (!script) {
        co_return applySave(record, policy);
    }
    switch (script->kind) {
    case SaveScript::Kind::callError:
        throw *script->error;
    case SaveScript::Kind::recordError:
        // A per-record error is returned as the save result rather than thrown.
        co_return CloudSaveResult(*script->error);
    case SaveScript::Kind::conflict:
        // The conflict carries the current server copy, which is empty when no record by that name
        // exists.
        co_return CloudSaveResult(
            CloudError(CloudError::Code::serverRecordChanged, std::nullopt, serverRecord(record.recordName)));
    case SaveScript::Kind::conflictWithoutCopy:
        co_return CloudSaveResult(CloudError(CloudError::Code::serverRecordChanged));
    case SaveScript::Kind::noResult:
        // The record is stored, but the caller receives no result.
        applySave(record, policy);
        co_return std::nullopt;
    // Never reached: the loop resets every action script, so only a non-action script survives it.
    case SaveScript::Kind::action:
        break;
    }
    co_return applySave(record, policy);
}

QCoro::Task<void> MemoryCloudDatabase::deleteRecord(QString recordName,
                                                    CloudOperationConfiguration configuration) {
    calls_.push_back({Call::Operation::remove, recordName, std::nullopt, configuration, std::nullopt});
    co_await respond(configuration);
    if (auto fault = takeFault(deleteFaults_)) {
        throw *fault;
    }
    if (records_.erase(recordName) == 0) {
        // Deleting a record that does not exist fails the same way as fetching it.
        throw CloudError(CloudError::Code::unknownItem);
    }
}

std::optional<CloudRecord> MemoryCloudDatabase::serverRecord(const QString& recordName) const {
    const auto found = records_.find(recordName);
    return found == records_.end() ? std::nullopt : std::optional(found->second);
}

CloudRecord MemoryCloudDatabase::putServerRecord(CloudRecord record) {
    // Stored with a new tag, bypassing the scripts and the call log, to set up or change server
    // state directly.
    record.changeTag = nextChangeTag();
    records_[record.recordName] = record;
    return record;
}

void MemoryCloudDatabase::removeServerRecord(const QString& recordName) {
    records_.erase(recordName);
}

void MemoryCloudDatabase::failNextAccountStatus(CloudError error) {
    accountFaults_.push_back(std::move(error));
}

void MemoryCloudDatabase::failNextFetch(CloudError error) {
    fetchFaults_.push_back(std::move(error));
}

void MemoryCloudDatabase::failNextDelete(CloudError error) {
    deleteFaults_.push_back(std::move(error));
}

void MemoryCloudDatabase::failNextSaveCall(CloudError error) {
    // Save faults share one queue with conflicts and actions, so their relative order is kept.
    saveScripts_.push_back({SaveScript::Kind::callError, std::move(error), {}});
}

void MemoryCloudDatabase::failNextSave(CloudError error) {
    saveScripts_.push_back({SaveScript::Kind::recordError, std::move(error), {}});
}

void MemoryCloudDatabase::conflictNextSave(bool withServerCopy) {
    saveScripts_.push_back(
        {withServerCopy ? SaveScript::Kind::conflict : SaveScript::Kind::conflictWithoutCopy,
         std::nullopt,
         {}});
}

void MemoryCloudDatabase::omitNextSaveResult() {
    saveScripts_.push_back({SaveScript::Kind::noResult, std::nullopt, {}});
}

void MemoryCloudDatabase::beforeNextSave(std::function<void()> action) {
    saveScripts_.push_back({SaveScript::Kind::action, std::nullopt, std::move(action)});
}

int MemoryCloudDatabase::saveCount() const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [](const Call& call) {
        return call.operation == Call::Operation::save;
    }));
}

QCoro::Task<void> MemoryCloudDatabase::respond(std::optional<CloudOperationConfiguration> configuration) {
    if (configuration) {
        const double limit =
            std::min(configuration->timeoutIntervalForRequest, configuration->timeoutIntervalForResource);
        // The timeout is the smaller of the two intervals. For example, intervals of 30 and 60
        // seconds with a 45-second latency give a 30-second wait, then a networkFailure timeout
        // error.
        const auto limitMs = std::chrono::milliseconds(static_cast<long long>(limit * 1000));
        if (latency_ > limitMs) {
            co_await QCoro::sleepFor(limitMs);
            throw CloudError(CloudError::Code::networkFailure, "The request timed out.");
        }
    }
    co_await QCoro::sleepFor(latency_);
}

std::optional<CloudError> MemoryCloudDatabase::takeFault(std::deque<CloudError>& faults) {
    if (faults.empty()) {
        return std::nullopt;
    }
    CloudError fault = std::move(faults.front());
    faults.pop_front();
    return fault;
}

CloudSaveResult MemoryCloudDatabase::applySave(const CloudRecord& record, CloudSavePolicy policy) {
    const auto found = records_.find(record.recordName);
    if (policy == CloudSavePolicy::ifServerRecordUnchanged) {
        // A record that has a tag but no server copy was deleted, which gives unknownItem. A
        // record without a tag may be created.
        if (found == records_.end() && record.changeTag) {
            return CloudError(CloudError::Code::unknownItem);
        }
        // A differing tag, including a missing tag against an existing record, is a conflict that
        // carries the server copy.
        if (found != records_.end() && found->second.changeTag != record.changeTag) {
            return CloudError(CloudError::Code::serverRecordChanged, std::nullopt, found->second);
        }
    }
    // Any other policy overwrites the record whatever its tag.
    CloudRecord saved = record;
    saved.changeTag = nextChangeTag();
    records_[saved.recordName] = saved;
    return saved;
}

QString MemoryCloudDatabase::nextChangeTag() {
    // Each call increments the counter, so successive tags differ.
    return QStringLiteral("tag-%1").arg(++tagCounter_);
}

} // namespace brimlow
