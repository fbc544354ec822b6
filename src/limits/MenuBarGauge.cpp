/*
 * Reduces the shown accounts' limits to the menu-bar figures. The truncated mean remaining percent
 * of the primary windows feeds both the title text and the gauge's remaining fraction. The gauge's
 * weekly fraction averages the seven-day windows, falling back to remaining and then to 1.
 */
#include "limits/MenuBarGauge.h"

#include "limits/DisplayedPercent.h"
#include "limits/MenuBarMotion.h"

#include <algorithm>
#include <limits>
#include <string>

namespace brimlow {

std::optional<long long> averageRemainingPercent(const std::vector<SubscriptionLimits>& limits) noexcept {
    // Summed without overflow: a wildly negative used percentage must not wrap the sum round.
    long long sum = 0;
    long long count = 0;
    for (const SubscriptionLimits& record : limits) {
        const std::optional<SubscriptionLimits::Window> primary = record.primaryWindow();
        if (!primary) {
            continue;
        }
        // A negative remaining percent counts as 0, and the sum saturates instead of wrapping; for
        // example, 66 and 67 give 133 / 2 = 66.
        const long long percent = std::max(wholeRemainingPercent(*primary), 0LL);
        if (__builtin_add_overflow(sum, percent, &sum)) {
            sum = std::numeric_limits<long long>::max();
        }
        ++count;
    }
    if (count == 0) {
        return std::nullopt;
    }
    return sum / count;
}

std::string menuBarTitleText(const std::vector<SubscriptionLimits>& limits, UsageDisplay display) {
    const std::optional<long long> average = averageRemainingPercent(limits);
    if (!average) {
        return {};
    }
    return std::to_string(displayedPercent(*average, display)) + '%';
}

MenuBarGauge MenuBarGauge::make(const std::vector<SubscriptionLimits>& limits) {
    MenuBarGauge gauge;
    if (const std::optional<long long> average = averageRemainingPercent(limits)) {
        gauge.remaining = static_cast<double>(*average) / 100;
    }
    double sum = 0;
    int count = 0;
    for (const SubscriptionLimits& record : limits) {
        if (record.sevenDay) {
            // A used percentage that is not a number counts as nothing left.
            sum += finiteWeeklyFraction(record.sevenDay->usedPercentage / -100 + 1);
            ++count;
        }
    }
    if (count > 0) {
        gauge.weekly = finiteWeeklyFraction(sum / count);
    } else {
        // With no weekly window the gauge follows the primary average, or 1.0 when there is none.
        gauge.weekly = gauge.remaining.value_or(1.0);
    }
    return gauge;
}

} // namespace brimlow
