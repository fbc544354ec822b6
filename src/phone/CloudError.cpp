/*
 * Builds CloudError exceptions. Each code maps to a fixed English description, which becomes the
 * std::runtime_error message unless the caller passes its own text. The retry delay and the
 * server's copy of the record are kept next to the code.
 */
#include "phone/CloudError.h"

namespace brimlow {

namespace {
// Gives the default message for a code. The enum has an int base, so a cast can produce a value
// with no case here; such a value falls out of the switch to the generic text.
std::string describe(CloudError::Code code) {
    switch (code) {
    case CloudError::Code::internalError:
        return "Internal error";
    case CloudError::Code::partialFailure:
        return "Failed to modify some records";
    case CloudError::Code::networkUnavailable:
        return "The network is unavailable";
    case CloudError::Code::networkFailure:
        return "The request failed on the network";
    case CloudError::Code::badContainer:
        return "Bad container";
    case CloudError::Code::serviceUnavailable:
        return "Service unavailable";
    case CloudError::Code::requestRateLimited:
        return "Request rate limited";
    case CloudError::Code::missingEntitlement:
        return "Missing entitlement";
    case CloudError::Code::notAuthenticated:
        return "Not authenticated";
    case CloudError::Code::permissionFailure:
        return "Permission failure";
    case CloudError::Code::unknownItem:
        return "Record not found";
    case CloudError::Code::serverRecordChanged:
        return "The record was changed on the server";
    case CloudError::Code::zoneBusy:
        return "The zone is busy";
    }
    // For example, a code cast from 12 has no case above and yields "Cloud error 12".
    return "Cloud error " + std::to_string(static_cast<int>(code));
}
} // namespace

// Delegates so that both constructors share one initialisation path; describe(code) is evaluated
// as an argument before the delegated constructor runs.
CloudError::CloudError(Code code, std::optional<double> retryAfter, std::optional<CloudRecord> serverRecord)
    : CloudError(code, describe(code), retryAfter, std::move(serverRecord)) {}

// what() returns the given description. The optional record is moved into the member rather than
// copied again.
CloudError::CloudError(Code code, const std::string& description, std::optional<double> retryAfter,
                       std::optional<CloudRecord> serverRecord)
    : std::runtime_error(description), code_(code), retryAfter_(retryAfter),
      serverRecord_(std::move(serverRecord)) {}

} // namespace brimlow
