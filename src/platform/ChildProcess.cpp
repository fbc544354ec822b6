/*
 * Starts a program as a child process with pipes to its standard input and output (and, on
 * request, its standard error), in a process group of its own, and manages it until it is reaped.
 * spawn makes close-on-exec pipes, lifts them above descriptors 0 to 2, has posix_spawn place the
 * child's ends on the standard descriptors, and hands the parent's ends to a ChildProcess. tryWait
 * and waitUntil see an exit without collecting it, so the child stays waitable until reap or
 * terminateGroup collects it. The destructor and move assignment terminate a group not yet reaped.
 * runWithDeadline feeds the input and gathers the output with poll under one deadline, then waits
 * for the exit or kills the group.
 */
#include "platform/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The child inherits this environment when the options give none.
extern char** environ;

namespace brimlow {

namespace {

using Clock = std::chrono::steady_clock;

// A write into a pipe whose reader is gone must fail with EPIPE, not end this process.
void ignoreBrokenPipes() {
    static std::once_flag once;
    // Checked once per process; an installed handler or an existing SIG_IGN is left alone, and
    // only the default action is replaced.
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

// Setting fd to -1 makes a second call do nothing, which finish and closeAll rely on.
void closeQuietly(int& fd) noexcept {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Moves a descriptor above the three standard ones, so that the child's dup2 onto 0 or 1 always
// drops close-on-exec, even when this process runs with a standard descriptor closed.
int aboveStandardDescriptors(int fd) {
    if (fd > 2) {
        return fd;
    }
    // F_DUPFD_CLOEXEC takes the lowest free descriptor of 3 or more and keeps close-on-exec; the
    // old descriptor is closed even on failure, and errno is restored after close so the caller
    // reports the fcntl error.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

int openExitDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    // This descriptor becomes readable when the child exits, so waitUntil can poll it; on -1
    // waitUntil sleeps in 2 ms steps instead.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

ExitStatus statusFromWait(int status) {
    ExitStatus result;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A negative time left becomes 0, and one poll waits at most a minute; callers loop, so a
    // longer deadline takes several waits.
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// A posix_spawn file-actions or attributes object, initialised and destroyed with its owner.
template <typename Object, int (*initialise)(Object*), int (*destroy)(Object*)> class SpawnObject {
public:
    // Copying is deleted so destroy runs exactly once for each initialised object.
    SpawnObject() { initialise(&object_); }
    ~SpawnObject() { destroy(&object_); }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;
    Object* get() { return &object_; }

private:
    Object object_;
};

using SpawnActions = SpawnObject<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init,
                                 ::posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;

// The pointers point into the strings' own buffers, so `strings` must outlive the result; the
// final null ends argv or envp.
std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& s : strings) {
        pointers.push_back(const_cast<char*>(s.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess ChildProcess::spawn(const SpawnOptions& options) {
    ignoreBrokenPipes();

    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int standardError[2] = {-1, -1};
    // All six ends are listed so closeAll reaches each one; standard-error ends that were never
    // opened stay -1 and are skipped.
    const std::initializer_list<int*> ends = {&input[0],  &input[1],         &output[0],
                                              &output[1], &standardError[0], &standardError[1]};
    auto closeAll = [&] {
        for (int* fd : ends) {
            closeQuietly(*fd);
        }
    };
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
        (options.readStandardError && ::pipe2(standardError, O_CLOEXEC) != 0)) {
        const int error = errno;
        closeAll();
        throw ChildProcessError(ChildProcessError::Failure::cannotCreatePipe, error,
                                std::string("cannot create a pipe: ") + std::strerror(error));
    }
    bool moved = true;
    for (int* fd : ends) {
        if (*fd >= 0) {
            *fd = aboveStandardDescriptors(*fd);
            moved = moved && *fd >= 0;
        }
    }
    if (!moved) {
        const int error = errno;
        closeAll();
        throw ChildProcessError(ChildProcessError::Failure::cannotCreatePipe, error,
                                std::string("cannot create a pipe: ") + std::strerror(error));
    }

    // posix_spawn's dup2 onto descriptors 0 and 1 clears close-on-exec there, so only these copies
    // of the pipes survive the exec.
    SpawnActions actions;
    ::posix_spawn_file_actions_adddup2(actions.get(), input[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), output[1], STDOUT_FILENO);
    if (options.readStandardError) {
        ::posix_spawn_file_actions_adddup2(actions.get(), standardError[1], STDERR_FILENO);
    } else {
        ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (options.workingDirectory) {
        ::posix_spawn_file_actions_addchdir_np(actions.get(), options.workingDirectory->c_str());
    }

    // Setting the process group to 0 makes the child lead a new group named by its pid, which
    // terminateGroup signals as -pid. SIGPIPE is reset to its default because this process may
    // ignore it and that would be inherited. The signal mask is emptied as well.
    SpawnAttributes attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    ::posix_spawnattr_setflags(attributes.get(),
                               POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    ::posix_spawnattr_setpgroup(attributes.get(), 0);
    ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    ::posix_spawnattr_setsigmask(attributes.get(), &noneBlocked);

    std::vector<std::string> argumentStrings;
    argumentStrings.reserve(options.arguments.size() + 1);
    // argv[0] is the executable path itself, followed by the arguments.
    argumentStrings.push_back(options.executable);
    argumentStrings.insert(argumentStrings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv = pointersTo(argumentStrings);
    std::vector<char*> envp;
    if (options.environment) {
        envp = pointersTo(*options.environment);
    }

    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, options.executable.c_str(), actions.get(), attributes.get(),
                                     argv.data(), options.environment ? envp.data() : environ);
    // The child's ends are closed here whether or not the spawn worked, so a read of output sees
    // end of file once the child closes its copy.
    closeQuietly(input[0]);
    closeQuietly(output[1]);
    closeQuietly(standardError[1]);
    if (result != 0) {
        closeAll();
        // posix_spawn returns its error number rather than setting errno.
        throw ChildProcessError(ChildProcessError::Failure::cannotStart, result,
                                "cannot start " + options.executable + ": " + std::strerror(result));
    }

    ChildProcess child;
    child.pid_ = pid;
    child.input_ = input[1];
    child.output_ = output[0];
    child.error_ = standardError[0];
    child.exitFd_ = openExitDescriptor(pid);
    // reaped_ false marks a live child that finish must terminate.
    child.reaped_ = false;
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), input_(other.input_), output_(other.output_), error_(other.error_),
      exitFd_(other.exitFd_), status_(other.status_), reaped_(other.reaped_) {
    // release leaves `other` with -1 descriptors and reaped_ true, so its destructor neither
    // closes nor kills anything.
    other.release();
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // This object's own child is closed, terminated and reaped before it takes over `other`'s.
        finish();
        pid_ = other.pid_;
        input_ = other.input_;
        output_ = other.output_;
        error_ = other.error_;
        exitFd_ = other.exitFd_;
        status_ = other.status_;
        reaped_ = other.reaped_;
        other.release();
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    finish();
}

void ChildProcess::finish() noexcept {
    // Pipes are closed first, so the child sees end of file on input before it is signalled.
    closeInput();
    closeOutput();
    closeError();
    if (!reaped_) {
        terminateGroup();
    }
    closeQuietly(exitFd_);
}

void ChildProcess::release() noexcept {
    pid_ = -1;
    input_ = -1;
    output_ = -1;
    error_ = -1;
    exitFd_ = -1;
    status_.reset();
    reaped_ = true;
}

void ChildProcess::closeInput() noexcept {
    closeQuietly(input_);
}

void ChildProcess::closeOutput() noexcept {
    closeQuietly(output_);
}

void ChildProcess::closeError() noexcept {
    closeQuietly(error_);
}

std::optional<ExitStatus> ChildProcess::tryWait() {
    // A cached status avoids another waitid; after a reap, status_ is returned unchanged.
    if (status_ || reaped_) {
        return status_;
    }
    siginfo_t info{};
    int result;
    do {
        // WNOWAIT leaves the child waitable, so its pid cannot be reused while the group is still
        // signalled; with WNOHANG, an si_pid of 0 means it is still running.
        result = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result != 0 && errno == EINTR);
    if (result != 0 || info.si_pid == 0) {
        return std::nullopt;
    }
    ExitStatus status;
    if (info.si_code == CLD_EXITED) {
        status.exited = true;
        status.code = info.si_status;
    } else {
        // With only WEXITED asked for, the remaining codes are killed or dumped, where si_status
        // holds the signal number.
        status.signal = info.si_status;
    }
    status_ = status;
    return status_;
}

std::optional<ExitStatus> ChildProcess::waitUntil(Clock::time_point deadline) {
    for (;;) {
        if (auto status = tryWait()) {
            return status;
        }
        if (reaped_ || Clock::now() >= deadline) {
            return std::nullopt;
        }
        // The poll result is ignored: the loop asks tryWait again in any case.
        if (exitFd_ >= 0) {
            pollfd exit{exitFd_, POLLIN, 0};
            ::poll(&exit, 1, millisecondsUntil(deadline));
        } else {
            std::this_thread::sleep_for(
                std::min<Clock::duration>(std::chrono::milliseconds(2), deadline - Clock::now()));
        }
    }
}

ExitStatus ChildProcess::reap() {
    if (reaped_) {
        return status_.value_or(ExitStatus{});
    }
    int status = 0;
    pid_t result;
    do {
        // waitpid blocks until the exit and is retried on EINTR; on another failure status_ keeps
        // what tryWait saw, or a default ExitStatus.
        result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result == pid_) {
        status_ = statusFromWait(status);
    }
    reaped_ = true;
    closeQuietly(exitFd_);
    return status_.value_or(ExitStatus{});
}

ExitStatus ChildProcess::terminateGroup(std::chrono::milliseconds grace) {
    if (reaped_) {
        return status_.value_or(ExitStatus{});
    }
    // The leader is unreaped, so the group id still belongs to this child's group.
    ::kill(-pid_, SIGTERM);
    // waitUntil returns early if the leader exits during the grace period; SIGKILL is sent anyway,
    // reaching descendants that may still run in the group.
    waitUntil(Clock::now() + grace);
    ::kill(-pid_, SIGKILL);
    return reap();
}

RunResult runWithDeadline(const SpawnOptions& options, std::string_view input,
                          std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    ChildProcess child = ChildProcess::spawn(options);
    RunResult result;

    size_t written = 0;
    // Empty input is closed at once, so the child reads end of file; otherwise the pipe is
    // non-blocking so that a full pipe never holds a write past the deadline.
    if (input.empty()) {
        child.closeInput();
    } else {
        ::fcntl(child.inputFd(), F_SETFL, ::fcntl(child.inputFd(), F_GETFL) | O_NONBLOCK);
    }

    char buffer[65536];
    // The loop ends at end of file or a read error on output, at the deadline, or on a poll error
    // other than EINTR, which leaves timedOut false.
    while (child.outputFd() >= 0) {
        const int wait = millisecondsUntil(deadline);
        if (wait <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd fds[2] = {{child.outputFd(), POLLIN, 0}, {child.inputFd(), POLLOUT, 0}};
        // Once input is closed its descriptor is -1, so only output is polled and fds[1] is not
        // examined.
        const nfds_t count = child.inputFd() >= 0 ? 2 : 1;
        if (::poll(fds, count, wait) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (count == 2 && fds[1].revents != 0) {
            if (fds[1].revents & POLLOUT) {
                // Each write sends at most the buffer's size, 65536 bytes, of what is left; a
                // short write simply advances `written`.
                const size_t chunk = std::min<size_t>(input.size() - written, sizeof buffer);
                const ssize_t n = ::write(child.inputFd(), input.data() + written, chunk);
                if (n > 0) {
                    written += static_cast<size_t>(n);
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    child.closeInput(); // the child stopped reading; that is its right
                }
            } else {
                // Readiness without POLLOUT means an error or hang-up: the child's end of the
                // input pipe is gone.
                child.closeInput();
            }
            if (written == input.size()) {
                child.closeInput();
            }
        }
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(child.outputFd(), buffer, sizeof buffer);
            if (n > 0) {
                result.output.append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                child.closeOutput();
            }
        }
    }
    child.closeInput();
    child.closeOutput();

    // When output ended in time, the rest of the deadline is left for the exit; a timeout either
    // way ends in terminateGroup, otherwise the exited child is reaped.
    if (!result.timedOut && !child.waitUntil(deadline)) {
        result.timedOut = true;
    }
    result.status = result.timedOut ? child.terminateGroup() : child.reap();
    return result;
}

} // namespace brimlow
