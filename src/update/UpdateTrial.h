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
// to wait for the version it replaces, and waits. The new release shows that it runs once it has
// finished starting, taken the session's name and run its event loop for a few seconds (confirmAfter):
// it says so on a pipe of the watcher's (reportVariable) and ends the trial. Where another process holds
// the update lock, the watcher, which serves nobody meanwhile, waits for it and ends the trial itself: a
// release that runs is never judged on a step that could not get the lock, and nothing the release does
// before it runs waits for the lock, so no such wait counts against the bound.
//
// Only a failure of the release's own refuses it: it fails at its start (a crash, an error exit, or the
// toolkit's own report that it could not open a platform, noPlatformStatus) or has not shown that it runs
// within the bound, where the release that ran here before opens the platform. The watcher asks that
// release, its own executable, started the same way (openPlatformOption): where it opens, the failure is
// the new release's own; where it cannot either, neither release could run here, and nothing is refused.
// For a failure of its own, the watcher decides so on disk (the trial mark becomes the rollback mark),
// stops what is left of the new release, puts the previous folder back at the same path, remembers the
// build as refused, says so in the log and starts the previous release again. A quit that the user or
// the session asked for (an exit with success, a termination signal, a failure once the session is gone,
// or the name held by another Brimlow) refuses nothing and leaves the trial to the next start; so does a
// start that the machine could not make for want of processes or memory. What the watcher decides goes
// to the standard error it shares with the start that handed over to it, as well as to the log.
//
// A trial that nobody watches any more (the watcher was killed, or the session ended at the swap) is
// picked up by the next start of the release at the path (resumeAtStart): it hands over to a new
// watcher from the kept folder, which starts it again and watches it. A rollback that was decided
// but cut short is finished by any later start that gets the lock, and one that no start can finish now
// is handed to the previous release's watcher, which waits for the lock.
class UpdateTrial {
public:
    // Set for a Brimlow that an update started: it waits for the version it replaces to quit.
    static constexpr const char* restartVariable = "BRIMLOW_RESTARTED_BY_UPDATE";
    // Set by the watcher for the release it starts: the descriptor of the pipe on which that release says
    // that it runs.
    static constexpr const char* reportVariable = "BRIMLOW_TRIAL_REPORT_FD";
    // The watcher's command line: brimlow --update-trial FOLDER BUILD PID
    static constexpr const char* modeOption = "--update-trial";
    // The mode in which a release only opens the platform it would draw on, and quits at once: exit
    // status 0 where it could.
    static constexpr const char* openPlatformOption = "--open-platform";
    // How long the new release runs with the name, once it has finished starting, before it ends its trial.
    static constexpr std::chrono::seconds confirmAfter{3};
    // What a release started by an update exits with when another Brimlow keeps the session's name:
    // no failure of its own.
    static constexpr int nameTakenStatus = 75;
    // What a release exits with when its toolkit could not open a display or any other platform to
    // draw on: neither release could have shown a window there, so it says nothing of this one.
    static constexpr int noPlatformStatus = 76;

    struct Options {
        // The longest the new release may take to end its trial: its wait for the name, its start
        // and confirmAfter, with room for a busy machine.
        std::chrono::milliseconds bound{45'000};
        std::chrono::milliseconds poll{100};
        // The longest the replaced release may take to quit before the new one starts anyway.
        std::chrono::milliseconds replacedQuit{60'000};
        // The longest the release that ran before may take to open the platform.
        std::chrono::milliseconds platformOpening{20'000};
    };

    UpdateTrial(InstallFolder folder, std::uint64_t build, Options options);

    // The arguments that start the watcher for `build` in `folder`, after the executable; `replaced` is
    // the process of the release that was replaced, which the watcher lets quit first.
    static std::vector<std::string> watcherArguments(const InstallFolder& folder, std::uint64_t build,
                                                     pid_t replaced);
    // Starts the watcher of the trial in `folder` from the previous folder's executable, in a session
    // and, where a systemd user manager runs, a scope of its own, as a process that outlives this one;
    // its id, or none when it could not be started.
    static std::optional<pid_t> startWatcher(const InstallFolder& folder, std::uint64_t build,
                                             pid_t replaced) noexcept;
    // The watcher's mode, when `arguments` (without the executable path) ask for it: runs it and gives
    // the exit status, 0 unless the new release was refused.
    static std::optional<int> runMode(const std::vector<std::string>& arguments) noexcept;

    // Once the process `replaced` has quit (or a bound has passed), starts the new release and watches
    // it as above; false when it was refused.
    bool run(pid_t replaced) noexcept;

    enum class Start {
        // Go on starting.
        proceed,
        // A watcher now starts this release again: leave at once.
        handedToWatcher,
        // The previous release is back at the path: start that instead of this process.
        startAgain,
        // This release is being rolled back, and nothing could be started to finish that: leave.
        leave,
    };
    // What the release in `folder` does first when it starts as the application, never waiting for the
    // update lock: finishes a rollback that was begun, drops a trial whose swap never took place, repairs
    // a swap cut short, and hands a trial that nobody watches to a new watcher. While another process
    // holds the lock, the release at the path runs and settles the rest once the lock is free
    // (InstallFolder::settle), unless it is the one being rolled back: then the watcher of the release it
    // replaced finishes the rollback once the lock is free, and starts that. `startedByWatcher`: the
    // restart variable was set.
    static Start resumeAtStart(const InstallFolder& folder, bool startedByWatcher) noexcept;

    // The pipe on which this release, started by a watcher, says that it runs; taken out of the
    // environment (and so out of what this process starts) and closed on exec. None when it was not given.
    static std::optional<FileDescriptor> takeReportChannel() noexcept;
    // Tells the watcher on `channel` that this release runs.
    static void reportRunning(const FileDescriptor& channel) noexcept;

private:
    enum class Outcome { runs, leftOpen, withoutDisplay, failed, hung };
    // `report`: the pipe's end on which the release says that it runs.
    Outcome watch(pid_t started, const FileDescriptor& report) noexcept;
    // How a release that ended on trial is judged from its wait status: a failure at its start (a crash,
    // an error exit, noPlatformStatus) is its own where the release that ran before opens the platform,
    // and where that cannot either is spared (withoutDisplay); a success, a termination signal, a name
    // held by another Brimlow, and a failure once the session is gone are quits it was asked for or could
    // not help.
    Outcome judgeEnding(int status) const noexcept;
    // Whether the release that ran here before, this watcher's own executable, opens the platform here,
    // started as the new release was; one that cannot be started or does not answer in time does not.
    bool knownReleaseOpensPlatform() const noexcept;
    // Decides that the new release failed, stops it while it runs, and puts the previous one back.
    void rollBack(std::optional<pid_t> running) noexcept;

    InstallFolder folder_;
    std::uint64_t build_;
    Options options_;
};

// Starts `executable` with no arguments, with the restart variable set; this process does not wait for it.
// The child's id, or none (with errno telling why) when it could not be started.
std::optional<pid_t> startRestartedRelease(const std::string& executable) noexcept;

} // namespace brimlow
