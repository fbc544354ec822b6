#pragma once

#include "limits/JsonCoding.h"
#include "limits/SubscriptionLimits.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brimlow {

// One remembered reading of an account's limits, marked with whether a window was reset since the
// reading before it.
struct RecentUsageSample {
    // When the limits were read, seconds since 1970.
    double updatedAt = 0;
    std::optional<SubscriptionLimits::Window> fiveHour = std::nullopt;
    std::optional<SubscriptionLimits::Window> sevenDay = std::nullopt;
    std::optional<std::string> planTier = std::nullopt;
    bool fiveHourReset = false;
    bool sevenDayReset = false;

    // True when the time is finite, every present window has a finite used percentage within 0...100
    // and a finite reset time (when it has one), and at least one window is present.
    bool isUsable() const noexcept;

    // JSON with the keys "updatedAt", "fiveHour", "sevenDay", "planTier" (absent ones left out),
    // "fiveHourReset" and "sevenDayReset". Encoding throws JsonCodingError on a non-finite number;
    // decoding throws it when "updatedAt" or a reset flag is missing or a value has the wrong type.
    nlohmann::json toJson(DateEpoch epoch) const;
    static RecentUsageSample fromJson(const nlohmann::json& json, DateEpoch epoch);

    bool operator==(const RecentUsageSample&) const = default;
};

// Whether a window was reset between two readings: a window that appeared or disappeared, a used
// percentage that went down, a reset time that appeared or disappeared, or reset times more than an
// hour apart.
bool windowDidReset(const std::optional<SubscriptionLimits::Window>& previous,
                    const std::optional<SubscriptionLimits::Window>& current) noexcept;

// Whether two readings lie in the same 5-minute bucket; buckets begin at every multiple of 300 seconds
// since 1970.
bool inSameBucket(double updatedAt, double otherUpdatedAt) noexcept;

} // namespace brimlow
