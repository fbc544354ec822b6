/*
 * Exercises ChildProcess and runWithDeadline by running small /bin/sh scripts and checking their
 * output, exit status, deadlines and what the child inherits. Most tests use runWithDeadline,
 * which feeds the input, reads output to the end and reports an ExitStatus and a timedOut flag. A
 * few spawn a ChildProcess directly to look at its descriptors, its process group or its
 * destructor, and read /proc to see whether a grandchild ended with it.
 */
#include "platform/ChildProcess.h"

#include "support/TemporaryHome.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace brimlow {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The script runs under sh -c, and the remaining options stay value-initialized.
SpawnOptions shell(const std::string& script) {
    return SpawnOptions{"/bin/sh", {"-c", script}, {}, {}};
}

// Whether a process still runs: gone, or a zombie waiting for whoever inherited it, counts as ended.
bool isRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    // The state letter follows ") " after the command name, which may itself hold spaces or
    // parentheses, so it is found from the last ')': for "42 (sleep) S 1 …", close is 9 and
    // line[11] is 'S'.
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

bool endsSoon(pid_t pid) {
    // Polls every 10 ms for at most 2 s; false means the process outlived the wait.
    const auto deadline = Clock::now() + 2s;
    while (isRunning(pid)) {
        if (Clock::now() > deadline) {
            return false;
        }
        usleep(10'000);
    }
    return true;
}

pid_t firstLineAsPid(const std::string& output) {
    // std::stol stops at the first non-digit, so "123\n" gives 123; output that does not start
    // with a number throws.
    return static_cast<pid_t>(std::stol(output));
}

TEST(ChildProcessTest, FeedsInputAndReadsOutputToTheEnd) {
    const RunResult result = runWithDeadline(shell("cat; printf done"), "hello\nworld\n", 5s);
    EXPECT_EQ(result.output, "hello\nworld\ndone");
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, (ExitStatus{true, 0, 0}));
}

TEST(ChildProcessTest, ReportsExitCodesAndSignals) {
    EXPECT_EQ(runWithDeadline(shell("printf x; exit 3"), "", 5s).status, (ExitStatus{true, 3, 0}));
    const RunResult killed = runWithDeadline(shell("kill -TERM $$"), "", 5s);
    EXPECT_FALSE(killed.timedOut);
    EXPECT_EQ(killed.status, (ExitStatus{false, 0, SIGTERM}));
}

TEST(ChildProcessTest, LargeInputToAChildThatWritesFirstDoesNotDeadlock) {
    const std::string input(1 << 20, 'i');
    // The child writes 300000 bytes before it reads any of its 1 MiB input, far more than a pipe
    // holds, so this finishes only if output is drained while input is still being written.
    const RunResult result = runWithDeadline(shell("head -c 300000 /dev/zero; cat"), input, 10s);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.output.size(), 300000u + input.size());
    EXPECT_EQ(result.output.substr(300000), input);
}

TEST(ChildProcessTest, ChildThatIgnoresItsInputIsNoFailure) {
    const std::string input(4 << 20, 'i');
    // The child exits without reading, so writing the 4 MiB input fails partway; that must not
    // turn into an error or a timeout.
    const RunResult result = runWithDeadline(shell("echo early"), input, 5s);
    EXPECT_EQ(result.output, "early\n");
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, (ExitStatus{true, 0, 0}));
}

TEST(ChildProcessTest, DeadlineHoldsWhenAGrandchildKeepsTheOutputOpen) {
    const auto start = Clock::now();
    // The backgrounded sleep keeps the output pipe open after the shell exits, so end of output
    // never comes and only the deadline ends the run; $! prints sleep's pid so its end can be
    // checked.
    const RunResult result = runWithDeadline(shell("sleep 30 & echo $!"), "", 1s);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_TRUE(result.timedOut);
    ASSERT_FALSE(result.output.empty());
    EXPECT_TRUE(endsSoon(firstLineAsPid(result.output)));
}

TEST(ChildProcessTest, DeadlineKillsAGroupThatIgnoresTerminate) {
    const auto start = Clock::now();
    // With TERM ignored, the shell survives the terminate request and must be killed with SIGKILL;
    // "late" never prints, so the output is only the pid line.
    const RunResult result = runWithDeadline(shell("trap '' TERM; echo $$; sleep 30; echo late"), "", 1s);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.output, std::to_string(firstLineAsPid(result.output)) + "\n");
    EXPECT_EQ(result.status, (ExitStatus{false, 0, SIGKILL}));
}

TEST(ChildProcessTest, DestroyingARunningChildEndsItsWholeGroup) {
    pid_t grandchild = -1;
    {
        ChildProcess child = ChildProcess::spawn(shell("sleep 30 & echo $!; wait"));
        std::string line;
        char c;
        // Reads one byte at a time so that no read waits for more than the first line while the
        // shell waits on sleep.
        while (::read(child.outputFd(), &c, 1) == 1 && c != '\n') {
            line += c;
        }
        grandchild = firstLineAsPid(line);
        EXPECT_TRUE(isRunning(grandchild));
        EXPECT_FALSE(child.tryWait());
    }
    // Leaving the block destroyed the still running child; its backgrounded sleep must end with
    // it.
    EXPECT_TRUE(endsSoon(grandchild));
}

TEST(ChildProcessTest, UsesTheGivenEnvironmentAndFolder) {
    testing::TemporaryFolder folder;
    SpawnOptions options = shell("printf '%s|%s|' \"$ONLY\" \"$HOME\"; pwd");
    // The given environment replaces the inherited one entirely, so HOME expands to nothing.
    options.environment = std::vector<std::string>{"ONLY=this one"};
    options.workingDirectory = folder.string();
    EXPECT_EQ(runWithDeadline(options, "", 5s).output, "this one||" + folder.string() + "\n");
}

TEST(ChildProcessTest, StandardErrorGoesToNothingOrToAPipeOfItsOwn) {
    ChildProcess quiet = ChildProcess::spawn(shell("echo lost >&2; echo kept"));
    EXPECT_EQ(quiet.errorFd(), -1);
    quiet.reap();

    SpawnOptions options = shell("echo said >&2; echo kept");
    options.readStandardError = true;
    ChildProcess child = ChildProcess::spawn(options);
    ASSERT_GT(child.errorFd(), 2);
    child.closeInput();
    char buffer[64];
    const ssize_t error = ::read(child.errorFd(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(error, 0))), "said\n");
    const ssize_t output = ::read(child.outputFd(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(output, 0))), "kept\n");
    EXPECT_EQ(child.reap(), (ExitStatus{true, 0, 0}));
    child.closeError();
    EXPECT_EQ(child.errorFd(), -1);
}

TEST(ChildProcessTest, ChildrenGetTheDefaultBrokenPipeDisposition) {
    // Spawning makes this process ignore SIGPIPE; a child must not inherit that.
    const RunResult result = runWithDeadline(SpawnOptions{"/bin/cat", {"/proc/self/status"}, {}, {}}, "", 5s);
    std::istringstream lines(result.output);
    std::string line;
    // ~0ull marks that no SigIgn line was found; the line's hex mask has bit SIGPIPE-1 set when
    // SIGPIPE is ignored.
    unsigned long long ignored = ~0ull;
    while (std::getline(lines, line)) {
        if (line.rfind("SigIgn:", 0) == 0) {
            ignored = std::stoull(line.substr(7), nullptr, 16);
        }
    }
    ASSERT_NE(ignored, ~0ull);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(ChildProcessTest, OwnProcessGroup) {
    ChildProcess child = ChildProcess::spawn(shell("exit 0"));
    // The child leads a process group of its own, which lets a kill reach its grandchildren too.
    EXPECT_EQ(::getpgid(child.pid()), child.pid());
    EXPECT_EQ(child.reap(), (ExitStatus{true, 0, 0}));
}

TEST(ChildProcessTest, ProgramThatCannotStartThrows) {
    try {
        runWithDeadline(SpawnOptions{"/nonexistent/program", {}, {}, {}}, "x", 1s);
        FAIL() << "expected a failure";
    } catch (const ChildProcessError& error) {
        EXPECT_EQ(error.failure(), ChildProcessError::Failure::cannotStart);
        EXPECT_EQ(error.error(), ENOENT);
    }
}

} // namespace
} // namespace brimlow
