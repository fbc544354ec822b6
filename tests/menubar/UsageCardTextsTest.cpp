/*
 * Checks the text helpers behind the card presenter, all in Korean: the freshness note under a
 * card, status labels, amount and big-percentage texts, spoken gauge labels, plan names and
 * recent-usage lines. FreshnessNotes is a table over provider, windows and the reading's age; the
 * other tests call the helpers directly with fixed windows. limitsWith builds a record for the
 * default account with the given windows and read time.
 */
#include "menubar/UsageCardTexts.h"

#include "CardTextFixtures.h"

#include "limits/RecentUsageResult.h"

#include <gtest/gtest.h>

#include <limits>

namespace brimlow {
namespace {

using namespace brimlow::testing;
using Window = SubscriptionLimits::Window;

// Either window may be left empty; the account is always default.
SubscriptionLimits limitsWith(SubscriptionLimits::Provider provider, std::optional<Window> weekly,
                              std::optional<Window> fiveHour, double updatedAt) {
    SubscriptionLimits limits;
    limits.provider = provider;
    limits.account = "default";
    limits.sevenDay = weekly;
    limits.fiveHour = fiveHour;
    limits.updatedAt = updatedAt;
    return limits;
}

// A reading exactly 21,600 seconds old is still fresh, and one second older is stale. Staleness
// outranks a passed reset. A reset equal to now has passed, while now + 1 is still ahead. Only the
// main window's reset warns, and that is the weekly window when one exists, so a passed five-hour
// window beside an upcoming weekly one stays quiet. Ages print coarsely, 30,000 seconds as 8 hours
// and 86,400 as 1 day, and the second sentence depends on the provider.
TEST(UsageCardTextsTest, FreshnessNotes) {
    const double now = seoulMondayThree;
    const auto claude = SubscriptionLimits::Provider::claude;
    const auto codex = SubscriptionLimits::Provider::codex;
    const Window passed{30, now};
    const Window upcoming{30, now + 1};
    const struct {
        const char* name;
        SubscriptionLimits limits;
        const char* text;
        bool warns;
    } cases[] = {
        {"fresh claude", limitsWith(claude, upcoming, upcoming, now - 21'600),
         "Claude Code에서 6시간 전 받음", false},
        {"fresh codex", limitsWith(codex, {}, upcoming, now - 10), "Codex에서 방금 받음", false},
        {"stale", limitsWith(claude, upcoming, {}, now - 21'601),
         "6시간 전 받은 값이에요. 이 계정으로 Claude Code에서 대화하면 새로 받아요.", true},
        {"stale wins over a passed reset", limitsWith(codex, passed, {}, now - 30'000),
         "8시간 전 받은 값이에요. 맥이 켜져 있으면 5분마다 새로 받아요.", true},
        {"weekly reset passed", limitsWith(codex, passed, upcoming, now - 600),
         "주간 한도가 초기화됐어요. 맥이 켜져 있으면 5분마다 새로 받아요.", true},
        {"five-hour reset passed", limitsWith(claude, {}, passed, now - 600),
         "5시간 한도가 초기화됐어요. 이 계정으로 Claude Code에서 대화하면 새로 받아요.", true},
        {"only the second window passed", limitsWith(claude, upcoming, passed, now - 600),
         "Claude Code에서 10분 전 받음", false},
        {"no windows", limitsWith(claude, {}, {}, now - 600), "Claude Code에서 10분 전 받음", false},
        {"no windows, stale", limitsWith(codex, {}, {}, now - 86'400),
         "1일 전 받은 값이에요. 맥이 켜져 있으면 5분마다 새로 받아요.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FreshnessNote note = freshnessNote(c.limits, now, korean);
        EXPECT_EQ(note.text, QString::fromUtf8(c.text));
        EXPECT_EQ(note.warns, c.warns);
    }
}

TEST(UsageCardTextsTest, StatusAmountsPercentagesAndLabels) {
    EXPECT_EQ(budgetStatusLabel(BudgetStatus::plenty), QString::fromUtf8("넉넉해요"));
    EXPECT_EQ(budgetStatusLabel(BudgetStatus::moreThanHalfUsed), QString::fromUtf8("절반 넘게 썼어요"));
    EXPECT_EQ(budgetStatusLabel(BudgetStatus::warning), QString::fromUtf8("슬슬 아껴 써요"));
    // budgetStatus takes a threshold, 0.8 here; 99.9999999 and 120 both reach the limit.
    EXPECT_EQ(budgetStatusLabel(Window{99.9999999, {}}.budgetStatus(0.8)),
              QString::fromUtf8("한도에 닿았어요"));
    EXPECT_EQ(budgetStatusLabel(Window{120, {}}.budgetStatus(0.8)), QString::fromUtf8("한도에 닿았어요"));

    const double now = seoulMondayThree;
    // A window whose reset falls at now shows the waiting text instead of a percentage; with the
    // reset one second later it shows 66% left or 34% used.
    EXPECT_EQ(amountText(Window{34, now}, UsageDisplay::remaining, now), QString::fromUtf8("새 값 대기"));
    EXPECT_EQ(amountText(Window{34, now + 1}, UsageDisplay::remaining, now), QString::fromUtf8("66% 남음"));
    EXPECT_EQ(amountText(Window{34, now + 1}, UsageDisplay::used, now), QString::fromUtf8("34% 사용"));
    // 140% used clamps to 100%.
    EXPECT_EQ(amountText(Window{140, {}}, UsageDisplay::used, now), QString::fromUtf8("100% 사용"));

    // The big form keeps the number apart from its unit, and the unit keeps its leading space.
    const BigPercentageText remaining = bigPercentageText(Window{34, {}}, UsageDisplay::remaining);
    EXPECT_EQ(remaining.number, "66%");
    EXPECT_EQ(remaining.unit, QString::fromUtf8(" 남음"));
    const BigPercentageText used = bigPercentageText(Window{34, {}}, UsageDisplay::used);
    EXPECT_EQ(used.number, "34%");
    EXPECT_EQ(used.unit, QString::fromUtf8(" 사용"));
    EXPECT_EQ(bigPercentageText(Window{-20, {}}, UsageDisplay::remaining).number, "100%");

    const auto claude = SubscriptionLimits::Provider::claude;
    // The spoken label names the weekly window whenever one is present, even an empty one, and the
    // five-hour window otherwise, followed by the display mode's word.
    EXPECT_EQ(progressSpokenLabel(limitsWith(claude, Window{}, Window{}, now), UsageDisplay::remaining),
              QString::fromUtf8("주간 한도 남음"));
    EXPECT_EQ(progressSpokenLabel(limitsWith(claude, {}, Window{}, now), UsageDisplay::used),
              QString::fromUtf8("5시간 한도 사용"));
    EXPECT_EQ(progressSpokenValue(Window{34, {}}, UsageDisplay::remaining), "66%");
    EXPECT_EQ(secondWindowLabel(), QString::fromUtf8("5시간"));
    EXPECT_EQ(creditsLabel(), QString::fromUtf8("크레딧"));
}

TEST(UsageCardTextsTest, PlanTextAndRecentUsageLines) {
    SubscriptionLimits claude = limitsWith(SubscriptionLimits::Provider::claude, {}, Window{}, 0);
    SubscriptionLimits codex = limitsWith(SubscriptionLimits::Provider::codex, {}, Window{}, 0);
    // An explicit plan name wins over the tier. Tiers are read per provider: Claude's max_20x tier
    // becomes Max 20배 and Codex's plus becomes Plus. A tier its provider does not know falls back
    // to the generic text.
    EXPECT_EQ(planText(claude, QString("Team")), "Team");
    EXPECT_EQ(planText(claude, std::nullopt), QString::fromUtf8("구독 한도"));
    claude.planTier = "default_claude_max_20x";
    EXPECT_EQ(planText(claude, std::nullopt), QString::fromUtf8("Max 20배"));
    codex.planTier = "plus";
    EXPECT_EQ(planText(codex, std::nullopt), "Plus");
    codex.planTier = "default_claude_max_20x";
    EXPECT_EQ(planText(codex, std::nullopt), QString::fromUtf8("구독 한도"))
        << "each provider reads its own names";

    const double now = seoulMondayThree;
    // Off yields no lines. Otherwise the value is the same text RecentUsageResult gives for the
    // same record, period and time.
    EXPECT_EQ(recentUsageLines(claude, RecentUsagePeriod::off, now), std::nullopt);
    const std::optional<RecentUsageLines> lines = recentUsageLines(claude, RecentUsagePeriod::twoHours, now);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->title, QString::fromUtf8("최근 2시간"));
    EXPECT_EQ(lines->value.toStdString(), RecentUsageResult(claude, RecentUsagePeriod::twoHours, now).text());
}

} // namespace
} // namespace brimlow
