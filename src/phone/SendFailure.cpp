/*
 * Works out the wait and the status line that a cloud error calls for.
 */
#include "phone/SendFailure.h"

#include <algorithm>

namespace brimlow {

// The larger of 60 and the server's suggestion: a suggestion of 30 gives 60, 120 gives 120, and no
// suggestion counts as 0 and gives 60.
double SendFailure::cloudDelay(const CloudError& error) {
    constexpr double minimumCloudDelay = 60;
    return std::max(minimumCloudDelay, error.retryAfter().value_or(0));
}

std::optional<std::string> SendFailure::passingCloudErrorText(const CloudError& error) {
    switch (error.code()) {
    case CloudError::Code::serviceUnavailable:
    case CloudError::Code::requestRateLimited:
    case CloudError::Code::zoneBusy:
        return "지금은 보낼 수 없어요. 잠시 뒤 다시 보내요.";
    case CloudError::Code::networkUnavailable:
    case CloudError::Code::networkFailure:
        return "인터넷에 연결되지 않았어요. 연결되면 다시 보내요.";
    default:
        return std::nullopt;
    }
}

} // namespace brimlow
