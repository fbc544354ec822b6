/*
 * Checks RecentUsageResult, which takes one reading with its stored history, a period and the
 * current time. It works out how many percentage points of a limit were used over that period, or
 * why it cannot. The basis is the weekly window when present and the five-hour window otherwise.
 * The reading is compared with a baseline sample at the period's start, giving available,
 * collecting, stale, reset or unavailable. text renders the outcome with a given decimal separator
 * or the locale's.
 */
#include "limits/RecentUsageResult.h"
#include "limits/RecentUsageHistory.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

namespace brimlow {
namespace {

using Window = SubscriptionLimits::Window;
using Status = RecentUsageResult::Status;

constexpr double now = 1'700'000'000;
constexpr double weeklyReset = now + 200'000;
constexpr double fiveHourReset = now + 10'000;

// A history sample whose weekly window holds the given percentage and resets at weeklyReset, with
// the five-hour window at 1%.
RecentUsageSample weekly(double updatedAt, double used, std::optional<std::string> planTier = std::nullopt) {
    return {.updatedAt = updatedAt,
            .fiveHour = Window{1, fiveHourReset},
            .sevenDay = Window{used, weeklyReset},
            .planTier = std::move(planTier)};
}

// Weekly limits read at `now` with a history.
SubscriptionLimits limits(double used, std::vector<RecentUsageSample> history) {
    SubscriptionLimits reading;
    reading.provider = SubscriptionLimits::Provider::claude;
    reading.account = "default";
    reading.fiveHour = Window{1, fiveHourReset};
    reading.sevenDay = Window{used, weeklyReset};
    reading.updatedAt = now;
    reading.recentUsageHistory = std::move(history);
    return reading;
}

// The baseline of a one-hour period, exactly at its start.
const double baselineTime = now - 3600;

TEST(RecentUsageResultTest, AvailableWithTheConsumedPoints) {
    const RecentUsageResult result(limits(23.46, {weekly(baselineTime, 20), weekly(now - 1800, 22)}),
                                   RecentUsagePeriod::oneHour, now);
    EXPECT_EQ(result.status, Status::available);
    ASSERT_TRUE(result.percentagePoints);
    // 23.46 now against the baseline's 20 at the period's start gives 3.46 points. The later
    // sample at 22 does not change this.
    EXPECT_DOUBLE_EQ(*result.percentagePoints, 3.46);
    EXPECT_EQ(result.basisName, "주간");
    EXPECT_EQ(result.updatedAt, now);
    EXPECT_EQ(result.text("."), "주간 약 3.5%");
    EXPECT_EQ(result.text(","), "주간 약 3,5%");
}

TEST(RecentUsageResultTest, OutcomesBeforeTheHistory) {
    auto fiveHourOnly = limits(0, {});
    fiveHourOnly.sevenDay.reset();
    fiveHourOnly.fiveHour = Window{10, fiveHourReset};
    auto noWindow = fiveHourOnly;
    noWindow.fiveHour.reset();
    auto overFull = limits(100.5, {});
    auto badReset = limits(20, {});
    badReset.sevenDay->resetsAt = std::numeric_limits<double>::infinity();
    // These helpers move the reading's time or its weekly reset time while keeping a valid
    // baseline.
    auto future = [](double ahead) {
        auto l = limits(20, {weekly(baselineTime, 20)});
        l.updatedAt = now + ahead;
        return l;
    };
    auto aged = [](double age) {
        auto l = limits(20, {weekly(baselineTime, 20)});
        l.updatedAt = now - age;
        return l;
    };
    auto resetAt = [](double time) {
        auto l = limits(20, {weekly(baselineTime, 20)});
        l.sevenDay->resetsAt = time;
        return l;
    };
    struct Case {
        const char* name;
        SubscriptionLimits limits;
        RecentUsagePeriod period;
        Status status;
        const char* basisName;
    };
    // A reading may be at most 60 s ahead of now, and one more than 900 s old is stale. Above 100%
    // used or a non-finite reset time gives unavailable, and a weekly reset at now gives reset.
    // With the period off the result is unavailable even with a matching baseline.
    const Case cases[] = {
        {"off", limits(20, {weekly(baselineTime, 10)}), RecentUsagePeriod::off, Status::unavailable, "주간"},
        {"off, five-hour basis", fiveHourOnly, RecentUsagePeriod::off, Status::unavailable, "5시간"},
        {"five-hour basis, empty history", fiveHourOnly, RecentUsagePeriod::oneHour, Status::collecting,
         "5시간"},
        {"no window", noWindow, RecentUsagePeriod::oneHour, Status::unavailable, "5시간"},
        {"used above 100", overFull, RecentUsagePeriod::oneHour, Status::unavailable, "주간"},
        {"infinite reset", badReset, RecentUsagePeriod::oneHour, Status::unavailable, "주간"},
        {"61 s ahead", future(61), RecentUsagePeriod::oneHour, Status::unavailable, "주간"},
        {"60 s ahead", future(60), RecentUsagePeriod::oneHour, Status::available, "주간"},
        {"900 s old", aged(900), RecentUsagePeriod::oneHour, Status::available, "주간"},
        {"900.5 s old", aged(900.5), RecentUsagePeriod::oneHour, Status::stale, "주간"},
        {"reset now", resetAt(now), RecentUsagePeriod::oneHour, Status::reset, "주간"},
    };
    for (const auto& c : cases) {
        const RecentUsageResult result(c.limits, c.period, now);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.basisName, c.basisName) << c.name;
        // The result carries the reading's own time whatever the status.
        EXPECT_EQ(result.updatedAt, c.limits.updatedAt) << c.name;
        // Points exist exactly when the status is available.
        EXPECT_EQ(result.percentagePoints.has_value(), c.status == Status::available) << c.name;
    }
}

TEST(RecentUsageResultTest, BaselineAndTheSamplesAfterIt) {
    auto withFiveHourReset = weekly(now - 1800, 21);
    withFiveHourReset.fiveHourReset = true;
    auto withWeeklyReset = weekly(now - 1800, 21);
    withWeeklyReset.sevenDayReset = true;
    auto fiveHourOnly = weekly(baselineTime, 20);
    fiveHourOnly.sevenDay.reset();
    auto gap = weekly(now - 1800, 21);
    gap.sevenDay.reset();
    auto resetPassedBefore = weekly(baselineTime, 20);
    resetPassedBefore.sevenDay->resetsAt = now - 1800;
    auto resetMoved = [](double by) {
        auto s = weekly(now - 1800, 21);
        s.sevenDay->resetsAt = weeklyReset + by;
        return s;
    };
    struct Case {
        const char* name;
        std::vector<RecentUsageSample> history;
        Status status;
    };
    // The baseline must lie at most 600 s before the target, now − 3600. A sample after the
    // target, or after the reading, cannot serve. From the baseline on, a missing basis window
    // gives unavailable. A lower percentage, a plan tier change, a passed reset time, the basis
    // window's reset flag, or reset times more than 3600 s apart each give reset.
    const Case cases[] = {
        {"baseline 600 s before the target", {weekly(baselineTime - 600, 20)}, Status::available},
        {"baseline 601 s before the target", {weekly(baselineTime - 601, 20)}, Status::collecting},
        {"only samples after the target", {weekly(baselineTime + 1, 20)}, Status::collecting},
        {"empty history", {}, Status::collecting},
        {"samples after the reading are ignored", {weekly(now + 30, 20)}, Status::collecting},
        {"five-hour flag, weekly basis", {weekly(baselineTime, 20), withFiveHourReset}, Status::available},
        {"weekly flag", {weekly(baselineTime, 20), withWeeklyReset}, Status::reset},
        {"baseline without the basis window", {fiveHourOnly}, Status::unavailable},
        {"gap in the basis window", {weekly(baselineTime, 20), gap}, Status::unavailable},
        {"reset time passed between samples", {resetPassedBefore, weekly(now - 600, 21)}, Status::reset},
        {"lower percentage", {weekly(baselineTime, 20), weekly(now - 1800, 19)}, Status::reset},
        {"plan tier changes", {weekly(baselineTime, 20), weekly(now - 1800, 21, "pro")}, Status::reset},
        {"reset times 3600 s apart", {weekly(baselineTime, 20), resetMoved(3600)}, Status::available},
        {"reset times 3601 s apart", {weekly(baselineTime, 20), resetMoved(3601)}, Status::reset},
        {"baseline reset passed by the reading", {resetPassedBefore}, Status::reset},
        {"reading lower than the baseline", {weekly(baselineTime, 30)}, Status::reset},
        {"reading's plan tier differs", {weekly(baselineTime, 20, "pro")}, Status::reset},
    };
    for (const auto& c : cases) {
        const RecentUsageResult result(limits(23, c.history), RecentUsagePeriod::oneHour, now);
        EXPECT_EQ(result.status, c.status) << c.name;
    }

    // A five-hour basis uses the five-hour flag.
    auto fiveHourLimits = limits(0, {weekly(baselineTime, 20), withFiveHourReset});
    fiveHourLimits.sevenDay.reset();
    EXPECT_EQ(RecentUsageResult(fiveHourLimits, RecentUsagePeriod::oneHour, now).status, Status::reset);
    fiveHourLimits.recentUsageHistory = {weekly(baselineTime, 20), withWeeklyReset};
    EXPECT_EQ(RecentUsageResult(fiveHourLimits, RecentUsagePeriod::oneHour, now).status, Status::available);

    // The reading's reset time moved by more than an hour from the last sample's.
    auto moved = limits(23, {weekly(baselineTime, 20)});
    moved.sevenDay->resetsAt = weeklyReset + 3601;
    EXPECT_EQ(RecentUsageResult(moved, RecentUsagePeriod::oneHour, now).status, Status::reset);

    // Longer periods look further back.
    EXPECT_EQ(
        RecentUsageResult(limits(25, {weekly(now - 6 * 3600, 20)}), RecentUsagePeriod::sixHours, now).status,
        Status::available);
    // For six hours, a baseline at now − 5 h is too late for the target and the result keeps
    // collecting.
    EXPECT_EQ(
        RecentUsageResult(limits(25, {weekly(now - 5 * 3600, 20)}), RecentUsagePeriod::sixHours, now).status,
        Status::collecting);
}

TEST(RecentUsageResultTest, Texts) {
    // This result has no points, so marking it available below still shows the collecting text.
    auto result = RecentUsageResult(limits(20, {}), RecentUsagePeriod::off, now);
    const std::pair<Status, const char*> cases[] = {
        {Status::available, "기록 모으는 중"},   {Status::collecting, "기록 모으는 중"},
        {Status::stale, "새 기록 대기"},         {Status::reset, "초기화 후 기록 중"},
        {Status::unavailable, "사용 기록 없음"},
    };
    for (const auto& [status, text] : cases) {
        result.status = status;
        EXPECT_EQ(result.text("."), text) << rawValue(status);
    }

    result.status = Status::available;
    result.basisName = "5시간";
    // One decimal place. Exact binary halves go to the even digit (0.25 → 0.2, 2.25 → 2.2), while
    // 0.05, stored just above, goes up. −0.0 loses its sign.
    const std::pair<double, const char*> figures[] = {
        {3.46, "5시간 약 3.5%"}, {0.05, "5시간 약 0.1%"}, {0.25, "5시간 약 0.2%"},  {2.25, "5시간 약 2.2%"},
        {0.0, "5시간 약 0.0%"},  {-0.0, "5시간 약 0.0%"}, {100, "5시간 약 100.0%"}, {12.96, "5시간 약 13.0%"},
    };
    for (const auto& [points, text] : figures) {
        result.percentagePoints = points;
        EXPECT_EQ(result.text("."), text) << points;
    }
}

TEST(RecentUsageResultTest, DecimalSeparatorFollowsTheNumericLocale) {
    // The locale is saved here and restored at the end so later tests see the original one.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // A program starts in the C locale, whose separator is a point.
    EXPECT_EQ(currentDecimalSeparator(), ".");
    // The German check runs only where that locale is installed; otherwise setlocale returns null.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(currentDecimalSeparator(), ",");
        // text() without an argument takes the separator from the current numeric locale.
        EXPECT_EQ(
            RecentUsageResult(limits(23.46, {weekly(baselineTime, 20)}), RecentUsagePeriod::oneHour, now)
                .text(),
            "주간 약 3,5%");
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
} // namespace brimlow
