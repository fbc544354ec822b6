#pragma once

#include "limits/SubscriptionLimits.h"
#include "phone/CloudDatabase.h"
#include "phone/format/SymmetricKey.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The cloud records that carry the sealed snapshots: one per phone kind and key, shared by every
// machine holding that key, each machine writing its own entry. Every operation runs on the caller's
// (main) thread and suspends at each database call.
namespace brimlow::LimitsCloud {

// The field that holds the sealed snapshot.
inline const QString payloadField = QStringLiteral("payload");

// Answers whether the send that asks is still wanted; awaited around every database call.
using StillCurrent = std::function<QCoro::Task<bool>()>;

// What to do after a save of the upsert failed.
struct ConflictAction {
    enum class Kind { useServerRecord, createNew, retrySame, fail };
    Kind kind;
    // The server's copy, for useServerRecord.
    std::optional<CloudRecord> serverRecord;

    static ConflictAction useServerRecord(CloudRecord record) {
        return {Kind::useServerRecord, std::move(record)};
    }
    static ConflictAction createNew() { return {Kind::createNew, std::nullopt}; }
    static ConflictAction retrySame() { return {Kind::retrySame, std::nullopt}; }
    static ConflictAction fail() { return {Kind::fail, std::nullopt}; }

    bool operator==(const ConflictAction&) const = default;
};

// The time-outs of every fetch, save and delete: 10 seconds per request, 20 for the whole call.
CloudOperationConfiguration operationConfiguration();

// Returns when the cloud account can be used; throws the query's error unchanged, or
// Error(noAccount) for any status other than available.
QCoro::Task<void> requireAccount(std::shared_ptr<CloudDatabase> database);

// The record, or nothing when it does not exist (unknownItem); other errors are thrown.
QCoro::Task<std::optional<CloudRecord>> fetchRecord(std::shared_ptr<CloudDatabase> database,
                                                    QString recordName);

// Saves the record when the server's copy is unchanged; throws the call's error or the record's.
QCoro::Task<void> saveRecord(std::shared_ptr<CloudDatabase> database, CloudRecord record);

// Deletes the record after checking the account; a record that does not exist counts as deleted.
QCoro::Task<void> deleteRecord(std::shared_ptr<CloudDatabase> database, QString recordName);

// Writes this machine's entry (sent at `now`, holding `limits`) into the record, drops the entries
// no longer recent, and saves, resolving conflicts with other writers in up to four saves. Reuses
// `cached` when it is the same record. Throws PublicationStopped as soon as `isCurrent` answers false.
// Gives the record as saved, for the caller to pass back as `cached` next time.
QCoro::Task<CloudRecord> upsertMac(std::shared_ptr<CloudDatabase> database, QString recordType,
                                   QString recordName, SymmetricKey key, std::string macID,
                                   std::vector<SubscriptionLimits> limits, std::optional<CloudRecord> cached,
                                   double now, StillCurrent isCurrent);

// Takes this machine's entry out of the record, in up to three saves. A record that does not exist is
// fine; a payload that the key cannot open fails with Error(unreadable).
QCoro::Task<void> removeMac(std::shared_ptr<CloudDatabase> database, QString recordName, std::string macID,
                            SymmetricKey key);

// How the upsert goes on after a failed save of a record that was new (never saved) or not.
ConflictAction conflictAction(const CloudError& error, bool recordWasNew);

} // namespace brimlow::LimitsCloud
