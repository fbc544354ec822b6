#include "platform/InstallFolder.h"

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderRemoval.h"
#include "platform/ReleaseMarkerFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace brimlow {

namespace {

// The files of build numbers fit in far less; a longer one is not read.
constexpr std::size_t buildFileLimit = 64 * 1024;

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isMissing(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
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

// The build numbers in a file of Brimlow's own beside the folder, one a line; a line that is not one
// is passed over.
std::set<std::uint64_t> buildsIn(const std::string& path) {
    std::set<std::uint64_t> builds;
    const std::optional<std::string> read = readWholeFile(path, buildFileLimit);
    if (!read) {
        return builds;
    }
    const std::string& text = *read;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::uint64_t build = 0;
        const auto [rest, error] = std::from_chars(text.data() + start, text.data() + end, build);
        if (error == std::errc() && rest == text.data() + end) {
            builds.insert(build);
        }
        start = end + 1;
    }
    return builds;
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

std::string InstallFolder::pending() const {
    return beside(".pending");
}

std::string InstallFolder::refusedBuildsFile() const {
    return beside(".refused-builds");
}

bool InstallFolder::exchange(const std::string& one, const std::string& other) noexcept {
    return ::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
}

void InstallFolder::install(const std::string& staged) const {
    removePrevious();
    if (exchange(staged, folder_)) {
        // The staged path now holds the folder that was installed; it waits as the previous one.
        if (::rename(staged.c_str(), previous().c_str()) == 0) {
            return;
        }
        const int error = errno;
        // No new release without a way back: the swap is undone, and the replaced folder is never removed.
        if (exchange(staged, folder_)) {
            fail(error, "cannot keep the replaced folder as " + previous());
        }
        fail(error, "the replaced folder stays at " + staged);
    }
    if (errno != EINVAL && errno != ENOSYS) {
        fail(errno, "cannot swap in " + staged);
    }
    // A file system that cannot swap two names: two renames, the first undone if the second fails.
    if (::rename(folder_.c_str(), previous().c_str()) != 0) {
        fail(errno, "cannot move " + folder_ + " aside");
    }
    if (::rename(staged.c_str(), folder_.c_str()) != 0) {
        const int error = errno;
        ::rename(previous().c_str(), folder_.c_str());
        fail(error, "cannot move " + staged + " into place");
    }
}

bool InstallFolder::beginTrial(std::uint64_t build) const noexcept {
    const std::string path = trial();
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (file.get() < 0 || !writeAll(file.get(), std::to_string(build) + "\n") || ::fsync(file.get()) != 0) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool InstallFolder::confirmTrial() const noexcept {
    // Removing the mark is what decides, once, between the release that runs and the one watching it.
    if (::unlink(trial().c_str()) != 0) {
        return false;
    }
    removePrevious();
    return true;
}

bool InstallFolder::abandonTrial() const noexcept {
    return ::unlink(trial().c_str()) == 0;
}

bool InstallFolder::isOnTrial() const noexcept {
    return !isMissing(trial());
}

std::optional<std::uint64_t> InstallFolder::trialBuild() const {
    const std::set<std::uint64_t> builds = buildsIn(trial());
    return builds.size() == 1 ? std::optional(*builds.begin()) : std::nullopt;
}

bool InstallFolder::restorePrevious() const noexcept {
    const std::string kept = previous();
    if (!isFolder(kept)) {
        return false;
    }
    if (isMissing(folder_)) {
        return ::rename(kept.c_str(), folder_.c_str()) == 0;
    }
    if (exchange(kept, folder_)) {
        removeFolderTree(kept);
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    const std::string broken = beside(".broken");
    removeFolderTree(broken);
    if (::rename(folder_.c_str(), broken.c_str()) != 0) {
        return false;
    }
    if (::rename(kept.c_str(), folder_.c_str()) != 0) {
        ::rename(broken.c_str(), folder_.c_str());
        return false;
    }
    removeFolderTree(broken);
    return true;
}

bool InstallFolder::removePrevious() const noexcept {
    const std::string kept = previous();
    return !isFolder(kept) || removeFolderTree(kept);
}

bool InstallFolder::repairInterruptedSwap() const noexcept {
    // Only a kept folder that holds a release (its executable and its marker) is put back.
    const std::string kept = previous();
    if (!isMissing(folder_) || !isFolder(kept) ||
        ::access((kept + "/" + executableName).c_str(), X_OK) != 0 || !hasReleaseMarker(kept)) {
        return false;
    }
    return ::rename(kept.c_str(), folder_.c_str()) == 0;
}

void InstallFolder::clearStagingLeftovers() const noexcept {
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
        removeFolderTree(leftover);
    }
}

std::set<std::uint64_t> InstallFolder::refusedBuilds() const {
    return buildsIn(refusedBuildsFile());
}

bool InstallFolder::refuseBuild(std::uint64_t build) const noexcept {
    FileDescriptor file(
        ::open(refusedBuildsFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644));
    return file.get() >= 0 && writeAll(file.get(), std::to_string(build) + "\n");
}

} // namespace brimlow
