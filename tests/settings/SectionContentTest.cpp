// What the Claude Code, Codex and phone sections show for model states, as tables.
#include "settings/ClaudeCodeSectionContent.h"
#include "settings/CodexSectionContent.h"
#include "settings/PhoneSectionsContent.h"
#include "settings/SettingsScene.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

using Tone = SettingsLook::Tone;
using State = ClaudeCodeSetup::State;

// Each test gets a scene built with no accounts, so the temporary home holds no Claude Code or
// Codex folders and every account list comes only from the setters the test calls.
class SectionContentTest : public ::testing::Test {
protected:
    SettingsScene scene{false};
    std::unique_ptr<HelperModel> model = scene.makeModel();

    // Builds a Claude Code account at ".claude-NAME" under the scene's home with the given state;
    // the tests expect the card key to follow the folder, so name "a" gives
    // "subscription.claude-a".
    ClaudeCodeSetup::Account claude(const std::string& name, State state) {
        ClaudeCodeSetup::Account account;
        account.directory = scene.home.path() / (".claude-" + name);
        account.state = state;
        return account;
    }
    // Builds a Codex account for ".codex-NAME" under the home, also handing it the home path; NAME
    // "work" gives the card key "subscription.codex-work" and the button identifier
    // "codex.connection.work".
    CodexAccounts::Account codex(const std::string& name) {
        return CodexAccounts::Account(scene.home.path() / (".codex-" + name), scene.home.path());
    }
};

// One Claude Code account per state: in these cases disconnect shows only for registered and
// needs-repair, connect-all shows unless the account is registered and collecting, the repair
// notice only for needs-repair, and teal only for a connected, unpaused account.
TEST_F(SectionContentTest, ClaudeRowsFollowTheFolderStates) {
    struct Case {
        const char* name;
        State state;
        bool paused;
        std::string status;
        std::optional<Symbol> symbol;
        Tone tone;
        bool disconnect;
        bool connectAll;
        bool repair;
    };
    const Case cases[] = {
        {"not registered", State::notRegistered, false, "연결 안 됨", std::nullopt, Tone::secondary, false,
         true, false},
        {"connected", State::registered, false, "연결됨", Symbol::checkmarkCircleFill, Tone::teal, true,
         false, false},
        {"paused", State::registered, true, "수집 중지됨", Symbol::pauseCircle, Tone::secondary, true, true,
         false},
        {"needs repair", State::needsRepair, false, "연결 복구 필요", Symbol::exclamationmarkCircle,
         Tone::orange, true, true, true},
        {"old helper", State::oldHelper, false, "예전 도우미로 연결됨", std::nullopt, Tone::secondary, false,
         true, false},
    };
    // Every case sets both the pause flag and the single account, so nothing carries over from the
    // case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setClaudeUsagePaused(c.paused);
        model->setAccounts({claude("a", c.state)});
        const auto content = ClaudeCodeSectionContent::make(*model);
        // ASSERT ends the case when the row count is off, so front() below never reads an empty
        // list.
        ASSERT_EQ(content.rows.size(), 1u);
        const auto& row = content.rows.front();
        EXPECT_EQ(row.status, c.status);
        EXPECT_EQ(row.symbol, c.symbol);
        EXPECT_EQ(row.tone, c.tone);
        EXPECT_EQ(row.showsDisconnect, c.disconnect);
        EXPECT_EQ(content.showsConnectAll, c.connectAll);
        EXPECT_EQ(content.showsRepairNotice, c.repair);
        EXPECT_FALSE(content.showsEmptyMessage);
        EXPECT_EQ(row.cardKey, "subscription.claude-a");
    }
}

// An empty list shows the empty message with no connect-all; a user name stored under the row's
// card key replaces name while displayName keeps the folder suffix; removing disables the buttons.
TEST_F(SectionContentTest, ClaudeWithoutAccountsUserNamesAndRemoval) {
    model->setAccounts({});
    auto content = ClaudeCodeSectionContent::make(*model);
    EXPECT_TRUE(content.showsEmptyMessage);
    EXPECT_FALSE(content.showsConnectAll);
    EXPECT_TRUE(content.rows.empty());

    model->setAccounts({claude("a", State::registered)});
    model->setUsageNames({{"subscription.claude-a", "회사"}});
    content = ClaudeCodeSectionContent::make(*model);
    EXPECT_EQ(content.rows.front().name, "회사");
    EXPECT_EQ(content.rows.front().displayName, "a");

    model->setIsRemoving(true);
    content = ClaudeCodeSectionContent::make(*model);
    EXPECT_FALSE(content.buttonsEnabled);
    // Nothing is collected while everything is removed, so connecting is offered (disabled).
    EXPECT_TRUE(content.showsConnectAll);
}

// Rows come in the order the accounts were set, so index 0 is home and index 1 is work in every
// case below.
TEST_F(SectionContentTest, CodexRowsFollowSelectionChecksAndRemoval) {
    const auto work = codex("work");
    const auto home = codex("home");
    model->setCodexAccounts({home, work});
    struct Case {
        const char* name;
        bool enabled;
        bool removing;
        std::set<std::string> excluded;
        std::vector<std::string> buttons;
        std::vector<std::string> captions;
        bool connectAll;
        bool controls;
        bool poll;
    };
    const std::string status = "주간 12% 남음";
    // Only home has a status entry, so while both are selected work shows the waiting caption;
    // excluding work, turning checks off or removing turns rows to connect. Connect-all appears
    // whenever any row offers connect, controls stay enabled unless removing, and polling runs
    // only while checks are on and nothing is being removed.
    const Case cases[] = {
        {"all selected",
         true,
         false,
         {},
         {"해제", "해제"},
         {status, "한도를 기다리는 중"},
         false,
         true,
         true},
        {"one excluded",
         true,
         false,
         {work.directory.string()},
         {"해제", "연결"},
         {status, "연결 안 됨"},
         true,
         true,
         true},
        {"checks off", false, false, {}, {"연결", "연결"}, {"연결 안 됨", "연결 안 됨"}, true, true, false},
        {"removing", true, true, {}, {"연결", "연결"}, {"연결 안 됨", "연결 안 됨"}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setCodexEnabled(c.enabled);
        model->setIsRemoving(c.removing);
        // The selection's first part stays empty; only the excluded set changes per case, keyed by
        // directory string just as the status map is.
        model->setCodexSelection(CodexAccounts::Selection{{}, c.excluded});
        model->setCodexAccountStatuses({{home.directory.string(), status}});
        const auto content = CodexSectionContent::make(*model);
        ASSERT_EQ(content.rows.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(content.rows[i].buttonTitle, c.buttons[i]);
            EXPECT_EQ(content.rows[i].caption, c.captions[i]);
        }
        EXPECT_EQ(content.showsConnectAll, c.connectAll);
        EXPECT_EQ(content.controlsEnabled, c.controls);
        EXPECT_EQ(content.pollEnabled, c.poll);
    }
}

// With no executable found and no status there is no status line; the row shows the user name,
// while the button's accessible name and identifier use the folder suffix "work". Once a binary
// and a status are set, the status text comes through unchanged.
TEST_F(SectionContentTest, CodexNamesExecutableAndStatus) {
    const auto work = codex("work");
    model->setCodexAccounts({work});
    model->setUsageNames({{"subscription.codex-work", "리뷰용"}});
    model->setCodexBinary(std::nullopt);
    model->setCodexStatus(std::nullopt);
    auto content = CodexSectionContent::make(*model);
    EXPECT_EQ(content.executableValue, "못 찾음");
    EXPECT_FALSE(content.status.has_value());
    EXPECT_EQ(content.rows.front().name, "리뷰용");
    // The button speaks of the folder's own name.
    EXPECT_EQ(content.rows.front().buttonAccessibleName, "Codex work 해제");
    EXPECT_EQ(content.rows.front().buttonIdentifier, "codex.connection.work");

    model->setCodexBinary(scene.home.path() / "codex");
    model->setCodexStatus(std::string("codex를 못 찾았어요. ChatGPT 앱이나 codex CLI를 설치해 주세요."));
    content = CodexSectionContent::make(*model);
    EXPECT_EQ(content.executableValue, "찾음");
    EXPECT_EQ(content.status, "codex를 못 찾았어요. ChatGPT 앱이나 codex CLI를 설치해 주세요.");
}

// Status texts are taken straight from each publisher's state, the iPhone tone is secondary, and
// starting removal disables the show-link button as well.
TEST_F(SectionContentTest, PhoneSectionsFollowThePublishers) {
    // These publishers cannot publish: both are unavailable, which disables the switch only.
    auto content = PhoneSectionsContent::make(*model);
    EXPECT_FALSE(content.iPhoneSwitchEnabled);
    EXPECT_EQ(content.iPhoneTone, Tone::secondary);
    EXPECT_EQ(content.iPhoneStatus, model->iPhonePublisher().state().text());
    EXPECT_EQ(content.androidStatus, model->androidPublisher().state().text());
    EXPECT_TRUE(content.showLinkEnabled);
    model->setIsRemoving(true);
    content = PhoneSectionsContent::make(*model);
    EXPECT_FALSE(content.showLinkEnabled);
    EXPECT_FALSE(content.iPhoneSwitchEnabled);
}

} // namespace
} // namespace brimlow::testing
