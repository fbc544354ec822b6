#pragma once

#include "limits/UsageDisplay.h"

#include <algorithm>

namespace brimlow {

// The percent shown for a whole remaining percent: clamped to 0...100, and what was used in used mode.
constexpr long long displayedPercent(long long remainingPercent, UsageDisplay display) noexcept {
    const long long remaining = std::clamp(remainingPercent, 0LL, 100LL);
    return display == UsageDisplay::used ? 100 - remaining : remaining;
}

} // namespace brimlow
