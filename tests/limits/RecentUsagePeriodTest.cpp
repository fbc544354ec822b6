/*
 * Pins the five recent-usage periods: their order in allCases, raw values in hours, lengths in
 * seconds, Korean titles and the help text. fromRawValue accepts only the raw value of a listed
 * case. stored reads the setting back and falls back to off for anything that is not an integer
 * JSON value naming a case.
 */
#include "limits/RecentUsagePeriod.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

TEST(RecentUsagePeriodTest, CasesInOrderWithTitlesAndLengths) {
    const std::tuple<RecentUsagePeriod, int, double, const char*> expected[] = {
        {RecentUsagePeriod::off, 0, 0, "표시 안 함"},
        {RecentUsagePeriod::oneHour, 1, 3600, "최근 1시간"},
        {RecentUsagePeriod::twoHours, 2, 7200, "최근 2시간"},
        {RecentUsagePeriod::fourHours, 4, 14400, "최근 4시간"},
        {RecentUsagePeriod::sixHours, 6, 21600, "최근 6시간"},
    };
    ASSERT_EQ(RecentUsagePeriod::allCases.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& [period, raw, length, title] = expected[i];
        const RecentUsagePeriod listed = RecentUsagePeriod::allCases[i];
        EXPECT_EQ(listed, period);
        EXPECT_EQ(listed.rawValue(), raw);
        // The length is the raw value times 3600 seconds, so off has length 0.
        EXPECT_EQ(listed.length(), length);
        EXPECT_EQ(listed.title(), title);
        EXPECT_EQ(RecentUsagePeriod::fromRawValue(raw), period);
    }
    // Hours between or beyond the listed ones are rejected, as are negative values.
    for (const long long raw : {3LL, 5LL, -1LL, 7LL, 24LL}) {
        EXPECT_EQ(RecentUsagePeriod::fromRawValue(raw), std::nullopt) << raw;
    }
    EXPECT_EQ(
        RecentUsagePeriod::help(),
        "맥 앱은 실행 중 실제로 받은 한도를 24시간 기록해요. 표시를 꺼도 기록은 계속돼요. 선택한 기간의 "
        "기록이 "
        "충분하면 바로 보여 주고, 처음에는 기록을 모아요. 주간 한도가 없으면 5시간 한도를 기준으로 해요. "
        "한도가 초기화되거나 새 값을 기다릴 때는 숫자 대신 상태를 보여 줘요. 표시한 %는 한도 전체에서 소모한 "
        "비율이에요.");
}

TEST(RecentUsagePeriodTest, StoredPeriodNeedsAnIntegerOfACase) {
    // A string, a fraction, a boolean and a missing value all read as off, as do integers that
    // name no case.
    const std::pair<std::optional<nlohmann::json>, RecentUsagePeriod> cases[] = {
        {nlohmann::json(4), RecentUsagePeriod::fourHours}, {nlohmann::json(6), RecentUsagePeriod::sixHours},
        {nlohmann::json(1), RecentUsagePeriod::oneHour},   {nlohmann::json(0), RecentUsagePeriod::off},
        {nlohmann::json(3), RecentUsagePeriod::off},       {nlohmann::json(-2), RecentUsagePeriod::off},
        {nlohmann::json("2"), RecentUsagePeriod::off},     {nlohmann::json(2.5), RecentUsagePeriod::off},
        {nlohmann::json(true), RecentUsagePeriod::off},    {std::nullopt, RecentUsagePeriod::off},
    };
    for (const auto& [value, expected] : cases) {
        MemorySettingsStore settings;
        if (value) {
            settings.setValue("recentUsagePeriod", *value);
        }
        EXPECT_EQ(RecentUsagePeriod::stored(settings), expected) << (value ? value->dump() : "none");
    }
}

} // namespace
} // namespace brimlow
