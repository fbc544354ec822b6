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
// to wait for the version it replaces, and waits. The new release ends the trial once it has finished
// starting, taken the session's name and run its event loop for a few seconds (confirmAfter).
//
// Only a failure of the release's own refuses it: it crashes or exits with an error while the session
// still runs, it cannot be started from its files, or it has not ended its trial within the bound.
// Then the watcher decides so on disk (the trial mark becomes the rollback mark), stops what is left of
// the new release, puts the previous folder back at the same path, remembers the build as refused, says
// so in the log and starts the previous release again. A quit that the user or the session asked for
// (an exit with success, a termination signal, a crash or an error once the session is gone, or the
// name held by another Brimlow) refuses nothing and leaves the trial to the next start; so does a
// release whose toolkit could not open a display (noPlatformStatus), which the release knows best, an
// ending where no display answers (a text console, ssh without a display, a display whose server is
// gone), where the toolkit would abort whatever the release, and a start that the machine could not
// make for want of processes or memory. The release is started whatever the display check says: the
// check can be wrong, and a release that runs ends its own trial. What the watcher decides goes to the
// standard error it shares with the start that handed over to it, as well as to the log.
//
// A trial that nobody watches any more (the watcher was killed, or the session ended at the swap) is
// picked up by the next start of the release at the path (resumeAtStart): it hands over to a new
// watcher from the kept folder, which starts it again and watches it. A rollback that was decided
// but cut short is finished by any later start.
class UpdateTrial {
public:
    // Set for a Brimlow that an update started: it waits for the version it replaces to quit.
    static constexpr const char* restartVariable = "BRIMLOW_RESTARTED_BY_UPDATE";
    // The watcher's command line: brimlow --update-trial FOLDER BUILD PID
    static constexpr const char* modeOption = "--update-trial";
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
    };
    // What the release in `folder` does first when it starts as the application: finishes a rollback
    // that was begun, drops a trial whose swap never took place, repairs a swap cut short, and hands a
    // trial that nobody watches to a new watcher. `startedByWatcher`: the restart variable was set.
    static Start resumeAtStart(const InstallFolder& folder, bool startedByWatcher) noexcept;

private:
    enum class Outcome { runs, leftOpen, withoutDisplay, failed, hung };
    Outcome watch(pid_t started) noexcept;
    // How a release that ended on trial is judged from its wait status: a crash or an error exit while
    // the session still runs is its own failure; one where no display answers is spared (withoutDisplay);
    // a success, a termination signal, a name held by another Brimlow, and a crash or an error once the
    // session is gone (or where none was named) are quits it was asked for or could not help.
    static Outcome judgeEnding(int status) noexcept;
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
