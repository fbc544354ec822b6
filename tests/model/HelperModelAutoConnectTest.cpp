// Connecting new Claude Code folders at every refresh, and the plan tiers read beside it.
#include "model/AppTestSupport.h"
#include "support/CapturedLog.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

using ClaudeCodeSetup::State;

// Finds the account whose directory equals the folder and returns its state, or nullopt when no
// account has that directory, so a folder the model never listed fails every State comparison
// below.
std::optional<State> stateOf(const HelperModel& model, const std::filesystem::path& folder) {
    for (const auto& account : model.accounts()) {
        if (account.directory == folder) {
            return account.state;
        }
    }
    return std::nullopt;
}

// Three unconnected folders go through one model construction with auto-connect stored on, and the
// test then checks which folders end registered, which are left alone, and what the setup log
// says.
TEST(HelperModelAutoConnectTest, ConnectsANewFolderAndNamesItInTheLog) {
    ModelFixture fixture;
    fixture.storeAutoConnect(true);
    const auto work = fixture.claudeFolder(".claude-work", false);
    const auto legacy = fixture.claudeFolder(".claude-legacy", false);
    // A status line that runs the python script is what leaves this folder in the oldHelper state,
    // which the automatic connection does not touch.
    writeSettingsJSON(legacy, statusLineSettings("python3 ~/.brimlow/brimlow.py"));
    const auto repair = fixture.claudeFolder(".claude-repair", false);
    // A status line that names a binary at a path that does not exist is the case expected to come
    // out registered, that is, mended by the same connection.
    writeSettingsJSON(repair, statusLineSettings("'/gone/brimlow' --statusline"));
    // The log is captured before the model is built, because the connections happen during
    // construction and not at a later refresh.
    CapturedLog log;
    const auto model = fixture.makeModel();

    EXPECT_EQ(stateOf(*model, work), State::registered);
    EXPECT_EQ(stateOf(*model, repair), State::registered) << "a folder needing repair is mended";
    EXPECT_EQ(stateOf(*model, legacy), State::oldHelper) << "the old helper is left to the user";
    // Folders are named in the log by what follows ".claude-", repair before work here; the legacy
    // folder has no line, so the assertion also checks that nothing else was logged at info level.
    EXPECT_EQ(log.lines("setup", Log::Level::info),
              (std::vector<std::string>{"Claude Code 계정을 연결했다: repair",
                                        "Claude Code 계정을 연결했다: work"}));
    EXPECT_TRUE(model->autoConnectFailed().empty());
}

// A folder outside the home, listed in the claudeManualDirectories default and holding a
// .claude.json, is the only account; it must be marked manual, be registered, and carry
// "--account" followed by its key in its settings.json.
TEST(HelperModelAutoConnectTest, AHandAddedFolderIsConnectedWithItsKey) {
    ModelFixture fixture;
    fixture.storeAutoConnect(true);
    TemporaryFolder elsewhere;
    writeText(elsewhere.path() / ".claude.json", "{}");
    fixture.defaults.setValue("claudeManualDirectories", nlohmann::json{elsewhere.string()});
    const auto model = fixture.makeModel();

    ASSERT_EQ(model->accounts().size(), 1u);
    const auto& account = model->accounts()[0];
    EXPECT_TRUE(account.isManual);
    EXPECT_EQ(account.state, State::registered);
    EXPECT_NE(readText(elsewhere.path() / "settings.json").find("--account " + account.key()),
              std::string::npos);
}

// The declined folder stays unconnected while auto-connect is on; then, with auto-connect stored
// off, a folder that appears later stays unconnected in a freshly built model.
TEST(HelperModelAutoConnectTest, NothingIsConnectedWhileAutomaticConnectionIsOffOrDeclined) {
    ModelFixture fixture;
    const auto declined = fixture.claudeFolder(".claude-declined", false);
    fixture.claudeFolder(".claude-other", false);
    // The stored AutoConnect value has the flag on and lists the declined folder's path, so only
    // .claude-other should be connected.
    fixture.defaults.setData("claudeAutoConnect",
                             ClaudeCodeSetup::AutoConnect{true, {declined.string()}}.toJson().dump());
    auto model = fixture.makeModel();
    EXPECT_EQ(stateOf(*model, declined), State::notRegistered);
    EXPECT_EQ(stateOf(*model, fixture.home.path() / ".claude-other"), State::registered);

    fixture.storeAutoConnect(false);
    fixture.claudeFolder(".claude-later", false);
    model = fixture.makeModel();
    EXPECT_EQ(stateOf(*model, fixture.home.path() / ".claude-later"), State::notRegistered);
}

TEST(HelperModelAutoConnectTest, AFolderThatFailsIsTriedOnceAndLoggedOnce) {
    // Without a usable executable every connection fails; and an executable that vanishes right after
    // the connection leaves a folder that "connected" but still needs repair.
    struct Case {
        const char* name;
        // The number of isExecutable calls that answer true before every later call answers false.
        int usableChecks;
    };
    for (const Case& scenario : {Case{"no executable", 0}, Case{"executable gone after connecting", 1}}) {
        SCOPED_TRACE(scenario.name);
        ModelFixture fixture;
        fixture.storeAutoConnect(true);
        // The counter sits behind a shared pointer so each copy of the lambda moves the same
        // count.
        auto checks = std::make_shared<int>(0);
        fixture.environment.isExecutable = [checks, scenario](const std::string&) {
            // Post-increment makes the count work: with usableChecks 1, the first call sees 0 < 1
            // and answers true, and every later call answers false; with 0, no call answers true.
            return (*checks)++ < scenario.usableChecks;
        };
        const auto folder = fixture.claudeFolder(".claude-work", false);
        CapturedLog log;
        const auto model = fixture.makeModel();
        // The settings are read after the construction's attempt, so the two refreshes below can
        // be shown to leave the file untouched and to log no second error.
        const std::string settingsAfterFirst = readText(folder / "settings.json");
        model->refresh();
        model->refresh();

        EXPECT_EQ(model->autoConnectFailed(), std::set<std::string>{folder.string()});
        EXPECT_EQ(log.lines("setup", Log::Level::error),
                  std::vector<std::string>{"Claude Code 계정을 연결하지 못했다: work"});
        EXPECT_TRUE(log.lines("setup", Log::Level::info).empty());
        EXPECT_EQ(readText(folder / "settings.json"), settingsAfterFirst) << "not rewritten at every refresh";
        EXPECT_NE(stateOf(*model, folder), State::registered);
    }
}

// Three folders carry different userRateLimitTier values, but only the .claude folder's tier is
// expected, under the key "default"; the other two tiers must be absent from the map.
TEST(HelperModelAutoConnectTest, PlanTiersAreKeptForActiveAccountsOnly) {
    ModelFixture fixture;
    fixture.claudeFolder(".claude", true,
                         R"({"oauthAccount": {"userRateLimitTier": "default_claude_max_5x"}})");
    fixture.claudeFolder(".claude-free", true, R"({"oauthAccount": {"userRateLimitTier": "free"}})");
    fixture.claudeFolder(".claude-other", false, R"({"oauthAccount": {"userRateLimitTier": "claude_pro"}})");
    const auto model = fixture.makeModel();
    EXPECT_EQ(model->claudeTiers(),
              (std::map<std::string, std::string>{{"default", "default_claude_max_5x"}}));

    // Only claudeTiersChanged signals emitted from here on are counted, so the refresh over
    // unchanged files must add none.
    SignalCounter tiers(model.get(), &HelperModel::claudeTiersChanged);
    model->refresh();
    EXPECT_EQ(tiers.count, 0) << "unchanged files";

    // Pausing Claude usage and refreshing must empty the tiers and emit the change signal exactly
    // once.
    model->setClaudeUsagePaused(true);
    model->refresh();
    EXPECT_TRUE(model->claudeTiers().empty());
    EXPECT_EQ(tiers.count, 1);
}

} // namespace
} // namespace brimlow::testing
