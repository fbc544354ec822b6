/*
 * Checks that roundHalfAwayFromZero gives the same value and sign as std::round for halves, values
 * just under a half, large magnitudes, the smallest denormal and both infinities.
 */
#include "limits/Rounding.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace brimlow {
namespace {

TEST(RoundingTest, AgreesWithStdRoundIncludingHalvesSignsAndTheEdges) {
    const double infinity = std::numeric_limits<double>::infinity();
    for (const double value : {0.0,
                               -0.0,
                               0.3,
                               -0.3,
                               0.5,
                               -0.5,
                               1.5,
                               -1.5,
                               2.5,
                               -2.5,
                               0.49999999999999994,
                               -0.49999999999999994,
                               99.95 * 10,
                               61.25 * 10,
                               23.449999999999999 * 10,
                               4503599627370495.5,
                               -4503599627370495.5,
                               4503599627370496.0,
                               1e300,
                               -1e300,
                               std::numeric_limits<double>::denorm_min(),
                               infinity,
                               -infinity}) {
        const double rounded = roundHalfAwayFromZero(value);
        EXPECT_EQ(rounded, std::round(value)) << value;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is compared separately; -0.3,
        // for instance, must round to -0.0.
        EXPECT_EQ(std::signbit(rounded), std::signbit(std::round(value))) << value;
    }
    // NaN is checked on its own because it never compares equal, not even to itself.
    EXPECT_TRUE(std::isnan(roundHalfAwayFromZero(std::numeric_limits<double>::quiet_NaN())));
}

} // namespace
} // namespace brimlow
