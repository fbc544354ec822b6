/*
 * Checks removeLegacyCodexLaunchAgent, which deletes the launch agent plist under the given home.
 * When that file exists, it first runs the given launchctl with bootout for the user's GUI domain.
 * makeLaunchctl writes a shell script that records its arguments, one per line, which shows
 * whether launchctl ran and with what.
 */
#include "desktop/LegacyLaunchAgent.h"
#include "platform/AtomicFile.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace brimlow {
namespace {

namespace fs = std::filesystem;

// A stand-in for launchctl that writes its arguments, one a line, into `record`.
fs::path makeLaunchctl(const fs::path& folder, const fs::path& record) {
    const fs::path program = folder / "launchctl";
    // The redirect overwrites the record on each run, so the record holds the arguments of the
    // last call only.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << "'\n";
    // Read, write and execute for the owner, so the script can run as a program.
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

void writeAgent(const fs::path& home) {
    const fs::path agent = legacyCodexLaunchAgentPath(home);
    fs::create_directories(agent.parent_path());
    std::ofstream(agent) << "<plist/>";
}

TEST(LegacyLaunchAgentTest, UnloadsAndDeletesThePresentFile) {
    testing::TemporaryFolder home;
    const fs::path record = home.path() / "launchctl-arguments";
    const fs::path launchctl = makeLaunchctl(home.path(), record);
    writeAgent(home.path());
    // The path is spelled out here to pin down where legacyCodexLaunchAgentPath places the agent
    // under the home.
    const fs::path agent = home.path() / "Library/LaunchAgents/net.quillonworks.brimlow.codex.plist";

    removeLegacyCodexLaunchAgent(home.path(), launchctl.string());

    EXPECT_FALSE(fs::exists(agent));
    // Three lines are expected: "bootout", the domain gui/<uid>, and the agent's full path.
    EXPECT_EQ(readWholeFile(record.string()),
              "bootout\ngui/" + std::to_string(::getuid()) + "\n" + agent.string() + "\n");
}

TEST(LegacyLaunchAgentTest, WithoutLaunchctlTheFileIsStillDeleted) {
    testing::TemporaryFolder home;
    writeAgent(home.path());
    removeLegacyCodexLaunchAgent(home.path(), (home.path() / "no-such-launchctl").string());
    EXPECT_FALSE(fs::exists(legacyCodexLaunchAgentPath(home.path())));
    // The real default: there is no launchctl here, and the call neither fails nor waits.
    writeAgent(home.path());
    removeLegacyCodexLaunchAgent(home.path());
    EXPECT_FALSE(fs::exists(legacyCodexLaunchAgentPath(home.path())));
}

TEST(LegacyLaunchAgentTest, WithoutTheFileLaunchctlIsNotRun) {
    testing::TemporaryFolder home;
    const fs::path record = home.path() / "launchctl-arguments";
    // No agent was written, so a record file would appear only if launchctl had run.
    removeLegacyCodexLaunchAgent(home.path(), makeLaunchctl(home.path(), record).string());
    EXPECT_FALSE(fs::exists(record));
}

} // namespace
} // namespace brimlow
