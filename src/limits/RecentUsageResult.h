#pragma once

#include "limits/RecentUsagePeriod.h"
#include "limits/SubscriptionLimits.h"

#include <optional>
#include <string>
#include <string_view>

namespace brimlow {

// The decimal separator of the process's current numeric locale (LC_NUMERIC).
std::string currentDecimalSeparator();

// How many percentage points of an account's main window were consumed over the chosen period.
struct RecentUsageResult {
    enum class Status { available, collecting, stale, reset, unavailable };

    Status status = Status::unavailable;
    // Only with `available`: the main window's used percentage now minus that of the baseline sample.
    std::optional<double> percentagePoints;
    // "주간" when the limits have a weekly window, else "5시간".
    std::string basisName;
    // The limits' `updatedAt`.
    std::optional<double> updatedAt;

    // The consumption of `limits` (with its recent-usage history) over `period`, as of `now`. The main
    // window is the weekly one when present, else the five-hour one.
    RecentUsageResult(const SubscriptionLimits& limits, RecentUsagePeriod period, double now);

    // The card's text, e.g. "주간 약 3.5%", or the status in words; the figure has one fraction digit
    // (the binary value rounded to nearest) written with `decimalSeparator`.
    std::string text(std::string_view decimalSeparator) const;
    std::string text() const { return text(currentDecimalSeparator()); }

    bool operator==(const RecentUsageResult&) const = default;
};

// "available", "collecting", "stale", "reset" or "unavailable".
std::string_view rawValue(RecentUsageResult::Status status) noexcept;

} // namespace brimlow
