#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimlow {

class SettingsStore;

// Whether percentages show what is left of a limit or what was used of it.
class UsageDisplay {
public:
    enum Value : std::uint8_t { remaining, used };

    constexpr UsageDisplay(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array<Value, 2> allCases{remaining, used};

    // "remaining" or "used": the stored and encoded form.
    std::string_view rawValue() const;
    static std::optional<UsageDisplay> fromRawValue(std::string_view raw);

    // The picker's label of the case.
    std::string_view title() const;
    // The word after a percentage: "남음" or "사용".
    std::string_view unitWord() const;
    // The percentage text, e.g. "37% 남음" or "63% 사용"; the percent is clamped to 0...100 first.
    std::string text(long long remainingPercent) const;

    // The mode kept under "usageDisplay": exactly the text "used" gives `used`, anything else `remaining`.
    static UsageDisplay stored(const SettingsStore& settings);

private:
    Value value_;
};

} // namespace brimlow
