#pragma once

#include "limits/SubscriptionLimits.h"
#include "limits/UsageDisplay.h"

#include <optional>
#include <string>
#include <vector>

namespace brimlow {

// What the menu-bar icon shows of the shown accounts' limits.
struct MenuBarGauge {
    // The average whole remaining percent of the accounts' primary windows divided by 100; absent when no
    // account has a window. Above 1 only when a used percentage is below 0.
    std::optional<double> remaining;
    // The mean remaining fraction of the weekly windows, else `remaining`, else 1. Not clamped, but always
    // finite so that the rocket's motion can rely on it.
    double weekly = 1.0;

    static MenuBarGauge make(const std::vector<SubscriptionLimits>& limits);

    bool operator==(const MenuBarGauge&) const = default;
};

// The whole-number mean (truncated) of the records' whole remaining percents of their primary windows;
// records without a window are skipped, and nothing is left when none has one.
std::optional<long long> averageRemainingPercent(const std::vector<SubscriptionLimits>& limits) noexcept;

// The menu-bar title: the average clamped to 0...100 (100 minus it in used mode) and "%", e.g. "66%";
// empty when no record has a window. Needs no clock: it depends on the records alone.
std::string menuBarTitleText(const std::vector<SubscriptionLimits>& limits, UsageDisplay display);

} // namespace brimlow
