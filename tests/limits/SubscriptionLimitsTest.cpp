/*
 * Checks SubscriptionLimits, the record of usage windows for one provider and account. It covers
 * which window leads the display, reset and budget status, titles, provider names, both JSON
 * paths, the limits-file decoder and sorting. The record helper builds a Claude record with a
 * fixed account and update time, so each test varies only the fields under test. Settings JSON
 * decoding throws on bad input, while the limits-file decoder returns no value instead.
 */
#include "limits/SubscriptionLimits.h"

#include "LimitsPrinters.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

using Window = SubscriptionLimits::Window;

SubscriptionLimits record(std::optional<Window> fiveHour, std::optional<Window> sevenDay) {
    SubscriptionLimits limits;
    limits.provider = SubscriptionLimits::Provider::claude;
    limits.account = "default";
    limits.fiveHour = fiveHour;
    limits.sevenDay = sevenDay;
    limits.updatedAt = 1'700'000'000;
    return limits;
}

// The weekly window becomes primary whenever it is present, and the five-hour window then becomes
// secondary. With only one window there is no secondary. The label follows the primary window and
// falls back to the five-hour label when there are no windows.
TEST(SubscriptionLimitsTest, PrimaryAndSecondaryWindowFollowTheWeeklyWindow) {
    const Window five{20, 1'700'001'000};
    const Window week{55.5, 1'700'100'000};

    const auto onlyFive = record(five, std::nullopt);
    EXPECT_EQ(onlyFive.primaryWindow(), five);
    EXPECT_EQ(onlyFive.secondaryWindow(), std::nullopt);
    EXPECT_EQ(onlyFive.primaryLabel(), "5시간");

    const auto both = record(five, week);
    EXPECT_EQ(both.primaryWindow(), week);
    EXPECT_EQ(both.secondaryWindow(), five);
    EXPECT_EQ(both.primaryLabel(), "주간");

    const auto onlyWeek = record(std::nullopt, week);
    EXPECT_EQ(onlyWeek.secondaryWindow(), std::nullopt);
    EXPECT_EQ(record(std::nullopt, std::nullopt).primaryLabel(), "5시간");
    // The id joins the provider's raw value and the account with a hyphen.
    EXPECT_EQ(both.id(), "claude-default");
}

// The primary reset counts as passed from the reset time itself onward. A window without a reset
// time, or no window at all, never passes.
TEST(SubscriptionLimitsTest, PrimaryResetPassesAtTheResetTime) {
    const auto limits = record(Window{10, 100.0}, std::nullopt);
    EXPECT_FALSE(limits.primaryResetPassed(99.9));
    EXPECT_TRUE(limits.primaryResetPassed(100.0));
    EXPECT_FALSE(record(Window{10, std::nullopt}, std::nullopt).primaryResetPassed(1e12));
    EXPECT_FALSE(record(std::nullopt, std::nullopt).primaryResetPassed(1e12));
}

TEST(SubscriptionLimitsTest, WholeRemainingPercentAndBudgetStatus) {
    struct Case {
        double used;
        long long remaining;
        BudgetStatus status; // with warning ratio 0.8
    };
    // Remaining is a whole percent: 99.5 used gives 0 remaining, not 1, and NaN gives 0. Status is
    // plenty below 50 used, moreThanHalfUsed from 50, warning from 80 (the 0.8 ratio) and
    // limitReached once nothing whole remains. Negative usage is not capped, but -1e300 saturates
    // at 9,223,372,036,854,774,784, the largest double below 2^63, instead of overflowing long
    // long.
    const Case cases[] = {
        {0, 100, BudgetStatus::plenty},
        {34, 66, BudgetStatus::plenty}, // 1 - 0.34 is 0.65999...: the noise is rounded away
        {49.9, 50, BudgetStatus::plenty},
        {50, 50, BudgetStatus::moreThanHalfUsed},
        {79.9, 20, BudgetStatus::moreThanHalfUsed},
        {80, 20, BudgetStatus::warning},
        {99, 1, BudgetStatus::warning},
        {99.5, 0, BudgetStatus::limitReached},
        {100, 0, BudgetStatus::limitReached},
        {140, 0, BudgetStatus::limitReached},
        {std::nan(""), 0, BudgetStatus::limitReached},
        {-50, 150, BudgetStatus::plenty},
        {-1e300, 9'223'372'036'854'774'784, BudgetStatus::plenty},
    };
    for (const auto& c : cases) {
        const Window window{c.used, std::nullopt};
        EXPECT_EQ(wholeRemainingPercent(window), c.remaining) << c.used;
        EXPECT_EQ(window.budgetStatus(0.8), c.status) << c.used;
    }
    // The enum order follows severity, so statuses compare with <.
    EXPECT_LT(BudgetStatus::warning, BudgetStatus::limitReached);
}

// A display name is trimmed and each inner whitespace run becomes one space; a blank name is
// ignored. With no usable name, title(true) adds the account and title(false) shows the provider
// alone. With a name, title(false) shows the provider and the name.
TEST(SubscriptionLimitsTest, TitleUsesTheNormalizedNameThenTheAccount) {
    auto limits = record(Window{1, std::nullopt}, std::nullopt);
    limits.provider = SubscriptionLimits::Provider::codex;
    limits.account = "work";
    EXPECT_EQ(limits.title(false), "Codex");
    EXPECT_EQ(limits.title(true), "Codex · work");
    limits.displayName = "  \t ";
    EXPECT_EQ(limits.title(true), "Codex · work");
    EXPECT_EQ(limits.title(false), "Codex");
    limits.displayName = "  my\n  team ";
    EXPECT_EQ(limits.title(false), "Codex · my team");
}

// Raw values match case-sensitively, so a capitalised Codex is not a provider.
TEST(SubscriptionLimitsTest, ProviderValuesNamesAndHints) {
    using Provider = SubscriptionLimits::Provider;
    EXPECT_EQ(rawValue(Provider::claude), "claude");
    EXPECT_EQ(providerFromRawValue("codex"), Provider::codex);
    EXPECT_EQ(providerFromRawValue("Codex"), std::nullopt);
    EXPECT_EQ(displayName(Provider::claude), "Claude");
    EXPECT_EQ(refreshHint(Provider::codex), "맥이 켜져 있으면 5분마다 새로 받아요.");
    EXPECT_EQ(refreshHint(Provider::claude), "이 계정으로 Claude Code에서 대화하면 새로 받아요.");
}

// The since1970 encoding leaves out every absent optional field. Plan tier, display name and
// recent history all survive a round trip in both epochs.
TEST(SubscriptionLimitsTest, JsonOmitsAbsentFieldsAndRoundTripsInBothEpochs) {
    auto limits = record(Window{12.5, 1'700'003'600.5}, std::nullopt);
    const auto json = limits.toJson(DateEpoch::since1970);
    EXPECT_EQ(json, nlohmann::json::parse(R"({"provider":"claude","account":"default",
        "fiveHour":{"usedPercentage":12.5,"resetsAt":1700003600.5},"updatedAt":1700000000})"));

    limits.planTier = "max";
    limits.displayName = "Work";
    limits.recentUsageHistory = std::vector<RecentUsageSample>{
        RecentUsageSample{1'700'000'000, Window{1, std::nullopt}, std::nullopt, std::nullopt, false, true}};
    const auto settingsJson = limits.toJson(DateEpoch::since2001);
    EXPECT_EQ(settingsJson["updatedAt"], 1'700'000'000 - 978'307'200);
    EXPECT_EQ(SubscriptionLimits::fromJson(settingsJson, DateEpoch::since2001), limits);
    EXPECT_EQ(SubscriptionLimits::fromJson(limits.toJson(DateEpoch::since1970), DateEpoch::since1970),
              limits);
}

// A missing update time, an unknown provider, a string update time, or a window without a used
// percentage each throw. Provider, account and update time alone are enough to decode.
TEST(SubscriptionLimitsTest, JsonFailures) {
    const auto decode = [](const char* text) {
        return SubscriptionLimits::fromJson(nlohmann::json::parse(text), DateEpoch::since1970);
    };
    EXPECT_THROW(decode(R"({"provider":"claude","account":"a"})"), JsonCodingError);
    EXPECT_THROW(decode(R"({"provider":"gemini","account":"a","updatedAt":1})"), JsonCodingError);
    EXPECT_THROW(decode(R"({"provider":"claude","account":"a","updatedAt":"1"})"), JsonCodingError);
    EXPECT_THROW(decode(R"({"provider":"claude","account":"a","updatedAt":1,"fiveHour":{}})"),
                 JsonCodingError);
    EXPECT_EQ(decode(R"({"provider":"codex","account":"a","updatedAt":1})").account, "a");

    try {
        record(Window{std::nan(""), std::nullopt}, std::nullopt).toJson(DateEpoch::since1970);
        FAIL() << "a NaN percentage was encoded";
    } catch (const JsonCodingError& error) {
        EXPECT_EQ(error.failure(), JsonCodingError::Failure::nonFiniteNumber);
    }
}

// The limits file uses snake_case keys and a version field. Decoding returns no value instead of
// throwing, and display name and history stay empty.
TEST(SubscriptionLimitsTest, LimitsFileDecoderChecksVersionProviderAndWindows) {
    const auto decode = [](const std::string& text) { return SubscriptionLimits::fromLimitsFileData(text); };
    const std::string head =
        R"({"version":1,"provider":"claude","account":"work","updated_at":1700000000.5,)";

    // Unknown window keys such as other are ignored, and a window may lack resets_at.
    const auto both = decode(head + R"("plan_tier":"pro","windows":{
        "five_hour":{"used_percentage":20,"resets_at":1700003600.25},
        "seven_day":{"used_percentage":100},"other":{"used_percentage":1}}})");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->fiveHour, (Window{20, 1'700'003'600.25}));
    EXPECT_EQ(both->sevenDay, (Window{100, std::nullopt}));
    EXPECT_EQ(both->updatedAt, 1'700'000'000.5);
    EXPECT_EQ(both->planTier, "pro");
    EXPECT_EQ(both->displayName, std::nullopt);
    EXPECT_EQ(both->recentUsageHistory, std::nullopt);

    // One window out of range: only the other one stays.
    const auto oneValid = decode(head + R"("windows":{"five_hour":{"used_percentage":140},
        "seven_day":{"used_percentage":0}}})");
    ASSERT_TRUE(oneValid);
    EXPECT_EQ(oneValid->fiveHour, std::nullopt);

    // An out-of-range percentage drops only its window, but a wrong type fails the whole file. The
    // file also fails when no window is left (-1 alone, or only the unknown key weekly), on
    // version 2 or 1.5, an unknown provider, a missing updated_at, a windows array, or text that
    // is not JSON.
    const std::string invalid[] = {
        R"({"version":2,"provider":"claude","account":"a","updated_at":1,"windows":{"five_hour":{"used_percentage":1}}})",
        R"({"version":1,"provider":"other","account":"a","updated_at":1,"windows":{"five_hour":{"used_percentage":1}}})",
        R"({"version":1,"provider":"claude","account":"a","updated_at":1,"windows":{"five_hour":{"used_percentage":-1}}})",
        R"({"version":1,"provider":"claude","account":"a","updated_at":1,"windows":{"weekly":{"used_percentage":1}}})",
        R"({"version":1,"provider":"claude","account":"a","updated_at":1,"windows":{"five_hour":{"used_percentage":"1"},"seven_day":{"used_percentage":1}}})",
        R"({"version":1,"provider":"claude","account":"a","windows":{"five_hour":{"used_percentage":1}}})",
        R"({"version":1.5,"provider":"claude","account":"a","updated_at":1,"windows":{"five_hour":{"used_percentage":1}}})",
        R"({"version":1,"provider":"claude","account":"a","updated_at":1,"windows":[]})",
        "not json",
        "",
    };
    for (const auto& text : invalid) {
        EXPECT_EQ(decode(text), std::nullopt) << text;
    }
}

// Records sort by provider, claude before codex, then by account, compared by code point after
// normalization, so Z precedes a. The composed and decomposed é compare equal and keep their input
// order 3, 4, 7; both normalize to U+00E9, which is above f, so they follow 2.
TEST(SubscriptionLimitsTest, SortingIsByProviderThenNormalizedAccountAndStable) {
    const auto make = [](SubscriptionLimits::Provider provider, std::string account, double updatedAt) {
        SubscriptionLimits limits;
        limits.provider = provider;
        limits.account = std::move(account);
        limits.updatedAt = updatedAt;
        return limits;
    };
    using enum SubscriptionLimits::Provider;
    // "é" composed (U+00E9) and decomposed (e + U+0301) are one account name; "f" comes after both,
    // although the decomposed spelling would sort before "f" by its bytes; "Z" sorts before "a".
    std::vector<SubscriptionLimits> limits{
        make(codex, "b", 1),  make(claude, "f", 2), make(claude, "e\u0301", 3), make(claude, "\u00e9", 4),
        make(claude, "Z", 5), make(codex, "a", 6),  make(claude, "e\u0301", 7),
    };
    sortSubscriptionLimits(limits);
    std::vector<double> order;
    for (const auto& record : limits) {
        order.push_back(record.updatedAt);
    }
    EXPECT_EQ(order, (std::vector<double>{5, 2, 3, 4, 7, 6, 1}));
}

} // namespace
} // namespace brimlow
