/*
 * Turns the JSON "result" of a rate-limits answer into a Reading. rateLimitsObject picks the
 * limits object, then parseWindows, parseCredits and parsePlanType each read their own part of it,
 * and readingFromResult puts the three together. The helpers check each member's JSON type before
 * reading it, so a missing or mistyped member leaves its field empty instead of reaching a typed
 * get. The credit balance stays as digit text in a CodexDecimal and never passes through a double.
 */
#include "connectors/CodexAnswer.h"

#include "limits/JsonCoding.h"
#include "limits/Utf8Scalars.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utf8proc.h>

namespace brimlow::CodexPoller {

namespace {

// Returns a pointer into `object`, so it is valid only while `object` lives. It is null unless
// `object` is an object whose `key` member is itself an object, which lets lookups be chained
// without type checks of their own.
const nlohmann::json* objectMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto member = object.find(key);
    return member != object.end() && member->is_object() ? &*member : nullptr;
}

// A JSON number as a double; a Boolean is no number.
std::optional<double> numberMember(const nlohmann::json& object, const char* key) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_number()) {
        return std::nullopt;
    }
    // Integers and unsigned values convert as well, so 300 and 300.0 both come out as 300.0.
    return member->get<double>();
}

std::optional<std::string> windowKey(const nlohmann::json& window) {
    const std::optional<double> minutes = numberMember(window, "windowDurationMins");
    if (!minutes) {
        return std::nullopt;
    }
    // A fractional duration is cut toward zero before matching: 300.7 counts as "five_hour" and
    // 299.9 as neither. Any other duration gives no key, and parseWindows then drops the window.
    const double whole = std::trunc(*minutes);
    if (whole == 300) {
        return "five_hour";
    }
    if (whole == 10080) {
        return "seven_day";
    }
    return std::nullopt;
}

// Whole seconds toward zero, when finite and within the signed 64-bit range.
std::optional<std::int64_t> resetTime(const nlohmann::json& window) {
    const auto member = window.find("resetsAt");
    return member == window.end() ? std::nullopt : truncatedJsonInteger(*member);
}

bool booleanMember(const nlohmann::json& object, const char* key) {
    const auto member = object.find(key);
    // Only a real JSON true counts; the string "true" or the number 1 reads as false.
    return member != object.end() && member->is_boolean() && member->get<bool>();
}

// Tab and the Unicode space separators: blanks that are not line breaks.
bool isBlank(utf8proc_int32_t scalar) {
    // Line feed and carriage return are control characters, not Zs, so they are not trimmed and
    // make the digit test fail.
    return scalar == '\t' || utf8proc_category(scalar) == UTF8PROC_CATEGORY_ZS;
}

// The text without leading and trailing blanks; text that is not UTF-8 is kept whole, and the digit
// test rejects it.
std::string_view trimmedBlanks(std::string_view text) {
    // begin starts past the end and end at zero, so text with no non-blank scalar leaves begin >=
    // end and trims to empty. For "  12 ", begin becomes 2 and end 4, giving "12".
    std::size_t begin = text.size();
    std::size_t end = 0;
    bool valid = true;
    forEachUtf8Scalar(text, [&](std::int32_t scalar, std::string_view bytes) {
        if (scalar < 0) {
            valid = false;
        } else if (!isBlank(scalar)) {
            const auto offset = static_cast<std::size_t>(bytes.data() - text.data());
            begin = std::min(begin, offset);
            // end moves past every non-blank scalar, so after the loop it lies just past the last
            // one, while begin keeps the first.
            end = offset + bytes.size();
        }
    });
    if (!valid) {
        return text;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

bool isDigits(std::string_view text) {
    // Empty text fails, so parseDecimal rejects "", ".5" and "5.".
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

nlohmann::json rateLimitsObject(const nlohmann::json& result) {
    // An empty "rateLimitsByLimitId", or one without a "codex" object, falls through to
    // "rateLimits". The chosen object is returned as a copy.
    if (const nlohmann::json* byId = objectMember(result, "rateLimitsByLimitId"); byId && !byId->empty()) {
        if (const nlohmann::json* codex = objectMember(*byId, "codex")) {
            return *codex;
        }
    }
    if (const nlohmann::json* limits = objectMember(result, "rateLimits")) {
        return *limits;
    }
    return nlohmann::json::object();
}

LimitsFile::Windows parseWindows(const nlohmann::json& limits) {
    LimitsFile::Windows windows;
    // "primary" is read first, so when both windows have the same duration it takes the key and
    // "secondary" is skipped.
    for (const char* entry : {"primary", "secondary"}) {
        const nlohmann::json* window = objectMember(limits, entry);
        if (!window || window->empty()) {
            continue;
        }
        const std::optional<double> used = numberMember(*window, "usedPercent");
        const std::optional<std::string> key = windowKey(*window);
        if (!used || !key || windows.contains(*key)) {
            continue;
        }
        // Clamped to 0…100: -3 gives 0, 140 gives 100, and 42.5 stays 42.5.
        const double percentage = *used <= 0 ? 0 : (*used > 100 ? 100 : *used);
        windows.emplace(*key, LimitsFile::Window{percentage, resetTime(*window)});
    }
    return windows;
}

std::optional<CodexCredits> parseCredits(const nlohmann::json& limits) {
    const nlohmann::json* credits = objectMember(limits, "credits");
    if (!credits) {
        return std::nullopt;
    }
    CodexCredits result;
    // Inside a credits object, a missing or non-Boolean flag reads as false.
    result.hasCredits = booleanMember(*credits, "hasCredits");
    result.unlimited = booleanMember(*credits, "unlimited");
    // A balance that is a number rather than a string, or a string that parseDecimal rejects,
    // leaves the balance empty.
    if (const auto balance = credits->find("balance"); balance != credits->end() && balance->is_string()) {
        result.balance = parseDecimal(balance->get<std::string>());
    }
    return result;
}

std::optional<CodexDecimal> parseDecimal(std::string_view text) {
    const std::string_view trimmed = trimmedBlanks(text);
    // Trace of " 12.50 ": trimmed to "12.50", point 2, whole "12", fraction "50", and CodexDecimal
    // normalizes this to 12.5. For "1.2.3", the fraction "2.3" fails the digit test. Without a
    // point, substr(0, npos) makes the whole text the whole part.
    const std::size_t point = trimmed.find('.');
    const std::string_view whole = trimmed.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : trimmed.substr(point + 1);
    if (!isDigits(whole) || (point != std::string_view::npos && !isDigits(fraction))) {
        return std::nullopt;
    }
    // Both parts have passed isDigits, or the fraction is empty, so the constructor's digit check
    // cannot throw here.
    return CodexDecimal(std::string(whole), std::string(fraction));
}

std::optional<std::string> parsePlanType(const nlohmann::json& limits) {
    const auto planType = limits.find("planType");
    if (planType == limits.end() || !planType->is_string()) {
        return std::nullopt;
    }
    return planType->get<std::string>();
}

Reading readingFromResult(const nlohmann::json& result) {
    // The limits object is a copy held for this call, and all three parsers read that same value.
    const nlohmann::json limits = rateLimitsObject(result);
    return Reading{parseWindows(limits), parseCredits(limits), parsePlanType(limits)};
}

} // namespace brimlow::CodexPoller
