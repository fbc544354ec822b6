#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brimlow {

class SettingsStore;

// How far back a card looks for its recent-consumption figure; the raw value is whole hours.
class RecentUsagePeriod {
public:
    enum Value : std::uint8_t { off = 0, oneHour = 1, twoHours = 2, fourHours = 4, sixHours = 6 };

    constexpr RecentUsagePeriod(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static constexpr std::array<Value, 5> allCases{off, oneHour, twoHours, fourHours, sixHours};

    int rawValue() const { return value_; }
    // Exactly 0, 1, 2, 4 and 6 make a period.
    static std::optional<RecentUsagePeriod> fromRawValue(long long hours);

    // The length in seconds (0 for `off`).
    double length() const { return 3600.0 * rawValue(); }
    std::string_view title() const;
    // The help text shown beside the period setting.
    static std::string_view help();

    // The period kept under "recentUsagePeriod": an integer 0, 1, 2, 4 or 6 gives that period; a missing
    // value, another number or a value that is not an integer gives `off`.
    static RecentUsagePeriod stored(const SettingsStore& settings);

private:
    Value value_;
};

} // namespace brimlow
