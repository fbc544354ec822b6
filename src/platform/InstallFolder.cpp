// The install folder's names, its lock, the install with its probe of the file system, the releases
// being unpacked or kept for the next start with what a kill left of them and of the probe, and the
// builds refused.
#include "platform/InstallFolder.h"

#include "platform/DiskSync.h"
#include "platform/FolderRemoval.h"
#include "platform/InstallFolderFiles.h"
#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace brimlow {

using namespace InstallFolderFiles;

namespace {

// The folders in `from` whose names start with one of `prefixes` and that no process holds, as the one
// that makes such a folder holds it for as long as it uses it (see makeStaging).
std::vector<std::string> unheldFolders(const std::string& from, std::initializer_list<const char*> prefixes) {
    DIR* listing = ::opendir(from.c_str());
    if (!listing) {
        return {};
    }
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (std::any_of(prefixes.begin(), prefixes.end(),
                        [&](const char* prefix) { return name.starts_with(prefix); }) &&
            isFolder(from + "/" + name)) {
            found.push_back(from + "/" + name);
        }
    }
    ::closedir(listing);
    std::erase_if(found, [](const std::string& folder) {
        const FileDescriptor hold(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        return hold.get() < 0 || ::flock(hold.get(), LOCK_EX | LOCK_NB) != 0;
    });
    return found;
}

} // namespace

InstallFolder::InstallFolder(std::string folder, LockWait wait) : folder_(std::move(folder)), wait_(wait) {
    while (folder_.size() > 1 && folder_.back() == '/') {
        folder_.pop_back();
    }
}

std::string InstallFolder::parent() const {
    const auto slash = folder_.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : folder_.substr(0, slash);
}

std::string InstallFolder::beside(const std::string& suffix) const {
    const auto slash = folder_.rfind('/');
    const std::string name = slash == std::string::npos ? folder_ : folder_.substr(slash + 1);
    return (parent() == "/" ? "" : parent()) + "/." + name + suffix;
}

std::string InstallFolder::executable() const {
    return folder_ + "/" + executableName;
}

std::string InstallFolder::previous() const {
    return beside(".previous");
}

std::string InstallFolder::trial() const {
    return beside(".trial");
}

std::string InstallFolder::rollbackMark() const {
    return beside(".rollback");
}

std::string InstallFolder::pending() const {
    return beside(".pending");
}

std::string InstallFolder::refusedBuildsFile() const {
    return beside(".refused-builds");
}

std::optional<FileDescriptor> InstallFolder::lock() const noexcept {
    try {
        return lockOrFail();
    } catch (...) {
        return std::nullopt;
    }
}

FileDescriptor InstallFolder::lockOrFail() const {
    FileDescriptor fd(::open(parent().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        fail(errno, "cannot open " + parent());
    }
    // A year stands for "as long as it is taken".
    const std::chrono::milliseconds patience =
        wait_ == LockWait::untilFree ? std::chrono::hours(24 * 365) : std::chrono::milliseconds(0);
    // EAGAIN only for another holder: callers tell the user that another session's update holds them up.
    if (!lockWithin(fd.get(), LOCK_EX, patience)) {
        fail(EAGAIN, "another update of " + folder_ + " holds its lock");
    }
    return fd;
}

bool InstallFolder::exchange(const std::string& one, const std::string& other) noexcept {
    return ::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
}

bool InstallFolder::canExchangeNames() const {
    // Two empty folders of their own, named apart by mkdtemp from Brimlow's entries and from another
    // session's test, and held while the test runs: another session's clearing of abandoned folders
    // would otherwise take them away in the middle, and the swap fail as if the file system could not.
    std::pair<std::string, FileDescriptor> one;
    std::pair<std::string, FileDescriptor> other;
    {
        const FileDescriptor held = lockOrFail();
        one = makeHeldFolderUnlocked(swapTestPrefix);
        try {
            other = makeHeldFolderUnlocked(swapTestPrefix);
        } catch (const std::system_error&) {
            ::rmdir(one.first.c_str());
            throw;
        }
    }
    const bool swapped = exchange(one.first, other.first);
    ::rmdir(one.first.c_str());
    ::rmdir(other.first.c_str());
    return swapped;
}

void InstallFolder::install(const std::string& staged, std::uint64_t build) const {
    // The new release's files are on disk before any name refers to them, and the trial mark before the
    // swap: a swap that reaches the disk always finds its trial there. The flush comes before the lock,
    // which other sessions' steps wait for.
    if (!syncFileSystemOf(staged)) {
        fail(errno, "cannot write " + staged + " to disk");
    }
    const FileDescriptor held = lockOrFail();
    if (isOnTrial()) {
        fail(EAGAIN, "the update of " + folder_ + " before this one is not settled yet");
    }
    // A rollback that its watcher or a start left for when the lock is free is finished here, under the
    // lock; the release it put back starts before anything replaces it. Only one that stays open is one
    // that no start can finish (the refused builds cannot be written down, say).
    if (!isMissing(rollbackMark())) {
        finishRollbackUnlocked();
        if (!isMissing(rollbackMark())) {
            fail(ENOTRECOVERABLE, "the rollback of an update of " + folder_ +
                                      " cannot be finished: " + rollbackMark() + " stays");
        }
        fail(EAGAIN, "the rollback of the update of " + folder_ + " before this one has only just ended");
    }
    // What another session may have changed meanwhile is looked at under the lock: the release is the
    // build the mark will name, and newer than the one installed.
    if (markedBuild(staged) != build) {
        fail(EINVAL, staged + " does not hold build " + std::to_string(build));
    }
    if (const std::optional<std::uint64_t> installed = markedBuild(folder_);
        installed && *installed >= build) {
        fail(EEXIST, folder_ + " holds build " + std::to_string(*installed) + " already");
    }
    if (!removePreviousUnlocked()) {
        fail(errno, "cannot remove " + previous());
    }
    const std::string from = parent();
    const std::string mark = trial();
    {
        FileDescriptor file(
            ::open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (file.get() < 0 || !writeAll(file.get(), std::to_string(build) + "\n") ||
            ::fsync(file.get()) != 0 || !syncFolder(from)) {
            const int error = errno;
            ::unlink(mark.c_str());
            fail(error, "cannot write " + mark);
        }
    }
    const auto undo = [&](int error, const std::string& what) {
        ::unlink(mark.c_str());
        syncFolder(from);
        fail(error, what);
    };
    // The new release waits under the previous folder's name, and one exchange then swaps it with the
    // installed one; cut short before that, the marks tell the unswapped release apart (dropStaleTrial).
    if (::rename(staged.c_str(), previous().c_str()) != 0) {
        undo(errno, "cannot move " + staged + " beside " + folder_);
    }
    if (exchange(previous(), folder_)) {
        syncFolder(from);
        return;
    }
    // Nothing replaces the folder but one swap of the two names: two renames would leave the path
    // empty between them, and whatever points at it (the menu entry, the login item, Claude Code's
    // status line) at nothing, with no start from it left to repair that.
    const int error = errno;
    if (::rename(previous().c_str(), staged.c_str()) != 0) {
        undo(errno, "the new release stays at " + previous());
    }
    undo(error, "cannot swap in " + staged);
}

std::pair<std::string, FileDescriptor> InstallFolder::makeStaging() const {
    const FileDescriptor held = lockOrFail();
    return makeHeldFolderUnlocked(stagingPrefix);
}

std::pair<std::string, FileDescriptor> InstallFolder::makeHeldFolderUnlocked(const char* prefix) const {
    std::string pattern = parent() + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        fail(errno, "cannot make a folder beside " + folder_);
    }
    FileDescriptor hold(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (hold.get() < 0 || ::flock(hold.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        removeFolderTree(pattern);
        fail(error, "cannot hold " + pattern);
    }
    return {pattern, std::move(hold)};
}

void InstallFolder::clearAbandonedFolders() const noexcept {
    const std::optional<FileDescriptor> held = lock();
    if (!held) {
        return;
    }
    // A folder that a running update or test holds is not abandoned.
    for (const std::string& leftover : unheldFolders(parent(), {stagingPrefix, swapTestPrefix})) {
        removeFolderTree(leftover);
    }
}

bool InstallFolder::keepPending(const std::string& staged) const {
    if (!syncFileSystemOf(staged)) {
        fail(errno, "cannot write " + staged + " to disk");
    }
    const std::optional<FileDescriptor> held = lock();
    if (!held) {
        // Under a name of its own that nothing else uses, it needs no lock: clearAbandonedFolders passes
        // it by, and the next start that gets the lock takes it up.
        const std::string kept = parent() + "/" + keptPrefix + staged.substr(staged.rfind('-') + 1);
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) != 0) {
            fail(errno, "cannot keep " + staged + " as " + kept);
        }
        syncFolder(parent());
        return false;
    }
    if (!replacePendingUnlocked(staged)) {
        fail(errno, "cannot keep " + staged + " as " + pending());
    }
    return true;
}

bool InstallFolder::replacePendingUnlocked(const std::string& release) const noexcept {
    const std::string waiting = pending();
    if (isMissing(waiting)) {
        if (::renameat2(AT_FDCWD, release.c_str(), AT_FDCWD, waiting.c_str(), RENAME_NOREPLACE) != 0) {
            return false;
        }
        syncFolder(parent());
        return true;
    }
    // The one that waited takes the new release's name, and goes only once the new one waits in its place.
    if (!isFolder(waiting) || !exchange(release, waiting)) {
        return false;
    }
    syncFolder(parent());
    removeFolderTree(release);
    return true;
}

void InstallFolder::takeUpKeptReleases() const noexcept {
    const std::optional<FileDescriptor> held = lock();
    if (!held) {
        return;
    }
    // One whose process still holds it is being kept right now; it is taken up by a later start.
    for (const std::string& kept : unheldFolders(parent(), {keptPrefix})) {
        try {
            // The newest release waits, and one older than that or without a marker goes; a marker that
            // cannot be read changes nothing.
            const std::optional<std::uint64_t> build = markedBuild(kept);
            const std::optional<std::uint64_t> waiting =
                isFolder(pending()) ? markedBuild(pending()) : std::nullopt;
            if (build && (!waiting || *build > *waiting)) {
                // Where it cannot take the pending name, it stays for a later start, as the one that
                // waited does.
                if (!replacePendingUnlocked(kept)) {
                    Log("update").error("cannot keep " + kept + " as " + pending() + ": " +
                                        std::strerror(errno));
                }
                continue;
            }
            removeFolderTree(kept);
        } catch (const std::system_error& error) {
            logUnread(error);
        }
    }
    syncFolder(parent());
}

std::set<std::uint64_t> InstallFolder::refusedBuilds() const {
    std::set<std::uint64_t> builds = shownBuildsIn(refusedBuildsFile());
    // A rollback still open refuses its build too, until the file above holds it.
    if (const std::optional<std::uint64_t> rolledBack = rollbackBuild()) {
        builds.insert(*rolledBack);
    }
    return builds;
}

bool InstallFolder::refuseBuild(std::uint64_t build) const noexcept {
    FileDescriptor file(
        ::open(refusedBuildsFile().c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (file.get() < 0) {
        return false;
    }
    // A line that a cut-short write left without its line feed (part of a number, perhaps) is closed
    // first as one that names no build, so that it never joins the next number nor counts as one.
    std::string line = std::to_string(build) + "\n";
    struct stat info {};
    char last = '\n';
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0 &&
        ::pread(file.get(), &last, 1, info.st_size - 1) == 1 && last != '\n') {
        line.insert(0, "-\n");
    }
    if (!writeAll(file.get(), line) || ::fsync(file.get()) != 0) {
        // Why, for the caller: closing may set errno itself.
        const int error = errno;
        file.reset();
        errno = error;
        return false;
    }
    return true;
}

} // namespace brimlow
