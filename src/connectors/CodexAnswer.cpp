#include "connectors/CodexAnswer.h"

#include <cmath>
#include <cstdint>
#include <utf8proc.h>
#include <vector>

namespace brimlow::CodexPoller {

namespace {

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
    return member->get<double>();
}

std::optional<std::string> windowKey(const nlohmann::json& window) {
    const std::optional<double> minutes = numberMember(window, "windowDurationMins");
    if (!minutes) {
        return std::nullopt;
    }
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
    if (member == window.end()) {
        return std::nullopt;
    }
    if (member->is_number_unsigned()) {
        const std::uint64_t value = member->get<std::uint64_t>();
        return value <= static_cast<std::uint64_t>(INT64_MAX) ? std::optional<std::int64_t>(value)
                                                              : std::nullopt;
    }
    if (member->is_number_integer()) {
        return member->get<std::int64_t>();
    }
    if (!member->is_number_float()) {
        return std::nullopt;
    }
    const double value = member->get<double>();
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(value) || value < -limit || value >= limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

bool booleanMember(const nlohmann::json& object, const char* key) {
    const auto member = object.find(key);
    return member != object.end() && member->is_boolean() && member->get<bool>();
}

// Tab and the Unicode space separators: blanks that are not line breaks.
bool isBlank(utf8proc_int32_t scalar) {
    return scalar == '\t' || utf8proc_category(scalar) == UTF8PROC_CATEGORY_ZS;
}

std::string_view trimmedBlanks(std::string_view text) {
    struct Scalar {
        std::size_t offset;
        std::size_t length;
        bool blank;
    };
    std::vector<Scalar> scalars;
    for (std::size_t offset = 0; offset < text.size();) {
        utf8proc_int32_t scalar = 0;
        const utf8proc_ssize_t length =
            utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + offset,
                             static_cast<utf8proc_ssize_t>(text.size() - offset), &scalar);
        if (length <= 0) {
            return text; // not UTF-8: nothing is trimmed, and the digit test rejects it
        }
        scalars.push_back({offset, static_cast<std::size_t>(length), isBlank(scalar)});
        offset += static_cast<std::size_t>(length);
    }
    std::size_t first = 0;
    while (first < scalars.size() && scalars[first].blank) {
        ++first;
    }
    std::size_t last = scalars.size();
    while (last > first && scalars[last - 1].blank) {
        --last;
    }
    if (first == last) {
        return {};
    }
    const std::size_t begin = scalars[first].offset;
    return text.substr(begin, scalars[last - 1].offset + scalars[last - 1].length - begin);
}

bool isDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

nlohmann::json rateLimitsObject(const nlohmann::json& result) {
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
    result.hasCredits = booleanMember(*credits, "hasCredits");
    result.unlimited = booleanMember(*credits, "unlimited");
    if (const auto balance = credits->find("balance"); balance != credits->end() && balance->is_string()) {
        result.balance = parseDecimal(balance->get<std::string>());
    }
    return result;
}

std::optional<CodexDecimal> parseDecimal(std::string_view text) {
    const std::string_view trimmed = trimmedBlanks(text);
    const std::size_t point = trimmed.find('.');
    const std::string_view whole = trimmed.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : trimmed.substr(point + 1);
    if (!isDigits(whole) || (point != std::string_view::npos && !isDigits(fraction))) {
        return std::nullopt;
    }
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
    const nlohmann::json limits = rateLimitsObject(result);
    return Reading{parseWindows(limits), parseCredits(limits), parsePlanType(limits)};
}

} // namespace brimlow::CodexPoller
