#include "platform/InstallFolder.h"

#include "platform/AtomicFile.h"
#include "platform/DiskSync.h"
#include "platform/FolderRemoval.h"
#include "platform/Log.h"
#include "platform/ReleaseMarkerFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brimlow {

namespace {

// The files of build numbers fit in far less; a longer one is not read.
constexpr std::size_t buildFileLimit = 64 * 1024;
constexpr std::chrono::milliseconds lockRetry{20};

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isMissing(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// Whether `path` is a folder holding a release: its executable and its marker. Throws std::system_error
// when the marker cannot be looked at.
bool holdsReadableRelease(const std::string& path) {
    if (!isFolder(path) || ::access((path + "/" + InstallFolder::executableName).c_str(), X_OK) != 0) {
        return false;
    }
    std::error_code error;
    const bool marked = hasReleaseMarker(path, error);
    if (error) {
        throw std::system_error(error, path + "/" + releaseMarkerFileName);
    }
    return marked;
}

// holdsReadableRelease, where a marker that cannot be looked at counts as none, so that nothing is moved
// on its account.
bool holdsRelease(const std::string& path) {
    try {
        return holdsReadableRelease(path);
    } catch (const std::system_error&) {
        return false;
    }
}

// The build the release marker in `folder` names; none without one. Throws std::system_error when the
// marker is there but cannot be read: the steps that drop a folder never take it for another release.
std::optional<std::uint64_t> markedBuild(const std::string& folder) {
    std::error_code error;
    std::optional<std::uint64_t> build = releaseMarkerBuild(folder, error);
    if (error) {
        throw std::system_error(error, folder + "/" + releaseMarkerFileName);
    }
    return build;
}

// What a step that read nothing it could act on says, and leaves everything as it was.
void logUnread(const std::system_error& error) {
    Log("update").error(std::string("업데이트 상태를 읽지 못해서 아무것도 바꾸지 않았어요: ") + error.what());
}

bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Takes the flock on `fd`, trying until `patience` has passed. A file system without flock (some
// network ones) counts as locked: the steps then run as they would with one session.
bool lockWithin(int fd, int operation, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return errno == ENOLCK || errno == EINVAL || errno == EBADF || errno == ENOTSUP;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(lockRetry);
    }
}

// The build numbers in a file of Brimlow's own beside the folder, one a line; none when there is no such
// file. A line that is not one is passed over, and so is a last line without its line feed: a write cut
// short, which may hold part of a number. Throws std::system_error when the file is there but cannot be
// read (a folder in its place, EIO, EACCES).
std::set<std::uint64_t> buildsIn(const std::string& path) {
    std::set<std::uint64_t> builds;
    const std::optional<std::string> read = readWholeFile(path, buildFileLimit);
    if (!read) {
        if (errno != ENOENT) {
            throw std::system_error(errno, std::generic_category(), path);
        }
        return builds;
    }
    const std::string& text = *read;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        std::uint64_t build = 0;
        const auto [rest, error] = std::from_chars(text.data() + start, text.data() + end, build);
        if (error == std::errc() && rest == text.data() + end) {
            builds.insert(build);
        }
        start = end + 1;
    }
    return builds;
}

// buildsIn for those who only show or compare builds: a file that cannot be read is logged and names none.
std::set<std::uint64_t> shownBuildsIn(const std::string& path) {
    try {
        return buildsIn(path);
    } catch (const std::system_error& error) {
        Log("update").error(std::string("빌드 번호 파일을 읽지 못했어요: ") + error.what());
        return {};
    }
}

// The one build of `builds`, as a mark beside the folder holds it; none when it holds no build or more.
std::optional<std::uint64_t> onlyBuild(const std::set<std::uint64_t>& builds) {
    return builds.size() == 1 ? std::optional(*builds.begin()) : std::nullopt;
}

// The build of the mark at `path`; none without the mark. Throws std::system_error as buildsIn.
std::optional<std::uint64_t> buildOfMark(const std::string& path) {
    return onlyBuild(buildsIn(path));
}

} // namespace

InstallFolder::InstallFolder(std::string folder) : folder_(std::move(folder)) {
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

std::optional<FileDescriptor> InstallFolder::lock(std::chrono::milliseconds patience) const noexcept {
    FileDescriptor fd(::open(parent().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || !lockWithin(fd.get(), LOCK_EX, patience)) {
        return std::nullopt;
    }
    return fd;
}

bool InstallFolder::exchange(const std::string& one, const std::string& other) noexcept {
    return ::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
}

bool InstallFolder::canExchangeNames() const {
    // Two empty folders of their own, named apart by mkdtemp from Brimlow's entries and from another
    // session's test.
    const std::string pattern = parent() + "/.brimlow-swap-XXXXXX";
    std::string one = pattern;
    if (!::mkdtemp(one.data())) {
        fail(errno, "cannot make a folder beside " + folder_);
    }
    std::string other = pattern;
    if (!::mkdtemp(other.data())) {
        const int error = errno;
        ::rmdir(one.c_str());
        fail(error, "cannot make a folder beside " + folder_);
    }
    const bool swapped = exchange(one, other);
    ::rmdir(one.c_str());
    ::rmdir(other.c_str());
    return swapped;
}

void InstallFolder::install(const std::string& staged, std::uint64_t build) const {
    // The new release's files are on disk before any name refers to them, and the trial mark before the
    // swap: a swap that reaches the disk always finds its trial there. The flush comes before the lock,
    // which other sessions' steps wait for.
    if (!syncFileSystemOf(staged)) {
        fail(errno, "cannot write " + staged + " to disk");
    }
    const std::optional<FileDescriptor> held = lock();
    if (!held) {
        fail(EAGAIN, "another update of " + folder_ + " holds its lock");
    }
    if (isOnTrial() || !isMissing(rollbackMark())) {
        fail(EAGAIN, "the update of " + folder_ + " before this one is not settled yet");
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

bool InstallFolder::confirmTrial(std::uint64_t build, std::chrono::milliseconds patience) const noexcept {
    const std::optional<FileDescriptor> held = lock(patience);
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
        return Rollback::failed;
    }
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

bool InstallFolder::dropStaleTrial() const noexcept {
    if (!isOnTrial()) {
        return false;
    }
    const std::optional<FileDescriptor> held = lock();
    if (!held) {
        return false;
    }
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

std::pair<std::string, FileDescriptor> InstallFolder::makeStaging() const {
    const std::optional<FileDescriptor> held = lock();
    if (!held) {
        fail(EAGAIN, "another update of " + folder_ + " holds its lock");
    }
    std::string pattern = parent() + "/" + stagingPrefix + "XXXXXX";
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

void InstallFolder::clearStagingLeftovers() const noexcept {
    const std::optional<FileDescriptor> held = lock();
    if (!held) {
        return;
    }
    const std::string from = parent();
    DIR* listing = ::opendir(from.c_str());
    if (!listing) {
        return;
    }
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.starts_with(stagingPrefix) && isFolder(from + "/" + name)) {
            found.push_back(from + "/" + name);
        }
    }
    ::closedir(listing);
    for (const std::string& leftover : found) {
        // A folder that a running update holds is not left over.
        const FileDescriptor hold(::open(leftover.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (hold.get() >= 0 && ::flock(hold.get(), LOCK_EX | LOCK_NB) == 0) {
            removeFolderTree(leftover);
        }
    }
}

void InstallFolder::keepPending(const std::string& staged) const {
    if (!syncFileSystemOf(staged)) {
        fail(errno, "cannot write " + staged + " to disk");
    }
    const std::optional<FileDescriptor> held = lock();
    if (!held) {
        fail(EAGAIN, "another update of " + folder_ + " holds its lock");
    }
    removeFolderTree(pending());
    if (::rename(staged.c_str(), pending().c_str()) != 0) {
        fail(errno, "cannot keep " + staged + " as " + pending());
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
