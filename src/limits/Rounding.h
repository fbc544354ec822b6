#pragma once

#include <cmath>

namespace brimlow {

// std::round (halves away from zero) without the math library: the status-line process would load
// libm at every start for this one function, which costs about as much as reading its input.
inline double roundHalfAwayFromZero(double value) noexcept {
    // From 2^52 on every double is whole; infinities and NaN come back as they are too.
    constexpr double wholeFrom = 4503599627370496.0;
    if (!(value > -wholeFrom && value < wholeFrom)) {
        return value;
    }
    const double truncated = static_cast<double>(static_cast<long long>(value));
    const double fraction = value - truncated; // exact below 2^52
    if (fraction >= 0.5) {
        return truncated + 1;
    }
    if (fraction <= -0.5) {
        return truncated - 1;
    }
    return std::copysign(truncated, value); // keeps the sign of a negative value that rounds to zero
}

} // namespace brimlow
