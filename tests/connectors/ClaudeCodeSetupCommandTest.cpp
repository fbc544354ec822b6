/*
 * Tests the helpers that build and parse the status-line command, decide whether an executable
 * path may be written into it, and name the installed copies to look for. Building and parsing are
 * tested as a pair: every built command must parse back to its path, and parsing must refuse text
 * outside the forms it accepts. Usability is checked against path patterns, a release marker
 * beside the executable, where a link leads, and the runnable test passed in. The environment
 * tests move HOME and set or clear the installed-copies variable through scoped guards that
 * restore them.
 */
#include "connectors/ClaudeCodeSetupCommand.h"

#include "platform/UserHome.h"
#include "support/TemporaryHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace brimlow::ClaudeCodeSetup {
namespace {

TEST(ClaudeCodeSetupCommandTest, CommandStringQuotesThePathAndAppendsTheKey) {
    // Without a key the command is the single-quoted path followed by the flag alone.
    EXPECT_EQ(statuslineCommand("/usr/bin/brimlow", std::nullopt), "'/usr/bin/brimlow' --statusline");
    EXPECT_EQ(statuslineCommand("/usr/bin/brimlow", "work-3ce75ee2e8b7"),
              "'/usr/bin/brimlow' --statusline --account work-3ce75ee2e8b7");
    // A quote inside the path closes the quoted text, adds an escaped quote and reopens it, so
    // "it's" becomes it'\''s; the parser accepts only this form.
    EXPECT_EQ(statuslineCommand("/opt/it's here/brimlow", std::nullopt),
              "'/opt/it'\\''s here/brimlow' --statusline");
}

TEST(ClaudeCodeSetupCommandTest, EveryBuiltCommandParsesBackToItsPath) {
    // Spaces, both quote kinds, shell substitutions, non-ASCII folders and a trailing space in a
    // folder name must all survive building then parsing, with and without a key.
    for (const std::string path :
         {"/usr/bin/brimlow", "/home/me/My Apps/brimlow", "/opt/it's/brimlow", "/x/''/y", "/tmp/a\"b$(c)`d`",
          "/home/me/업무/brimlow", "/ends with space /brimlow"}) {
        for (const std::optional<std::string>& key :
             {std::optional<std::string>(), std::optional<std::string>("업무-1.a_b")}) {
            EXPECT_EQ(parseStatuslineCommand(statuslineCommand(path, key)), path) << path;
        }
    }
}

TEST(ClaudeCodeSetupCommandTest, ParsingRefusesWhatWeWouldNotHaveWritten) {
    // Plain unquoted paths are accepted, and a key is skipped; a missing, empty, split or
    // shell-like key, any other flag, a relative or bare path, shell characters in an unquoted
    // path, and an unclosed quote each give nullopt.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/usr/bin/brimlow --statusline", "/usr/bin/brimlow"},
        {"/usr/bin/brimlow --statusline --account work", "/usr/bin/brimlow"},
        {"'/a --statusline' --statusline", "/a --statusline"}, // the last occurrence counts
        {"'/usr/bin/brimlow' --statusline --account", std::nullopt},
        {"'/usr/bin/brimlow' --statusline --account ", std::nullopt},
        {"'/usr/bin/brimlow' --statusline --account a b", std::nullopt},
        {"'/usr/bin/brimlow' --statusline --account a;rm", std::nullopt},
        {"'/usr/bin/brimlow' --statusline --account $(id)", std::nullopt},
        {"'/usr/bin/brimlow' --statusline --verbose", std::nullopt},
        {"'/a'\"'\"'b' --statusline", std::nullopt}, // a "'" escaped another way
        {"'relative/brimlow' --statusline", std::nullopt},
        {"brimlow --statusline", std::nullopt},
        {"/usr/bin/my brimlow --statusline", std::nullopt},
        {"/usr/bin/brimlow;id --statusline", std::nullopt},
        {"' --statusline", std::nullopt},
        {"/usr/bin/brimlow", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [command, expected] : cases) {
        EXPECT_EQ(parseStatuslineCommand(command), expected) << command;
    }
}

// Builds settings whose status line has the given type and command, so each case varies only those
// two.
TEST(ClaudeCodeSetupCommandTest, RecognisesOwnCommandByRunningExecutableOrName) {
    auto settings = [](const std::string& type, const std::string& command) {
        return nlohmann::json{{"statusLine", {{"type", type}, {"command", command}}}};
    };
    const std::string running = "/work/out/brimlow-dev";
    // A command naming the running executable gives that executable back.
    EXPECT_EQ(ownCommandExecutable(settings("command", "'/work/out/brimlow-dev' --statusline"), running),
              running);
    // A different path is still recognised when its file name matches; /usr/bin/other is not.
    EXPECT_EQ(ownCommandExecutable(settings("command", "'/opt/brimlow/brimlow' --statusline"), running),
              "/opt/brimlow/brimlow");
    // The type must be "command", the status line must be an object, and the settings must be an
    // object; otherwise the result is nullopt.
    EXPECT_EQ(ownCommandExecutable(settings("script", "'/opt/brimlow/brimlow' --statusline"), running),
              std::nullopt);
    EXPECT_EQ(ownCommandExecutable(settings("command", "'/usr/bin/other' --statusline"), running),
              std::nullopt);
    EXPECT_EQ(ownCommandExecutable(nlohmann::json{{"statusLine", "x"}}, running), std::nullopt);
    EXPECT_EQ(ownCommandExecutable(nlohmann::json::array(), running), std::nullopt);
}

// Removable media, mounts and mounted images are refused even without rejecting development
// locations; build trees and temporary folders are refused only when rejection is asked.
TEST(ClaudeCodeSetupCommandTest, UsableExecutableRules) {
    const auto always = [](const std::string&) { return true; };
    const auto never = [](const std::string&) { return false; };
    const std::vector<std::tuple<std::string, bool, bool>> cases = {
        // path, reject development locations, usable
        {"/usr/bin/brimlow", true, true},
        {"/media/me/usb/brimlow", false, false},
        {"/run/media/me/usb/brimlow", false, false},
        {"/mnt/share/brimlow", false, false},
        {"/tmp/.mount_brimlowXYZ/usr/bin/brimlow", false, false},
        {"/home/me/src/brimlow/build/src/brimlow", true, false},
        {"/home/me/src/brimlow/build/src/brimlow", false, true},
        {"/home/me/src/brimlow/build-release/src/brimlow", true, false},
        {"/home/me/src/builder/brimlow", true, true},
        {"/tmp/brimlow", true, false},
        {"/tmp/brimlow", false, true},
        {"/var/tmp/brimlow", true, false},
    };
    for (const auto& [path, reject, usable] : cases) {
        EXPECT_EQ(isUsableExecutable(path, reject, always), usable) << path << " reject=" << reject;
    }
    // An accepted location still fails when the runnable test says no.
    EXPECT_FALSE(isUsableExecutable("/usr/bin/brimlow", true, never));
}

TEST(ClaudeCodeSetupCommandTest, AnInstalledCopyIsUsableWhereverItWasInstalled) {
    // Real folders under the temporary folder: a build tree and a plain one, each with and without the
    // release marker that installing writes.
    testing::TemporaryFolder root;
    const auto always = [](const std::string&) { return true; };
    // Creates the folder, writes the release marker when asked, and returns the path of the
    // executable beside it; the executable itself is never created because the runnable test
    // always agrees.
    const auto make = [&](const std::string& folder, bool marked) {
        std::filesystem::create_directories(root.path() / folder);
        if (marked) {
            std::ofstream(root.path() / folder / "brimlow.release")
                << R"({"version": "1.0.0", "build": "1"})";
        }
        return (root.path() / folder / "brimlow").string();
    };
    // With rejection on, the marker decides: marked folders pass even inside a build tree, and
    // unmarked ones fail.
    EXPECT_TRUE(isUsableExecutable(make("installed", true), true, always));
    EXPECT_TRUE(isUsableExecutable(make("build/stage", true), true, always));
    EXPECT_FALSE(isUsableExecutable(make("unpacked", false), true, always));
    EXPECT_FALSE(isUsableExecutable(make("build/src", false), true, always));
    // Only a marker beside the executable counts, and only a regular file.
    EXPECT_FALSE(isUsableExecutable(make("installed/bin", false), true, always));
    // A marker that is a link to a real marker does not count.
    make("linked", false);
    std::filesystem::create_symlink(root.path() / "installed" / "brimlow.release",
                                    root.path() / "linked" / "brimlow.release");
    EXPECT_FALSE(isUsableExecutable((root.path() / "linked" / "brimlow").string(), true, always));
    // A folder named like the marker does not count either.
    std::filesystem::create_directories(root.path() / "folder" / "brimlow.release");
    EXPECT_FALSE(isUsableExecutable((root.path() / "folder" / "brimlow").string(), true, always));
    // Still runnable only when it is.
    EXPECT_FALSE(isUsableExecutable(make("installed", true), true, [](const std::string&) { return false; }));
}

TEST(ClaudeCodeSetupCommandTest, UsabilityLooksAtWhereALinkLeads) {
    // A link in a temporary folder to an installed program is judged by where it leads, and run by its
    // own path.
    testing::TemporaryFolder folder;
    const std::filesystem::path link = folder.path() / "brimlow";
    // The link's target is resolved from /bin/sh, so it lies outside any rejected place, and the
    // real file test decides whether it runs.
    std::filesystem::create_symlink(std::filesystem::canonical("/bin/sh"), link);
    EXPECT_TRUE(isUsableExecutable(link.string(), true, isExecutableFile));
    // A missing path fails even with rejection off.
    EXPECT_FALSE(isUsableExecutable((folder.path() / "missing").string(), false, isExecutableFile));
}

TEST(ClaudeCodeSetupCommandTest, ExecutableFileTest) {
    testing::TemporaryFolder folder;
    const std::string script = (folder.path() / "run").string();
    std::ofstream(script) << "#!/bin/sh\n";
    // A newly written file has no execute bits whatever the umask, so it fails until chmod 0755.
    EXPECT_FALSE(isExecutableFile(script));
    ::chmod(script.c_str(), 0755);
    EXPECT_TRUE(isExecutableFile(script));
    // A folder and a missing path both fail.
    EXPECT_FALSE(isExecutableFile(folder.string()));
    EXPECT_FALSE(isExecutableFile(script + "-missing"));
}

TEST(ClaudeCodeSetupCommandTest, CurrentEnvironmentNamesTheRunningExecutable) {
    testing::TemporaryHome home;
    // HOME is moved and the copies variable is unset, so the usual list is used; the per-user
    // entries must therefore come from the real home and not from the moved HOME.
    testing::ScopedEnvironment movedHome("HOME", home.home());
    testing::ScopedEnvironment usualPlaces(installedCopiesVariable, std::nullopt);
    const CommandEnvironment environment = CommandEnvironment::current();
    // The executable is the resolved path of this test binary.
    EXPECT_EQ(environment.executable, std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_TRUE(environment.rejectDevelopmentLocations);
    // The installed folders first, everyone's before the user's; the per-user copies are under the real
    // home folder, never under BRIMLOW_HOME or $HOME.
    EXPECT_EQ(
        environment.installedCandidates,
        (std::vector<std::string>{
            "/opt/brimlow/brimlow", realUserHomeDirectory() + "/.local/opt/brimlow/brimlow",
            "/usr/local/bin/brimlow", realUserHomeDirectory() + "/.local/bin/brimlow", "/usr/bin/brimlow"}));
}

TEST(ClaudeCodeSetupCommandTest, TheInstalledCopiesCanBeNamedInThePlaceOfTheUsualOnes) {
    // An empty value gives no copies at all rather than the usual list; empty and relative entries
    // are dropped and the order is kept.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {"/srv/brimlow/brimlow", {"/srv/brimlow/brimlow"}},
        {"/a/brimlow::relative/brimlow:/b/brimlow:", {"/a/brimlow", "/b/brimlow"}},
        {"./brimlow", {}},
    };
    for (const auto& [value, copies] : cases) {
        EXPECT_EQ(installedCopies(value.c_str()), copies) << value;
        // The same value set in the environment must reach current() unchanged.
        testing::ScopedEnvironment named(installedCopiesVariable, value);
        EXPECT_EQ(CommandEnvironment::current().installedCandidates, copies) << value;
    }
    // An unset variable, passed as nullptr, falls back to the usual list, which begins with the
    // installed folder.
    EXPECT_EQ(installedCopies(nullptr).front(), "/opt/brimlow/brimlow");
}

} // namespace
} // namespace brimlow::ClaudeCodeSetup
