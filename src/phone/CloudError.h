#pragma once

#include "phone/CloudRecord.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace brimlow {

// An error of the cloud database, with the codes its callers decide on.
class CloudError : public std::runtime_error {
public:
    enum class Code : int {
        internalError = 1,
        partialFailure = 2,
        networkUnavailable = 3,
        networkFailure = 4,
        badContainer = 5,
        serviceUnavailable = 6,
        requestRateLimited = 7,
        missingEntitlement = 8,
        notAuthenticated = 9,
        permissionFailure = 10,
        unknownItem = 11,
        serverRecordChanged = 14,
        zoneBusy = 23,
    };

    // `retryAfter`: the seconds the server asks to wait; `serverRecord`: the server's copy of a record
    // whose save met a newer version.
    explicit CloudError(Code code, std::optional<double> retryAfter = std::nullopt,
                        std::optional<CloudRecord> serverRecord = std::nullopt);
    CloudError(Code code, const std::string& description, std::optional<double> retryAfter = std::nullopt,
               std::optional<CloudRecord> serverRecord = std::nullopt);

    Code code() const noexcept { return code_; }
    int rawCode() const noexcept { return static_cast<int>(code_); }
    std::optional<double> retryAfter() const noexcept { return retryAfter_; }
    const std::optional<CloudRecord>& serverRecord() const noexcept { return serverRecord_; }

private:
    Code code_;
    std::optional<double> retryAfter_;
    std::optional<CloudRecord> serverRecord_;
};

} // namespace brimlow
