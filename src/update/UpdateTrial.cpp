#include "update/UpdateTrial.h"

#include "platform/Log.h"
#include "update/UpdateTexts.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

// Whether the child ended (and was reaped) within `wait`.
bool endsWithin(pid_t child, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const pid_t reaped = ::waitpid(child, nullptr, WNOHANG);
        if (reaped == child || (reaped < 0 && errno == ECHILD)) {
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

std::vector<std::string> UpdateTrial::watcherArguments(const InstallFolder& folder, std::uint64_t build) {
    return {modeOption, folder.folder(), std::to_string(build)};
}

std::optional<int> UpdateTrial::runMode(const std::vector<std::string>& arguments) noexcept {
    if (arguments.empty() || arguments[0] != modeOption) {
        return std::nullopt;
    }
    std::uint64_t build = 0;
    if (arguments.size() != 3 || !arguments[1].starts_with('/')) {
        std::fputs("brimlow: --update-trial needs a folder and a build number.\n", stderr);
        return 2;
    }
    const std::string& text = arguments[2];
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), build);
    if (error != std::errc() || rest != text.data() + text.size() || build == 0) {
        std::fputs("brimlow: --update-trial needs a folder and a build number.\n", stderr);
        return 2;
    }
    UpdateTrial trial(InstallFolder(arguments[1]), build, Options{});
    return trial.run() ? 0 : 1;
}

bool UpdateTrial::run() noexcept {
    const std::optional<pid_t> started = startRestartedRelease(folder_.executable());
    if (started && watch(*started)) {
        return true;
    }
    giveWay(started.value_or(0));
    return false;
}

bool UpdateTrial::watch(pid_t started) noexcept {
    const auto deadline = std::chrono::steady_clock::now() + options_.bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!folder_.isOnTrial()) {
            return true;
        }
        const pid_t reaped = ::waitpid(started, nullptr, WNOHANG);
        if (reaped == started || (reaped < 0 && errno == ECHILD)) {
            // It may have ended its trial just before it ended.
            return !folder_.isOnTrial();
        }
        std::this_thread::sleep_for(options_.poll);
    }
    return !folder_.isOnTrial();
}

void UpdateTrial::giveWay(pid_t started) noexcept {
    if (!folder_.abandonTrial()) {
        // The new release ended its trial in the very moment the watcher gave up on it: it runs.
        if (started > 0 && ::waitpid(started, nullptr, WNOHANG) == 0) {
            return;
        }
    }
    if (started > 0) {
        ::kill(started, SIGTERM);
        if (!endsWithin(started, stopGrace)) {
            ::kill(started, SIGKILL);
            endsWithin(started, stopGrace);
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
