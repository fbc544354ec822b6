/*
 * Checks how averageRemainingPercent, menuBarTitleText and MenuBarGauge::make turn a list of
 * subscription records into the menu bar's percentage title and gauge fractions. A case table
 * traces windowless, fallback, truncating and out-of-range records. A sweep of every whole percent
 * pins the exact complement. Extreme and non-finite inputs must give finite gauges that equal
 * themselves, and a last test covers gauge equality.
 */
#include "limits/MenuBarGauge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace brimlow {
namespace {

using Window = SubscriptionLimits::Window;

// Builds a record for the account "default" whose windows have no reset time; an absent argument
// leaves that window unset, so record({}, {}) has no window at all.
SubscriptionLimits record(std::optional<double> weeklyUsed, std::optional<double> fiveHourUsed) {
    SubscriptionLimits limits;
    limits.account = "default";
    if (weeklyUsed) {
        limits.sevenDay = Window{*weeklyUsed, std::nullopt};
    }
    if (fiveHourUsed) {
        limits.fiveHour = Window{*fiveHourUsed, std::nullopt};
    }
    return limits;
}

struct GaugeCase {
    const char* name;
    std::vector<SubscriptionLimits> limits;
    // The average is empty when no record has a window, and weekly is then 1.0.
    std::optional<long long> average;
    const char* remainingTitle;
    const char* usedTitle;
    std::optional<double> remaining;
    double weekly;
};

TEST(MenuBarGaugeTest, AverageTitleAndGaugeFollowThePrimaryAndWeeklyWindows) {
    // In "five-hour fallback" the first record gives 100 − 34 = 66 and the second, which has no
    // weekly window, gives its five-hour 100 − 50 = 50, so the mean is 58. Weekly still comes from
    // the one weekly window alone: 0.66. In "mean truncates", (66 + 51) / 2 = 58.5 becomes 58.
    // Remaining is clamped at 0 for each record but weekly is not, so used 100 and 150 give weekly
    // (0 − 0.5) / 2 = −0.25.
    const std::vector<GaugeCase> cases = {
        {"empty list", {}, std::nullopt, "", "", std::nullopt, 1.0},
        {"records without windows",
         {record({}, {}), record({}, {})},
         std::nullopt,
         "",
         "",
         std::nullopt,
         1.0},
        {"weekly is primary", {record(40, 90)}, 60, "60%", "40%", 0.6, 0.6},
        {"five-hour fallback", {record(34, {}), record({}, 50)}, 58, "58%", "42%", 0.58, 34 / -100.0 + 1},
        {"five-hour only gives weekly from remaining", {record({}, 25)}, 75, "75%", "25%", 0.75, 0.75},
        {"windowless record is skipped", {record({}, {}), record(20, {})}, 80, "80%", "20%", 0.8, 0.8},
        {"mean truncates", {record(34, {}), record(49, {})}, 58, "58%", "42%", 0.58, (0.66 + 0.51) / 2},
        {"used 100 and above count as nothing",
         {record(100, {}), record(150, {})},
         0,
         "0%",
         "100%",
         0.0,
         -0.25},
        {"negative used passes 100", {record(-10, {})}, 110, "100%", "0%", 1.1, 1.1},
        {"weekly above 100 pulls weekly below 0", {record(120, 10)}, 0, "0%", "100%", 0.0, -0.2},
    };
    for (const GaugeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(averageRemainingPercent(c.limits), c.average);
        EXPECT_EQ(menuBarTitleText(c.limits, UsageDisplay::remaining), c.remainingTitle);
        EXPECT_EQ(menuBarTitleText(c.limits, UsageDisplay::used), c.usedTitle);
        const MenuBarGauge gauge = MenuBarGauge::make(c.limits);
        ASSERT_EQ(gauge.remaining.has_value(), c.remaining.has_value());
        if (c.remaining) {
            EXPECT_DOUBLE_EQ(*gauge.remaining, *c.remaining);
        }
        EXPECT_DOUBLE_EQ(gauge.weekly, c.weekly);
    }
}

TEST(MenuBarGaugeTest, EveryWholeUsedPercentShowsItsExactComplement) {
    // Several of these (34, 55, 56, 67, ...) come out one too low with a plain round-down.
    for (int used = 0; used <= 100; ++used) {
        SCOPED_TRACE(used);
        // The five-hour value differs from the weekly one, so every figure here shows that the
        // weekly window decides.
        const std::vector<SubscriptionLimits> limits = {record(used, 5)};
        EXPECT_EQ(averageRemainingPercent(limits), 100 - used);
        EXPECT_EQ(menuBarTitleText(limits, UsageDisplay::remaining), std::to_string(100 - used) + "%");
        EXPECT_EQ(menuBarTitleText(limits, UsageDisplay::used), std::to_string(used) + "%");
        // Exact equality, so the fraction must be exactly (100 − used) / 100.
        EXPECT_EQ(MenuBarGauge::make(limits).remaining, (100 - used) / 100.0);
    }
}

TEST(MenuBarGaugeTest, OutlandishPercentagesGiveFiniteValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();

    // Whole percents far beyond the integer range are clamped before conversion and the sum saturates.
    const std::vector<SubscriptionLimits> huge = {record(-1e300, {}), record(-1e300, {})};
    // Each record leaves 100 + 1e300 remaining. The average must still be a positive whole number,
    // and the title caps at 100%.
    ASSERT_TRUE(averageRemainingPercent(huge).has_value());
    EXPECT_GT(*averageRemainingPercent(huge), 0);
    EXPECT_EQ(menuBarTitleText(huge, UsageDisplay::remaining), "100%");
    EXPECT_TRUE(std::isfinite(MenuBarGauge::make(huge).weekly));

    // A used percentage that is not a number counts as nothing left, in the title and in the motion's
    // weekly fraction alike.
    const MenuBarGauge unknown = MenuBarGauge::make({record(nan, 10)});
    EXPECT_EQ(unknown.remaining, 0.0);
    EXPECT_EQ(unknown.weekly, 0.0);
    EXPECT_EQ(menuBarTitleText({record(nan, 10)}, UsageDisplay::remaining), "0%");

    for (const std::vector<SubscriptionLimits>& limits :
         {std::vector{record(infinity, {})}, std::vector{record(-infinity, {})},
          std::vector{record(infinity, {}), record(-infinity, {})},
          std::vector{record(-1e308, {}), record(-1e308, {})}}) {
        const MenuBarGauge gauge = MenuBarGauge::make(limits);
        EXPECT_TRUE(std::isfinite(gauge.weekly));
        // A NaN field compares unequal to itself, so this equality also shows that neither field
        // is NaN.
        EXPECT_EQ(gauge, MenuBarGauge::make(limits)) << "a gauge must equal its own recomputation";
    }
}

TEST(MenuBarGaugeTest, EqualityComparesBothFields) {
    EXPECT_EQ(MenuBarGauge({std::nullopt, 1.0}), MenuBarGauge({std::nullopt, 1.0}));
    EXPECT_EQ(MenuBarGauge({0.5, 0.4}), MenuBarGauge({0.5, 0.4}));
    EXPECT_NE(MenuBarGauge({std::nullopt, 0.5}), MenuBarGauge({0.5, 0.5}));
    EXPECT_NE(MenuBarGauge({0.5, 0.5}), MenuBarGauge({0.51, 0.5}));
    EXPECT_NE(MenuBarGauge({0.5, 0.5}), MenuBarGauge({0.5, 0.49}));
}

} // namespace
} // namespace brimlow
