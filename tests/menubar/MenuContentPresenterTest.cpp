/*
 * Tests MenuContentPresenter's free functions. One caps the card list's height from the screen
 * heights. One builds usage cards from subscription records. One decides whether the sync line
 * warns for a publisher state. One decides whether card ordering is offered. Card building is
 * checked for which cards show their account, how plan tiers are named, how Codex credits become a
 * row, and which fixed values every card carries.
 */
#include "menubar/MenuContentPresenter.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// A minimal record: 20 in the seven-day window, the window's second field empty, and an optional
// plan tier.
SubscriptionLimits record(SubscriptionLimits::Provider provider, std::string account,
                          std::optional<std::string> tier = std::nullopt) {
    SubscriptionLimits limits;
    limits.provider = provider;
    limits.account = std::move(account);
    limits.sevenDay = SubscriptionLimits::Window{20, std::nullopt};
    limits.planTier = std::move(tier);
    return limits;
}

TEST(MenuContentPresenterTest, CardListHeightKeepsRoomOnSmallScreens) {
    // From one screen, 600 gives 380, while both 400 and 100 give the floor of 260. Both 900 and
    // 1400 give the cap of 432, which is also the value with no screens. For screens of 1400 and
    // 600 the result is 380, the same as the 600 screen alone.
    const struct {
        std::vector<double> screens;
        double maximum;
    } cases[] = {
        {{600}, 380}, {{400}, 260}, {{100}, 260}, {{900}, 432}, {{1400}, 432}, {{1400, 600}, 380}, {{}, 432},
    };
    for (const auto& c : cases) {
        // The failure message names the first screen height, or 0 when there is none.
        EXPECT_EQ(cardListMaxHeight(c.screens), c.maximum) << (c.screens.empty() ? 0 : c.screens.front());
    }
}

TEST(MenuContentPresenterTest, AccountNamesShowWhereAProviderHasSeveralCards) {
    using Provider = SubscriptionLimits::Provider;
    // Claude has three records and Codex one, so only the Claude cards show their account.
    const std::vector<SubscriptionLimits> visible = {
        record(Provider::claude, "default", "default_claude_max_20x"), record(Provider::claude, "work"),
        record(Provider::codex, "default", "plus"), record(Provider::claude, "review")};
    const auto cards = menuCards(visible, UsageDisplay::used, RecentUsagePeriod::twoHours, 1000, {});
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_TRUE(cards[0].showsAccount);
    EXPECT_TRUE(cards[1].showsAccount);
    EXPECT_FALSE(cards[2].showsAccount);
    EXPECT_TRUE(cards[3].showsAccount);
    // The tier "default_claude_max_20x" is shown as "Max 20배" and "plus" as "Plus"; a record
    // without a tier has no plan name.
    EXPECT_EQ(cards[0].planName, QStringLiteral("Max 20배"));
    EXPECT_EQ(cards[1].planName, std::nullopt);
    EXPECT_EQ(cards[2].planName, QStringLiteral("Plus"));
    // Every card takes the same warning ratio of 0.8, metrics scale of 0.68 and "menu" prefix. The
    // display, period and time are passed through unchanged.
    for (const UsageCardParameters& card : cards) {
        EXPECT_EQ(card.warningRatio, 0.8);
        EXPECT_EQ(card.display, UsageDisplay::used);
        EXPECT_EQ(card.recentUsagePeriod, RecentUsagePeriod::twoHours);
        EXPECT_EQ(card.now, 1000);
        EXPECT_EQ(card.metricsScale, 0.68);
        EXPECT_EQ(card.identifierPrefix, QStringLiteral("menu"));
    }
}

TEST(MenuContentPresenterTest, CreditsRowFromTheCodexCredits) {
    using Provider = SubscriptionLimits::Provider;
    const std::vector<SubscriptionLimits> visible = {record(Provider::claude, "default"),
                                                     record(Provider::codex, "unlimited"),
                                                     record(Provider::codex, "balance")};
    // The credits callback gives a line with no amount for "unlimited", a line with "1,250" for
    // "balance", and nothing for any other account.
    const auto credits = [](const SubscriptionLimits& limits) -> std::optional<CodexCredits::Line> {
        if (limits.account == "unlimited") {
            return CodexCredits::Line{std::nullopt};
        }
        if (limits.account == "balance") {
            return CodexCredits::Line{std::string("1,250")};
        }
        return std::nullopt;
    };
    const auto cards = menuCards(visible, UsageDisplay::remaining, RecentUsagePeriod::off, 0, credits);
    // With no credit line, the card has neither a credit value nor its accessibility label.
    EXPECT_FALSE(cards[0].creditValue);
    EXPECT_FALSE(cards[0].creditAccessibilityLabel);
    // A line without an amount reads "무제한", while an amount is shown as given and its label adds
    // "남음".
    EXPECT_EQ(cards[1].creditValue, QStringLiteral("무제한"));
    EXPECT_EQ(cards[1].creditAccessibilityLabel, QStringLiteral("크레딧 무제한"));
    EXPECT_EQ(cards[2].creditValue, QStringLiteral("1,250"));
    EXPECT_EQ(cards[2].creditAccessibilityLabel, QStringLiteral("크레딧 1,250 남음"));
}

TEST(MenuContentPresenterTest, SyncLineWarnsOnFailureAndMissingAccount) {
    using Kind = CloudPublisher::State::Kind;
    // Only the failed and no-account states warn. The sent, unavailable, off and waiting states do
    // not.
    const struct {
        Kind kind;
        bool warns;
    } cases[] = {{Kind::failed, true},       {Kind::noAccount, true}, {Kind::sent, false},
                 {Kind::unavailable, false}, {Kind::off, false},      {Kind::waiting, false}};
    for (const auto& c : cases) {
        // The kind is printed as its integer value to identify the failing case.
        EXPECT_EQ(syncLineWarns(c.kind), c.warns) << static_cast<int>(c.kind);
    }
}

TEST(MenuContentPresenterTest, CardOrderIsOfferedFromTwoCards) {
    // Ordering is offered only when there are at least two cards.
    EXPECT_FALSE(offersCardOrder(0));
    EXPECT_FALSE(offersCardOrder(1));
    EXPECT_TRUE(offersCardOrder(2));
}

} // namespace
} // namespace brimlow::testing
