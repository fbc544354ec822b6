#pragma once

#include "phone/CloudError.h"
#include "phone/CloudRecord.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

namespace brimlow {

// Whether the user's cloud account can be used.
enum class CloudAccountStatus {
    couldNotDetermine = 0,
    available = 1,
    restricted = 2,
    noAccount = 3,
    temporarilyUnavailable = 4,
};

// How a save treats the server's copy of the record.
enum class CloudSavePolicy {
    // Rejected with serverRecordChanged when the server's copy changed since this one was read.
    ifServerRecordUnchanged = 0,
    changedKeys = 1,
    // Every field is written over the server's copy.
    allKeys = 2,
};

// The time-outs of one database call, in seconds.
struct CloudOperationConfiguration {
    // How long the call may wait for a response to one request.
    double timeoutIntervalForRequest = 60;
    // How long the whole call may take.
    double timeoutIntervalForResource = 7 * 24 * 3600;

    bool operator==(const CloudOperationConfiguration&) const = default;
};

// The outcome of a save for its one record: the record as the server stored it, or its error.
using CloudSaveResult = std::variant<CloudRecord, CloudError>;

// The public database of the cloud service that carries the phone snapshots. Every operation runs on
// the calling (main) thread's event loop and reports failures by throwing CloudError, or another
// error of the backend.
class CloudDatabase {
public:
    virtual ~CloudDatabase() = default;

    virtual QCoro::Task<CloudAccountStatus> accountStatus() = 0;

    // The record of that name; CloudError unknownItem when there is none.
    virtual QCoro::Task<CloudRecord> fetchRecord(QString recordName,
                                                 CloudOperationConfiguration configuration) = 0;

    // Saves exactly this record, deleting nothing, atomically. An error of the call as a whole is
    // thrown; the record's own outcome is returned, or nothing when the server gave none for it.
    virtual QCoro::Task<std::optional<CloudSaveResult>>
    modifyRecord(CloudRecord record, CloudSavePolicy policy, CloudOperationConfiguration configuration) = 0;

    // Deletes the record of that name; CloudError unknownItem when there is none.
    virtual QCoro::Task<void> deleteRecord(QString recordName, CloudOperationConfiguration configuration) = 0;
};

} // namespace brimlow
