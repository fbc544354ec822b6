#pragma once

#include "platform/FileDescriptor.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace brimlow {

// A folder of Brimlow's own that self-update replaces whole (such as /opt/brimlow), and what the updater
// keeps beside it, named after it (here for a folder named "brimlow"):
//   .brimlow.previous        the folder a new release replaced, kept until that release has shown it runs
//   .brimlow.trial           present while the installed release has yet to show that; holds its build
//   .brimlow.rollback        the decision that the release on trial failed, until it is undone; its build
//   .brimlow.pending         a verified release that waits for the next start to be installed
//   .brimlow.refused-builds  the builds that could not start here, one a line; never installed again
//   .brimlow-update-XXXXXX   a release being unpacked, or what a crash left of one
//   .brimlow-swap-XXXXXX     for a moment: the test whether the file system can swap two names, or what
//                            a kill during that test left
//   .brimlow-kept-XXXXXX     a verified release kept for the next start while another process held the
//                            lock; the next start that gets the lock makes it the pending one
// Every change is a rename within the parent folder, so the folder at its path is always whole, and a
// folder only ever takes another's place by swapping names with it in one step, so the path is never
// empty: where the file system cannot do that (NFS, most FUSE ones, ZFS before 2.2), nothing is
// replaced. Each change is on disk before the next step relies on it: whatever cuts an update short (a
// killed process, a logout, a power cut), the next start finds a state it can finish from the marks and
// the builds the release markers name. Sessions of one user share the folder: the steps that change what lies
// beside it hold a lock on the parent folder, one process at a time.
class InstallFolder {
public:
    // Whether the steps wait for the update lock while another process holds it. Everything that serves a
    // user never does (a start, the event loop, the status line): a step that finds the lock taken changes
    // nothing and says so, and its caller tries again later. Only the trial's watcher, which serves nobody
    // while it waits, waits for as long as the lock is taken.
    enum class LockWait { never, untilFree };

    static constexpr const char* executableName = "brimlow";
    static constexpr const char* stagingPrefix = ".brimlow-update-";
    static constexpr const char* swapTestPrefix = ".brimlow-swap-";
    static constexpr const char* keptPrefix = ".brimlow-kept-";

    explicit InstallFolder(std::string folder, LockWait wait = LockWait::never);

    const std::string& folder() const noexcept { return folder_; }
    std::string parent() const;
    std::string executable() const;
    std::string previous() const;
    std::string trial() const;
    std::string rollbackMark() const;
    std::string pending() const;
    std::string refusedBuildsFile() const;

    // Whether the two paths swapped names at once; false (with errno) where the file system cannot.
    static bool exchange(const std::string& one, const std::string& other) noexcept;
    // Whether the file system of the parent folder can swap two names in one step, as install and a
    // rollback need: tried on two throwaway folders made there, held as a release being unpacked is
    // (see makeStaging) and removed again; what a kill leaves of them goes with clearAbandonedFolders.
    // Throws std::system_error when they cannot be made: EAGAIN when another process holds the update
    // lock.
    bool canExchangeNames() const;

    // Puts the release ready at `staged` (beside the folder), whose marker names `build`, at the
    // folder's path on trial, and keeps the folder it replaces as the previous one. The trial mark is
    // on disk before the swap, and the new release's files before the mark. Throws std::system_error:
    // EAGAIN while a trial is open, whose previous folder is still needed, while a rollback was open (it
    // is finished here, and the release it put back starts first), or while another process holds the
    // lock; ENOTRECOVERABLE while a rollback stays open that no start could finish (its build cannot be
    // written down as refused, say); EINVAL when `staged` holds another build; EEXIST when the folder holds
    // `build` or a later one already (another session installed it); else why a step failed, such as
    // the swap on a file system that cannot swap two names in one step (mostly EINVAL). The
    // folder at the path is then the one that was there, without a trial, and the new release is at
    // `staged` (or, where moving it back failed, at previous()).
    void install(const std::string& staged, std::uint64_t build) const;

    // The release on trial, `build`, has shown it runs: ends the trial and drops the previous folder.
    // Whether that trial was running and this call ended it; one that another party ended already, or
    // a trial of another build (another session's) or a mark that cannot be read (logged), stays as it is,
    // and so does everything while another process holds the update lock.
    bool confirmTrial(std::uint64_t build) const noexcept;
    // Ends a trial that never began (its watcher could not be started) and puts the previous release
    // back, refusing nothing. Whether it did; not while another process holds the update lock.
    bool abandonTrial() const noexcept;
    // Decides, on disk, that the release on trial failed: the trial mark becomes the rollback mark.
    // False when there was no trial any more (the release confirmed first), or when the mark could not
    // be renamed (logged; the trial stays open).
    bool decideRollback() const noexcept;

    enum class Rollback {
        // No rollback was open.
        none,
        // The previous release is back at the path now.
        restored,
        // The rollback was open and is finished; what is at the path did not change now.
        finished,
        // Nothing to go back to: the release it replaced is missing.
        failed,
        // Another process holds the update lock: nothing changed, and the rollback stays open.
        heldUp,
    };
    // Carries an open rollback through: puts the previous release back at the path, remembers the
    // build as refused, drops the failed release and removes the rollback mark. Each step can be cut
    // short and taken again; every start runs this. The mark stays while the build cannot be written
    // down as refused, and a mark or release marker that cannot be read changes nothing (failed); both
    // are logged.
    Rollback finishRollback() const noexcept;

    // The build of an open rollback, as its mark holds it; a mark that cannot be read is logged and
    // names none.
    std::optional<std::uint64_t> rollbackBuild() const;

    bool isOnTrial() const noexcept;
    // The build on trial, as the mark holds it; none without a mark or with one that holds no build (or
    // that cannot be read, which is logged).
    std::optional<std::uint64_t> trialBuild() const;
    // Whether the trial mark names a build that is not at the path: its swap never took place (cut short
    // between the two), and the release at the path is the one that ran before. Read without the lock.
    bool isTrialStale() const noexcept;
    // A trial mark whose swap never took place is no trial: removes it, and the unswapped release it left
    // as the previous folder. Whether there was one. A mark or release marker that cannot be read leaves
    // everything as it is (logged), and so does another process holding the update lock.
    bool dropStaleTrial() const noexcept;

    // Finishes what an update cut short left beside the folder, which a start that found the lock taken
    // had to leave: a swap cut short, a rollback, a trial whose swap never took place. False while another
    // process holds the update lock, with nothing changed; true once it has done what it could.
    bool settle() const noexcept;
    // Whether anything is left beside the folder that settle would finish. Read without the lock.
    bool isUnsettled() const noexcept;

    // Held by the process watching the trial, for as long as it watches; none when another process
    // watches it for all of `patience`, or there is no trial.
    std::optional<FileDescriptor> claimWatch(std::chrono::milliseconds patience) const noexcept;
    // Whether a process is watching the trial.
    bool isWatched() const noexcept;

    // Puts the previous folder back at the path and removes the release it replaced. Whether it did;
    // where the two cannot swap names in one step, everything stays as it is.
    bool restorePrevious() const noexcept;
    // Drops the previous folder, unless a trial or a rollback (another session's, perhaps) still needs it
    // or another process holds the update lock.
    bool removePrevious() const noexcept;

    // When the path is empty but the previous folder, holding a release, waits beside it (a swap by
    // two renames, as older versions made one, cut short), renames that back. Whether it did.
    bool repairInterruptedSwap() const noexcept;

    // Makes a new folder beside this one to unpack a release into, held against clearAbandonedFolders
    // for as long as the returned descriptor stays open. Throws std::system_error, EAGAIN when another
    // process holds the update lock.
    std::pair<std::string, FileDescriptor> makeStaging() const;
    // Removes the folders that a process killed midway left beside this one: releases it was unpacking
    // and the two folders of its test whether names swap. A folder that a process uses right now (another
    // session of the user, unpacking or testing) holds it, and is left alone. Never waits: while another
    // process holds the update lock, everything stays for a later start.
    void clearAbandonedFolders() const noexcept;
    // Keeps the release at `staged` (made by makeStaging) to be installed by the next start, never
    // waiting for the update lock: with the lock free, as the pending release, in place of one that
    // waited before (true); while another process holds it, under a kept name of its own (false), which
    // takeUpKeptReleases makes the pending one. Throws std::system_error when it can do neither.
    bool keepPending(const std::string& staged) const;
    // Makes the newest release kept while the lock was taken the pending one, where it is newer than that,
    // and removes the others; at every step one of the two is whole at its name. Never waits: while another
    // process holds the update lock, or still holds a kept release, that stays for a later start.
    void takeUpKeptReleases() const noexcept;

    // The builds never to install again: those written down, and that of a rollback still open.
    std::set<std::uint64_t> refusedBuilds() const;
    // Remembers that `build` cannot start here; false (with errno) when that cannot be written down.
    bool refuseBuild(std::uint64_t build) const noexcept;

    // The update lock: while it is held, no other process changes what lies beside the folder.
    // Taken by each step above that does, waiting as the folder's LockWait says; none when another process
    // holds it and the folder does not wait.
    std::optional<FileDescriptor> lock() const noexcept;

private:
    std::string beside(const std::string& suffix) const;
    // The update lock, or std::system_error EAGAIN when another process holds it and the folder does not
    // wait.
    FileDescriptor lockOrFail() const;
    // A new folder beside this one whose name starts with `prefix`, held for as long as the returned
    // descriptor stays open. The caller holds the update lock, which clearAbandonedFolders takes too: it
    // never finds the folder made but not held yet. Throws std::system_error.
    std::pair<std::string, FileDescriptor> makeHeldFolderUnlocked(const char* prefix) const;
    bool removePreviousUnlocked() const noexcept;
    bool restorePreviousUnlocked() const noexcept;
    bool putBackCutSwapUnlocked() const noexcept;
    Rollback finishRollbackUnlocked() const noexcept;
    bool dropStaleTrialUnlocked() const noexcept;
    // Makes the release at `release` the pending one, in place of one that waited before, by one swap of
    // the two names where one waited, so that one of them is whole at every step. Whether it did.
    bool replacePendingUnlocked(const std::string& release) const noexcept;

    std::string folder_;
    LockWait wait_;
};

} // namespace brimlow
