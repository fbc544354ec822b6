#include "update/UpdateTrial.h"

#include "platform/Log.h"
#include "platform/ReleaseMarkerFile.h"
#include "platform/SessionPresence.h"
#include "platform/TransientScope.h"
#include "update/UpdateTexts.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace brimlow {

namespace {

// What a stopped new release is given to end on its own before it is killed.
constexpr std::chrono::milliseconds stopGrace{2000};
// How long a second watcher of one trial waits for the first to let go before it leaves the trial to it.
constexpr std::chrono::milliseconds claimPatience{2000};

std::string withBuild(const char* text, std::uint64_t build, const std::string& detail = {}) {
    std::string line = text;
    line.replace(line.find("%1"), 2, std::to_string(build));
    if (const auto at = line.find("%2"); at != std::string::npos) {
        line.replace(at, 2, detail);
    }
    return line;
}

// Whether a process that is not this one's child has ended: it is gone, or only a zombie is left.
bool hasEnded(pid_t process) {
    if (::kill(process, 0) != 0 && errno == ESRCH) {
        return true;
    }
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The state follows the command's name, which is in parentheses and may hold any character.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Whether the process ended within `wait`: a child of this one is reaped, its wait status put in `status`
// when given; any other process has ended once it is gone or a zombie waiting for its own parent.
bool endsWithin(pid_t process, std::chrono::milliseconds wait, int* status = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const pid_t reaped = ::waitpid(process, status, WNOHANG);
        if (reaped == process || (reaped < 0 && errno == ECHILD && hasEnded(process))) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The descriptor that a release started by the watcher finds its report channel at.
constexpr int reportDescriptor = 3;

// Starts `arguments[0]` with the environment of this process, the restart variable set or removed,
// its signals at their defaults; in a session of its own when `ownSession`, so that a terminal's
// hang-up or Ctrl-C that ends its starter does not reach it; with `report` as its report channel when
// given; its output thrown away when `quiet`. None, with errno set, when it could not.
std::optional<pid_t> spawn(std::vector<std::string> arguments, bool restarted, bool ownSession,
                           const FileDescriptor* report = nullptr, bool quiet = false) noexcept {
    try {
        std::vector<std::string> variables;
        const std::string prefix = std::string(UpdateTrial::restartVariable) + "=";
        const std::string reportPrefix = std::string(UpdateTrial::reportVariable) + "=";
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string_view variable(*entry);
            if (!variable.starts_with(prefix) && !variable.starts_with(reportPrefix)) {
                variables.emplace_back(*entry);
            }
        }
        if (restarted) {
            variables.push_back(prefix + "1");
        }
        // Copied to its place in the child, which the copy keeps across the exec; the descriptor itself is
        // closed on exec, so that it never stands at that place already. Without it, the release starts
        // without a channel, as one started by an older watcher does.
        const FileDescriptor moved(report ? ::fcntl(report->get(), F_DUPFD_CLOEXEC, reportDescriptor + 1)
                                          : -1);
        if (moved.get() >= 0) {
            variables.push_back(reportPrefix + std::to_string(reportDescriptor));
        }
        std::vector<char*> environment;
        for (std::string& variable : variables) {
            environment.push_back(variable.data());
        }
        environment.push_back(nullptr);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        // SIGCHLD too: ignored, it would leave a watcher no child to wait for.
        for (const int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
            sigaddset(&defaults, signal);
        }
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        ::posix_spawnattr_setflags(&attributes,
                                   static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                      (ownSession ? POSIX_SPAWN_SETSID : 0)));
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (moved.get() >= 0) {
            ::posix_spawn_file_actions_adddup2(&actions, moved.get(), reportDescriptor);
        }
        if (quiet) {
            for (const int output : {STDOUT_FILENO, STDERR_FILENO}) {
                ::posix_spawn_file_actions_addopen(&actions, output, "/dev/null", O_WRONLY, 0);
            }
        }
        pid_t child = 0;
        const int error =
            ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environment.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
        if (error != 0) {
            errno = error;
            return std::nullopt;
        }
        return child;
    } catch (...) {
        errno = ENOMEM;
        return std::nullopt;
    }
}

// Whether a start failed for want of processes or memory on this machine at the moment, rather than
// for anything in the release's files.
bool lackedResources(int error) {
    return error == EAGAIN || error == ENOMEM;
}

// Whether a program that `signal` ended crashed, rather than was asked to end.
bool isCrash(int signal) {
    switch (signal) {
    case SIGABRT:
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGTRAP:
    case SIGSYS:
        return true;
    default:
        return false;
    }
}

// The watcher's log: it shares the standard error of the start that handed over to it, whose user may
// read the terminal rather than the journal, so every line it writes goes there too.
const Log& watcherLog() {
    static const Log log("update", Log::Echo::standardError);
    return log;
}

// Says how a rollback ended, and starts the release that is back (also when another process finished
// the rollback first).
void reportRollback(const InstallFolder& folder, InstallFolder::Rollback outcome, std::uint64_t build,
                    bool startPrevious) {
    const Log& log = watcherLog();
    switch (outcome) {
    case InstallFolder::Rollback::none:
    case InstallFolder::Rollback::heldUp:
        break;
    case InstallFolder::Rollback::failed:
        log.error(withBuild(UpdateTexts::rollbackFailed, build, folder.previous()));
        return;
    case InstallFolder::Rollback::restored:
    case InstallFolder::Rollback::finished:
        log.error(withBuild(UpdateTexts::rolledBack, build));
        break;
    }
    if (outcome == InstallFolder::Rollback::none && !startPrevious) {
        return;
    }
    if (startPrevious && !startRestartedRelease(folder.executable())) {
        log.error(withBuild(UpdateTexts::previousNotStarted, build, folder.executable()));
    }
}

} // namespace

std::optional<pid_t> startRestartedRelease(const std::string& executable) noexcept {
    return spawn({executable}, true, false);
}

// The watcher serves nobody while it waits for the update lock, so its steps wait for as long as it is taken.
UpdateTrial::UpdateTrial(InstallFolder folder, std::uint64_t build, Options options)
    : folder_(folder.folder(), InstallFolder::LockWait::untilFree), build_(build), options_(options) {}

std::vector<std::string> UpdateTrial::watcherArguments(const InstallFolder& folder, std::uint64_t build,
                                                       pid_t replaced) {
    return {modeOption, folder.folder(), std::to_string(build), std::to_string(replaced)};
}

std::optional<pid_t> UpdateTrial::startWatcher(const InstallFolder& folder, std::uint64_t build,
                                               pid_t replaced) noexcept {
    try {
        std::vector<std::string> arguments = watcherArguments(folder, build, replaced);
        arguments.insert(arguments.begin(), folder.previous() + "/" + InstallFolder::executableName);
        const std::optional<pid_t> watcher = spawn(std::move(arguments), false, true);
        // Out of the unit of the release that starts it, which may stop with that release and take
        // everything in it along; where no systemd user manager runs, it stays where it is.
        if (watcher) {
            TransientScope::moveInto(*watcher);
        }
        return watcher;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<int> UpdateTrial::runMode(const std::vector<std::string>& arguments) noexcept {
    if (arguments.empty() || arguments[0] != modeOption) {
        return std::nullopt;
    }
    const auto number = [](const std::string& text) -> std::optional<std::uint64_t> {
        std::uint64_t value = 0;
        const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || rest != text.data() + text.size() || value == 0) {
            return std::nullopt;
        }
        return value;
    };
    const std::optional<std::uint64_t> build = arguments.size() == 4 ? number(arguments[2]) : std::nullopt;
    const std::optional<std::uint64_t> replaced = arguments.size() == 4 ? number(arguments[3]) : std::nullopt;
    if (!build || !replaced || *replaced > std::uint64_t(std::numeric_limits<pid_t>::max()) ||
        !arguments[1].starts_with('/')) {
        std::fputs("brimlow: --update-trial needs a folder, a build number and a process id.\n", stderr);
        return 2;
    }
    UpdateTrial trial(InstallFolder(arguments[1]), *build, Options{});
    return trial.run(static_cast<pid_t>(*replaced)) ? 0 : 1;
}

bool UpdateTrial::run(pid_t replaced) noexcept {
    const std::optional<FileDescriptor> claim = folder_.claimWatch(claimPatience);
    // The new release takes the session's name, which the replaced one holds until it has quit.
    endsWithin(replaced, options_.replacedQuit);
    if (!claim || folder_.isTrialStale()) {
        // Another watcher (another session's start) watches this trial; once it has settled, or when
        // there is no trial (any more), the release at the path starts in this session as any other, once
        // what is left beside the folder is settled: a release being rolled back never starts.
        const auto deadline = std::chrono::steady_clock::now() + options_.bound + stopGrace * 2;
        while (folder_.isOnTrial() && !folder_.isTrialStale() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(options_.poll);
        }
        const std::optional<std::uint64_t> build = folder_.rollbackBuild();
        reportRollback(folder_, folder_.finishRollback(), build.value_or(build_), false);
        folder_.dropStaleTrial();
        startRestartedRelease(folder_.executable());
        return true;
    }
    const Log& log = watcherLog();
    int channel[2] = {-1, -1};
    if (::pipe2(channel, O_CLOEXEC | O_NONBLOCK) != 0) {
        channel[0] = channel[1] = -1;
    }
    const FileDescriptor report(channel[0]);
    std::optional<pid_t> started;
    int startError = 0;
    {
        // Only the release holds the writing end, so that the pipe ends with it.
        const FileDescriptor writing(channel[1]);
        started = spawn({folder_.executable()}, true, false, writing.get() >= 0 ? &writing : nullptr);
        startError = errno;
    }
    // A machine short of processes or memory says nothing about the release: the trial waits too.
    if (!started && lackedResources(startError)) {
        log.error(withBuild(UpdateTexts::trialNotStarted, build_, std::strerror(startError)));
        return true;
    }
    const Outcome outcome = started ? watch(*started, report) : Outcome::failed;
    switch (outcome) {
    case Outcome::runs:
        // It ends its trial itself once it can; where another process holds the lock, this waits for it.
        if (folder_.isOnTrial() && folder_.confirmTrial(build_)) {
            log.info(UpdateTexts::confirmed);
        }
        return true;
    case Outcome::leftOpen:
        log.info(withBuild(UpdateTexts::trialLeftOpen, build_));
        return true;
    case Outcome::withoutDisplay:
        log.info(withBuild(UpdateTexts::trialWaitsForDisplay, build_));
        return true;
    case Outcome::failed:
    case Outcome::hung:
        break;
    }
    rollBack(outcome == Outcome::hung ? started : std::nullopt);
    return false;
}

namespace {

// Whether the release said on `report` that it runs.
bool saidItRuns(const FileDescriptor& report) {
    char said = 0;
    return report.get() >= 0 && ::read(report.get(), &said, 1) == 1;
}

} // namespace

UpdateTrial::Outcome UpdateTrial::watch(pid_t started, const FileDescriptor& report) noexcept {
    const auto deadline = std::chrono::steady_clock::now() + options_.bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!folder_.isOnTrial() || saidItRuns(report)) {
            return Outcome::runs;
        }
        int status = 0;
        const pid_t reaped = ::waitpid(started, &status, WNOHANG);
        if (reaped == started) {
            // It may have shown that it runs just before it ended.
            if (!folder_.isOnTrial() || saidItRuns(report)) {
                return Outcome::runs;
            }
            return judgeEnding(status);
        }
        if (reaped < 0 && errno == ECHILD) {
            return folder_.isOnTrial() ? Outcome::failed : Outcome::runs;
        }
        std::this_thread::sleep_for(options_.poll);
    }
    // Still starting where the release that ran before cannot open a window either: not held against it,
    // and left to run. It may say that it runs while that is asked.
    const bool opens = knownReleaseOpensPlatform();
    if (!folder_.isOnTrial() || saidItRuns(report)) {
        return Outcome::runs;
    }
    return opens ? Outcome::hung : Outcome::withoutDisplay;
}

UpdateTrial::Outcome UpdateTrial::judgeEnding(int status) const noexcept {
    const bool failedAtStart = WIFSIGNALED(status) ? isCrash(WTERMSIG(status))
                                                   : WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
                                                         WEXITSTATUS(status) != nameTakenStatus;
    if (!failedAtStart) {
        return Outcome::leftOpen;
    }
    // Judged against the release that ran here before, never by a guess: where that cannot open the
    // platform either, neither could run here.
    if (!knownReleaseOpensPlatform()) {
        return Outcome::withoutDisplay;
    }
    return sessionEnded() ? Outcome::leftOpen : Outcome::failed;
}

bool UpdateTrial::knownReleaseOpensPlatform() const noexcept {
    try {
        // The watcher runs from there, so this is its own executable.
        const std::string executable = folder_.previous() + "/" + InstallFolder::executableName;
        // Its answer is its status: the toolkit's reason was printed by the new release already.
        const std::optional<pid_t> opening =
            spawn({executable, openPlatformOption}, true, false, nullptr, true);
        if (!opening) {
            return false;
        }
        // A status that reads as no exit, should nothing be reaped.
        int status = -1;
        if (!endsWithin(*opening, options_.platformOpening, &status)) {
            ::kill(*opening, SIGKILL);
            ::waitpid(*opening, nullptr, 0);
            return false;
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } catch (...) {
        return false;
    }
}

void UpdateTrial::rollBack(std::optional<pid_t> running) noexcept {
    // The decision is on disk before anything acts on it: when the mark is gone instead, the new release
    // has ended its trial meanwhile, and there is nothing to put back.
    if (!folder_.decideRollback()) {
        return;
    }
    if (running) {
        ::kill(*running, SIGTERM);
        if (!endsWithin(*running, stopGrace)) {
            ::kill(*running, SIGKILL);
            endsWithin(*running, stopGrace);
        }
    }
    reportRollback(folder_, folder_.finishRollback(), build_, true);
}

UpdateTrial::Start UpdateTrial::resumeAtStart(const InstallFolder& folder, bool startedByWatcher) noexcept {
    try {
        // None of these waits for the update lock: while another process holds it, what they would
        // change stays for the running release to settle (InstallFolder::settle) or a later start.
        folder.repairInterruptedSwap();
        if (!hasReleaseMarker(folder.folder())) {
            return Start::proceed;
        }
        const std::optional<std::uint64_t> rolledBack = folder.rollbackBuild();
        const InstallFolder::Rollback rollback = folder.finishRollback();
        reportRollback(folder, rollback, rolledBack.value_or(0), false);
        if (rollback == InstallFolder::Rollback::restored) {
            return Start::startAgain;
        }
        if (rollback == InstallFolder::Rollback::heldUp && rolledBack &&
            releaseMarkerBuild(folder.folder()) == rolledBack) {
            // This release is the one being rolled back, which never runs: the watcher of the release it
            // replaced finishes the rollback once the lock is free, and starts that one.
            return startWatcher(folder, *rolledBack, ::getpid()) ? Start::handedToWatcher : Start::leave;
        }
        folder.dropStaleTrial();
        if (startedByWatcher || !folder.isOnTrial() || folder.isWatched() || folder.isTrialStale()) {
            return Start::proceed;
        }
        // Nobody watches this trial any more: the release it replaced watches this one start again.
        const std::optional<std::uint64_t> build = folder.trialBuild();
        if (!build || !startWatcher(folder, *build, ::getpid())) {
            return Start::proceed;
        }
        return Start::handedToWatcher;
    } catch (...) {
        return Start::proceed;
    }
}

std::optional<FileDescriptor> UpdateTrial::takeReportChannel() noexcept {
    const char* named = std::getenv(reportVariable);
    if (!named) {
        return std::nullopt;
    }
    int fd = -1;
    const std::string_view text(named);
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    ::unsetenv(reportVariable);
    // Only a pipe is written to: a descriptor that this process holds for anything else is left alone.
    struct stat info {};
    if (error != std::errc() || rest != text.data() + text.size() || fd < 0 || ::fstat(fd, &info) != 0 ||
        !S_ISFIFO(info.st_mode)) {
        return std::nullopt;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return FileDescriptor(fd);
}

void UpdateTrial::reportRunning(const FileDescriptor& channel) noexcept {
    if (channel.get() >= 0) {
        const char runs = 'r';
        [[maybe_unused]] const ssize_t written = ::write(channel.get(), &runs, 1);
    }
}

} // namespace brimlow
