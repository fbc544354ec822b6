#include "update/UpdateTrial.h"

#include "platform/Log.h"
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

} // namespace

std::optional<pid_t> startRestartedRelease(const std::string& executable) noexcept {
    try {
        std::vector<std::string> variables;
        const std::string prefix = std::string(UpdateTrial::restartVariable) + "=";
        for (char** entry = environ; entry && *entry; ++entry) {
            if (!std::string_view(*entry).starts_with(prefix)) {
                variables.emplace_back(*entry);
            }
        }
        variables.push_back(prefix + "1");
        std::vector<char*> environment;
        for (std::string& variable : variables) {
            environment.push_back(variable.data());
        }
        environment.push_back(nullptr);
        std::string program = executable;
        char* arguments[] = {program.data(), nullptr};
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGINT);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t child = 0;
        const int error =
            ::posix_spawn(&child, program.c_str(), nullptr, &attributes, arguments, environment.data());
        ::posix_spawnattr_destroy(&attributes);
        if (error != 0) {
            return std::nullopt;
        }
        return child;
    } catch (...) {
        return std::nullopt;
    }
}

UpdateTrial::UpdateTrial(InstallFolder folder, std::uint64_t build, Options options)
    : folder_(std::move(folder)), build_(build), options_(options) {}

std::vector<std::string> UpdateTrial::watcherArguments(const InstallFolder& folder, std::uint64_t build,
                                                       pid_t replaced) {
    return {modeOption, folder.folder(), std::to_string(build), std::to_string(replaced)};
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
    // The new release takes the session's name, which the replaced one holds until it has quit.
    endsWithin(replaced, options_.replacedQuit);
    const std::optional<pid_t> started = startRestartedRelease(folder_.executable());
    if (!started) {
        giveWay(std::nullopt);
        return false;
    }
    const Outcome outcome = watch(*started);
    if (outcome == Outcome::runs) {
        return true;
    }
    giveWay(outcome == Outcome::ended ? std::nullopt : started);
    return false;
}

UpdateTrial::Outcome UpdateTrial::watch(pid_t started) noexcept {
    const auto deadline = std::chrono::steady_clock::now() + options_.bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!folder_.isOnTrial()) {
            return Outcome::runs;
        }
        const pid_t reaped = ::waitpid(started, nullptr, WNOHANG);
        if (reaped == started || (reaped < 0 && errno == ECHILD)) {
            // It may have ended its trial just before it ended.
            return folder_.isOnTrial() ? Outcome::ended : Outcome::runs;
        }
        std::this_thread::sleep_for(options_.poll);
    }
    return folder_.isOnTrial() ? Outcome::stillOnTrial : Outcome::runs;
}

void UpdateTrial::giveWay(std::optional<pid_t> running) noexcept {
    // Removing the mark decides once: when it is gone, the new release has ended its trial meanwhile,
    // and the previous folder with it; there is nothing left to put back.
    if (!folder_.abandonTrial()) {
        return;
    }
    if (running) {
        ::kill(*running, SIGTERM);
        if (!endsWithin(*running, stopGrace)) {
            ::kill(*running, SIGKILL);
            endsWithin(*running, stopGrace);
        }
    }
    putPreviousBack();
}

bool UpdateTrial::giveWayUnwatched(const InstallFolder& folder) noexcept {
    if (std::getenv(restartVariable)) {
        return false;
    }
    try {
        const std::optional<std::uint64_t> build = folder.trialBuild();
        if (!build || !folder.abandonTrial()) {
            return false;
        }
        UpdateTrial(folder, *build, Options{}).putPreviousBack();
        return true;
    } catch (...) {
        return false;
    }
}

void UpdateTrial::putPreviousBack() noexcept {
    const Log log("update");
    if (!folder_.restorePrevious()) {
        log.error(withBuild(UpdateTexts::rollbackFailed, build_, folder_.previous()));
        return;
    }
    folder_.refuseBuild(build_);
    log.error(withBuild(UpdateTexts::rolledBack, build_));
    if (!startRestartedRelease(folder_.executable())) {
        log.error(withBuild(UpdateTexts::previousNotStarted, build_, folder_.executable()));
    }
}

} // namespace brimlow
