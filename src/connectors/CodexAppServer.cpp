/*
 * Runs `codex app-server` as a child process and talks to it over non-blocking pipes. The
 * constructor spawns it with the environment from environmentFor and sets O_NONBLOCK on all three
 * pipes, so send and readLine loop on write and read and call waitFor whenever the kernel answers
 * EAGAIN. waitFor polls the wanted pipe, the cancellation descriptor and standard error together,
 * and drains standard error into an OutputTail while it waits. readLine keeps unconsumed bytes in
 * pending_ between calls and sets outputEnded_ once the output is over. standardErrorTail and
 * close are meant for the end of an exchange.
 */
#include "connectors/CodexAppServer.h"

#include "connectors/CodexCancellation.h"
#include "connectors/CodexPoller.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace brimlow {

namespace fs = std::filesystem;

namespace {

// Where node is usually installed, for codex scripts that start with "#!/usr/bin/env node".
constexpr const char* nodePlaces[] = {"/usr/local/bin", "/usr/bin", "/bin", "/home/linuxbrew/.linuxbrew/bin"};

// Copies each "NAME=value" string of environ in order, stopping at its terminating null pointer.
std::vector<std::string> ownEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

// The working folder is set only with a Codex home; without one the child keeps the folder it
// inherits.
SpawnOptions spawnOptions(const fs::path& executable, const std::optional<fs::path>& codexHome) {
    SpawnOptions options;
    options.executable = executable.string();
    options.arguments = {"app-server"};
    options.environment = CodexAppServer::environmentFor(executable, codexHome, ownEnvironment());
    if (codexHome) {
        options.workingDirectory = codexHome->string();
    }
    // Why a server stopped early is said there.
    options.readStandardError = true;
    return options;
}

[[noreturn]] void throwCancelled() {
    throw std::system_error(std::make_error_code(std::errc::operation_canceled),
                            "codex app-server read cancelled");
}

} // namespace

// CLOCK_BOOTTIME includes time spent suspended, which is why deadlines taken from this clock keep
// running while the machine sleeps.
CodexAppServer::Clock::time_point CodexAppServer::Clock::now() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

// Each fcntl call adds O_NONBLOCK to the pipe's existing flags. Without it, a read or write could
// block with no deadline or cancellation check.
CodexAppServer::CodexAppServer(const fs::path& executable, const std::optional<fs::path>& codexHome)
    : process_(ChildProcess::spawn(spawnOptions(executable, codexHome))) {
    ::fcntl(process_.inputFd(), F_SETFL, ::fcntl(process_.inputFd(), F_GETFL) | O_NONBLOCK);
    ::fcntl(process_.outputFd(), F_SETFL, ::fcntl(process_.outputFd(), F_GETFL) | O_NONBLOCK);
    ::fcntl(process_.errorFd(), F_SETFL, ::fcntl(process_.errorFd(), F_GETFL) | O_NONBLOCK);
}

std::vector<std::string> CodexAppServer::environmentFor(const fs::path& executable,
                                                        const std::optional<fs::path>& codexHome,
                                                        const std::vector<std::string>& inherited) {
    // Folders are added once each, in order. For "/usr/bin/codex" the result is
    // "/usr/bin:/usr/local/bin:/bin:/home/linuxbrew/.linuxbrew/bin", because the second "/usr/bin"
    // is skipped. A bare "codex" has no parent path, so only the node places are added.
    std::vector<std::string> ahead;
    auto putAhead = [&ahead](const std::string& folder) {
        if (std::find(ahead.begin(), ahead.end(), folder) == ahead.end()) {
            ahead.push_back(folder);
        }
    };
    if (executable.has_parent_path()) {
        putAhead(executable.parent_path().string());
    }
    for (const char* place : nodePlaces) {
        putAhead(place);
    }
    std::string path;
    for (const std::string& folder : ahead) {
        path += (path.empty() ? "" : ":") + folder;
    }

    std::vector<std::string> environment;
    // Every inherited PATH value is appended after the folders put ahead, and an empty "PATH="
    // adds nothing. An inherited CODEX_HOME is dropped only when a home is given; without one it
    // passes through unchanged.
    for (const std::string& entry : inherited) {
        if (entry.starts_with("PATH=")) {
            if (entry.size() > 5) {
                path += ":" + entry.substr(5);
            }
        } else if (!(codexHome && entry.starts_with("CODEX_HOME="))) {
            environment.push_back(entry);
        }
    }
    // PATH is always set, even when nothing was inherited.
    environment.push_back("PATH=" + path);
    if (codexHome) {
        environment.push_back("CODEX_HOME=" + codexHome->string());
    }
    return environment;
}

void CodexAppServer::waitFor(int fd, short events, Clock::time_point deadline,
                             const CodexCancellation* cancellation) {
    for (;;) {
        // Rounding up gives a deadline 0.3 ms away one millisecond of polling, so left reaches
        // zero only once the deadline has passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            throw CodexPoller::Error({CodexPoller::Failure::Case::timedOut, {}});
        }
        // poll ignores a negative descriptor, so without a cancellation the second slot never
        // reports.
        pollfd descriptors[3] = {{fd, events, 0},
                                 {cancellation ? cancellation->fd() : -1, POLLIN, 0},
                                 {process_.errorFd(), POLLIN, 0}};
        // poll's own timeout stops while the machine sleeps; short slices let the deadline, which
        // keeps counting, end the wait soon after waking.
        const int ready = ::poll(descriptors, 3, static_cast<int>(std::min<long long>(left, 1'000)));
        if (ready < 0 && errno != EINTR) {
            throw std::system_error(errno, std::system_category(), "poll");
        }
        // Cancellation is checked before readiness, so it wins even when the wanted pipe is ready
        // in the same poll.
        if (descriptors[1].revents != 0) {
            throwCancelled();
        }
        // readStandardError returns false once standard error has ended or failed. Closing it then
        // stops a hung-up pipe from waking each later poll at once.
        if (descriptors[2].revents != 0 && !readStandardError()) {
            process_.closeError();
        }
        // Any event on the wanted pipe returns, including an error or a hang-up, so the caller's
        // next read or write can see the end or the failure itself.
        if (ready > 0 && descriptors[0].revents != 0) {
            return;
        }
    }
}

void CodexAppServer::send(std::string_view message, Clock::time_point deadline,
                          const CodexCancellation* cancellation) {
    // A single write may take only part of the line, so the loop advances `rest` by what was
    // written and writes again.
    std::string line(message);
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        if (process_.inputFd() < 0) {
            throw std::system_error(std::make_error_code(std::errc::broken_pipe),
                                    "writing to codex app-server");
        }
        // A server that has gone away makes this fail with EPIPE; the child runner keeps SIGPIPE from
        // ending our process.
        const ssize_t written = ::write(process_.inputFd(), rest.data(), rest.size());
        if (written > 0) {
            rest.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EAGAIN) {
            waitFor(process_.inputFd(), POLLOUT, deadline, cancellation);
        } else if (written < 0 && errno != EINTR) {
            throw std::system_error(errno, std::system_category(), "writing to codex app-server");
        }
    }
}

std::optional<std::string> CodexAppServer::readLine(Clock::time_point deadline,
                                                    const CodexCancellation* cancellation) {
    for (;;) {
        // Leading line breaks are skipped first, so a "\r\n" pair or a blank line never produces
        // an empty line. Trace of "\r\nabc\r\ndef": two bytes are erased, end is 3, and "abc" is
        // returned; the following "\r\n" stays in pending_ and is skipped on the next call.
        const std::size_t start = pending_.find_first_not_of("\r\n");
        // find_first_not_of gives npos when pending_ holds only line breaks; the min turns that
        // into erasing them all.
        pending_.erase(0, std::min(start, pending_.size()));
        const std::size_t end = pending_.find_first_of("\r\n");
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end);
            return line;
        }
        if (outputEnded_) {
            if (pending_.empty()) {
                return std::nullopt;
            }
            // A last line without a line break is returned once the output has ended, and the next
            // call gives nothing.
            return std::exchange(pending_, {});
        }
        // Checked before every read, so a server that never stops talking still meets the deadline.
        if (cancellation && cancellation->isCancelled()) {
            throwCancelled();
        }
        if (Clock::now() >= deadline) {
            throw CodexPoller::Error({CodexPoller::Failure::Case::timedOut, {}});
        }
        // Reading up to 64 KiB at once lets a large answer arrive in few reads.
        char buffer[65536];
        const ssize_t count = ::read(process_.outputFd(), buffer, sizeof buffer);
        if (count > 0) {
            pending_.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0) {
            outputEnded_ = true;
        } else if (errno == EAGAIN) {
            waitFor(process_.outputFd(), POLLIN, deadline, cancellation);
        } else if (errno != EINTR) {
            // Treating this as the end makes the next pass return what is pending, then nothing,
            // instead of looping on the same error.
            outputEnded_ = true; // an output we cannot read has ended for us
        }
    }
}

bool CodexAppServer::readStandardError() {
    char buffer[4096];
    // A bounded number of reads: a server that writes without pause must not keep us here.
    for (int reads = 0; reads < 64; ++reads) {
        // Returns true after EAGAIN (open but empty for now) or after 64 reads. A count of zero
        // (end of file) or any other error returns false.
        const ssize_t count = ::read(process_.errorFd(), buffer, sizeof buffer);
        if (count > 0) {
            standardError_.append(std::string_view(buffer, static_cast<std::size_t>(count)));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return count < 0 && errno == EAGAIN;
        }
    }
    return true;
}

std::string CodexAppServer::standardErrorTail(Clock::time_point until) {
    // The return value of poll is ignored: the loop reads again either way and stops when standard
    // error ends or the time runs out.
    while (process_.errorFd() >= 0) {
        if (!readStandardError()) {
            process_.closeError();
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd descriptor{process_.errorFd(), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(std::min<long long>(left, 1'000)));
    }
    return standardError_.lines();
}

// Pipes are closed first so that the server sees the end of its input. The group is then ended,
// and any exception from terminateGroup is caught so that close stays noexcept.
void CodexAppServer::close() noexcept {
    process_.closeInput();
    process_.closeOutput();
    process_.closeError();
    try {
        process_.terminateGroup();
    } catch (...) {
        // Ending a group that is gone already changes nothing.
    }
}

} // namespace brimlow
