/*
 * Works out how many percentage points of a limit an account consumed over the chosen period, from
 * its current reading and its recorded samples. The constructor picks the weekly window when there
 * is one, else the five-hour window. consumption then tests, in order: unusable input, a stale
 * reading, a passed reset, too little history, and a reset inside the period; only when all pass
 * does it compute the difference. text renders each status in the user's decimal format.
 */
#include "limits/RecentUsageResult.h"

#include "limits/RecentUsageHistory.h"
#include "limits/RecentUsageSample.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <tuple>
#include <vector>

namespace brimlow {

namespace {

using Window = SubscriptionLimits::Window;
using Status = RecentUsageResult::Status;

// A reading older than this waits for a new one instead of showing a figure.
constexpr double staleAge = 900;
// The baseline sample may lie at most this long before the start of the period.
constexpr double baselineTolerance = 600;

// Selects which window and which reset flag to read from readings and samples, so one consumption
// routine serves both windows.
struct Basis {
    bool weekly;

    const std::optional<Window>& window(const SubscriptionLimits& limits) const {
        return weekly ? limits.sevenDay : limits.fiveHour;
    }
    const std::optional<Window>& window(const RecentUsageSample& sample) const {
        return weekly ? sample.sevenDay : sample.fiveHour;
    }
    bool resetFlag(const RecentUsageSample& sample) const {
        return weekly ? sample.sevenDayReset : sample.fiveHourReset;
    }
};

bool resetPassed(const Window& window, double time) {
    return window.resetsAt && *window.resetsAt <= time;
}

// The consumption rule after the basis is fixed; gives the status and, when available, the points.
std::pair<Status, std::optional<double>> consumption(const SubscriptionLimits& limits, Basis basis,
                                                     RecentUsagePeriod period, double now) {
    if (period == RecentUsagePeriod::off || !basis.window(limits)) {
        return {Status::unavailable, std::nullopt};
    }
    const Window& current = *basis.window(limits);
    // The figure needs a finite used percentage within 0 to 100, a finite reset time when one is
    // given, and a finite updatedAt.
    if (!std::isfinite(current.usedPercentage) || current.usedPercentage < 0 ||
        current.usedPercentage > 100 || (current.resetsAt && !std::isfinite(*current.resetsAt)) ||
        !std::isfinite(limits.updatedAt)) {
        return {Status::unavailable, std::nullopt};
    }
    if (limits.updatedAt > now + recentUsageFutureTolerance) {
        return {Status::unavailable, std::nullopt};
    }
    // For example, a reading 901 seconds old is stale and 900 is not.
    if (now - limits.updatedAt > staleAge) {
        return {Status::stale, std::nullopt};
    }
    if (resetPassed(current, now)) {
        return {Status::reset, std::nullopt};
    }

    std::vector<RecentUsageSample> samples;
    if (limits.recentUsageHistory) {
        // Samples newer than the current reading are dropped, so the chain of samples ends at the
        // reading itself.
        for (auto& sample : normalizeSamples(*limits.recentUsageHistory, now, true)) {
            if (sample.updatedAt <= limits.updatedAt) {
                samples.push_back(std::move(sample));
            }
        }
    }

    // The baseline is the last sample at or before the target: for one hour at now = 10000 the
    // target is 6400, and samples at 5900 and 6300 give 6300; a lone sample at 5700 lies 700
    // before the target, beyond the 600 tolerance, so the status is collecting.
    const double target = now - period.length();
    std::size_t baselineIndex = samples.size();
    for (std::size_t i = 0; i < samples.size() && samples[i].updatedAt <= target; ++i) {
        baselineIndex = i;
    }
    if (baselineIndex == samples.size() || target - samples[baselineIndex].updatedAt > baselineTolerance) {
        return {Status::collecting, std::nullopt};
    }
    const RecentUsageSample& baseline = samples[baselineIndex];
    // An older sample may lack the basis window, for example a weekly one, so no figure can be
    // formed from it.
    if (!basis.window(baseline)) {
        return {Status::unavailable, std::nullopt};
    }
    Window previous = *basis.window(baseline);
    std::optional<std::string> planTier = baseline.planTier;

    for (std::size_t i = baselineIndex + 1; i < samples.size(); ++i) {
        const RecentUsageSample& sample = samples[i];
        if (!basis.window(sample)) {
            return {Status::unavailable, std::nullopt};
        }
        const Window& next = *basis.window(sample);
        // Each step from one sample to the next is checked for a passed reset time, a plan-tier
        // change, a recorded reset flag or a detected reset.
        if (resetPassed(previous, sample.updatedAt) || sample.planTier != planTier ||
            basis.resetFlag(sample) || windowDidReset(previous, next)) {
            return {Status::reset, std::nullopt};
        }
        previous = next;
        planTier = sample.planTier;
    }
    // Finally, the last sample is checked against the current reading itself.
    if (resetPassed(previous, limits.updatedAt) || limits.planTier != planTier ||
        windowDidReset(previous, current)) {
        return {Status::reset, std::nullopt};
    }
    // For example, 42.5 now minus 30.0 at the baseline gives 12.5; the result is not clamped.
    return {Status::available, current.usedPercentage - basis.window(baseline)->usedPercentage};
}

} // namespace

std::string currentDecimalSeparator() {
    const std::lconv* conventions = std::localeconv();
    // Uses the C locale's decimal point, falling back to "." when it is null or empty.
    if (conventions && conventions->decimal_point && *conventions->decimal_point) {
        return conventions->decimal_point;
    }
    return ".";
}

RecentUsageResult::RecentUsageResult(const SubscriptionLimits& limits, RecentUsagePeriod period, double now)
    : basisName(limits.sevenDay ? "주간" : "5시간"), updatedAt(limits.updatedAt) {
    // The window is weekly exactly when sevenDay is present, which matches basisName.
    const Basis basis{limits.sevenDay.has_value()};
    std::tie(status, percentagePoints) = consumption(limits, basis, period, now);
}

std::string RecentUsageResult::text(std::string_view decimalSeparator) const {
    switch (status) {
    case Status::available:
        if (percentagePoints) {
            // The buffer holds the fixed form of any finite double; if to_chars still fails, "0.0"
            // is shown.
            char digits[400];
            // Adding zero turns a negative zero into zero, so no "-0.0" appears.
            const auto [end, error] = std::to_chars(digits, digits + sizeof digits, *percentagePoints + 0.0,
                                                    std::chars_format::fixed, 1);
            std::string number = error == std::errc() ? std::string(digits, end) : std::string("0.0");
            // Example: 12.5 with separator "," becomes "12,5".
            if (const auto point = number.find('.'); point != std::string::npos) {
                number.replace(point, 1, decimalSeparator);
            }
            return basisName + " 약 " + number + "%";
        }
        // An available status without points shows the collecting text.
        return "기록 모으는 중";
    case Status::collecting:
        return "기록 모으는 중";
    case Status::stale:
        return "새 기록 대기";
    case Status::reset:
        return "초기화 후 기록 중";
    case Status::unavailable:
        return "사용 기록 없음";
    }
    return "사용 기록 없음";
}

// Gives a fixed English identifier for each status; a value outside the enumerators maps to
// "unavailable".
std::string_view rawValue(RecentUsageResult::Status status) noexcept {
    switch (status) {
    case Status::available:
        return "available";
    case Status::collecting:
        return "collecting";
    case Status::stale:
        return "stale";
    case Status::reset:
        return "reset";
    case Status::unavailable:
        return "unavailable";
    }
    return "unavailable";
}

} // namespace brimlow
