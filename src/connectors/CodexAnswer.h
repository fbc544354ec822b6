#pragma once

#include "connectors/CodexPoller.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace brimlow::CodexPoller {

// How the "result" of the rate-limits answer becomes a Reading. Nothing here throws: a malformed
// part leaves its field empty.

// The limits object of a result: the "codex" object of a non-empty "rateLimitsByLimitId", else
// "rateLimits", else an empty object.
nlohmann::json rateLimitsObject(const nlohmann::json& result);

// The "primary" and "secondary" windows of a limits object, by their duration: 300 minutes give
// "five_hour", 10080 give "seven_day"; "primary" wins when both have the same duration.
LimitsFile::Windows parseWindows(const nlohmann::json& limits);

// The "credits" object of a limits object.
std::optional<CodexCredits> parseCredits(const nlohmann::json& limits);

// Strict decimal text: digits with at most one "." between digits, blanks around it allowed.
std::optional<CodexDecimal> parseDecimal(std::string_view text);

// The "planType" string of a limits object.
std::optional<std::string> parsePlanType(const nlohmann::json& limits);

// The reading of a result (an empty object when the answer has none).
Reading readingFromResult(const nlohmann::json& result);

} // namespace brimlow::CodexPoller
