#pragma once

#include "connectors/OutputTail.h"
#include "platform/ChildProcess.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow {

class CodexCancellation;

// One running `codex app-server`: newline-delimited messages to its standard input, lines from its
// standard output, each wait bounded by a deadline and open to cancellation. Closing it (or
// destroying it) closes its input and ends its whole process group.
class CodexAppServer {
public:
    // The clock of the deadlines; it keeps counting while the machine sleeps.
    struct Clock {
        using duration = std::chrono::nanoseconds;
        using rep = duration::rep;
        using period = duration::period;
        using time_point = std::chrono::time_point<Clock>;
        static constexpr bool is_steady = true;
        static time_point now() noexcept;
    };

    // Starts `executable app-server`. With a Codex home, "CODEX_HOME" names it and it is the working
    // folder. Throws ChildProcessError when the program cannot be started.
    CodexAppServer(const std::filesystem::path& executable,
                   const std::optional<std::filesystem::path>& codexHome);

    // The child's environment: `inherited` ("NAME=value" entries) with "CODEX_HOME" set when a home is
    // given, and the executable's own folder and the usual places of node ahead in "PATH", since an
    // npm-installed codex is a node script that a desktop session's short PATH would not run.
    static std::vector<std::string> environmentFor(const std::filesystem::path& executable,
                                                   const std::optional<std::filesystem::path>& codexHome,
                                                   const std::vector<std::string>& inherited);

    // Writes the message and a line feed. Throws std::system_error when the server's input is closed
    // or fails, CodexPoller::Error (timedOut) at the deadline, and std::system_error with
    // std::errc::operation_canceled on cancellation.
    void send(std::string_view message, Clock::time_point deadline, const CodexCancellation* cancellation);

    // The next non-empty output line (a line feed, a carriage return or both end one), or nothing
    // once the output has ended. Throws like `send`.
    std::optional<std::string> readLine(Clock::time_point deadline, const CodexCancellation* cancellation);

    // The last lines the server wrote to its standard error (at most standardErrorKept bytes, as
    // OutputTail gives them), read until it closes its standard error or `until` passes.
    std::string standardErrorTail(Clock::time_point until);

    // Closes the server's input and ends its process group; harmless when done already.
    void close() noexcept;

    // How much of the server's standard error is kept.
    static constexpr std::size_t standardErrorKept = 4096;

    pid_t pid() const noexcept { return process_.pid(); }

private:
    // Waits until `fd` is ready for `events`; throws at the deadline or on cancellation. Keeps reading
    // the server's standard error meanwhile, so that a talkative server never blocks on it.
    void waitFor(int fd, short events, Clock::time_point deadline, const CodexCancellation* cancellation);
    // Reads what the server's standard error holds now; false once it has ended.
    bool readStandardError();

    ChildProcess process_;
    OutputTail standardError_{standardErrorKept};
    std::string pending_;
    bool outputEnded_ = false;
};

} // namespace brimlow
