/*
 * Implements the reads and writes that the install folder's steps share beside it. These checks
 * cover whether a path is a folder, is missing, or holds a release (its executable plus its
 * marker), and read the marker's build and files of build numbers, one per line. Writes loop until
 * the whole buffer is out, and a flock is taken by polling until a deadline. The readers that
 * throw have twins that count a read failure as nothing, or log it, so each caller chooses whether
 * a failed read stops its step.
 */
#include "platform/InstallFolderFiles.h"

#include "platform/AtomicFile.h"
#include "platform/InstallFolder.h"
#include "platform/Log.h"
#include "platform/ReleaseMarkerFile.h"

#include <cerrno>
#include <charconv>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace brimlow::InstallFolderFiles {

namespace {

// The files of build numbers fit in far less; a longer one is not read.
constexpr std::size_t buildFileLimit = 64 * 1024;
// The pause between non-blocking flock tries in lockWithin; a patience of 100 ms gives roughly six
// tries.
constexpr std::chrono::milliseconds lockRetry{20};

} // namespace

bool isFolder(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a symlink to a folder counts as no folder.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isMissing(const std::string& path) {
    struct stat info {};
    // Only ENOENT counts as missing; any other lstat error (EACCES, say) makes the path neither
    // missing nor, by isFolder, a folder.
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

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

bool holdsRelease(const std::string& path) {
    try {
        return holdsReadableRelease(path);
    } catch (const std::system_error&) {
        return false;
    }
}

std::optional<std::uint64_t> markedBuild(const std::string& folder) {
    std::error_code error;
    std::optional<std::uint64_t> build = releaseMarkerBuild(folder, error);
    if (error) {
        throw std::system_error(error, folder + "/" + releaseMarkerFileName);
    }
    return build;
}

void logUnread(const std::system_error& error) {
    Log("update").error(std::string("업데이트 상태를 읽지 못해서 아무것도 바꾸지 않았어요: ") + error.what());
}

bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // A signal before any byte was written is retried; a short write continues from where it
        // stopped.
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

bool lockWithin(int fd, int operation, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // LOCK_NB keeps each try from blocking, so this loop enforces the deadline itself.
        if (::flock(fd, operation | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // These errors mean the file system offers no flock, so they count as locked; any
            // other error counts as not locked.
            return errno == ENOLCK || errno == EINVAL || errno == EBADF || errno == ENOTSUP;
        }
        // Checked only after a failed try, so a zero patience still tries once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(lockRetry);
    }
}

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
    // Only text ending in a line feed is parsed: "12\n3" yields {12}, and the trailing "3" is
    // dropped.
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        std::uint64_t build = 0;
        const auto [rest, error] = std::from_chars(text.data() + start, text.data() + end, build);
        // The whole line must parse, so "12x", "-5" and empty lines are skipped.
        if (error == std::errc() && rest == text.data() + end) {
            builds.insert(build);
        }
        start = end + 1;
    }
    return builds;
}

std::set<std::uint64_t> shownBuildsIn(const std::string& path) {
    try {
        return buildsIn(path);
    } catch (const std::system_error& error) {
        Log("update").error(std::string("빌드 번호 파일을 읽지 못했어요: ") + error.what());
        return {};
    }
}

std::optional<std::uint64_t> onlyBuild(const std::set<std::uint64_t>& builds) {
    // A set of two or more builds names none, just as an empty one does.
    return builds.size() == 1 ? std::optional(*builds.begin()) : std::nullopt;
}

std::optional<std::uint64_t> buildOfMark(const std::string& path) {
    return onlyBuild(buildsIn(path));
}

} // namespace brimlow::InstallFolderFiles
