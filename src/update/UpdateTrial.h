#pragma once

#include "platform/InstallFolder.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace brimlow {

// Watches a newly installed release show that it runs, and puts the previous one back when it does not.
//
// After a swap the replaced release waits beside the folder (InstallFolder::previous) with the trial
// mark set. The watcher runs from that replaced release's own executable, as a process of its own (so
// it is the code that ran before, whatever the new release is): it starts the new release, telling it
// to wait for the version it replaces, and waits. The new release ends the trial once it has taken the
// session's name and run its event loop for a few seconds (confirmAfter). If instead it exits, or the
// bound passes first, the watcher ends the trial itself, stops what is left of the new release, puts
// the previous folder back at the same path, remembers the build as refused, says so in the log and
// starts the previous release again. Removing the trial mark decides, once, which of the two won.
class UpdateTrial {
public:
    // Set for a Brimlow that an update started: it waits for the version it replaces to quit.
    static constexpr const char* restartVariable = "BRIMLOW_RESTARTED_BY_UPDATE";
    // The watcher's command line: brimlow --update-trial FOLDER BUILD
    static constexpr const char* modeOption = "--update-trial";
    // How long the new release runs with the name before it ends its trial.
    static constexpr std::chrono::seconds confirmAfter{3};

    struct Options {
        // The longest the new release may take to end its trial: its wait for the name, its start
        // and confirmAfter, with room for a busy machine.
        std::chrono::milliseconds bound{45'000};
        std::chrono::milliseconds poll{100};
        // The longest the replaced release may take to quit before the new one starts anyway.
        std::chrono::milliseconds replacedQuit{60'000};
    };

    UpdateTrial(InstallFolder folder, std::uint64_t build, Options options);

    // The arguments that start the watcher for `build` in `folder`, after the executable; `replaced` is
    // the process of the release that was replaced, which the watcher lets quit first.
    static std::vector<std::string> watcherArguments(const InstallFolder& folder, std::uint64_t build,
                                                     pid_t replaced);
    // The watcher's mode, when `arguments` (without the executable path) ask for it: runs it and gives
    // the exit status, 0 when the new release runs.
    static std::optional<int> runMode(const std::vector<std::string>& arguments) noexcept;

    // Once the process `replaced` has quit (or a bound has passed), starts the new release and waits as
    // above; whether it runs.
    bool run(pid_t replaced) noexcept;

    // Called by a release that cannot start (its application library does not load) in `folder`: when it
    // is on trial with no watcher (the machine went down during the trial, and this start is the next
    // login's), it gives way itself as the watcher would have. Whether it did; a release that a watcher
    // started (the restart variable is set) leaves that to the watcher.
    static bool giveWayUnwatched(const InstallFolder& folder) noexcept;

private:
    enum class Outcome { runs, ended, stillOnTrial };
    Outcome watch(pid_t started) noexcept;
    // Ends the trial as failed, stops the new release while it runs, and puts the previous one back.
    void giveWay(std::optional<pid_t> running) noexcept;
    // Puts the previous release back at the path, refuses the build, says so and starts it again.
    void putPreviousBack() noexcept;

    InstallFolder folder_;
    std::uint64_t build_;
    Options options_;
};

// Starts `executable` with no arguments, with the restart variable set; this process does not wait for it.
// The child's id, or none when it could not be started.
std::optional<pid_t> startRestartedRelease(const std::string& executable) noexcept;

} // namespace brimlow
