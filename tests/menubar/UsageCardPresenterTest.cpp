/*
 * Checks presentUsageCard, which turns card parameters into the texts, levels, colours and symbols
 * a card shows, here always in Korean and the Asia/Seoul zone. The tests cover which rows exist
 * and how the used percentage becomes the big number, the bar fraction, the status level and its
 * glyph and colours. They also cover when reset countdowns appear, how the second amount is
 * coloured, the header and credits, and which note wins when a reading is both stale and past its
 * reset. Each case starts from the card helper: a Claude record for account work, read two minutes
 * before a fixed now.
 */
#include "menubar/UsageCardPresenter.h"

#include "CardTextFixtures.h"
#include "menubar/ViewAppearance.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// A fixed instant from the shared fixtures; every reset time and age below is an offset from it.
constexpr double now = seoulMondayThree;

// Shorthand for a window with its used percentage and an optional reset time in epoch seconds.
SubscriptionLimits::Window window(double used, std::optional<double> resetsAt = std::nullopt) {
    return SubscriptionLimits::Window{used, resetsAt};
}

UsageCardParameters card(std::optional<SubscriptionLimits::Window> weekly,
                         std::optional<SubscriptionLimits::Window> fiveHour) {
    UsageCardParameters parameters;
    parameters.limits.provider = SubscriptionLimits::Provider::claude;
    parameters.limits.account = "work";
    parameters.limits.sevenDay = weekly;
    parameters.limits.fiveHour = fiveHour;
    parameters.limits.updatedAt = now - 120;
    parameters.now = now;
    parameters.metricsScale = 0.68;
    return parameters;
}

// Presents at the parameters' own now. CountdownMovesWithoutANewNow calls presentUsageCard
// directly so it can pass a different time.
UsageCardContent present(const UsageCardParameters& parameters) {
    return presentUsageCard(parameters, parameters.now, korean, *zone("Asia/Seoul"));
}

// Counts two colours as equal when both their light and dark members match.
bool same(AppearanceColor a, AppearanceColor b) {
    return a.light == b.light && a.dark == b.dark;
}

// Whichever single window exists fills the primary row, and the secondary row needs both. A note
// is present even with no windows, and credits stay absent until credit values are set.
TEST(UsageCardPresenterTest, RowsFollowTheWindowsOfTheRecord) {
    struct Case {
        const char* name;
        std::optional<SubscriptionLimits::Window> weekly;
        std::optional<SubscriptionLimits::Window> fiveHour;
        bool primary;
        bool secondary;
    };
    const Case cases[] = {
        {"neither window", std::nullopt, std::nullopt, false, false},
        {"five hours only", std::nullopt, window(20), true, false},
        {"weekly only", window(20), std::nullopt, true, false},
        {"both", window(20), window(40), true, true},
    };
    for (const Case& c : cases) {
        const UsageCardContent content = present(card(c.weekly, c.fiveHour));
        EXPECT_EQ(content.primary.has_value(), c.primary) << c.name;
        EXPECT_EQ(content.secondary.has_value(), c.secondary) << c.name;
        EXPECT_FALSE(content.note.text.isEmpty()) << c.name;
        EXPECT_FALSE(content.credits.has_value()) << c.name;
    }
}

// Each row gives the used percentage, the display mode and the expected number, bar fraction,
// level and status text. 49.9 used shows 50% left with fraction 0.50 yet stays plenty, while 50
// used starts moreThanHalfUsed. 99.9999999 already counts as the limit and shows 0%. 140 clamps to
// 0% left or 100% used, and -25 clamps to 100% left.
TEST(UsageCardPresenterTest, BigPercentageBarAndStatusByUsedPercentage) {
    struct Case {
        double used;
        UsageDisplay display;
        const char* number;
        double fraction;
        BudgetStatus level;
        const char* status;
    };
    const Case cases[] = {
        {34, UsageDisplay::remaining, "66%", 0.66, BudgetStatus::plenty, "넉넉해요"},
        {34, UsageDisplay::used, "34%", 0.34, BudgetStatus::plenty, "넉넉해요"},
        {49.9, UsageDisplay::remaining, "50%", 0.50, BudgetStatus::plenty, "넉넉해요"},
        {50, UsageDisplay::remaining, "50%", 0.50, BudgetStatus::moreThanHalfUsed, "절반 넘게 썼어요"},
        {80, UsageDisplay::remaining, "20%", 0.20, BudgetStatus::warning, "슬슬 아껴 써요"},
        {99.9999999, UsageDisplay::remaining, "0%", 0.0, BudgetStatus::limitReached, "한도에 닿았어요"},
        {100, UsageDisplay::remaining, "0%", 0.0, BudgetStatus::limitReached, "한도에 닿았어요"},
        {140, UsageDisplay::remaining, "0%", 0.0, BudgetStatus::limitReached, "한도에 닿았어요"},
        {140, UsageDisplay::used, "100%", 1.0, BudgetStatus::limitReached, "한도에 닿았어요"},
        {-25, UsageDisplay::remaining, "100%", 1.0, BudgetStatus::plenty, "넉넉해요"},
    };
    for (const Case& c : cases) {
        UsageCardParameters parameters = card(window(c.used), std::nullopt);
        parameters.display = c.display;
        const UsageCardContent content = present(parameters);
        ASSERT_TRUE(content.primary) << c.used;
        EXPECT_EQ(content.primary->amount.number, QString::fromUtf8(c.number)) << c.used;
        EXPECT_NEAR(content.primary->fraction, c.fraction, 1e-9) << c.used;
        EXPECT_EQ(content.primary->level, c.level) << c.used;
        EXPECT_EQ(content.primary->statusText, QString::fromUtf8(c.status)) << c.used;
        // The row's tint must be the one levelTint gives for its level.
        EXPECT_TRUE(same(content.primary->tint, levelTint(c.level))) << c.used;
    }
}

// Ten, sixty, eighty-five and a hundred percent land in the four levels. Only the half-used level
// splits its colours: its status symbol takes labelColor while its tint is brandInk. The other
// levels use one brand colour for both.
TEST(UsageCardPresenterTest, LevelsPickTheirGlyphAndColour) {
    const struct {
        double used;
        CardSymbolShape shape;
        AppearanceColor color;
        AppearanceColor tint;
    } cases[] = {
        {10, CardSymbolShape::checkmarkCircle, brandTeal, brandTeal},
        {60, CardSymbolShape::halfCircle, labelColor, brandInk},
        {85, CardSymbolShape::warningTriangle, brandOrange, brandOrange},
        {100, CardSymbolShape::stopOctagon, brandRed, brandRed},
    };
    for (const auto& c : cases) {
        const UsageCardContent content = present(card(window(c.used), std::nullopt));
        EXPECT_EQ(content.primary->statusSymbol, c.shape) << c.used;
        EXPECT_TRUE(same(content.primary->statusColor, c.color)) << c.used;
        EXPECT_TRUE(same(content.primary->tint, c.tint)) << c.used;
    }
}

// A reset that lies ahead yields countdown text. Two hours prints with an hour field as 2:00:00,
// and thirty minutes on the second row prints as 30:00 after a leading dot. The spoken reset text
// is checked only for its ending.
TEST(UsageCardPresenterTest, ResetTextsOnlyWhileTheResetLiesAhead) {
    // Primary resets in 2 h, secondary in 30 min.
    UsageCardContent ahead = present(card(window(20, now + 7200), window(30, now + 1800)));
    ASSERT_TRUE(ahead.primary->resetText);
    EXPECT_EQ(*ahead.primary->resetText, QStringLiteral("2:00:00 후 초기화"));
    EXPECT_TRUE(ahead.primary->resetSpoken.endsWith(QStringLiteral("에 초기화")));
    ASSERT_TRUE(ahead.secondary->resetText);
    EXPECT_EQ(*ahead.secondary->resetText, QStringLiteral("· 30:00 후"));
    EXPECT_EQ(ahead.secondary->amount, QStringLiteral("70% 남음"));
    EXPECT_FALSE(ahead.note.warns);

    // Both resets have come: no reset texts, the second amount waits in the secondary colour and the note
    // announces the weekly reset.
    UsageCardContent passed = present(card(window(20, now), window(30, now - 60)));
    EXPECT_FALSE(passed.primary->resetText);
    EXPECT_FALSE(passed.secondary->resetText);
    EXPECT_EQ(passed.secondary->amount, QStringLiteral("새 값 대기"));
    EXPECT_TRUE(same(passed.secondary->amountColor, secondaryLabelColor));
    EXPECT_TRUE(passed.note.warns);
    EXPECT_TRUE(passed.note.text.startsWith(QStringLiteral("주간 한도가 초기화됐어요.")));
    EXPECT_EQ(passed.noteSymbol, CardSymbolShape::warningTriangle);
}

// parameters.now stays at now while the presentation time is five seconds later, and the
// 7200-second countdown reads 1:59:55. So the countdown is measured from the time argument, not
// from the parameters.
TEST(UsageCardPresenterTest, CountdownMovesWithoutANewNow) {
    const UsageCardParameters parameters = card(window(20, now + 7200), std::nullopt);
    const UsageCardContent later = presentUsageCard(parameters, now + 5, korean, *zone("Asia/Seoul"));
    EXPECT_EQ(*later.primary->resetText, QStringLiteral("1:59:55 후 초기화"));
}

// The second row's amount uses labelColor for both plenty and more-than-half-used, orange for
// warning and red at the limit. Its reset is ten minutes ahead, so the amount is a percentage and
// not the waiting text.
TEST(UsageCardPresenterTest, SecondAmountColourFollowsItsLevel) {
    const struct {
        double used;
        AppearanceColor color;
    } cases[] = {{10, labelColor}, {60, labelColor}, {85, brandOrange}, {100, brandRed}};
    for (const auto& c : cases) {
        const UsageCardContent content = present(card(window(10), window(c.used, now + 600)));
        EXPECT_TRUE(same(content.secondary->amountColor, c.color)) << c.used;
    }
}

// Without showsAccount the title is only the provider; with it, the account follows after a middle
// dot. A display name replaces the account once its ends are trimmed and inner whitespace such as
// a tab becomes one space. planName overrides the default plan text, and credits appear once
// creditValue and its spoken label are set.
TEST(UsageCardPresenterTest, HeaderTitlePlanAndCredits) {
    UsageCardParameters parameters = card(window(10), std::nullopt);
    EXPECT_EQ(present(parameters).title, QStringLiteral("Claude"));
    EXPECT_EQ(present(parameters).plan, QStringLiteral("구독 한도"));
    EXPECT_EQ(present(parameters).accountKey, QStringLiteral("claude-work"));
    parameters.showsAccount = true;
    EXPECT_EQ(present(parameters).title, QStringLiteral("Claude · work"));
    parameters.limits.displayName = "  업무용\t계정 ";
    EXPECT_EQ(present(parameters).title, QStringLiteral("Claude · 업무용 계정"));
    parameters.planName = QStringLiteral("Max 5배");
    EXPECT_EQ(present(parameters).plan, QStringLiteral("Max 5배"));
    parameters.creditValue = QStringLiteral("무제한");
    parameters.creditAccessibilityLabel = QStringLiteral("크레딧 무제한");
    const UsageCardContent content = present(parameters);
    ASSERT_TRUE(content.credits);
    EXPECT_EQ(content.credits->label, QStringLiteral("크레딧"));
    EXPECT_EQ(content.credits->value, QStringLiteral("무제한"));
    EXPECT_EQ(content.credits->spoken, QStringLiteral("크레딧 무제한"));
}

// 21,601 seconds is one second past six hours, so the reading is stale. Its reset 10 seconds ago
// would also warn, but the note carries the stale text, in systemOrange.
TEST(UsageCardPresenterTest, StaleReadingWarnsBeforeAPassedReset) {
    UsageCardParameters parameters = card(window(20, now - 10), std::nullopt);
    parameters.limits.updatedAt = now - 21'601;
    const UsageCardContent content = present(parameters);
    EXPECT_TRUE(content.note.warns);
    EXPECT_TRUE(content.note.text.contains(QStringLiteral("받은 값이에요.")));
    EXPECT_TRUE(same(content.noteColor, systemOrange));
}

} // namespace
} // namespace brimlow::testing
