/*
 * Checks the reset texts against fixed instants from CardTextFixtures in the Korean locale:
 * resetLabel's countdown, resetDateText's dates in Seoul and New York, and the primary and
 * secondary lines shown on screen and spoken. New York covers a daylight-saving switch, so a day
 * there can be 23 hours long.
 */
#include "menubar/ResetTexts.h"

#include "CardTextFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace brimlow {
namespace {

using namespace brimlow::testing;

TEST(ResetTextsTest, ResetCountdownAndDuration) {
    const double now = seoulMondayThree;
    // seconds until the reset, text
    const std::pair<double, const char*> cases[] = {
        {86'400, "1일"},
        {86'399, "23:59:59"},
        {86'399.9, "23:59:59"},
        {3 * 3600 + 7 * 60 + 45, "3:07:45"},
        {3600, "1:00:00"},
        {3599, "59:59"},
        {65, "1:05"},
        {9, "0:09"},
        {0, "0:00"},
        {-30, "0:00"},
        {2 * 86'400 + 3 * 3600 + 59 * 60, "2일 3시간"},
        {2 * 86'400 + 59 * 60, "2일"},
        {1e300, "2,147,483,647일"},
        {std::numeric_limits<double>::infinity(), "2,147,483,647일"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    // From a full day the label counts days, below it h:mm:ss and below an hour m:ss. Fractions
    // are cut, so 86,399.9 s still shows 23:59:59, and past resets show 0:00. Minutes drop once
    // days show, and hours too when zero. Huge and infinite waits cap at 2,147,483,647 days, the
    // largest 32-bit int, and NaN gives an empty label.
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(resetLabel(now + seconds, now, korean), QString::fromUtf8(text));
    }
    EXPECT_EQ(resetLabel(now + 86'400, now, icu::Locale("en_US")), "1 day");
}

TEST(ResetTextsTest, ResetDatesInSeoulAndInAZoneWithDaylightSaving) {
    const auto seoul = zone("Asia/Seoul");
    const auto newYork = zone("America/New_York");
    const struct {
        double time;
        const icu::TimeZone& zone;
        const char* text;
    } cases[] = {
        {seoulMondayThree, *seoul, "1월 6일 (월) 오후 3시"},
        {seoulMondayThree + 5 * 60, *seoul, "1월 6일 (월) 오후 3:05"},
        {seoulMondayThree + 30, *seoul, "1월 6일 (월) 오후 3시"},
        {seoulMondayThree - 15 * 3600, *seoul, "1월 6일 (월) 오전 12시"},
        {seoulMondayThree, *newYork, "1월 6일 (월) 오전 1시"},
        {newYorkMondayThree, *newYork, "3월 10일 (월) 오후 3시"},
        {newYorkSaturdayThree, *newYork, "3월 8일 (토) 오후 3시"},
        {newYorkMondayThree, *seoul, "3월 11일 (화) 오전 4시"},
    };
    // Whole hours drop the minutes, even 30 s past the hour, and 15 hours before 15:00 is
    // midnight. The same instants read 14 hours apart in January and 13 once New York has moved to
    // daylight saving in March.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(resetDateText(c.time, c.zone, korean), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(resetDateText(std::numeric_limits<double>::quiet_NaN(), *seoul, korean), "");
    EXPECT_FALSE(resetDateText(1e300, *seoul, korean).isEmpty());
}

TEST(ResetTextsTest, ResetLinesOnScreenAndSpoken) {
    const auto seoul = zone("Asia/Seoul");
    const auto newYork = zone("America/New_York");
    // Here now is 13:00 in Seoul, two hours before the fixture's Monday 15:00.
    const double now = seoulMondayThree - 2 * 3600; // 13:00

    EXPECT_EQ(primaryResetText(now + 3600, now, korean), QString::fromUtf8("1:00:00 후 초기화"));
    // A reset at or before now has no primary line at all.
    EXPECT_EQ(primaryResetText(now, now, korean), std::nullopt);
    EXPECT_EQ(primaryResetText(now - 1, now, korean), std::nullopt);
    // 90,000 s is one day and one hour.
    EXPECT_EQ(secondaryResetText(now + 90'000, now, korean), QString::fromUtf8("· 1일 1시간 후"));
    EXPECT_EQ(secondaryResetText(now, now, korean), std::nullopt);

    // A primary reset later today is still spoken with its date; a second-window reset today with the
    // time alone, minutes included at a full hour.
    EXPECT_EQ(primaryResetSpokenText(seoulMondayThree, *seoul, korean),
              QString::fromUtf8("1월 6일 (월) 오후 3시에 초기화"));
    EXPECT_EQ(secondaryResetSpokenText(seoulMondayThree, now, *seoul, korean),
              QString::fromUtf8("오후 3:00에 초기화"));
    EXPECT_EQ(secondaryResetSpokenText(seoulMondayThree + 86'400, now, *seoul, korean),
              QString::fromUtf8("1월 7일 (화) 오후 3시에 초기화"));
    EXPECT_EQ(secondaryResetSpokenText(seoulMondayThree + 86'400 + 300, now, *seoul, korean),
              QString::fromUtf8("1월 7일 (화) 오후 3:05에 초기화"));

    // The day is the zone's: 23:00 and 00:30 in Seoul fall on different days though the same in UTC.
    const double seoulLate = seoulMondayThree + 8 * 3600;
    // seoulLate is 23:00 in Seoul, so 5,400 s later is 00:30 on the next day and gets the date.
    EXPECT_EQ(secondaryResetSpokenText(seoulLate + 5400, seoulLate, *seoul, korean),
              QString::fromUtf8("1월 7일 (화) 오전 12:30에 초기화"));
    // New York's 23-hour day: 00:30 EST and 23:30 EDT are the same day.
    EXPECT_EQ(secondaryResetSpokenText(newYorkSwitchDayEnd, newYorkSwitchDayStart, *newYork, korean),
              QString::fromUtf8("오후 11:30에 초기화"));
    // An hour past the switch-day end falls on the next day and gets its date.
    EXPECT_EQ(secondaryResetSpokenText(newYorkSwitchDayEnd + 3600, newYorkSwitchDayStart, *newYork, korean),
              QString::fromUtf8("3월 10일 (월) 오전 12:30에 초기화"));
}

} // namespace
} // namespace brimlow
