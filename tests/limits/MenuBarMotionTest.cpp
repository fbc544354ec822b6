/*
 * Drives MenuBarMotion through speed, stutter, step capping, wrap-around past twelve and
 * non-finite inputs. Its advance(step, weekly) moves the angle around a circle of 2π and adds to
 * elapsed. At a weekly fraction of 1.0 a turn takes two seconds, and lower fractions slow it.
 * Below 0.35 the speed also varies between a floor and full speed. finiteWeeklyFraction is checked
 * on its own: it keeps finite values and maps NaN to 0 and the infinities to the largest finite
 * magnitudes.
 */
#include "limits/MenuBarMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace brimlow {
namespace {

constexpr double pi = std::numbers::pi;

// The angle moved by one step from a fresh motion.
double firstStep(double step, double weekly) {
    MenuBarMotion motion;
    motion.advance(step, weekly);
    return motion.angle;
}

TEST(MenuBarMotionTest, StartsAtTwelveWithNoTime) {
    const MenuBarMotion motion;
    EXPECT_EQ(motion.angle, 0);
    EXPECT_EQ(motion.elapsed, 0);
}

TEST(MenuBarMotionTest, TurnTimeFollowsTheWeeklyFractionAboveTheJudderZone) {
    // weekly, seconds per turn at full speed
    const std::pair<double, double> turns[] = {
        {1.0, 2.0}, {0.9, 2.77}, {0.75, 4.88}, {0.5, 13.51}, {0.35, 25.59}};
    for (const auto& [weekly, turnSeconds] : turns) {
        SCOPED_TRACE(weekly);
        // Scales the first step back to a full turn. At weekly 1.0 a 0.1 s step moves 0.1π, so 2π
        // × 0.1 / 0.1π = 2 seconds per turn.
        const double measuredTurn = 2 * pi * 0.1 / firstStep(0.1, weekly);
        EXPECT_NEAR(measuredTurn, turnSeconds, 0.01);
    }
    EXPECT_NEAR(firstStep(0.1, 1.0), 0.1 * pi, 1e-15);
    // Above a whole week the rocket goes no faster.
    EXPECT_EQ(firstStep(0.1, 1.7), firstStep(0.1, 1.0));
}

TEST(MenuBarMotionTest, BelowAThirdOfTheWeekTheSpeedStuttersWithinItsBounds) {
    // weekly, slowest share of full speed, seconds per turn at full speed
    const std::tuple<double, double, double> cases[] = {{0.25, 1 - 0.85 * (0.1 / 0.35), 39.52},
                                                        {0.1, 1 - 0.85 * (0.25 / 0.35), 76.66},
                                                        {0.0, 0.15, 120.0},
                                                        {-0.2, 0.15, 120.0}};
    // The floor falls linearly from full speed at 0.35 to 0.15 at 0. Weekly 0.1 gives 1 − 0.85 ×
    // 0.25 / 0.35 ≈ 0.39, and 0 or below stays at 0.15 with 120 s per turn.
    for (const auto& [weekly, slowest, turnSeconds] : cases) {
        SCOPED_TRACE(weekly);
        const double fullSpeedStep = 2 * pi * 0.1 / turnSeconds;
        MenuBarMotion motion;
        // Both extremes start outside the reachable range, so the first share replaces each of
        // them.
        double least = 2;
        double most = 0;
        for (int tick = 0; tick < 600; ++tick) {
            const double before = motion.angle;
            motion.advance(0.1, weekly);
            // std::remainder keeps a step that crossed twelve at its true size instead of nearly
            // −2π.
            const double share = std::remainder(motion.angle - before, 2 * pi) / fullSpeedStep;
            least = std::min(least, share);
            most = std::max(most, share);
        }
        EXPECT_GE(least, slowest - 0.01);
        EXPECT_LE(most, 1.0 + 0.01);
        EXPECT_LT(least, most - 0.1) << "the speed must vary";
        // 600 steps of 0.1 s add up to 60 s.
        EXPECT_NEAR(motion.elapsed, 60, 1e-9);
    }
}

TEST(MenuBarMotionTest, StepsAreCappedAndNeverGoBackwards) {
    // Any step above maximumStep, even an infinite one, moves exactly as far as maximumStep.
    EXPECT_EQ(firstStep(10, 1.0), firstStep(MenuBarMotion::maximumStep, 1.0));
    EXPECT_EQ(firstStep(1e308, 1.0), firstStep(MenuBarMotion::maximumStep, 1.0));
    EXPECT_EQ(firstStep(std::numeric_limits<double>::infinity(), 0.2),
              firstStep(MenuBarMotion::maximumStep, 0.2));
    // Negative and NaN steps leave both the angle and elapsed untouched.
    for (const double still : {-1.0, -1e308, std::numeric_limits<double>::quiet_NaN()}) {
        MenuBarMotion motion{1.0, 5.0};
        motion.advance(still, 1.0);
        EXPECT_EQ(motion.angle, 1.0);
        EXPECT_EQ(motion.elapsed, 5.0);
    }
    MenuBarMotion capped;
    capped.advance(3, 1.0);
    // The cap bounds elapsed as well as the angle.
    EXPECT_EQ(capped.elapsed, MenuBarMotion::maximumStep);
}

TEST(MenuBarMotionTest, PassingTwelveContinuesFromTheRemainder) {
    // Starting 0.05π before twelve, a 0.1π step lands 0.05π past it.
    MenuBarMotion motion{2 * pi - 0.05 * pi, 0};
    motion.advance(0.1, 1.0);
    EXPECT_NEAR(motion.angle, 0.05 * pi, 1e-12);

    MenuBarMotion longRun;
    // 36,000 steps of 0.1 s make an hour, and the angle must stay in [0, 2π) after every step.
    for (int tick = 0; tick < 10 * 3600; ++tick) {
        longRun.advance(0.1, 1.0);
        ASSERT_GE(longRun.angle, 0);
        ASSERT_LT(longRun.angle, 2 * pi);
    }
}

TEST(MenuBarMotionTest, HugeAndNonFiniteWeeklyValuesKeepTheRocketMoving) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Not a number counts as nothing left: the slowest, most stuttering motion.
    EXPECT_EQ(firstStep(0.1, nan), firstStep(0.1, 0.0));
    EXPECT_EQ(firstStep(0.1, infinity), firstStep(0.1, 1.0));
    EXPECT_EQ(firstStep(0.1, 1e308), firstStep(0.1, 1.0));
    EXPECT_EQ(firstStep(0.1, -infinity), firstStep(0.1, 0.0));
    EXPECT_EQ(firstStep(0.1, -1e308), firstStep(0.1, 0.0));

    for (const double weekly : {nan, infinity, -infinity, 1e308, -1e308}) {
        // With elapsed already at 1e300, 50 steps must still leave the angle finite, above zero
        // and below a full turn.
        MenuBarMotion motion{0, 1e300};
        for (int tick = 0; tick < 50; ++tick) {
            motion.advance(0.1, weekly);
        }
        EXPECT_TRUE(std::isfinite(motion.angle));
        EXPECT_GT(motion.angle, 0);
        EXPECT_LT(motion.angle, 2 * pi);
    }
}

TEST(MenuBarMotionTest, FiniteWeeklyFractionKeepsFiniteValues) {
    EXPECT_EQ(finiteWeeklyFraction(0.42), 0.42);
    EXPECT_EQ(finiteWeeklyFraction(-0.2), -0.2);
    EXPECT_EQ(finiteWeeklyFraction(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(finiteWeeklyFraction(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::max());
    EXPECT_EQ(finiteWeeklyFraction(-std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::lowest());
}

} // namespace
} // namespace brimlow
