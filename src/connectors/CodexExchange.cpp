/*
 * Handles the app server's output one line at a time. handleLine parses a line and ignores
 * requests, notifications and answers without an integer id. An error answer becomes a
 * CodexPoller::Error. The answer with id 1 yields the initialized notification and the rate-limits
 * request to send, and the answer with id 2 yields a Reading. requestedLimits_ makes sure that
 * follow-up is produced at most once.
 */
#include "connectors/CodexExchange.h"

#include "connectors/CodexAnswer.h"
#include "platform/BoundedJson.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace brimlow {

namespace {

constexpr const char* unnamedServerError = "codex app-server 오류";

// The id of an answer when it is an integer.
std::optional<std::int64_t> integerId(const nlohmann::json& message) {
    const auto id = message.find("id");
    if (id == message.end()) {
        return std::nullopt;
    }
    // nlohmann counts unsigned numbers as integers too, so they are excluded here and handled
    // below. Unsigned ids above INT64_MAX, strings and floats give no id, and the line is ignored.
    if (id->is_number_integer() && !id->is_number_unsigned()) {
        return id->get<std::int64_t>();
    }
    if (id->is_number_unsigned() && id->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        return static_cast<std::int64_t>(id->get<std::uint64_t>());
    }
    return std::nullopt;
}

} // namespace

CodexExchange::Step CodexExchange::handleLine(std::string_view line) {
    const nlohmann::json message = parseBoundedJson(line);
    // A message with "method" comes from the server unasked, not as an answer, so it is skipped.
    if (!message.is_object() || message.contains("method")) {
        return {};
    }
    const std::optional<std::int64_t> id = integerId(message);
    if (!id) {
        return {};
    }
    // An error answer throws whatever its id is, and its message is used when it is a string.
    if (const auto error = message.find("error"); error != message.end() && error->is_object()) {
        const auto text = error->find("message");
        throw CodexPoller::Error(CodexPoller::Failure::server(
            text != error->end() && text->is_string() ? text->get<std::string>() : unnamedServerError));
    }
    if (*id == 1) {
        if (requestedLimits_) {
            return {};
        }
        requestedLimits_ = true;
        return {{initializedNotification, rateLimitsRequest}, std::nullopt};
    }
    if (*id == 2) {
        const auto result = message.find("result");
        // A missing or non-object result is read as an empty object, which gives a Reading with
        // all its fields empty.
        return {{},
                CodexPoller::readingFromResult(
                    result != message.end() && result->is_object() ? *result : nlohmann::json::object())};
    }
    return {};
}

} // namespace brimlow
