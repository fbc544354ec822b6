/*
 * Validates, encodes and decodes remembered readings of an account's limits, and provides the two
 * tests that compare consecutive readings: whether a window reset between them, and whether they
 * fall in the same five-minute bucket.
 */
#include "limits/RecentUsageSample.h"

#include <cmath>

namespace brimlow {

namespace {

// Seconds two reset times may differ and still name the same window: 1000 and 4000 differ by 3000,
// so same window; 1000 and 5000 differ by 4000, so a reset.
constexpr double sameWindowResetTolerance = 3600;
constexpr double bucketLength = 300;

bool isUsableWindow(const SubscriptionLimits::Window& window) noexcept {
    return std::isfinite(window.usedPercentage) && window.usedPercentage >= 0 &&
           window.usedPercentage <= 100 && (!window.resetsAt || std::isfinite(*window.resetsAt));
}

} // namespace

bool RecentUsageSample::isUsable() const noexcept {
    return std::isfinite(updatedAt) && (fiveHour || sevenDay) && (!fiveHour || isUsableWindow(*fiveHour)) &&
           (!sevenDay || isUsableWindow(*sevenDay));
}

nlohmann::json RecentUsageSample::toJson(DateEpoch epoch) const {
    nlohmann::json json = nlohmann::json::object();
    json["updatedAt"] = encodeDate(updatedAt, epoch);
    if (fiveHour) {
        json["fiveHour"] = fiveHour->toJson(epoch);
    }
    if (sevenDay) {
        json["sevenDay"] = sevenDay->toJson(epoch);
    }
    if (planTier) {
        json["planTier"] = *planTier;
    }
    // Both reset flags are always written because fromJson requires them.
    json["fiveHourReset"] = fiveHourReset;
    json["sevenDayReset"] = sevenDayReset;
    return json;
}

RecentUsageSample RecentUsageSample::fromJson(const nlohmann::json& json, DateEpoch epoch) {
    RecentUsageSample sample;
    sample.updatedAt = decodeDate(requiredMember(json, "updatedAt"), epoch);
    if (const auto* window = optionalMember(json, "fiveHour")) {
        sample.fiveHour = SubscriptionLimits::Window::fromJson(*window, epoch);
    }
    if (const auto* window = optionalMember(json, "sevenDay")) {
        sample.sevenDay = SubscriptionLimits::Window::fromJson(*window, epoch);
    }
    if (const auto* tier = optionalMember(json, "planTier")) {
        sample.planTier = jsonString(*tier);
    }
    sample.fiveHourReset = jsonBool(requiredMember(json, "fiveHourReset"));
    sample.sevenDayReset = jsonBool(requiredMember(json, "sevenDayReset"));
    return sample;
}

bool windowDidReset(const std::optional<SubscriptionLimits::Window>& previous,
                    const std::optional<SubscriptionLimits::Window>& current) noexcept {
    // When either reading lacks the window, it counts as reset only if exactly one of them has it,
    // so two absent windows are no reset.
    if (!previous || !current) {
        return previous.has_value() != current.has_value();
    }
    if (current->usedPercentage < previous->usedPercentage) {
        return true;
    }
    if (previous->resetsAt.has_value() != current->resetsAt.has_value()) {
        return true;
    }
    // Here both readings carry a reset time or neither does; with neither, a window whose
    // percentage did not fall is the same window.
    return previous->resetsAt &&
           std::fabs(*current->resetsAt - *previous->resetsAt) > sameWindowResetTolerance;
}

// Example: 300 and 599 both give bucket 1, but 599 and 600 give buckets 1 and 2, so readings one
// second apart can land in different buckets.
bool inSameBucket(double updatedAt, double otherUpdatedAt) noexcept {
    // Compared as floating-point bucket numbers, so no time can overflow an integer conversion.
    return std::floor(updatedAt / bucketLength) == std::floor(otherUpdatedAt / bucketLength);
}

} // namespace brimlow
