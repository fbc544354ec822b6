// The limits reload: which files are shown, how the cards are named and labelled, what it saves and
// what it leaves alone.
#include "model/AppTestSupport.h"
#include "support/CapturedLog.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// Returns a pointer into the vector, or null when no card has the id; the pointer is valid only
// while the vector is unchanged.
const SubscriptionLimits* find(const std::vector<SubscriptionLimits>& limits, const std::string& id) {
    for (const auto& record : limits) {
        if (record.id() == id) {
            return &record;
        }
    }
    return nullptr;
}

// Keeps the model's order, so comparisons against ids also check the card order.
std::vector<std::string> ids(const std::vector<SubscriptionLimits>& limits) {
    std::vector<std::string> found;
    for (const auto& record : limits) {
        found.push_back(record.id());
    }
    return found;
}

TEST(HelperModelReloadTest, ShowsOnlyActiveAccountsWithTheirNamesAndPlanLabels) {
    ModelFixture fixture;
    fixture.claudeFolder(".claude", true,
                         R"({"oauthAccount": {"userRateLimitTier": "default_claude_max_5x"}})");
    // This folder's status line points at a missing binary, and the fixture folder is made with
    // false; its limits file must not become a card.
    writeSettingsJSON(fixture.claudeFolder(".claude-repair", false),
                      statusLineSettings("'/gone/brimlow' --statusline"));
    const auto declined = fixture.claudeFolder(".claude-declined", true);
    // The declined folder is listed in the stored auto-connect settings, so its limits file is
    // hidden even though the folder is set up.
    fixture.defaults.setData("claudeAutoConnect",
                             ClaudeCodeSetup::AutoConnect{false, {declined.string()}}.toJson().dump());
    fixture.codexFolder(".codex");
    fixture.codexFolder(".codex-work");
    // The Claude name is trimmed and inner runs of spaces collapse to one. The Codex name is
    // blank, which falls back to the default name.
    fixture.defaults.setValue("usageNames", {{"subscription.claude-default", "  회사    계정 "},
                                             {"subscription.codex-work", "   "}});
    fixture.writeLimits("claude", "default", 10, 20, "claude_pro");
    fixture.writeLimits("claude", "repair", 10, 20);
    fixture.writeLimits("claude", "declined", 10, 20);
    fixture.writeLimits("codex", "default", 30, 40, "plus");
    fixture.writeLimits("codex", "work", 50, 60, "team");
    const auto model = fixture.makeModel();

    // Of five files only three are shown: the repair and declined Claude files are left out, and
    // the order is Claude first, then the base Codex folder, then named ones.
    EXPECT_EQ(ids(model->limits()),
              (std::vector<std::string>{"claude-default", "codex-default", "codex-work"}));
    const auto* claude = find(model->limits(), "claude-default");
    ASSERT_TRUE(claude);
    EXPECT_EQ(claude->displayName, "회사 계정");
    EXPECT_EQ(claude->planTier, "default_claude_max_5x")
        << "Claude labels come from .claude.json, not the file";
    const auto* base = find(model->limits(), "codex-default");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->displayName, std::nullopt) << "the base Codex folder has no default name";
    EXPECT_EQ(base->planTier, "plus") << "before a reading the file's plan tier is the label";
    const auto* work = find(model->limits(), "codex-work");
    ASSERT_TRUE(work);
    EXPECT_EQ(work->displayName, std::nullopt)
        << "a blank name gives the default name, none when it equals the key";

    // A received Codex reading's plan replaces the file's plan tier after the next reload, and a
    // plan the model does not recognise leaves no label.
    model->setReceivedCodexEntry("default", CodexPoller::Reading{{}, std::nullopt, "pro"});
    model->setReceivedCodexEntry("work", CodexPoller::Reading{{}, std::nullopt, "enterprise-unknown"});
    model->reloadLimits();
    EXPECT_EQ(find(model->limits(), "codex-default")->planTier, "pro");
    EXPECT_EQ(find(model->limits(), "codex-work")->planTier, std::nullopt);

    // The weekly used values written above are 20, 40 and 60. The remaining values are therefore
    // 80, 60 and 40, and (80+60+40)/3 = 60.
    EXPECT_EQ(model->menuTitle(), "60%") << "the mean of the weekly windows left: 80, 60 and 40";
    ASSERT_TRUE(model->menuGauge().remaining);
}

TEST(HelperModelReloadTest, AReloadThatFindsTheSameChangesAndWritesNothing) {
    ModelFixture fixture;
    fixture.claudeFolder(".claude", true);
    fixture.writeLimits("claude", "default", 10, 20);
    const auto model = fixture.makeModel();
    ASSERT_EQ(model->limits().size(), 1u);
    ASSERT_TRUE(fixture.defaults.dataValue("limitsMemory"));
    ASSERT_TRUE(fixture.defaults.dataValue("recentUsageHistory"));

    // Clears the write log so that only writes caused by the second reload are counted.
    fixture.defaults.writes.clear();
    std::vector<std::unique_ptr<SignalCounter>> counters;
    // Every change signal of the model is watched; any emission on an unchanged reload fails the
    // test.
    for (const auto field :
         {&HelperModel::limitsChanged, &HelperModel::menuTitleChanged, &HelperModel::menuGaugeChanged,
          &HelperModel::accountsChanged, &HelperModel::codexAccountsChanged, &HelperModel::claudeTiersChanged,
          &HelperModel::codexBinaryChanged, &HelperModel::visibleLimitsChanged}) {
        counters.push_back(std::make_unique<SignalCounter>(model.get(), field));
    }
    // Advancing the clock first checks that elapsed time alone does not make the reload or refresh
    // store anything new.
    fixture.clock.advance(10);
    model->reloadLimits();
    model->refresh();
    for (const auto& counter : counters) {
        EXPECT_EQ(counter->count, 0);
    }
    EXPECT_TRUE(fixture.defaults.writes.empty());
}

TEST(HelperModelReloadTest, NothingIsShownWhileEverythingIsBeingRemoved) {
    ModelFixture fixture;
    fixture.claudeFolder(".claude", true);
    fixture.codexFolder(".codex");
    fixture.writeLimits("claude", "default", 10, 20);
    fixture.writeLimits("codex", "default", 10, 20);
    const auto model = fixture.makeModel();
    ASSERT_EQ(model->visibleLimits().size(), 2u);

    SignalCounter visible(model.get(), &HelperModel::visibleLimitsChanged);
    // Marking the removal empties visibleLimits at once and emits its change, before any reload
    // runs.
    model->setIsRemoving(true);
    EXPECT_GE(visible.count, 1);
    EXPECT_TRUE(model->visibleLimits().empty()) << "before any reload";
    EXPECT_TRUE(model->activeClaudeAccountIDs().empty());
    EXPECT_TRUE(model->activeCodexAccountIDs().empty());

    // A reload during the removal clears the cards, the title and the gauge, and hands both
    // publishers an empty list rather than no value.
    model->reloadLimits();
    EXPECT_TRUE(model->limits().empty());
    EXPECT_EQ(model->menuTitle(), "");
    EXPECT_EQ(model->menuGauge(), (MenuBarGauge{std::nullopt, 1.0}));
    ASSERT_TRUE(model->iPhonePublisher().latest());
    EXPECT_TRUE(model->iPhonePublisher().latest()->empty());
    ASSERT_TRUE(model->androidPublisher().latest());
    EXPECT_TRUE(model->androidPublisher().latest()->empty());
}

TEST(HelperModelReloadTest, UnreadableFilesAndFoldersAreLoggedOncePerFailure) {
    ModelFixture fixture;
    fixture.claudeFolder(".claude", true);
    fixture.claudeFolder(".claude-work", true);
    fixture.writeLimits("claude", "default", 10, 20);
    writeText(fixture.limitsFolder() / "claude-work.json", "{ not json");
    CapturedLog log;
    const auto model = fixture.makeModel();
    // Two reloads hit the same broken file but the error is logged only once, so a repeated
    // failure is not logged again.
    model->reloadLimits();
    model->reloadLimits();

    EXPECT_EQ(ids(model->limits()), std::vector<std::string>{"claude-default"});
    EXPECT_EQ(log.lines("setup", Log::Level::error),
              std::vector<std::string>{"한도 파일을 읽지 못했다: claude-work.json"});

    std::filesystem::remove_all(fixture.limitsFolder());
    // Replacing the folder with a plain file is a different failure, so it adds exactly one line
    // despite two reloads, giving 2 in all.
    writeText(fixture.limitsFolder(), "a file where the folder belongs");
    model->reloadLimits();
    model->reloadLimits();
    // The last good card may be kept from the model's memory, so at most one card remains.
    EXPECT_TRUE(model->limits().size() <= 1u) << "what is remembered may still be shown";
    EXPECT_EQ(log.lines("setup", Log::Level::error).size(), 2u);
}

} // namespace
} // namespace brimlow::testing
