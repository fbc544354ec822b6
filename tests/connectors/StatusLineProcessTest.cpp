// The status-line mode as Claude Code runs it: the real executable, a temporary home, the real shell
// and a session bus of the test's own.
#include "connectors/StatusLineCommand.h"
#include "limits/HomeFolder.h"
#include "limits/LimitsMemory.h"
#include "platform/ChildProcess.h"
#include "platform/SettingsKeys.h"
#include "support/PrivateSessionBus.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// The test process's own environment, which environmentWith copies into each child.
extern char** environ;

namespace brimlow {
namespace {

using namespace std::chrono_literals;

// A status reading with both windows. readingWindows is what it must parse to, and ownLine renders
// that for comparison with the child's output.
const std::string reading =
    R"({"session_id": "s", "rate_limits": {"five_hour": {"used_percentage": 20, "resets_at": 4102444800},)"
    R"( "seven_day": {"used_percentage": 55.5, "resets_at": 4102444800}}})";

const LimitsFile::Windows readingWindows = {{"five_hour", LimitsFile::Window{20, 4102444800}},
                                            {"seven_day", LimitsFile::Window{55.5, 4102444800}}};

// Each test gets a fresh temporary home, with CLAUDE_CONFIG_DIR and BRIMLOW_NEXT_STATUSLINE unset.
// It also gets a bus of its own with a listener that counts limits-changed announcements.
class StatusLineProcessTest : public ::testing::Test {
protected:
    // Runs `brimlow --statusline` plus `arguments` with our environment, `extra` entries replacing ours.
    RunResult run(const std::string& input, std::vector<std::string> arguments = {},
                  const std::vector<std::string>& extra = {}, std::chrono::milliseconds limit = 20s) {
        // --statusline goes first, ahead of any account arguments.
        arguments.insert(arguments.begin(), "--statusline");
        return runWithDeadline(
            SpawnOptions{BRIMLOW_EXECUTABLE, arguments, environmentWith(extra), std::nullopt}, input, limit);
    }

    // Our environment with `extra` entries replacing ours.
    static std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view text(*entry);
            const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) {
                // Names are compared up to and including '=', so an extra PATH entry does not
                // replace a variable such as PATHS whose name PATH merely prefixes.
                return text.substr(0, text.find('=') + 1) == e.substr(0, e.find('=') + 1);
            });
            if (!replaced) {
                environment.emplace_back(*entry);
            }
        }
        // The replacements go last, so an extra entry for a name we do not have is simply added.
        environment.insert(environment.end(), extra.begin(), extra.end());
        return environment;
    }

    std::filesystem::path limitsFile(const std::string& account) const {
        return limitsDirectoryURL() / ("claude-" + account + ".json");
    }

    // Renders with the current wall-clock time in seconds, because statusText takes the moment the
    // line is drawn.
    std::string ownLine(const LimitsFile::Windows& windows,
                        UsageDisplay display = UsageDisplay::remaining) const {
        const double now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        return LimitsMemory::statusText(windows, display, now) + "\n";
    }

    testing::TemporaryHome home;
    // Unset so the account comes from the arguments unless a test sets it.
    testing::ScopedEnvironment noConfigFolder{"CLAUDE_CONFIG_DIR", std::nullopt};
    testing::ScopedEnvironment noChaining{"BRIMLOW_NEXT_STATUSLINE", std::nullopt};
    // A bus of the test's own, so only this test's listener hears the child's announcements.
    testing::PrivateSessionBus bus;
    testing::LimitsChangedListener listener;
};

// One run writes claude-work.json, announces the change once and prints the line built from the
// reading.
TEST_F(StatusLineProcessTest, RecordsAnnouncesAndPrintsItsOwnLine) {
    const RunResult result = run(reading, {"--account", "work"});
    EXPECT_EQ(result.status, (ExitStatus{true, 0, 0}));
    EXPECT_EQ(result.output, ownLine(readingWindows));
    EXPECT_TRUE(std::filesystem::exists(limitsFile("work")));
    EXPECT_EQ(listener.waitFor(1, 5s), 1);
}

// An identical reading right away still prints the line, but it leaves the file's write time alone
// and sends no second announcement within 500 ms.
TEST_F(StatusLineProcessTest, UnchangedReadingWithinFiveMinutesWritesAndAnnouncesNothing) {
    ASSERT_EQ(run(reading).status, (ExitStatus{true, 0, 0}));
    ASSERT_EQ(listener.waitFor(1, 5s), 1);
    const auto written = std::filesystem::last_write_time(limitsFile("default"));

    const RunResult again = run(reading);
    EXPECT_EQ(again.output, ownLine(readingWindows)); // the own line still shows the reading
    EXPECT_EQ(std::filesystem::last_write_time(limitsFile("default")), written);
    EXPECT_EQ(listener.waitFor(2, 500ms), 1);
}

// Each address fails in a different way. Standard error is merged into the output through sh, so
// any message about the bus would break the match with the line alone. The file is removed after
// each run, so the next run must write it again.
TEST_F(StatusLineProcessTest, ABusThatCannotBeReachedChangesNothingElseAndWritesNothingToStandardError) {
    testing::TemporaryFolder folder;
    for (const std::string& address : {"unix:path=" + folder.string() + "/no-bus", std::string("autolaunch:"),
                                       std::string("tcp:host=127.0.0.1")}) {
        // Standard error joins standard output, which must hold the line alone.
        const RunResult result =
            runWithDeadline(SpawnOptions{"/bin/sh",
                                         {"-c", "exec \"$0\" --statusline 2>&1", BRIMLOW_EXECUTABLE},
                                         environmentWith({"DBUS_SESSION_BUS_ADDRESS=" + address}),
                                         std::nullopt},
                            reading, 20s);
        EXPECT_EQ(result.output, ownLine(readingWindows)) << address;
        EXPECT_TRUE(std::filesystem::exists(limitsFile("default"))) << address;
        std::filesystem::remove(limitsFile("default"));
    }
    // Nothing arrives on the test's own bus, because the child was pointed elsewhere.
    EXPECT_EQ(listener.waitFor(1, 300ms), 0);
}

// The used display setting changes the printed line, and the account comes from the .claude-team
// folder as team.
TEST_F(StatusLineProcessTest, AccountFromTheConfigFolderAndTheUsedDisplay) {
    FileSettingsStore().setString(settingKeys::usageDisplay.key, "used");
    const RunResult result = run(reading, {}, {"CLAUDE_CONFIG_DIR=/home/me/.claude-team"});
    EXPECT_EQ(result.output, ownLine(readingWindows, UsageDisplay::used));
    EXPECT_TRUE(std::filesystem::exists(limitsFile("team")));
}

// Input with no usable windows prints a bare newline and exits zero, creates no limits folder and
// announces nothing.
TEST_F(StatusLineProcessTest, NoReadingPrintsTheEmptyOwnLine) {
    for (const std::string input : {"", "not json", R"({"model": {}})"}) {
        const RunResult result = run(input);
        EXPECT_EQ(result.output, "\n") << input;
        EXPECT_EQ(result.status, (ExitStatus{true, 0, 0}));
    }
    EXPECT_FALSE(std::filesystem::exists(limitsDirectoryURL()));
    EXPECT_EQ(listener.waitFor(1, 300ms), 0);
}

// The chained command gets the same input, as head -c 16 shows. Its output has line breaks trimmed
// and one newline added, and empty output gives an empty line rather than the own line.
TEST_F(StatusLineProcessTest, ChainedCommandGetsTheInputAndItsOutputIsTrimmed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(printf '\n\nabc\n\n')", "abc\n"},
        {R"(printf 'a\nb')", "a\nb\n"},
        {"true", "\n"},
        {"printf x; exit 1", "x\n"},
        {"head -c 16", reading.substr(0, 16) + "\n"},
        {"exit 0", "\n"},
    };
    for (const auto& [command, line] : cases) {
        EXPECT_EQ(run(reading, {}, {"BRIMLOW_NEXT_STATUSLINE=" + command}).output, line) << command;
    }
    // The reading is recorded before the chained command runs.
    EXPECT_TRUE(std::filesystem::exists(limitsFile("default")));
}

TEST_F(StatusLineProcessTest, FailingChainedCommandFallsBackToTheOwnLine) {
    // A command killed by a signal, or one that prints bytes that are not UTF-8, falls back to the
    // own line.
    for (const std::string command : {"kill -TERM $$", R"(printf '\377')", "/nonexistent/tool"}) {
        const RunResult result = run(reading, {}, {"BRIMLOW_NEXT_STATUSLINE=" + command});
        // A missing tool is the shell's exit 127 with no output: an empty line, not the own line.
        const std::string expected = command == "/nonexistent/tool" ? "\n" : ownLine(readingWindows);
        EXPECT_EQ(result.output, expected) << command;
    }
    // An empty variable means no chaining, so the own line is printed.
    EXPECT_EQ(run(reading, {}, {"BRIMLOW_NEXT_STATUSLINE="}).output, ownLine(readingWindows));
}

// The chained command leaves a sleep holding the output. The elapsed bounds show the run waits
// about five seconds for it, then prints the own line and still exits zero, well inside the 15 s
// limit.
TEST_F(StatusLineProcessTest, TimeLimitHoldsWhenTheChainedCommandLeavesAGrandchild) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = run(reading, {}, {"BRIMLOW_NEXT_STATUSLINE=sleep 60 & printf started"},
                                 std::chrono::milliseconds(15000));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, (ExitStatus{true, 0, 0}));
    EXPECT_EQ(result.output, ownLine(readingWindows));
    EXPECT_GE(elapsed, 4900ms);
    EXPECT_LT(elapsed, 8s);
}

TEST_F(StatusLineProcessTest, OwnCommandIsNeverChained) {
    const std::string own = std::string("'") + BRIMLOW_EXECUTABLE + "' --statusline";
    // Pointing the variable at this executable's own --statusline is recognised, and the own line
    // is printed directly.
    const RunResult result = run(reading, {}, {"BRIMLOW_NEXT_STATUSLINE=" + own});
    EXPECT_EQ(result.output, ownLine(readingWindows));
    // Even a form we do not recognise runs at most once more: the chained child loses the variable.
    const RunResult unrecognised = run(
        reading, {},
        {"BRIMLOW_NEXT_STATUSLINE=printf chained-; " + std::string(BRIMLOW_EXECUTABLE) + " --statusline"});
    // The chained copy, lacking the variable, prints its own line after the printf.
    EXPECT_EQ(unrecognised.output, "chained-" + ownLine(readingWindows));
}

TEST_F(StatusLineProcessTest, InputBeyondTheLimitIsBadInputAndIsStillReadToTheEnd) {
    // A usable reading, padded with a member of its own to a given length.
    const auto padded = [](std::size_t length) {
        const std::string head = R"({"pad": ")";
        const std::string rest = R"(", )" + reading.substr(1);
        // Fills the pad so the whole text is exactly length bytes: head is 9 bytes and rest is 3
        // bytes plus the reading without its opening brace, and the x's take up the difference.
        return head + std::string(length - head.size() - rest.size(), 'x') + rest;
    };
    // Exactly statuslineInputLimit bytes are accepted and recorded.
    EXPECT_EQ(run(padded(statuslineInputLimit)).output, ownLine(readingWindows));
    // Removed so the run below can be shown to write nothing.
    std::filesystem::remove(limitsFile("default"));
    ASSERT_EQ(listener.waitFor(1, 5s), 1);

    // One byte more: nothing is recorded or chained, and the writer is not left blocked (runWithDeadline
    // would time out writing to a process that stopped reading).
    const RunResult result =
        run(padded(statuslineInputLimit + 1), {}, {"BRIMLOW_NEXT_STATUSLINE=printf chained"});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, (ExitStatus{true, 0, 0}));
    EXPECT_EQ(result.output, "\n");
    EXPECT_FALSE(std::filesystem::exists(limitsFile("default")));
    // The count stays at one, because the refused run announced nothing.
    EXPECT_EQ(listener.waitFor(2, 300ms), 1);
}

TEST_F(StatusLineProcessTest, DeepNestingIsRefusedWithinASmallAddressSpace) {
    // 64 MiB of nesting that never closes: the text alone would fill a quarter of the 256 MiB the
    // process may map, and a tree built from it many times that.
    std::string nested;
    nested.reserve((64 << 20) + 8);
    while (nested.size() < (64 << 20)) {
        nested += R"({"a":)";
    }
    // ulimit -v counts KiB, so 262144 gives the child 256 MiB of address space. The status must be
    // refused, with an empty line and exit zero, rather than the child failing.
    const RunResult result = runWithDeadline(
        SpawnOptions{"/bin/sh",
                     {"-c", "ulimit -v 262144 && exec \"$0\" --statusline", BRIMLOW_EXECUTABLE},
                     std::nullopt,
                     std::nullopt},
        nested, 60s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, (ExitStatus{true, 0, 0}));
    EXPECT_EQ(result.output, "\n");
    EXPECT_FALSE(std::filesystem::exists(limitsDirectoryURL()));
}

TEST_F(StatusLineProcessTest, ANamedPipeInTheLimitsFolderHoldsUpNoWriter) {
    std::filesystem::create_directories(limitsDirectoryURL());
    // A FIFO where the default account's file belongs would block a plain open for reading until
    // some writer appears.
    ASSERT_EQ(::mkfifo(limitsFile("default").c_str(), 0644), 0);

    // The pipe's account and another one store side by side; neither waits for the other.
    ChildProcess piped =
        ChildProcess::spawn(SpawnOptions{BRIMLOW_EXECUTABLE, {"--statusline"}, std::nullopt, std::nullopt});
    // The whole reading is written before input is closed, so the child sees a complete status.
    ASSERT_EQ(::write(piped.inputFd(), reading.data(), reading.size()), static_cast<ssize_t>(reading.size()));
    piped.closeInput();
    const RunResult other = run(reading, {"--account", "work"}, {}, 10s);
    EXPECT_FALSE(other.timedOut);
    EXPECT_TRUE(std::filesystem::is_regular_file(limitsFile("work")));

    // Waits up to ten seconds for the child to end on its own.
    ASSERT_TRUE(piped.waitUntil(std::chrono::steady_clock::now() + 10s))
        << "the status line waited on the pipe";
    EXPECT_EQ(piped.reap(), (ExitStatus{true, 0, 0}));
    // The pipe counted as an unreadable file, which a store replaces.
    EXPECT_TRUE(std::filesystem::is_regular_file(limitsFile("default")));
}

// With our end of its output closed, the child's line has nowhere to go, yet the child must still
// end normally with status zero.
TEST_F(StatusLineProcessTest, ClosedOutputStillEndsWithStatusZero) {
    ChildProcess child =
        ChildProcess::spawn(SpawnOptions{BRIMLOW_EXECUTABLE, {"--statusline"}, std::nullopt, std::nullopt});
    child.closeOutput();
    ASSERT_EQ(::write(child.inputFd(), reading.data(), reading.size()), static_cast<ssize_t>(reading.size()));
    child.closeInput();
    EXPECT_EQ(child.reap(), (ExitStatus{true, 0, 0}));
}

} // namespace
} // namespace brimlow
