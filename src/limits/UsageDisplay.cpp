/*
 * Converts the percentage display mode to and from its stored text, and turns a remaining percent
 * into the text shown for that mode.
 */
#include "limits/UsageDisplay.h"

#include "platform/SettingsKeys.h"

#include <algorithm>

namespace brimlow {

std::string_view UsageDisplay::rawValue() const {
    return value_ == used ? "used" : "remaining";
}

std::optional<UsageDisplay> UsageDisplay::fromRawValue(std::string_view raw) {
    if (raw == "remaining") {
        return UsageDisplay(remaining);
    }
    if (raw == "used") {
        return UsageDisplay(used);
    }
    return std::nullopt;
}

std::string_view UsageDisplay::title() const {
    return value_ == used ? "사용량" : "남은 양";
}

std::string_view UsageDisplay::unitWord() const {
    return value_ == used ? "사용" : "남음";
}

std::string UsageDisplay::text(long long remainingPercent) const {
    // Clamping first keeps both modes within 0...100: remaining 120 shows "100% 남음" or "0% 사용",
    // and remaining 37 in used mode shows 63.
    const long long remainingShown = std::clamp(remainingPercent, 0LL, 100LL);
    const long long shown = value_ == used ? 100 - remainingShown : remainingShown;
    return std::to_string(shown) + "% " + std::string(unitWord());
}

UsageDisplay UsageDisplay::stored(const SettingsStore& settings) {
    return settingKeys::usageDisplay.read(settings) == "used" ? UsageDisplay(used) : UsageDisplay(remaining);
}

} // namespace brimlow
