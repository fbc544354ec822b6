/*
 * Tests connect and disconnect on a Claude Code settings folder inside a temporary directory.
 * connect writes the status-line command for the chosen executable, moves another tool's command
 * into env as BRIMLOW_NEXT_STATUSLINE, and keeps a backup of the file it first changed; disconnect
 * puts the chained command back or removes the status line. The fixture runs from a build tree, so
 * the installed copy from the shared fixtures is the one written. The other cases cover refused
 * keys and unreadable files, writing nothing when nothing changes, choosing among copies, and
 * keeping links, permissions and the umask.
 */
#include "connectors/ClaudeCodeSetupInstall.h"

#include "ClaudeCodeFixtures.h"
#include "connectors/ClaudeCodeSetup.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace brimlow::ClaudeCodeSetup {
namespace {

using testing::installedBrimlow;
using testing::readText;
using testing::statusLineSettings;
using testing::writeSettingsJSON;
using testing::writeText;

class ClaudeCodeSetupInstallTest : public ::testing::Test {
protected:
    std::filesystem::path settingsPath() const { return folder / "settings.json"; }
    std::filesystem::path backupPath() const { return folder / backupFileName; }
    // Parses the file on each call, so every expectation sees what is on disk at that moment.
    nlohmann::json settings() const { return nlohmann::json::parse(readText(settingsPath())); }
    // Last write time, used to prove that a connect wrote nothing.
    std::filesystem::file_time_type modified() const {
        return std::filesystem::last_write_time(settingsPath());
    }

    testing::TemporaryFolder temporary;
    // SetUp creates this folder but no settings file, so each test starts from an empty folder.
    std::filesystem::path folder = temporary.path() / ".claude";
    // Running from a build tree: not usable, so the installed copy is chosen.
    CommandEnvironment environment = testing::commandEnvironment("/home/dev/brimlow/build/src/brimlow");
    // The exact command written without a key; a key appends " --account" and the key.
    const std::string installedCommand = "'" + installedBrimlow + "' --statusline";

    void SetUp() override { std::filesystem::create_directories(folder); }
};

TEST_F(ClaudeCodeSetupInstallTest, ConnectWithoutSettingsWritesOnlyTheStatusLine) {
    connect(folder, std::nullopt, environment);
    const std::string text = readText(settingsPath());
    // The written file ends with a newline after the closing brace.
    EXPECT_TRUE(text.ends_with("}\n"));
    EXPECT_EQ(
        nlohmann::json::parse(text),
        (nlohmann::json{
            {"statusLine", {{"type", "command"}, {"command", installedCommand}, {"refreshInterval", 60}}}}));
    // With no earlier file there is nothing to back up.
    EXPECT_FALSE(std::filesystem::exists(backupPath()));
    // What was written reads back as registered.
    EXPECT_EQ(folderState(settings(), environment), State::registered);
}

TEST_F(ClaudeCodeSetupInstallTest, ConnectChainsAnotherToolsCommandAndKeepsEverythingElse) {
    // Members in no sorted order, as a user keeps them (often under version control).
    const auto original = nlohmann::ordered_json::parse(R"({
        "zeta": {"nested": [1, 2, 3], "big": 1.5},
        "statusLine": {"padding": 2, "type": "command", "command": "npx other-line --fancy"},
        "env": {"ANTHROPIC_API_KEY": "secret"},
        "alpha": "/path/with/slashes"
    })");
    // The trailing newline matches how connect writes, so only real changes show in the
    // comparison.
    const std::string before = original.dump(2) + "\n";
    writeText(settingsPath(), before);

    connect(folder, "work-3ce75ee2e8b7", environment);

    const std::string text = readText(settingsPath());
    EXPECT_NE(text.find("\"/path/with/slashes\""), std::string::npos); // "/" is not escaped
    // Every member stays where it was, the status line's own ones included; new ones come last.
    auto expected = original;
    // The command is replaced in place, refreshInterval is appended to the status line, and the
    // earlier command moves into the existing env object.
    expected["statusLine"]["command"] = installedCommand + " --account work-3ce75ee2e8b7";
    expected["statusLine"]["refreshInterval"] = 60;
    expected["env"]["BRIMLOW_NEXT_STATUSLINE"] = "npx other-line --fancy";
    EXPECT_EQ(text, expected.dump(2) + "\n");
    // The backup holds the original bytes exactly.
    EXPECT_EQ(readText(backupPath()), before);

    // Restoring gives back the file as it was, byte for byte.
    disconnect(folder, environment);
    EXPECT_EQ(readText(settingsPath()), before);
}

TEST_F(ClaudeCodeSetupInstallTest, ConnectKeepsTheUsersOwnStatusLineMembersWithoutAnEarlierCommand) {
    // A status line with no command: the user's interval of 5 becomes 60 in its place, and the
    // command is appended last.
    writeText(settingsPath(), R"({"statusLine": {"padding": 0, "type": "command", "refreshInterval": 5}})");
    connect(folder, std::nullopt, environment);
    EXPECT_EQ(
        readText(settingsPath()),
        nlohmann::ordered_json(
            {{"statusLine",
              {{"padding", 0}, {"type", "command"}, {"refreshInterval", 60}, {"command", installedCommand}}}})
                .dump(2) +
            "\n");
    // Nothing to chain: restoring removes the status line as before.
    disconnect(folder, environment);
    // The user's padding and type go with the status line, so the backup is not what disconnect
    // restores here.
    EXPECT_EQ(settings(), nlohmann::json::object());
}

// Neither an empty command nor a missing one is chained, so no env member is added.
TEST_F(ClaudeCodeSetupInstallTest, EmptyOrMissingCommandIsNotChained) {
    for (const nlohmann::json& statusLine :
         {nlohmann::json{{"type", "command"}, {"command", ""}}, nlohmann::json{{"type", "command"}}}) {
        std::filesystem::remove_all(folder);
        writeSettingsJSON(folder, {{"statusLine", statusLine}});
        connect(folder, std::nullopt, environment);
        EXPECT_FALSE(settings().contains("env")) << statusLine.dump();
    }
}

TEST_F(ClaudeCodeSetupInstallTest, SecondConnectWritesNothingAndTheBackupIsNeverReplaced) {
    writeSettingsJSON(folder, statusLineSettings("other-tool"));
    const std::string original = readText(settingsPath());
    connect(folder, std::nullopt, environment);
    const auto firstWrite = modified();
    const std::string afterFirst = readText(settingsPath());
    // Backdating by ten seconds makes any rewrite show up in the write time, even within the
    // clock's resolution.
    std::filesystem::last_write_time(settingsPath(), firstWrite - std::chrono::seconds(10));

    connect(folder, std::nullopt, environment);
    EXPECT_EQ(modified(), firstWrite - std::chrono::seconds(10));
    EXPECT_EQ(readText(settingsPath()), afterFirst);

    // A different key rewrites the line but leaves the chained command and the first backup alone.
    connect(folder, "other", environment);
    // The key is added while the chained command and the first backup remain as they were.
    EXPECT_EQ(settings()["statusLine"]["command"], installedCommand + " --account other");
    EXPECT_EQ(settings()["env"]["BRIMLOW_NEXT_STATUSLINE"], "other-tool");
    EXPECT_EQ(readText(backupPath()), original);
}

TEST_F(ClaudeCodeSetupInstallTest, RepairKeepsTheChainedCommand) {
    // The command points at a copy that is gone, which reads as needing repair.
    writeSettingsJSON(folder,
                      {{"statusLine", {{"type", "command"}, {"command", "'/gone/brimlow' --statusline"}}},
                       {"env", {{"BRIMLOW_NEXT_STATUSLINE", "earlier"}}}});
    ASSERT_EQ(folderState(ClaudeCodeSetup::readSettings(folder), environment), State::needsRepair);
    connect(folder, std::nullopt, environment);
    // Repair writes the usable installed command and leaves the earlier chained value alone.
    EXPECT_EQ(settings()["statusLine"]["command"], installedCommand);
    EXPECT_EQ(settings()["env"]["BRIMLOW_NEXT_STATUSLINE"], "earlier");
}

TEST_F(ClaudeCodeSetupInstallTest, OwnCommandIsNeverChained) {
    // Our command under another type is not "registered", but chaining it would make it start itself.
    writeSettingsJSON(folder,
                      {{"statusLine", {{"type", "shell"}, {"command", "'/usr/lib/brimlow' --statusline"}}}});
    connect(folder, std::nullopt, environment);
    EXPECT_FALSE(settings().contains("env"));
}

TEST_F(ClaudeCodeSetupInstallTest, ChoosesTheFirstUsableExecutable) {
    // Running copy usable, so it is chosen; running from media, so the first runnable candidate is
    // chosen; nothing usable, so connect fails with installRequired.
    const std::vector<std::pair<CommandEnvironment, std::optional<std::string>>> cases = {
        {testing::commandEnvironment("/usr/local/bin/brimlow", {"/usr/local/bin/brimlow", installedBrimlow}),
         "/usr/local/bin/brimlow"},
        {testing::commandEnvironment("/media/usb/brimlow", {"/media/usb/brimlow", "/usr/bin/brimlow"}),
         "/usr/bin/brimlow"},
        {testing::commandEnvironment("/media/usb/brimlow", {"/media/usb/brimlow"}), std::nullopt},
    };
    for (const auto& [candidateEnvironment, chosen] : cases) {
        // A fresh folder for each case, so one case's file cannot mask the next.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (chosen) {
            connect(folder, std::nullopt, candidateEnvironment);
            EXPECT_EQ(settings()["statusLine"]["command"], "'" + *chosen + "' --statusline");
        } else {
            try {
                connect(folder, std::nullopt, candidateEnvironment);
                FAIL() << "expected installRequired";
            } catch (const ConnectionError& error) {
                EXPECT_EQ(error.failure(), ConnectionFailure::installRequired);
                EXPECT_STREQ(
                    error.what(),
                    "Brimlow를 /opt/brimlow 또는 ~/.local/opt/brimlow에 설치한 뒤 앱을 다시 열어 주세요.");
            }
            // A failed choice creates no settings file.
            EXPECT_FALSE(std::filesystem::exists(settingsPath()));
        }
    }
}

TEST_F(ClaudeCodeSetupInstallTest, AnInstalledCopyLeftMidSwapByAnUpdateIsPutBackAndChosen) {
    // A file system without an exchange, and a crash between the update's two renames: the installed
    // folder is gone, the release it held waits beside it.
    const std::filesystem::path opt = temporary.path() / "opt";
    const std::filesystem::path kept = opt / ".brimlow.previous";
    // Stands for the previous release kept beside the installed folder, while opt/brimlow itself
    // is missing.
    std::filesystem::create_directories(kept);
    writeText(kept / "brimlow", "#!/bin/sh\n");
    // owner_all includes the execute bit, so the real file test accepts the copy.
    std::filesystem::permissions(kept / "brimlow", std::filesystem::perms::owner_all);
    writeText(kept / "brimlow.release", R"({"version": "1.0.0", "build": "1"})");
    CommandEnvironment fallback = testing::commandEnvironment("/home/dev/brimlow/build/src/brimlow");
    // The only candidate is the missing installed path; the real file test and
    // repairInstalledExecutable must restore it before it can be chosen.
    fallback.installedCandidates = {(opt / "brimlow" / "brimlow").string()};
    // Rejection is off so the temporary folder's location plays no part.
    fallback.rejectDevelopmentLocations = false;
    fallback.isExecutable = isExecutableFile;
    fallback.repairInstalled = repairInstalledExecutable;
    connect(folder, std::nullopt, fallback);
    EXPECT_EQ(settings()["statusLine"]["command"],
              "'" + (opt / "brimlow" / "brimlow").string() + "' --statusline");
    // The kept folder was moved back into place, marker included.
    EXPECT_TRUE(std::filesystem::exists(opt / "brimlow" / "brimlow.release"));
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// Both copies are usable and the running one is not the one in the file, yet the command already
// written is kept.
TEST_F(ClaudeCodeSetupInstallTest, ExistingUsableCommandIsKept) {
    auto twoCopies = testing::commandEnvironment("/usr/bin/brimlow", {"/usr/bin/brimlow", installedBrimlow});
    writeSettingsJSON(folder, statusLineSettings(installedCommand));
    const auto before = modified();
    connect(folder, std::nullopt, twoCopies);
    EXPECT_EQ(settings()["statusLine"]["command"], installedCommand);
    // Keeping the command also means the file is not rewritten.
    EXPECT_EQ(modified(), before);
}

TEST_F(ClaudeCodeSetupInstallTest, KeysThatAreNotAccountKeysAreRefused) {
    // Empty keys, spaces, shell characters, slashes and quotes are refused; a non-ASCII key with a
    // hyphen is accepted.
    for (const std::string key : {"", "a b", "x;rm -rf ~", "$(id)", "a/b", "'q'"}) {
        try {
            connect(folder, key, environment);
            FAIL() << "accepted " << key;
        } catch (const ConnectionError& error) {
            EXPECT_EQ(error.failure(), ConnectionFailure::invalidAccountKey);
        }
    }
    // Refused keys leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(settingsPath()));
    connect(folder, "업무-1", environment);
    EXPECT_EQ(settings()["statusLine"]["command"], installedCommand + " --account 업무-1");
}

TEST_F(ClaudeCodeSetupInstallTest, UnreadableSettingsAreNeverOverwritten) {
    // Valid JSON nested eighty-one levels deep, refused like the truncated text, the array and the
    // text with a comment.
    const std::string deep = R"({"a": )" + std::string(80, '[') + std::string(80, ']') + "}";
    for (const std::string text : {"{\"broken\": ", "[1, 2]", "// comment\n{}", deep.c_str()}) {
        std::filesystem::remove_all(folder);
        writeText(settingsPath(), text);
        try {
            connect(folder, std::nullopt, environment);
            FAIL() << "accepted " << text;
        } catch (const ConnectionError& error) {
            EXPECT_EQ(error.failure(), ConnectionFailure::unreadableSettings);
        }
        // The file keeps its text and no backup is made.
        EXPECT_EQ(readText(settingsPath()), text);
        EXPECT_FALSE(std::filesystem::exists(backupPath()));
    }
    // A named pipe is not read (that would wait for a writer) and not replaced.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // A named pipe in place of the settings file.
    ASSERT_EQ(::mkfifo(settingsPath().c_str(), 0644), 0);
    try {
        connect(folder, std::nullopt, environment);
        FAIL() << "accepted a named pipe";
    } catch (const ConnectionError& error) {
        EXPECT_EQ(error.failure(), ConnectionFailure::unreadableSettings);
    }
    // disconnect also leaves the pipe in place and makes no backup.
    disconnect(folder, environment);
    EXPECT_TRUE(std::filesystem::is_fifo(settingsPath()));
    EXPECT_FALSE(std::filesystem::exists(backupPath()));
    std::filesystem::remove(settingsPath());

    // A file over the size limit (200 MB, sparse) is refused unread, and not replaced.
    writeText(settingsPath(), "{}");
    // Extending the file fills it with zero bytes after "{}", and it is refused by size before it
    // is read.
    std::filesystem::resize_file(settingsPath(), 200'000'000);
    try {
        connect(folder, std::nullopt, environment);
        FAIL() << "accepted a 200 MB file";
    } catch (const ConnectionError& error) {
        EXPECT_EQ(error.failure(), ConnectionFailure::unreadableSettings);
    }
    EXPECT_EQ(std::filesystem::file_size(settingsPath()), 200'000'000u);
    EXPECT_FALSE(std::filesystem::exists(backupPath()));
    std::filesystem::remove(settingsPath());

    // A blank file holds nothing to lose.
    writeText(settingsPath(), "\n");
    connect(folder, std::nullopt, environment);
    EXPECT_EQ(settings()["statusLine"]["command"], installedCommand);
}

TEST_F(ClaudeCodeSetupInstallTest, WritingKeepsPermissionsAndFollowsLinks) {
    // The settings file will be a link to a private file in another folder.
    const std::filesystem::path dotfiles = temporary.path() / "dotfiles/claude-settings.json";
    writeText(dotfiles, R"({"env": {"TOKEN": "secret"}})");
    ::chmod(dotfiles.c_str(), 0600);
    std::filesystem::create_symlink(dotfiles, settingsPath());

    connect(folder, std::nullopt, environment);

    // The link stays a link, and the file it points to receives the new content.
    EXPECT_TRUE(std::filesystem::is_symlink(settingsPath()));
    EXPECT_EQ(nlohmann::json::parse(readText(dotfiles))["statusLine"]["command"], installedCommand);
    struct stat info {};
    ASSERT_EQ(::stat(dotfiles.c_str(), &info), 0);
    // The target's mode, 0600, is unchanged after the write.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(backupPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u); // the backup of a private file is private too
    EXPECT_EQ(readText(backupPath()), R"({"env": {"TOKEN": "secret"}})");
}

TEST_F(ClaudeCodeSetupInstallTest, ConnectOnAMissingFolderFailsAndCreatesNothing) {
    const std::filesystem::path missing = temporary.path() / "missing";
    const std::filesystem::path notAFolder = temporary.path() / "plain-file";
    writeText(notAFolder, "text");
    // A missing folder and a plain file where the folder should be both fail with writeFailed.
    for (const std::filesystem::path& target : {missing, notAFolder}) {
        try {
            connect(target, std::nullopt, environment);
            FAIL() << "expected a write failure for " << target;
        } catch (const ConnectionError& error) {
            EXPECT_EQ(error.failure(), ConnectionFailure::writeFailed) << target;
            // The Korean sentence first, the system's detail after it.
            const std::string text = error.what();
            const std::string sentence(description(ConnectionFailure::writeFailed));
            // rfind at position 0 tests for a prefix; the size check requires some detail after "
            // (".
            EXPECT_EQ(text.rfind(sentence + " (", 0), 0u) << text;
            EXPECT_GT(text.size(), sentence.size() + 3) << text;
        }
    }
    // The missing folder is not created and the plain file keeps its text.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(readText(notAFolder), "text");
}

TEST_F(ClaudeCodeSetupInstallTest, NewSettingsFileFollowsTheUmask) {
    // With umask 027 a new file gets 0666 & ~027, that is 0640.
    const mode_t previous = ::umask(027);
    connect(folder, std::nullopt, environment);
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat(settingsPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ClaudeCodeSetupInstallTest, DisconnectRestoresEveryOwnState) {
    // The current command, a command for a missing copy and a python helper script all count as
    // this program's own; none of these folders has a backup file.
    const std::vector<nlohmann::json> cases = {
        statusLineSettings(installedCommand),
        statusLineSettings("'/gone/brimlow' --statusline"),
        statusLineSettings("python3 /home/me/.brimlow/brimlow.py"),
    };
    for (nlohmann::json settingsCase : cases) {
        // With a chained command, disconnect makes it the status line again and removes env
        // entirely.
        settingsCase["env"] = {{"BRIMLOW_NEXT_STATUSLINE", "earlier"}};
        writeSettingsJSON(folder, settingsCase);
        disconnect(folder, environment);
        EXPECT_EQ(settings(),
                  (nlohmann::json{{"statusLine", {{"type", "command"}, {"command", "earlier"}}}}));

        // Without one, the status line is removed and every other member is kept.
        settingsCase.erase("env");
        settingsCase["keep"] = true;
        writeSettingsJSON(folder, settingsCase);
        disconnect(folder, environment);
        EXPECT_EQ(settings(), (nlohmann::json{{"keep", true}}));
    }
}

TEST_F(ClaudeCodeSetupInstallTest, DisconnectLeavesForeignFoldersUntouched) {
    // Another tool's command and text that is not JSON are both left byte for byte.
    for (const std::string text :
         {R"({"statusLine": {"type": "command", "command": "other"}})", "not json"}) {
        writeText(settingsPath(), text);
        disconnect(folder, environment);
        EXPECT_EQ(readText(settingsPath()), text);
    }
}

} // namespace
} // namespace brimlow::ClaudeCodeSetup
