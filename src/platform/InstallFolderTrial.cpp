// The steps of a release's trial and of its rollback: ending the trial, deciding and carrying through
// a rollback, and what a start finds of either.
#include "platform/InstallFolder.h"

#include "platform/DiskSync.h"
#include "platform/FolderRemoval.h"
#include "platform/InstallFolderFiles.h"
#include "platform/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace brimlow {

using namespace InstallFolderFiles;

bool InstallFolder::confirmTrial(std::uint64_t build) const noexcept {
    const std::optional<FileDescriptor> held = lock();
    if (!held) {
        return false;
    }
    try {
        if (buildOfMark(trial()) != build) {
            return false;
        }
    } catch (const std::system_error& error) {
        logUnread(error);
        return false;
    }
    // Removing the mark is what decides, once, between the release that runs and the one watching it.
    if (::unlink(trial().c_str()) != 0) {
        return false;
    }
    syncFolder(parent());
    removePreviousUnlocked();
    syncFolder(parent());
    return true;
}

bool InstallFolder::abandonTrial() const noexcept {
    const std::optional<FileDescriptor> held = lock();
    if (!held || !isOnTrial()) {
        return false;
    }
    // The previous release is back before the mark goes: cut short in between, the mark names a build
    // that is not at the path, which dropStaleTrial clears.
    if (!restorePreviousUnlocked()) {
        return false;
    }
    ::unlink(trial().c_str());
    syncFolder(parent());
    return true;
}

bool InstallFolder::decideRollback() const noexcept {
    if (::rename(trial().c_str(), rollbackMark().c_str()) != 0) {
        // Without the mark the release confirmed first; any other failure leaves the trial open, for the
        // next start to watch again.
        if (const int error = errno; error != ENOENT) {
            Log("update").error(
                "새 버전을 되돌리기로 한 결정을 기록하지 못해서 시험 실행을 그대로 두었어요: " + trial() +
                " (" + std::strerror(error) + ")");
        }
        return false;
    }
    syncFolder(parent());
    return true;
}

InstallFolder::Rollback InstallFolder::finishRollback() const noexcept {
    if (isMissing(rollbackMark())) {
        return Rollback::none;
    }
    const std::optional<FileDescriptor> held = lock();
    if (!held) {
        return Rollback::heldUp;
    }
    return finishRollbackUnlocked();
}

InstallFolder::Rollback InstallFolder::finishRollbackUnlocked() const noexcept {
    // A mark or a release marker that cannot be read changes nothing: taken for a missing one, it could
    // drop the release to go back to. The mark stays for the next start.
    try {
        const std::optional<std::uint64_t> marked = buildOfMark(rollbackMark());
        if (isMissing(rollbackMark())) {
            return Rollback::none;
        }
        Rollback outcome = Rollback::finished;
        bool recorded = true;
        if (marked) {
            const std::uint64_t build = *marked;
            // A swap back that an older version made with two renames, cut short between them.
            if (putBackCutSwapUnlocked()) {
                outcome = Rollback::restored;
            }
            if (markedBuild(folder_) == build) {
                if (!holdsReadableRelease(previous()) || markedBuild(previous()) == build) {
                    outcome = Rollback::failed;
                } else if (!restorePreviousUnlocked()) {
                    // The mark stays, so that the next start tries again.
                    return Rollback::failed;
                } else {
                    outcome = Rollback::restored;
                }
            }
            // What is left of the failed release goes; a previous folder of another build stays.
            const std::optional<std::uint64_t> left = markedBuild(previous());
            // The mark is the only record of the refusal until the refused builds hold it.
            recorded = refuseBuild(build);
            if (!recorded) {
                const std::string why = std::strerror(errno);
                Log("update").error(
                    "되돌린 빌드 " + std::to_string(build) +
                    "을(를) 다시 설치하지 않도록 적어 두지 못했어요. 다음에 켤 때 다시 적어요: " +
                    refusedBuildsFile() + " (" + why + ")");
            }
            if (outcome != Rollback::failed && (!left || *left == build)) {
                removeFolderTree(previous());
            }
        }
        // What such a swap back set aside.
        removeFolderTree(beside(".broken"));
        if (recorded) {
            ::unlink(rollbackMark().c_str());
        }
        syncFolder(parent());
        return outcome;
    } catch (const std::system_error& error) {
        logUnread(error);
        return Rollback::failed;
    } catch (...) {
        return Rollback::failed;
    }
}

std::optional<std::uint64_t> InstallFolder::rollbackBuild() const {
    return onlyBuild(shownBuildsIn(rollbackMark()));
}

bool InstallFolder::isOnTrial() const noexcept {
    return !isMissing(trial());
}

std::optional<std::uint64_t> InstallFolder::trialBuild() const {
    return onlyBuild(shownBuildsIn(trial()));
}

bool InstallFolder::isTrialStale() const noexcept {
    try {
        const std::optional<std::uint64_t> build = buildOfMark(trial());
        return build && markedBuild(folder_) != build;
    } catch (...) {
        return false;
    }
}

bool InstallFolder::dropStaleTrial() const noexcept {
    if (!isOnTrial()) {
        return false;
    }
    const std::optional<FileDescriptor> held = lock();
    return held && dropStaleTrialUnlocked();
}

bool InstallFolder::settle() const noexcept {
    const std::optional<FileDescriptor> held = lock();
    if (!held) {
        return false;
    }
    putBackCutSwapUnlocked();
    if (!isMissing(rollbackMark())) {
        finishRollbackUnlocked();
    }
    if (isOnTrial()) {
        dropStaleTrialUnlocked();
    }
    return true;
}

bool InstallFolder::isUnsettled() const noexcept {
    return !isMissing(rollbackMark()) || isTrialStale() || (isMissing(folder_) && holdsRelease(previous()));
}

bool InstallFolder::dropStaleTrialUnlocked() const noexcept {
    try {
        putBackCutSwapUnlocked();
        const std::optional<std::uint64_t> build = buildOfMark(trial());
        if (!isOnTrial() || (build && markedBuild(folder_) == build)) {
            return false;
        }
        // Read before the mark goes: a marker that cannot be read leaves the trial as it is.
        const bool unswapped = build && markedBuild(previous()) == build;
        ::unlink(trial().c_str());
        if (unswapped) {
            removeFolderTree(previous());
        }
        syncFolder(parent());
        return true;
    } catch (const std::system_error& error) {
        logUnread(error);
        return false;
    } catch (...) {
        return false;
    }
}

std::optional<FileDescriptor> InstallFolder::claimWatch(std::chrono::milliseconds patience) const noexcept {
    // Close-on-exec, so that the release the watcher starts never holds the claim after the watcher is gone.
    FileDescriptor mark(::open(trial().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (mark.get() < 0 || !lockWithin(mark.get(), LOCK_EX, patience)) {
        return std::nullopt;
    }
    return mark;
}

bool InstallFolder::isWatched() const noexcept {
    const FileDescriptor mark(::open(trial().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    return mark.get() >= 0 && ::flock(mark.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

bool InstallFolder::restorePrevious() const noexcept {
    const std::optional<FileDescriptor> held = lock();
    return held && restorePreviousUnlocked();
}

bool InstallFolder::restorePreviousUnlocked() const noexcept {
    const std::string kept = previous();
    if (!isFolder(kept)) {
        return false;
    }
    if (isMissing(folder_)) {
        const bool moved = ::rename(kept.c_str(), folder_.c_str()) == 0;
        syncFolder(parent());
        return moved;
    }
    // Only one swap of the two names puts it back: two renames would leave the path empty between them.
    // Without it everything stays as it is, for a later start to try again.
    if (!exchange(kept, folder_)) {
        return false;
    }
    syncFolder(parent());
    removeFolderTree(kept);
    return true;
}

bool InstallFolder::removePrevious() const noexcept {
    const std::optional<FileDescriptor> held = lock();
    // A trial opened meanwhile (by another session) needs the previous folder to go back to.
    return held && !isOnTrial() && isMissing(rollbackMark()) && removePreviousUnlocked();
}

bool InstallFolder::removePreviousUnlocked() const noexcept {
    const std::string kept = previous();
    return !isFolder(kept) || removeFolderTree(kept);
}

bool InstallFolder::repairInterruptedSwap() const noexcept {
    if (!isMissing(folder_) || !holdsRelease(previous())) {
        return false;
    }
    const std::optional<FileDescriptor> held = lock();
    return held && putBackCutSwapUnlocked();
}

bool InstallFolder::putBackCutSwapUnlocked() const noexcept {
    // Only a kept folder that holds a release (its executable and its marker) is put back.
    if (!isMissing(folder_) || !holdsRelease(previous()) ||
        ::rename(previous().c_str(), folder_.c_str()) != 0) {
        return false;
    }
    syncFolder(parent());
    return true;
}

} // namespace brimlow
