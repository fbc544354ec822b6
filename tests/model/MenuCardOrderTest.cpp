// The menu-card order: sorting by the saved order, moving cards, and the names users give accounts.
#include "model/MenuCardOrder.h"
#include "model/AppTestSupport.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

using Keys = std::vector<std::string>;

// Builds a Claude-provider card whose only other set field is the account, so cards in these tests
// differ by account alone and each key is the provider prefix plus the account, as the cardKey
// check below pins.
SubscriptionLimits card(const std::string& account) {
    SubscriptionLimits limits;
    limits.provider = SubscriptionLimits::Provider::claude;
    limits.account = account;
    return limits;
}

// Wraps each incoming account as a card, sorts with sortByMenuOrder against the saved key order,
// and maps the result back to account names so that each case can be written as short lists.
Keys sorted(const Keys& incoming, const Keys& order) {
    std::vector<SubscriptionLimits> cards;
    for (const auto& account : incoming) {
        cards.push_back(card(account));
    }
    Keys accounts;
    for (const auto& limits : HelperModel::sortByMenuOrder(cards, order)) {
        accounts.push_back(limits.account);
    }
    return accounts;
}

// Saved keys come first in saved order and unsaved cards follow in their incoming order. A key
// saved twice counts once: y appears twice in the third case and once in the result. A saved key
// with no card, such as claude-gone, is skipped, and an empty order leaves w, x, y as given.
TEST(MenuCardOrderTest, SortsSavedCardsFirstAndKeepsTheRestInTheirOrder) {
    const struct {
        Keys incoming;
        Keys order;
        Keys expected;
    } cases[] = {
        {{"w", "x", "y"}, {}, {"w", "x", "y"}},
        {{"w", "x", "y"}, {"subscription.claude-x"}, {"x", "w", "y"}},
        {{"w", "x", "y"},
         {"subscription.claude-y", "subscription.claude-w", "subscription.claude-y"},
         {"y", "w", "x"}},
        {{"w", "x"}, {"subscription.claude-gone", "subscription.claude-x"}, {"x", "w"}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(sorted(test.incoming, test.order), test.expected);
    }
    // The account text is appended unchanged after the provider-qualified prefix, so keys stay
    // stable for any account string.
    EXPECT_EQ(HelperModel::cardKey(card("work-3ce75ee2e8b7")), "subscription.claude-work-3ce75ee2e8b7");
}

// The arguments are the moved key, the target key, the visible keys and the saved order that is
// returned when nothing moves.
TEST(MenuCardOrderTest, MovesACardOntoAnother) {
    const Keys keys{"A", "B", "C", "D"};
    // A card moving down lands after its target and a card moving up lands before it: A onto C
    // gives B, C, A, D, while D onto B gives A, D, B, C.
    EXPECT_EQ(moveCard("A", "C", keys, {}), (Keys{"B", "C", "A", "D"}));
    EXPECT_EQ(moveCard("D", "B", keys, {}), (Keys{"A", "D", "B", "C"}));
    // Saved keys that are not visible, such as hidden, are kept after the visible ones, and C,
    // which is both saved and visible, appears only once.
    EXPECT_EQ(moveCard("A", "C", keys, {"hidden", "C"}), (Keys{"B", "C", "A", "D", "hidden"}));
    // A move onto itself, or a move of a key that is not visible, returns the fourth argument
    // untouched.
    EXPECT_EQ(moveCard("B", "B", keys, {"saved"}), Keys{"saved"});
    EXPECT_EQ(moveCard("Z", "B", keys, {"saved"}), Keys{"saved"});
    // The saved keys B and A lead, then the rest of the second list follows in its own order: A,
    // C, B, D without B and A leaves C, D.
    EXPECT_EQ(normalizeCardOrder({"B", "A"}, {"A", "C", "B", "D"}), (Keys{"B", "A", "C", "D"}));
}

TEST(MenuCardOrderTest, TheModelMovesVisibleCardsAndSavesEveryMove) {
    ModelFixture fixture;
    for (const char* name : {".claude-a", ".claude-b", ".claude-c"}) {
        fixture.claudeFolder(name, true);
    }
    for (const char* account : {"a", "b", "c"}) {
        fixture.writeLimits("claude", account, 10, 20);
    }
    // The saved order names only a codex key with no visible card, so the three Claude cards start
    // in account order and the hidden key must survive every save.
    fixture.defaults.setValue("menuOrder", nlohmann::json{"subscription.codex-hidden"});
    const auto model = fixture.makeModel();
    const auto visibleAccounts = [&] {
        Keys accounts;
        for (const auto& limits : model->visibleLimits()) {
            accounts.push_back(limits.account);
        }
        return accounts;
    };
    ASSERT_EQ(visibleAccounts(), (Keys{"a", "b", "c"}));
    // Clearing the write counts after the model is built makes the counts below reflect the moves
    // alone.
    SignalCounter orders(model.get(), &HelperModel::menuOrderChanged);
    fixture.defaults.writes.clear();

    // Moving the first card down by one swaps it with the second, giving b, a, c.
    model->moveMenuCard(model->visibleLimits()[0], +1);
    EXPECT_EQ(visibleAccounts(), (Keys{"b", "a", "c"}));
    // The saved order lists every visible card in its new order and keeps the hidden codex key at
    // the end.
    EXPECT_EQ(model->menuOrder(), (Keys{"subscription.claude-b", "subscription.claude-a",
                                        "subscription.claude-c", "subscription.codex-hidden"}));
    EXPECT_EQ(orders.count, 1);

    // Up from the first place and down from the last place both fall off an end, and together with
    // the self-move in between they must leave the order and its signal count alone.
    model->moveMenuCard(model->visibleLimits()[0], -1);
    model->moveMenuCard(model->visibleLimits()[2], +1);
    model->moveMenuCardOnto("subscription.claude-a", "subscription.claude-a");
    EXPECT_EQ(orders.count, 1) << "moves past the ends and onto itself change nothing";
    // Four writes are expected: one for the real move and one for each of the three moves that
    // changed nothing.
    EXPECT_EQ(fixture.defaults.writes["menuOrder"], 4) << "but the order is saved again each time";

    // c sits last in b, a, c, so moving it up onto b puts it before b, giving c, b, a.
    model->moveMenuCardOnto("subscription.claude-c", "subscription.claude-b");
    EXPECT_EQ(visibleAccounts(), (Keys{"c", "b", "a"}));
}

TEST(MenuCardOrderTest, NamesAreNormalizedSavedAndShownOnTheCard) {
    ModelFixture fixture;
    fixture.claudeFolder(".claude", true);
    fixture.writeLimits("claude", "default", 10, 20);
    const auto model = fixture.makeModel();
    SignalCounter names(model.get(), &HelperModel::usageNamesChanged);

    // Leading and trailing spaces are dropped and the inner run of spaces is collapsed to one. The
    // result must appear in usageNames, on the card's displayName and in the usageNames setting.
    model->setUsageName("  회사   계정  ", "subscription.claude-default");
    EXPECT_EQ(model->usageNames().at("subscription.claude-default"), "회사 계정");
    EXPECT_EQ(model->limits()[0].displayName, "회사 계정");
    EXPECT_EQ(fixture.defaults.value("usageNames"),
              nlohmann::json({{"subscription.claude-default", "회사 계정"}}));

    // The name already equals the stored one, yet usageNamesChanged still fires, so the count
    // reaches 2.
    model->setUsageName("회사 계정", "subscription.claude-default");
    EXPECT_EQ(names.count, 2) << "observers hear of every rename";

    // A name of only spaces normalizes to empty and removes the entry, which clears displayName
    // and leaves an empty JSON object in the setting.
    model->setUsageName("   ", "subscription.claude-default");
    EXPECT_TRUE(model->usageNames().empty());
    EXPECT_EQ(model->limits()[0].displayName, std::nullopt);
    EXPECT_EQ(fixture.defaults.value("usageNames"), nlohmann::json::object());

    // A 50-character ASCII name is cut to its first 40 characters.
    model->setUsageName(std::string(50, 'x'), "subscription.claude-default");
    EXPECT_EQ(model->usageNames().at("subscription.claude-default"), std::string(40, 'x'));
}

// Only the exact lowercase strings light, dark and system map to their themes. A capitalised Dark,
// a non-string value and a missing key all fall back to system.
TEST(AppThemeTest, StoredFormTitlesAndTheLookItGives) {
    const struct {
        std::optional<nlohmann::json> stored;
        AppTheme expected;
    } cases[] = {
        {nlohmann::json("light"), AppTheme::light},   {nlohmann::json("dark"), AppTheme::dark},
        {nlohmann::json("system"), AppTheme::system}, {nlohmann::json("Dark"), AppTheme::system},
        {nlohmann::json(true), AppTheme::system},     {std::nullopt, AppTheme::system},
    };
    for (const auto& test : cases) {
        // Each case gets a fresh store, so an unset case really reads nothing.
        MemorySettingsStore settings;
        if (test.stored) {
            settings.setValue("appTheme", *test.stored);
        }
        EXPECT_EQ(AppTheme::stored(settings), test.expected);
    }
    EXPECT_EQ(AppTheme(AppTheme::system).title(), "시스템 설정");
    EXPECT_EQ(AppTheme(AppTheme::light).title(), "라이트");
    EXPECT_EQ(AppTheme(AppTheme::dark).title(), "다크");
    // windowIsDark gives no value for system and true for dark. popoverIsDark passes its argument
    // through for system and ignores it for light and dark.
    EXPECT_EQ(AppTheme(AppTheme::system).windowIsDark(), std::nullopt) << "windows follow the desktop";
    EXPECT_EQ(AppTheme(AppTheme::dark).windowIsDark(), true);
    EXPECT_TRUE(AppTheme(AppTheme::system).popoverIsDark(true));
    EXPECT_FALSE(AppTheme(AppTheme::system).popoverIsDark(false));
    EXPECT_FALSE(AppTheme(AppTheme::light).popoverIsDark(true));
    EXPECT_TRUE(AppTheme(AppTheme::dark).popoverIsDark(false));
}

} // namespace
} // namespace brimlow::testing
