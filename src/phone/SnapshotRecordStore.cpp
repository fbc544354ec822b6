/*
 * Reads, merges and writes the shared cloud record of sealed snapshots. Each write checks the
 * account, fetches or reuses the record, opens its payload with the key, edits only this machine's
 * entry and reseals it before saving, so entries written by other machines are kept. When the
 * server rejects a save because its copy changed, the save is retried on the server's copy within
 * a fixed number of attempts. upsertMac asks conflictAction how to go on, while removeMac handles
 * that case itself.
 */
#include "phone/SnapshotRecordStore.h"

#include "phone/PublicationStopped.h"
#include "phone/format/LimitsCloudError.h"
#include "phone/format/SnapshotSealing.h"

#include <QByteArray>

namespace brimlow::LimitsCloud {

namespace {

// These count saves, not retries: the upsert throws the error of its fourth failed save, and the
// removal gives up after its third.
constexpr int upsertAttempts = 4;
constexpr int removalAttempts = 3;

CloudRecord newRecord(const QString& recordType, const QString& recordName) {
    return CloudRecord{recordType, recordName, std::nullopt, {}};
}

// The sealed bytes in the record's payload, or nothing when the field is missing or not bytes.
std::optional<QByteArray> payloadBytes(const CloudRecord& record) {
    const auto field = record.fields.constFind(payloadField);
    if (field == record.fields.constEnd() || field->metaType() != QMetaType::fromType<QByteArray>()) {
        return std::nullopt;
    }
    return field->toByteArray();
}

Snapshot openPayload(const QByteArray& bytes, const SymmetricKey& key) {
    return open(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), key);
}

void storePayload(CloudRecord& record, const Snapshot& snapshot, const SymmetricKey& key) {
    const std::string sealed = seal(snapshot, key);
    record.fields.insert(payloadField, QByteArray(sealed.data(), static_cast<qsizetype>(sealed.size())));
}

// The upsert's document: what the record holds when the key opens it, otherwise an empty one, so
// that a payload nobody can read any more is replaced.
Snapshot snapshotOrEmpty(const CloudRecord& record, const SymmetricKey& key) {
    const auto bytes = payloadBytes(record);
    if (!bytes) {
        return Snapshot{};
    }
    // Any Error from opening, such as a wrong key or a tag mismatch, gives an empty document, so
    // the upsert overwrites the payload instead of failing.
    try {
        return openPayload(*bytes, key);
    } catch (const Error&) {
        return Snapshot{};
    }
}

// Turns a false answer from the caller into PublicationStopped, which ends the whole upsert at
// this await.
QCoro::Task<void> check(const StillCurrent& isCurrent) {
    // Awaited on its own line: a co_await inside a condition is miscompiled by some compilers.
    const bool current = co_await isCurrent();
    if (!current) {
        throw PublicationStopped(PublicationStopped::Reason::superseded);
    }
}

} // namespace

CloudOperationConfiguration operationConfiguration() {
    return CloudOperationConfiguration{10, 20};
}

QCoro::Task<void> requireAccount(std::shared_ptr<CloudDatabase> database) {
    const CloudAccountStatus status = co_await database->accountStatus();
    if (status != CloudAccountStatus::available) {
        throw Error(Failure::noAccount);
    }
}

QCoro::Task<std::optional<CloudRecord>> fetchRecord(std::shared_ptr<CloudDatabase> database,
                                                    QString recordName) {
    try {
        co_return co_await database->fetchRecord(recordName, operationConfiguration());
    } catch (const CloudError& error) {
        if (error.code() != CloudError::Code::unknownItem) {
            throw;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> saveRecord(std::shared_ptr<CloudDatabase> database, CloudRecord record) {
    const auto result = co_await database->modifyRecord(record, CloudSavePolicy::ifServerRecordUnchanged,
                                                        operationConfiguration());
    // An empty result means no per-record answer came back and is reported as internalError; a
    // CloudError inside the result is rethrown as is.
    if (!result) {
        throw CloudError(CloudError::Code::internalError);
    }
    if (const auto* error = std::get_if<CloudError>(&*result)) {
        throw *error;
    }
}

QCoro::Task<void> deleteRecord(std::shared_ptr<CloudDatabase> database, QString recordName) {
    co_await requireAccount(database);
    try {
        co_await database->deleteRecord(recordName, operationConfiguration());
    } catch (const CloudError& error) {
        if (error.code() != CloudError::Code::unknownItem) {
            throw;
        }
    }
}

QCoro::Task<CloudRecord> upsertMac(std::shared_ptr<CloudDatabase> database, QString recordType,
                                   QString recordName, SymmetricKey key, std::string macID,
                                   std::vector<SubscriptionLimits> limits, std::optional<CloudRecord> cached,
                                   double now, StillCurrent isCurrent) {
    // Checked before and after the account query, so a superseded send makes no further database
    // calls.
    co_await check(isCurrent);
    co_await requireAccount(database);
    co_await check(isCurrent);

    CloudRecord working;
    // A cached record with another name is not used; the record is fetched instead, or started
    // fresh when none exists.
    if (cached && cached->recordName == recordName) {
        working = std::move(*cached);
    } else {
        auto fetched = co_await fetchRecord(database, recordName);
        working = fetched ? std::move(*fetched) : newRecord(recordType, recordName);
    }
    co_await check(isCurrent);

    CloudSavePolicy policy = CloudSavePolicy::ifServerRecordUnchanged;
    co_await check(isCurrent);
    for (int attempt = 1;; ++attempt) {
        // The document is rebuilt from the working record on every attempt, so after a conflict
        // this machine's entry is merged into the server's latest entries instead of overwriting
        // them.
        Snapshot snapshot = snapshotOrEmpty(working, key);
        snapshot.macs[macID] = Snapshot::Mac{now, limits};
        std::erase_if(snapshot.macs, [now](const auto& entry) { return !entry.second.isRecent(now); });
        storePayload(working, snapshot, key);
        // A record without a change tag has never been saved, and conflictAction decides
        // differently for it.
        const bool recordWasNew = !working.changeTag;

        const auto result = co_await database->modifyRecord(working, policy, operationConfiguration());
        co_await check(isCurrent);
        // An empty result gives back the record as it was sent.
        if (!result) {
            co_return working;
        }
        if (const auto* saved = std::get_if<CloudRecord>(&*result)) {
            co_return *saved;
        }
        const auto& error = std::get<CloudError>(*result);
        if (attempt == upsertAttempts) {
            throw error;
        }
        auto action = conflictAction(error, recordWasNew);
        switch (action.kind) {
        case ConflictAction::Kind::fail:
            throw error;
        case ConflictAction::Kind::retrySame:
            // A new record that hit a conflict without a server copy, or a busy zone, is saved
            // again under the allKeys policy, which then stays for the remaining attempts.
            policy = CloudSavePolicy::allKeys;
            break;
        case ConflictAction::Kind::createNew:
            // The record vanished on the server, so the next attempt starts a fresh one with the
            // same name.
            working = newRecord(recordType, recordName);
            break;
        case ConflictAction::Kind::useServerRecord:
            working = std::move(*action.serverRecord);
            break;
        }
        co_await check(isCurrent);
    }
}

QCoro::Task<void> removeMac(std::shared_ptr<CloudDatabase> database, QString recordName, std::string macID,
                            SymmetricKey key) {
    co_await requireAccount(database);
    auto fetched = co_await fetchRecord(database, recordName);
    if (!fetched) {
        co_return;
    }
    CloudRecord record = std::move(*fetched);
    // Each pass reopens the payload it is about to save; on a server-changed conflict the server's
    // copy replaces the record, and the entry is removed from that copy.
    for (int attempt = 1;; ++attempt) {
        const auto bytes = payloadBytes(record);
        // A payload that the key cannot open throws Error(unreadable) here, which ends the
        // removal.
        Snapshot snapshot = bytes ? openPayload(*bytes, key) : Snapshot{};
        snapshot.macs.erase(macID);
        storePayload(record, snapshot, key);

        std::optional<CloudError> failure;
        try {
            co_await saveRecord(database, record);
            co_return;
        } catch (const CloudError& error) {
            failure = error;
        }
        if (failure->code() == CloudError::Code::unknownItem) {
            co_return;
        }
        const auto& server = failure->serverRecord();
        if (failure->code() == CloudError::Code::serverRecordChanged && attempt < removalAttempts && server &&
            server->recordName == record.recordName) {
            record = *server;
            continue;
        }
        throw *failure;
    }
}

// Example: when a save of a never-saved record fails with serverRecordChanged and no server copy,
// the result is retrySame. The same error on a saved record gives fail, and unknownItem on a saved
// record gives createNew.
ConflictAction conflictAction(const CloudError& error, bool recordWasNew) {
    switch (error.code()) {
    case CloudError::Code::unknownItem:
        return recordWasNew ? ConflictAction::fail() : ConflictAction::createNew();
    case CloudError::Code::serverRecordChanged:
        if (error.serverRecord()) {
            return ConflictAction::useServerRecord(*error.serverRecord());
        }
        return recordWasNew ? ConflictAction::retrySame() : ConflictAction::fail();
    case CloudError::Code::zoneBusy:
        return recordWasNew ? ConflictAction::retrySame() : ConflictAction::fail();
    default:
        return ConflictAction::fail();
    }
}

} // namespace brimlow::LimitsCloud
