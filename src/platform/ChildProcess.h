#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace brimlow {

// What to start: the program's path (no search of PATH), the arguments after the program name
// (the child's argv[0] is `executable`), the environment as "NAME=value" entries (nothing: inherit
// ours), the working folder (nothing: inherit ours) and whether its standard error comes to us on a
// pipe (else it goes to /dev/null).
struct SpawnOptions {
    std::string executable;
    std::vector<std::string> arguments;
    std::optional<std::vector<std::string>> environment;
    std::optional<std::string> workingDirectory;
    bool readStandardError = false;
};

// How a child ended: by exit with a code, or by a signal.
struct ExitStatus {
    bool exited = false;
    int code = 0;   // when exited
    int signal = 0; // when ended by a signal

    bool operator==(const ExitStatus&) const = default;
};

class ChildProcessError : public std::runtime_error {
public:
    enum class Failure {
        cannotCreatePipe,
        cannotStart,
    };

    ChildProcessError(Failure failure, int error, const std::string& what)
        : std::runtime_error(what), failure_(failure), error_(error) {}

    Failure failure() const noexcept { return failure_; }
    int error() const noexcept { return error_; } // the errno value behind the failure

private:
    Failure failure_;
    int error_;
};

// A started child in its own process group, with its standard input and output on pipes and its
// standard error on /dev/null or a pipe (SpawnOptions::readStandardError). The pipes are ours alone
// (close-on-exec), so other children never hold them open. The leader is not reaped before the group has been
// dealt with, which keeps the group's id from being reused while we may still signal it. Destroying a child
// that was not reaped ends its whole group (SIGTERM, a short grace, SIGKILL) and reaps it.
//
// Using this class makes the process ignore SIGPIPE (writes to a closed pipe fail with EPIPE
// instead); children get the default disposition back.
class ChildProcess {
public:
    static constexpr std::chrono::milliseconds defaultGrace{250};

    // Throws ChildProcessError when the pipes cannot be made or the program cannot be started.
    static ChildProcess spawn(const SpawnOptions& options);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const noexcept { return pid_; }
    int inputFd() const noexcept { return input_; }   // write end of the child's stdin; -1 once closed
    int outputFd() const noexcept { return output_; } // read end of the child's stdout; -1 once closed
    int errorFd() const noexcept { return error_; }   // read end of the child's stderr; -1 when none
    void closeInput() noexcept;
    void closeOutput() noexcept;
    void closeError() noexcept;

    // The leader's exit status once it has ended, without blocking; the child stays unreaped.
    std::optional<ExitStatus> tryWait();
    // Like tryWait, but blocks until the leader ends or the deadline passes.
    std::optional<ExitStatus> waitUntil(std::chrono::steady_clock::time_point deadline);
    // Blocks until the leader ends and reaps it; the rest of its group is left alone.
    ExitStatus reap();
    // SIGTERM to the whole group, up to `grace` for the leader to end, SIGKILL to the group, reap.
    ExitStatus terminateGroup(std::chrono::milliseconds grace = defaultGrace);

    bool isReaped() const noexcept { return reaped_; }

private:
    ChildProcess() = default;
    void finish() noexcept;
    void release() noexcept;

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    int exitFd_ = -1; // pidfd of the leader, readable once it ended; -1 when the kernel has none
    std::optional<ExitStatus> status_;
    bool reaped_ = true;
};

struct RunResult {
    std::string output;
    ExitStatus status;
    bool timedOut = false;
};

// Starts the program, feeds it `input` and reads its standard output to the end, all within
// `limit`. Input is written without blocking, so a child that writes before it reads cannot
// deadlock us, and a child that exits without reading is no failure. At the deadline the whole
// group is signalled and killed, even when a grandchild still holds the output pipe; the result is
// then marked as timed out and holds what was read so far. Throws ChildProcessError when the
// program cannot be started.
RunResult runWithDeadline(const SpawnOptions& options, std::string_view input,
                          std::chrono::milliseconds limit);

} // namespace brimlow
