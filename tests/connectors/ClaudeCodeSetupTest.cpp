/*
 * These tests drive the Claude Code setup helpers against a temporary home folder.
 * discoverAccounts scans that home for `.claude` and `.claude-*` folders, adds hand-picked paths,
 * and returns Accounts in a fixed order. folderState and readSettings classify each folder by the
 * status line in its settings. Account derives a display name and a key from the folder path.
 * Every test writes its files first and only then calls discover or the helpers, so each result
 * reflects what is on disk at that moment.
 */
#include "connectors/ClaudeCodeSetup.h"

#include "ClaudeCodeFixtures.h"
#include "limits/HomeFolder.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace brimlow::ClaudeCodeSetup {
namespace {

using testing::installedBrimlow;
using testing::statusLineSettings;
using testing::writeSettingsJSON;
using testing::writeText;

class ClaudeCodeSetupTest : public ::testing::Test {
protected:
    // Every path in these tests is built from this temporary folder, so the real home folder is
    // never read or changed.
    std::filesystem::path home() const { return temporaryHome.path(); }

    // Passes the hand-added paths, the temporary home and the fixture's environment to
    // discoverAccounts; with no arguments it tests the home scan on its own.
    std::vector<Account> discover(const std::vector<std::string>& manual = {}) const {
        return discoverAccounts(manual, home(), environment);
    }

    testing::TemporaryHome temporaryHome;
    // This second temporary folder lies outside home and holds the hand-added folders and symlink
    // targets.
    testing::TemporaryFolder elsewhere;
    // The environment is built from a fixed executable path, and folderState compares status-line
    // commands against it.
    CommandEnvironment environment = testing::commandEnvironment("/opt/brimlow/brimlow");
};

TEST_F(ClaudeCodeSetupTest, DiscoversHomeFoldersInOrderWithTheirStates) {
    writeSettingsJSON(home() / ".claude", statusLineSettings("'" + installedBrimlow + "' --statusline"));
    writeText(home() / ".claude-work/.claude.json", "{}");
    writeText(home() / ".claude-b/.claude.json", "{}");
    writeText(home() / ".claude-a/.claude.json", "{}");
    std::filesystem::create_directories(home() / ".claude-old");
    writeText(home() / ".claude-notes", "a file");
    writeText(home() / ".claudex/.claude.json", "{}");
    writeSettingsJSON(home() / ".claude-moved", statusLineSettings("'/gone/brimlow' --statusline"));
    writeSettingsJSON(home() / ".claude-legacy", statusLineSettings("python3 ~/.brimlow/brimlow.py"));

    // The expected accounts follow path order, not the order the folders were written. The empty
    // `.claude-old`, the plain file `.claude-notes` and `.claudex` (which has no hyphen) are all
    // absent. The two folders whose command names another path or the old script are still listed,
    // each with its own state.
    const std::vector<Account> expected = {
        {home() / ".claude", State::registered, false},
        {home() / ".claude-a", State::notRegistered, false},
        {home() / ".claude-b", State::notRegistered, false},
        {home() / ".claude-legacy", State::oldHelper, false},
        {home() / ".claude-moved", State::needsRepair, false},
        {home() / ".claude-work", State::notRegistered, false},
    };
    EXPECT_EQ(discover(), expected);
}

TEST_F(ClaudeCodeSetupTest, HomeClaudeFolderCountsWithTheHomeClaudeJSON) {
    std::filesystem::create_directories(home() / ".claude");
    // On its own, the empty `.claude` folder is not an account; it counts only once home holds
    // `.claude.json`, which is where claudeJSONURL looks for this one folder.
    EXPECT_TRUE(discover().empty());
    writeText(home() / ".claude.json", "{}");
    EXPECT_EQ(discover(), (std::vector<Account>{{home() / ".claude", State::notRegistered, false}}));
}

TEST_F(ClaudeCodeSetupTest, FolderStateReadsOnlyAWellFormedStatusLine) {
    // Settings that are not an object, or a command naming another program, give notRegistered.
    // The installed path gives registered, and a different brimlow path gives needsRepair. A
    // command naming the old script gives oldHelper even under type "other". The installed command
    // under type "other" gives notRegistered, so the type is checked only on that path.
    const std::vector<std::pair<nlohmann::json, State>> cases = {
        {nlohmann::json::object(), State::notRegistered},
        {nlohmann::json::array(), State::notRegistered},
        {statusLineSettings("'/usr/bin/other' --statusline"), State::notRegistered},
        {statusLineSettings("'" + installedBrimlow + "' --statusline"), State::registered},
        {statusLineSettings("'/usr/local/bin/brimlow' --statusline"), State::needsRepair},
        {{{"statusLine", {{"type", "other"}, {"command", "sh ~/.brimlow/brimlow.py"}}}}, State::oldHelper},
        {{{"statusLine", {{"type", "other"}, {"command", "'" + installedBrimlow + "' --statusline"}}}},
         State::notRegistered},
    };
    for (const auto& [settings, state] : cases) {
        // Dumping the settings names the failing case, since the loop has no other label.
        EXPECT_EQ(folderState(settings, environment), state) << settings.dump();
    }
}

TEST_F(ClaudeCodeSetupTest, MalformedSettingsReadAsEmpty) {
    // The same file is rewritten on each pass. Invalid JSON, an array, a bare string and empty
    // text all read as an empty object.
    for (const std::string text : {"not json", "[1, 2]", "\"text\"", ""}) {
        writeText(home() / ".claude-x/settings.json", text);
        EXPECT_EQ(readSettings(home() / ".claude-x"), nlohmann::json::object()) << text;
    }
    // A folder with no settings file also reads as an empty object, not as an error.
    EXPECT_EQ(readSettings(home() / ".claude-missing"), nlohmann::json::object());
    writeText(home() / ".claude-x/settings.json", R"({"a": 1})");
    EXPECT_EQ(readSettings(home() / ".claude-x"), (nlohmann::json{{"a", 1}}));
}

TEST_F(ClaudeCodeSetupTest, HandAddedFoldersAreResolvedAndListedOnce) {
    writeText(home() / ".claude-work/.claude.json", "{}");
    const std::filesystem::path project = elsewhere.path() / "project/.claude";
    writeText(project / ".claude.json", "{}");
    // The symlink points at `.claude-work`, which the home scan already finds, so resolving the
    // link must merge the two into one entry.
    std::filesystem::create_directory_symlink(home() / ".claude-work", elsewhere.path() / "link-to-work");
    std::filesystem::create_directories(home() / ".claude-extra");

    // Of these six paths, only three accounts survive. The trailing-slash copy of project
    // collapses onto project, and the link resolves to `.claude-work`. Home itself and the missing
    // path are not Claude folders and are dropped. The empty `.claude-extra` is kept because it
    // was picked by hand.
    const std::vector<Account> accounts = discover({
        project.string(),
        project.string() + "/",
        (elsewhere.path() / "link-to-work").string(),
        home().string(),
        (elsewhere.path() / "missing").string(),
        (home() / ".claude-extra").string(),
    });
    // Home-scan results come first, then hand-added ones in the order given. `.claude-extra` lies
    // under home with the `.claude-` prefix, so it carries false like the scanned folders.
    const std::vector<Account> expected = {
        {home() / ".claude-work", State::notRegistered, false},
        {project, State::notRegistered, true},
        {home() / ".claude-extra", State::notRegistered, false},
    };
    EXPECT_EQ(accounts, expected);
    // A home-style folder's name and key are both its suffix after `.claude-`.
    EXPECT_EQ(accounts[2].displayName(), "extra");
    EXPECT_EQ(accounts[2].key(), "extra");
    EXPECT_EQ(accounts[1].displayName(), "project");
    // A folder outside home is named after its parent folder, since its own name is `.claude`. Its
    // key adds a hyphen and the digest of its path.
    EXPECT_EQ(accounts[1].key(), "project-" + shortPathDigest(project.string()));
}

TEST_F(ClaudeCodeSetupTest, DisplayNamesAndKeys) {
    // The folder `.claude` in home is shown as "default".
    EXPECT_EQ((Account{home() / ".claude", State::registered, false}).displayName(), "default");
    EXPECT_EQ((Account{home() / ".claude-work", State::registered, false}).key(), "work");
    const Account work{"/Users/me/work/.claude", State::notRegistered, true};
    EXPECT_EQ(work.displayName(), "work");
    // This pins the digest text for one fixed path, so any change to shortPathDigest fails here.
    EXPECT_EQ(work.key(), "work-3ce75ee2e8b7");
    EXPECT_EQ((Account{home() / "claude", State::notRegistered, true}).displayName(), "claude");
    const Account dots{home() / "...", State::notRegistered, true};
    // The name "..." yields an empty display name, and the key is then just a hyphen followed by
    // the digest.
    EXPECT_EQ(dots.displayName(), "");
    EXPECT_EQ(dots.key(), "-" + shortPathDigest((home() / "...").string()));
}

TEST_F(ClaudeCodeSetupTest, RawFolderNamesNeverReachTheKey) {
    // A hand-added home folder whose name yields no account name is shown by its raw name, but the key
    // (which is written unquoted into a shell command line) keeps only key characters.
    for (const std::string name : {"$()", "- -", "$(touch x)", ".;"}) {
        const Account account{home() / name, State::notRegistered, true};
        const std::string key = account.key();
        // However the raw name is built from shell characters, the key must pass isValidAccountKey
        // and still end in the path digest.
        EXPECT_TRUE(isValidAccountKey(key)) << name << " gave " << key;
        EXPECT_TRUE(key.ends_with(shortPathDigest((home() / name).string())));
    }
    EXPECT_EQ((Account{home() / "$()", State::notRegistered, true}).displayName(), "$()");
}

TEST_F(ClaudeCodeSetupTest, ClaudeJSONLocation) {
    // Only the home `.claude` folder keeps its `.claude.json` beside it in home; every other
    // folder, in home or elsewhere, keeps it inside itself.
    EXPECT_EQ(claudeJSONURL(home() / ".claude", home()), home() / ".claude.json");
    EXPECT_EQ(claudeJSONURL(home() / ".claude-work", home()), home() / ".claude-work/.claude.json");
    EXPECT_EQ(claudeJSONURL(elsewhere.path() / ".claude", home()), elsewhere.path() / ".claude/.claude.json");
}

TEST_F(ClaudeCodeSetupTest, WhichPickedFoldersAreClaudeFolders) {
    writeText(home() / ".claude.json", "{}");
    std::filesystem::create_directories(home() / ".claude");
    writeText(elsewhere.path() / "with/.claude.json", "{}");
    std::filesystem::create_directories(elsewhere.path() / "without");
    // Home itself, and home spelled with a trailing ".", are never Claude folders. A folder counts
    // only when its `.claude.json` exists, and a path to the JSON file itself does not count.
    EXPECT_FALSE(isClaudeFolder(home(), home()));
    EXPECT_FALSE(isClaudeFolder(home() / ".", home()));
    EXPECT_TRUE(isClaudeFolder(home() / ".claude", home()));
    EXPECT_TRUE(isClaudeFolder(elsewhere.path() / "with", home()));
    EXPECT_FALSE(isClaudeFolder(elsewhere.path() / "without", home()));
    EXPECT_FALSE(isClaudeFolder(elsewhere.path() / "with/.claude.json", home()));
}

} // namespace
} // namespace brimlow::ClaudeCodeSetup
