#pragma once

#include "phone/CloudError.h"

#include <optional>
#include <string>

namespace brimlow {

// What the iPhone and the Android publisher make alike of a failed send: how long they wait before
// the next attempt, and the status lines they share.
struct SendFailure {
    // No usable cloud account.
    static constexpr double noAccountDelay = 300;
    // An error that is neither a cloud error nor a missing account.
    static constexpr double otherDelay = 60;

    // The wait after a cloud error: the server's suggested wait, at least 60 seconds.
    static double cloudDelay(const CloudError& error);

    // The line for a cloud error that passes by itself (a busy service, no network), or none.
    static std::optional<std::string> passingCloudErrorText(const CloudError& error);

    // The line of the `noAccount` state.
    static constexpr const char* signInText = "시스템 설정에서 Apple 계정에 로그인해 주세요.";

    // Ends the lines "... (오류 <status>" of a key that could not be stored.
    static constexpr const char* checkPasswordSyncText =
        "). 시스템 설정에서 암호 동기화가 켜져 있는지 확인해 주세요.";
};

} // namespace brimlow
