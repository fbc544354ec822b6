/*
 * Drives the model's user actions against real folders and settings.json files in a temporary
 * home. The actions are connecting and disconnecting Claude Code, adding hand-picked Claude and
 * Codex folders, changing the Codex selection and reading the credits line. Each test builds a
 * fresh ActionWorld, puts settings that must be read at start into defaults before build(), acts,
 * and then checks three things: the model's state, what was stored in defaults, and the files on
 * disk. Failure messages are compared as exact strings.
 */
#include "ActionWorld.h"
#include "connectors/ClaudeCodeSetupAutoConnect.h"
#include "connectors/ClaudeCodeSetupInstall.h"
#include "limits/HomeFolder.h"
#include "platform/AtomicFile.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;
using ClaudeCodeSetup::State;

// Expected failure texts, shared by several tests and compared character for character with
// model.failure(). If the model's wording changes, these must change with it.
const std::string unreadableSettingsText =
    "settings.json을 읽을 수 없어요. 파일을 고친 뒤 다시 시도해 주세요.";
const std::string notAClaudeFolderText =
    "Claude Code 설정 폴더를 골라 주세요. Claude Code를 실행한 적이 있는, .claude.json이 있는 폴더여야 해요.";
const std::string notACodexFolderText =
    "Codex 설정 폴더를 골라 주세요. auth.json이나 config.toml이 있는 폴더여야 해요.";
const std::string notUtf8Text =
    "폴더 경로에 읽을 수 없는 글자가 있어서 이 폴더는 쓸 수 없어요. 폴더 이름을 바꾼 뒤 다시 골라 주세요.";

// The command that connecting a home-folder account writes: no account key. A hand-added folder
// gets a keyed command instead.
const std::string installedCommand = ClaudeCodeSetup::statuslineCommand(installedBrimlow, std::nullopt);

// Folders that no add action may take, each with why.
struct BadFolder {
    // Labels the case in failure output, and picks the expected message: only "not UTF-8" gets its
    // own text.
    std::string name;
    fs::path path;
};

// A missing folder, a file, a symbolic-link loop, a folder without the marker file, and a folder whose
// name is not UTF-8 but holds the marker file `marker`.
std::vector<BadFolder> badFolders(const fs::path& base, const std::string& marker) {
    fs::create_directories(base);
    writeText(base / "plain-file" / marker, "");
    fs::remove_all(base / "plain-file");
    // The path ends up as a regular file, so it exists but is not a folder.
    writeText(base / "plain-file", "text");
    // Two links that point at each other, so resolving either one never reaches a real folder.
    fs::create_symlink(base / "loop-b", base / "loop-a");
    fs::create_symlink(base / "loop-a", base / "loop-b");
    fs::create_directories(base / "empty");
    // Bytes 0xff 0xfe are not valid UTF-8. The marker is written inside, so the name alone is what
    // must cause the refusal.
    const fs::path notUtf8 = base / std::string("name-\xff\xfe");
    writeText(notUtf8 / marker, "{}");
    return {{"missing", base / "missing"},
            {"a file", base / "plain-file"},
            {"a symbolic-link loop", base / "loop-a"},
            {"no marker", base / "empty"},
            {"not UTF-8", notUtf8}};
}

TEST(HelperModelActionsTest, WhileRemovingEveryActionChangesNothing) {
    // The setup makes every action below able to change something if it ran: an extra folder with
    // a marker, a found Codex account, Codex and the cloud switched off, and a failure already
    // shown.
    ActionWorld world;
    const fs::path work = world.claudeFolder("work");
    // A marked folder outside the home folder, which addClaudeFolder would otherwise accept.
    const fs::path extra = world.home.path() / "elsewhere";
    writeText(extra / ".claude.json", "{}");
    const fs::path codex = world.codexFolder(world.home.path() / ".codex");
    world.defaults.setBool("cloudEnabled", false);
    HelperModel& model = world.build();
    model.setAccounts(world.discoverClaude());
    const CodexAccounts::Account codexAccount(codex, world.home.path());
    model.setCodexAccounts({codexAccount});
    model.setCodexEnabled(false);
    // Set so the test can check that no action clears or replaces the shown failure.
    model.setFailure("shown");
    model.setIsRemoving(true);

    // Snapshots taken before the actions, compared after them.
    const auto accounts = model.accounts();
    const auto selection = model.codexSelection();
    const auto revision = model.codexConnectionRevision();
    const auto autoConnect = model.autoConnect();
    const auto storedAutoConnect = world.storedJson("claudeAutoConnect");
    const std::string settings = readText(work / "settings.json");

    model.connectClaude();
    model.disconnectClaude(accounts.at(0));
    EXPECT_FALSE(model.addClaudeFolder(extra));
    model.connectCodex();
    EXPECT_FALSE(model.addCodexFolder(codex));
    model.setCodexAccount(codexAccount, true);
    model.setCodexAccount(codexAccount, false);
    // These two return tasks, so they are awaited. removeEverything must not start a second pass
    // while one is under way.
    awaitTask(model.setCloudEnabled(true));
    awaitTask(model.removeEverything());

    EXPECT_EQ(model.failure(), "shown");
    EXPECT_TRUE(model.isRemoving());
    EXPECT_EQ(model.accounts(), accounts);
    // The refused extra folder was not recorded as a manual directory.
    EXPECT_TRUE(model.claudeManualDirectories().empty());
    EXPECT_EQ(model.codexSelection(), selection);
    EXPECT_FALSE(model.codexEnabled());
    EXPECT_EQ(model.codexConnectionRevision(), revision);
    EXPECT_EQ(model.autoConnect(), autoConnect);
    EXPECT_EQ(world.storedJson("claudeAutoConnect"), storedAutoConnect);
    EXPECT_FALSE(world.defaults.value("codexAccounts"));
    EXPECT_FALSE(world.defaults.value("setupDone"));
    EXPECT_FALSE(model.iPhonePublisher().isEnabled());
    EXPECT_EQ(readText(work / "settings.json"), settings);
    // No login-item call means removeEverything did nothing during the removal.
    EXPECT_TRUE(world.loginItem.calls().empty());
}

TEST(HelperModelActionsTest, ConnectingClaudeWithoutAFolderSaysSoAndStops) {
    // No Claude folder exists in the home folder. Connecting replaces the earlier failure with its
    // own message and changes nothing else.
    ActionWorld world;
    HelperModel& model = world.build();
    const auto autoConnect = model.autoConnect();
    model.setFailure("earlier");
    model.connectClaude();
    EXPECT_EQ(model.failure(),
              "Claude Code 계정을 찾지 못했어요. Claude Code에 로그인한 뒤 다시 연결해 주세요.");
    EXPECT_TRUE(model.accounts().empty());
    EXPECT_EQ(model.autoConnect(), autoConnect);
    EXPECT_FALSE(world.defaults.value("setupDone"));
}

// One folder connects, one holds a settings.json that is not JSON: the good one counts, the other is
// reported in one line and its file is left exactly as it was.
TEST(HelperModelActionsTest, ConnectingClaudeConnectsWhatItCanAndReportsTheRest) {
    ActionWorld world;
    const fs::path good = world.claudeFolder("good");
    const fs::path broken = world.claudeFolder("broken");
    writeText(broken / "settings.json", "{not json");
    world.defaults.setBool("cloudEnabled", false);
    world.defaults.setBool("claudeUsagePaused", true);
    HelperModel& model = world.build();
    // A successful connect must clear this.
    model.setRemovedEverything(true);
    // Auto-connect starts off with the good folder declined. Connecting switches it on and empties
    // the declined set.
    model.setAutoConnect({false, {good.string()}});
    // The earlier failed set is replaced, not merged, so only the broken folder stays in it.
    model.setAutoConnectFailed({"/earlier/failure"});
    // The phone publisher starts off. It is switched on once setup counts as done.
    ASSERT_FALSE(model.iPhonePublisher().isEnabled());

    model.connectClaude();

    EXPECT_EQ(ActionWorld::statusLineCommand(good), installedCommand);
    EXPECT_EQ(readText(broken / "settings.json"), "{not json");
    // With several folders the message is a header, then one line per failed folder: its name, a
    // colon and the reason.
    EXPECT_EQ(model.failure(), "Claude Code 설정을 바꾸지 못했어요:\nbroken: " + unreadableSettingsText);
    EXPECT_EQ(model.autoConnectFailed(), std::set<std::string>{broken.string()});
    EXPECT_EQ(model.autoConnect(), (ClaudeCodeSetup::AutoConnect{true, {}}));
    EXPECT_EQ(world.storedJson("claudeAutoConnect"), model.autoConnect().toJson());
    EXPECT_EQ(world.defaults.boolValue("setupDone"), true);
    EXPECT_TRUE(model.iPhonePublisher().isEnabled());
    EXPECT_FALSE(model.claudeUsagePaused());
    EXPECT_EQ(world.defaults.boolValue("claudeUsagePaused"), false);
    EXPECT_FALSE(model.removedEverything());
    // The broken folder is still listed as an account, next to the connected one.
    ASSERT_EQ(model.accounts().size(), 2u);
}

TEST(HelperModelActionsTest, AFolderThatFailsEverywhereCountsForNothing) {
    ActionWorld world;
    const fs::path broken = world.claudeFolder("broken");
    // Valid JSON that is not an object fails like unparsable text. With no folder succeeding,
    // setup is not done, the phone stays off and removedEverything stays set.
    writeText(broken / "settings.json", "[1, 2]");
    world.defaults.setBool("cloudEnabled", false);
    HelperModel& model = world.build();
    model.setRemovedEverything(true);
    model.connectClaude();
    EXPECT_EQ(model.failure(), "Claude Code 설정을 바꾸지 못했어요:\nbroken: " + unreadableSettingsText);
    EXPECT_FALSE(world.defaults.value("setupDone"));
    EXPECT_FALSE(model.iPhonePublisher().isEnabled());
    EXPECT_TRUE(model.removedEverything());
    EXPECT_EQ(readText(broken / "settings.json"), "[1, 2]");
}

TEST(HelperModelActionsTest, WithoutAUsableExecutableEveryFolderAsksForTheInstall) {
    ActionWorld world;
    // With no executable allowed, the command environment has nothing to install. Every folder
    // fails with the install message and lands in autoConnectFailed.
    world.runnable.clear();
    const fs::path work = world.claudeFolder("work");
    HelperModel& model = world.build();
    model.connectClaude();
    EXPECT_EQ(model.failure(), "Claude Code 설정을 바꾸지 못했어요:\nwork: Brimlow를 /opt/brimlow 또는 "
                               "~/.local/opt/brimlow에 설치한 "
                               "뒤 앱을 다시 열어 주세요.");
    EXPECT_EQ(model.autoConnectFailed(), std::set<std::string>{work.string()});
    EXPECT_FALSE(world.defaults.value("setupDone"));
}

TEST(HelperModelActionsTest, DisconnectingDeclinesTheFolderUntilItIsConnectedAgain) {
    ActionWorld world;
    const fs::path work = world.claudeFolder("work");
    HelperModel& model = world.build();
    model.connectClaude();
    ASSERT_EQ(ActionWorld::statusLineCommand(work), installedCommand);

    // Disconnecting removes the statusLine command, records the folder as declined and stores
    // that. The account becomes notRegistered without a failure.
    model.disconnectClaude(world.claudeAccount(work));
    EXPECT_EQ(ActionWorld::statusLineCommand(work), "");
    EXPECT_TRUE(model.autoConnect().declined.contains(work.string()));
    EXPECT_EQ(world.storedJson("claudeAutoConnect"), model.autoConnect().toJson());
    EXPECT_EQ(world.claudeAccount(work).state, State::notRegistered);
    EXPECT_EQ(model.failure(), std::nullopt);

    // An explicit connect overrides the decline: the command comes back and the declined set is
    // emptied.
    model.connectClaude();
    EXPECT_EQ(ActionWorld::statusLineCommand(work), installedCommand);
    EXPECT_TRUE(model.autoConnect().declined.empty());
}

// The hand-added folder is reached through a symbolic link: the resolved path is stored, once, and the
// command carries the account's key because the folder is not one of the home folder's own.
TEST(HelperModelActionsTest, AddingAClaudeFolderStoresTheResolvedPathOnceAndConnectsIt) {
    ActionWorld world;
    const fs::path real = world.home.path() / "profiles" / "work";
    writeText(real / ".claude.json", "{}");
    const fs::path link = world.home.path() / "work-link";
    fs::create_symlink(real, link);
    HelperModel& model = world.build();
    model.setRemovedEverything(true);
    model.setAutoConnect({true, {real.string()}});
    model.setFailure("earlier");

    // Both adds return true, but the link resolves to the same path, so only one entry is stored.
    EXPECT_TRUE(model.addClaudeFolder(link));
    EXPECT_TRUE(model.addClaudeFolder(real));

    EXPECT_EQ(model.claudeManualDirectories(), std::vector<std::string>{real.string()});
    // Stored as a JSON array under claudeManualDirectories.
    EXPECT_EQ(world.defaults.value("claudeManualDirectories"), nlohmann::json::array({real.string()}));
    const ClaudeCodeSetup::Account account = world.claudeAccount(real);
    EXPECT_TRUE(account.isManual);
    EXPECT_EQ(account.state, State::registered);
    EXPECT_EQ(ActionWorld::statusLineCommand(real),
              ClaudeCodeSetup::statuslineCommand(installedBrimlow, account.key()));
    EXPECT_FALSE(model.autoConnect().declined.contains(real.string()));
    EXPECT_EQ(world.defaults.boolValue("setupDone"), true);
    EXPECT_FALSE(model.removedEverything());
    // Adding does not clear an earlier failure.
    EXPECT_EQ(model.failure(), "earlier");
}

TEST(HelperModelActionsTest, AddingAClaudeFolderWhoseSettingsAreNotJsonChangesNothingInIt) {
    ActionWorld world;
    const fs::path folder = world.home.path() / "profile";
    writeText(folder / ".claude.json", "{}");
    writeText(folder / "settings.json", "statusLine: nope");
    HelperModel& model = world.build();

    EXPECT_TRUE(model.addClaudeFolder(folder));
    EXPECT_EQ(model.failure(), "Claude Code 설정을 바꾸지 못했어요: " + unreadableSettingsText);
    EXPECT_EQ(readText(folder / "settings.json"), "statusLine: nope");
    EXPECT_FALSE(fs::exists(folder / ClaudeCodeSetup::backupFileName));
    EXPECT_FALSE(world.defaults.value("setupDone"));
}

TEST(HelperModelActionsTest, AddingABadClaudeFolderIsRefused) {
    ActionWorld world;
    HelperModel& model = world.build();
    auto cases = badFolders(world.home.path() / "picked", ".claude.json");
    cases.push_back({"the home folder", world.home.path()});
    for (const auto& [name, path] : cases) {
        // Cleared on each pass, so each case's message is its own.
        model.setFailure(std::nullopt);
        EXPECT_FALSE(model.addClaudeFolder(path)) << name;
        EXPECT_EQ(model.failure(), name == "not UTF-8" ? notUtf8Text : notAClaudeFolderText) << name;
        EXPECT_TRUE(model.claudeManualDirectories().empty()) << name;
        EXPECT_FALSE(world.defaults.value("claudeManualDirectories")) << name;
    }
    // A folder this user may not read (the superuser reads everything, so only a user can check it).
    if (::geteuid() != 0) {
        const fs::path locked = world.home.path() / "locked";
        writeText(locked / ".claude.json", "{}");
        fs::permissions(locked, fs::perms::none);
        EXPECT_FALSE(model.addClaudeFolder(locked));
        // Owner permissions are restored so the temporary home can be deleted afterwards.
        fs::permissions(locked, fs::perms::owner_all);
    }
}

// The paths of the found Codex accounts, but one.
std::set<std::string> pathsBut(const HelperModel& model, const CodexAccounts::Account& kept) {
    std::set<std::string> paths;
    for (const auto& account : model.codexAccounts()) {
        if (account.id() != kept.id()) {
            paths.insert(account.id());
        }
    }
    return paths;
}

// Every change of the selection raises the connection revision before it is made; switching Codex
// checks on raises it once more.
TEST(HelperModelActionsTest, CodexSelectionChangesRaiseTheRevisionAndAreSaved) {
    ActionWorld world;
    const fs::path home = world.home.path();
    const CodexAccounts::Account a(world.codexFolder(home / ".codex-a"), home);
    const CodexAccounts::Account b(world.codexFolder(home / ".codex-b"), home);
    const CodexAccounts::Account c(world.codexFolder(home / ".codex-c"), home);
    HelperModel& model = world.build();
    model.refresh();
    ASSERT_EQ(model.codexAccounts().size(), 4u); // the base folder ".codex" and the three
    ASSERT_TRUE(model.codexEnabled());
    auto revision = model.codexConnectionRevision();
    // Checks the raise since the last check, then moves the baseline, so each step measures only
    // its own raises.
    auto expectRevisionRaisedBy = [&](long long steps, const char* what) {
        EXPECT_EQ(model.codexConnectionRevision(), revision + steps) << what;
        revision = model.codexConnectionRevision();
    };
    auto expectSaved = [&](const char* what) {
        EXPECT_EQ(world.storedJson("codexAccounts"), model.codexSelection().toJson()) << what;
    };

    // Deselecting drops the account's reading and status at once.
    model.setReceivedCodexEntry(a.key, CodexPoller::Reading{});
    model.setCodexAccountStatus(a.id(), "10:00에 받음");
    model.setCodexAccount(a, false);
    expectRevisionRaisedBy(1, "deselect");
    expectSaved("deselect");
    EXPECT_EQ(model.codexSelection().excluded, std::set<std::string>{a.id()});
    EXPECT_FALSE(model.receivedCodex().contains(a.key));
    EXPECT_FALSE(model.codexAccountStatuses().contains(a.id()));
    EXPECT_FALSE(model.isCodexAccountSelected(a));
    EXPECT_TRUE(model.isCodexAccountSelected(b));

    // With checks off, selecting one account leaves every other one excluded.
    model.setCodexEnabled(false);
    // Switching off raises the revision once and leaves no account selected, not even b.
    expectRevisionRaisedBy(1, "switched off");
    EXPECT_FALSE(model.isCodexAccountSelected(b));
    model.setRemovedEverything(true);
    model.setCodexAccount(c, true);
    // Two raises: one for the selection change and one for switching checks back on.
    expectRevisionRaisedBy(2, "select while off");
    expectSaved("select while off");
    EXPECT_EQ(model.codexSelection().excluded, pathsBut(model, c));
    EXPECT_TRUE(model.codexEnabled());
    EXPECT_TRUE(model.isCodexAccountSelected(c));
    // Selecting an account also clears removedEverything.
    EXPECT_FALSE(model.removedEverything());

    // Connecting selects every found account again and clears the failure.
    model.setFailure("earlier");
    model.connectCodex();
    // Connecting raises the revision once and empties the exclusions.
    expectRevisionRaisedBy(1, "connect");
    expectSaved("connect");
    EXPECT_TRUE(model.codexSelection().excluded.empty());
    EXPECT_EQ(model.failure(), std::nullopt);
}

TEST(HelperModelActionsTest, AddingACodexFolderSelectsOnlyItWhenChecksWereOff) {
    ActionWorld world;
    const fs::path home = world.home.path();
    const CodexAccounts::Account a(world.codexFolder(home / ".codex-a"), home);
    const fs::path added = world.codexFolder(home / "work" / "codex");
    const CodexAccounts::Account addedAccount(added, home);
    const fs::path link = home / "codex-link";
    fs::create_symlink(added, link);
    HelperModel& model = world.build();
    model.refresh();

    // On: the exclusions stay as they are, and the resolved path is added once.
    model.setCodexAccount(a, false);
    auto revision = model.codexConnectionRevision();
    EXPECT_TRUE(model.addCodexFolder(link));
    EXPECT_TRUE(model.addCodexFolder(added));
    // Each add raises the revision once, even the second one, which stores nothing new.
    EXPECT_EQ(model.codexConnectionRevision(), revision + 2);
    EXPECT_EQ(model.codexSelection().excluded, std::set<std::string>{a.id()});
    // Holds the resolved path, once, even though it was first given through the link.
    EXPECT_EQ(model.codexSelection().manualDirectories, std::vector<std::string>{added.string()});
    EXPECT_EQ(world.storedJson("codexAccounts"), model.codexSelection().toJson());
    EXPECT_TRUE(model.isCodexAccountSelected(addedAccount));

    // Off: every other found account is excluded, the added folder is selected.
    model.setCodexEnabled(false);
    revision = model.codexConnectionRevision();
    // Re-adding a known folder while checks are off raises the revision twice: a selection change
    // and switching on.
    EXPECT_TRUE(model.addCodexFolder(added));
    EXPECT_EQ(model.codexConnectionRevision(), revision + 2);
    EXPECT_EQ(model.codexSelection().excluded, pathsBut(model, addedAccount));
    // Two others are excluded, since the previous assertion matched pathsBut, which counts every
    // found account except the added one.
    EXPECT_EQ(model.codexSelection().excluded.size(), 2u);
    EXPECT_TRUE(model.codexEnabled());
    EXPECT_TRUE(model.isCodexAccountSelected(addedAccount));
}

TEST(HelperModelActionsTest, AddingABadCodexFolderIsRefused) {
    ActionWorld world;
    HelperModel& model = world.build();
    const auto revision = model.codexConnectionRevision();
    for (const auto& [name, path] : badFolders(world.home.path() / "picked", "auth.json")) {
        model.setFailure(std::nullopt);
        EXPECT_FALSE(model.addCodexFolder(path)) << name;
        EXPECT_EQ(model.failure(), name == "not UTF-8" ? notUtf8Text : notACodexFolderText) << name;
    }
    // A refused folder leaves the selection at its default, stores nothing and does not raise the
    // revision.
    EXPECT_EQ(model.codexSelection(), CodexAccounts::Selection{});
    EXPECT_FALSE(world.defaults.value("codexAccounts"));
    EXPECT_EQ(model.codexConnectionRevision(), revision);
}

TEST(HelperModelActionsTest, ConnectingCodexWithoutAccountsOnlyClearsTheFailure) {
    ActionWorld world;
    HelperModel& model = world.build();
    // Checks are off and no account is found, so connecting has nothing to select.
    model.setCodexEnabled(false);
    model.setCodexAccounts({});
    const auto revision = model.codexConnectionRevision();
    model.setFailure("earlier");
    model.connectCodex();
    EXPECT_EQ(model.failure(), std::nullopt);
    EXPECT_FALSE(model.codexEnabled());
    EXPECT_EQ(model.codexConnectionRevision(), revision);
    EXPECT_FALSE(world.defaults.value("codexAccounts"));
}

// A stored selection that does not decode is ignored at start and replaced by the next change.
TEST(HelperModelActionsTest, AGarbageCodexSelectionIsReplacedByTheNextChange) {
    ActionWorld world;
    const CodexAccounts::Account a(world.codexFolder(world.home.path() / ".codex"), world.home.path());
    // Data that does not decode as a selection.
    world.defaults.setData("codexAccounts", "\x01garbage{");
    HelperModel& model = world.build();
    // The undecodable stored data is ignored, and the model starts from the default selection.
    EXPECT_EQ(model.codexSelection(), CodexAccounts::Selection{});
    model.setCodexAccounts({a});
    model.setCodexAccount(a, false);
    // The first change overwrites the stored data with a valid selection that holds only the
    // exclusion.
    EXPECT_EQ(world.storedJson("codexAccounts"),
              nlohmann::json({{"manualDirectories", nlohmann::json::array()}, {"excluded", {a.id()}}}));
}

TEST(HelperModelActionsTest, CodexCreditsTextComesFromTheLastReadingOfACodexCard) {
    ActionWorld world;
    HelperModel& model = world.build();
    // A fixed locale first, so the output does not depend on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto card = [](SubscriptionLimits::Provider provider, const std::string& account) {
        SubscriptionLimits limits;
        limits.provider = provider;
        limits.account = account;
        return limits;
    };
    auto reading = [](std::optional<CodexCredits> credits) {
        CodexPoller::Reading reading;
        reading.credits = std::move(credits);
        return reading;
    };
    const CodexDecimal balance("1234", "567");
    model.setReceivedCodexEntry("with", reading(CodexCredits{true, false, balance}));
    model.setReceivedCodexEntry("unlimited", reading(CodexCredits{false, true, balance}));
    model.setReceivedCodexEntry("without", reading(std::nullopt));
    model.setReceivedCodexEntry("claude-named", reading(CodexCredits{true, false, balance}));
    // The first entry carries a balance, the second is unlimited and gives an empty line, and the
    // third has no credits. A card with no received entry gives nothing. A Claude card gives
    // nothing even when an entry with its account name exists.
    const struct {
        SubscriptionLimits limits;
        std::optional<CodexCredits::Line> line;
    } cases[] = {
        {card(SubscriptionLimits::Provider::codex, "with"), CodexCredits::Line{"1,234.56"}},
        {card(SubscriptionLimits::Provider::codex, "unlimited"), CodexCredits::Line{}},
        {card(SubscriptionLimits::Provider::codex, "without"), std::nullopt},
        {card(SubscriptionLimits::Provider::codex, "no-reading"), std::nullopt},
        {card(SubscriptionLimits::Provider::claude, "claude-named"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(model.codexCreditsText(c.limits), c.line) << c.limits.account;
    }
    // Numbers are written the Korean way whatever the session's language.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Under German the separators stay a comma and a point.
    EXPECT_EQ(model.codexCreditsText(card(SubscriptionLimits::Provider::codex, "with")),
              CodexCredits::Line{"1,234.56"});
    // The default locale is reset so later tests in this process do not inherit German.
    QLocale::setDefault(QLocale::system());
}

} // namespace
} // namespace brimlow::testing
