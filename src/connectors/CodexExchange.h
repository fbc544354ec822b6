#pragma once

#include "connectors/CodexPoller.h"

#include <optional>
#include <string_view>
#include <vector>

namespace brimlow {

// The conversation with one app server, one output line at a time: initialize, then, after the
// answer to it, the "initialized" notification and the rate-limits request, then the reading.
class CodexExchange {
public:
    // Written at once after the start.
    static constexpr std::string_view initializeRequest =
        R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"brimlow","title":"Brimlow","version":"1.0"}}})";
    static constexpr std::string_view initializedNotification = R"({"method":"initialized"})";
    static constexpr std::string_view rateLimitsRequest =
        R"({"id":2,"method":"account\/rateLimits\/read","params":{"excludeResetCreditDetails":true}})";

    // What a line asks of the caller: messages to write now, or the finished reading.
    struct Step {
        std::vector<std::string_view> messages;
        std::optional<CodexPoller::Reading> reading;
    };

    // Lines that are not JSON objects, carry no integer "id", or carry a "method" (the server's own
    // notifications and requests, whatever their id) are skipped. Throws CodexPoller::Error (server)
    // for an answer with an "error" object.
    Step handleLine(std::string_view line);

private:
    bool requestedLimits_ = false;
};

} // namespace brimlow
