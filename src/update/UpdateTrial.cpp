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
#include <fstream>
#include <limits>
#include <spawn.h>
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

// Whether the process ended within `wait`: a child of this one is reaped; any other process has ended
// once it is gone or a zombie waiting for its own parent.
bool endsWithin(pid_t process, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const pid_t reaped = ::waitpid(process, nullptr, WNOHANG);
        if (reaped == process || (reaped < 0 && errno == ECHILD && hasEnded(process))) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Starts `arguments[0]` with the environment of this process, the restart variable set or removed,
// its signals at their defaults; in a session of its own when `ownSession`, so that a terminal's
// hang-up or Ctrl-C that ends its starter does not reach it. None, with errno set, when it could not.
std::optional<pid_t> spawn(std::vector<std::string> arguments, bool restarted, bool ownSession) noexcept {
    try {
        std::vector<std::string> variables;
        const std::string prefix = std::string(UpdateTrial::restartVariable) + "=";
        for (char** entry = environ; entry && *entry; ++entry) {
            if (!std::string_view(*entry).starts_with(prefix)) {
                variables.emplace_back(*entry);
            }
        }
        if (restarted) {
            variables.push_back(prefix + "1");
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
        pid_t child = 0;
        const int error =
            ::posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), environment.data());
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

UpdateTrial::UpdateTrial(InstallFolder folder, std::uint64_t build, Options options)
    : folder_(std::move(folder)), build_(build), options_(options) {}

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
    if (!claim || folder_.dropStaleTrial()) {
        // Another watcher (another session's start) watches this trial; once it has settled, or when
        // there is no trial (any more), the release at the path starts in this session as any other.
        const auto deadline = std::chrono::steady_clock::now() + options_.bound + stopGrace * 2;
        while (folder_.isOnTrial() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(options_.poll);
        }
        const std::optional<std::uint64_t> build = folder_.rollbackBuild();
        reportRollback(folder_, folder_.finishRollback(), build.value_or(build_), false);
        startRestartedRelease(folder_.executable());
        return true;
    }
    const Log& log = watcherLog();
    const std::optional<pid_t> started = startRestartedRelease(folder_.executable());
    const int startError = errno;
    // A machine short of processes or memory says nothing about the release: the trial waits too.
    if (!started && lackedResources(startError)) {
        log.error(withBuild(UpdateTexts::trialNotStarted, build_, std::strerror(startError)));
        return true;
    }
    const Outcome outcome = started ? watch(*started) : Outcome::failed;
    switch (outcome) {
    case Outcome::runs:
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

UpdateTrial::Outcome UpdateTrial::watch(pid_t started) noexcept {
    const auto deadline = std::chrono::steady_clock::now() + options_.bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!folder_.isOnTrial()) {
            return Outcome::runs;
        }
        int status = 0;
        const pid_t reaped = ::waitpid(started, &status, WNOHANG);
        if (reaped == started) {
            // It may have ended its trial just before it ended.
            if (!folder_.isOnTrial()) {
                return Outcome::runs;
            }
            return judgeEnding(status);
        }
        if (reaped < 0 && errno == ECHILD) {
            return folder_.isOnTrial() ? Outcome::failed : Outcome::runs;
        }
        std::this_thread::sleep_for(options_.poll);
    }
    if (!folder_.isOnTrial()) {
        return Outcome::runs;
    }
    // Still starting where no window can open: not held against it, and left to run.
    return sessionPresence() == SessionPresence::withoutDisplay ? Outcome::withoutDisplay : Outcome::hung;
}

UpdateTrial::Outcome UpdateTrial::judgeEnding(int status) noexcept {
    // The release says itself that its toolkit found nothing to draw on, whatever the check below finds.
    if (WIFEXITED(status) && WEXITSTATUS(status) == noPlatformStatus) {
        return Outcome::withoutDisplay;
    }
    const bool ownFailure = WIFSIGNALED(status) ? isCrash(WTERMSIG(status))
                                                : WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
                                                      WEXITSTATUS(status) != nameTakenStatus;
    if (!ownFailure) {
        return Outcome::leftOpen;
    }
    // Where no display answers, the toolkit aborts whatever the release; the check may be wrong, so it
    // only ever spares a release, never refuses one.
    switch (sessionPresence()) {
    case SessionPresence::withoutDisplay:
        return Outcome::withoutDisplay;
    case SessionPresence::gone:
        return Outcome::leftOpen;
    case SessionPresence::running:
        break;
    }
    return Outcome::failed;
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
        folder.dropStaleTrial();
        if (startedByWatcher || !folder.isOnTrial() || folder.isWatched()) {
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

} // namespace brimlow
