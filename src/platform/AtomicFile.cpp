/*
 * Reads and writes whole files with POSIX calls: reads refuse anything but a regular file within a
 * size limit, and writes go to a temporary file beside the target that is then renamed over it.
 * Read failures come back as an invalid descriptor or empty optional with errno set; write and
 * folder failures throw std::system_error built from errno.
 */
#include "platform/AtomicFile.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace brimlow {

namespace {
// Reads errno at the throw, so the failing call or the caller must set it just before.
[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}
} // namespace

FileDescriptor openRegularFile(const std::string& path, std::size_t sizeLimit) {
    // Opened without blocking: opening a named pipe would otherwise wait for a writer, for ever, and
    // possibly while the caller holds the limits folder's lock.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        return fd;
    }
    struct stat info {};
    int refusal = 0;
    if (::fstat(fd.get(), &info) != 0) {
        refusal = errno;
    } else if (S_ISDIR(info.st_mode)) {
        refusal = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        refusal = EINVAL;
    } else if (static_cast<std::size_t>(info.st_size) > sizeLimit) {
        // Example: a limit of 1000 and a file of 1001 bytes gives EFBIG.
        refusal = EFBIG;
    }
    if (refusal != 0) {
        // Closing may set errno itself: the reason is set after it.
        fd.reset();
        errno = refusal;
        return fd;
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<std::string> readWholeFile(const std::string& path, std::size_t sizeLimit) {
    const FileDescriptor fd = openRegularFile(path, sizeLimit);
    if (fd.get() < 0) {
        return std::nullopt;
    }
    std::string contents;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            return contents;
        }
        // The file may have grown since it was measured.
        if (static_cast<size_t>(n) > sizeLimit - contents.size()) {
            errno = EFBIG;
            return std::nullopt;
        }
        contents.append(buffer, static_cast<size_t>(n));
    }
}

std::string writeTargetOf(const std::string& path) {
    std::filesystem::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        // A path that cannot be examined, such as a missing file, counts as no link and is
        // returned as is.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) {
            return current.string();
        }
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) {
            return current.string();
        }
        // A relative target is relative to the link's folder: /a/b pointing to ../c gives /a/../c,
        // left unnormalized.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    throw std::system_error(ELOOP, std::generic_category(), "too many symbolic links at " + path);
}

void writeFileAtomically(const std::string& path, const std::string& contents, mode_t mode,
                         WriteDurability durability) {
    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    // mkostemp replaces the six X characters in place, which is why the name is a writable buffer.
    FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        throwErrno("cannot create a temporary file beside " + path);
    }
    temporary.assign(name.data());
    auto fail = [&](const std::string& what) {
        // unlink may change errno, so the first failure's errno is kept for the exception.
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        throwErrno(what + " " + path);
    };
    // mkostemp creates the file for its owner only, so the requested mode is set explicitly.
    if (::fchmod(fd.get(), mode) != 0) {
        fail("cannot set the mode of");
    }
    size_t written = 0;
    while (written < contents.size()) {
        // write may store fewer bytes than asked; the loop continues from where it stopped.
        const ssize_t n = ::write(fd.get(), contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot write");
        }
        written += static_cast<size_t>(n);
    }
    if (durability == WriteDurability::synced && ::fsync(fd.get()) != 0) {
        fail("cannot sync");
    }
    // release hands the descriptor over so it is closed exactly once, here, where a failure can be
    // reported.
    if (::close(fd.release()) != 0) {
        fail("cannot close");
    }
    // The temporary sits in the same folder as path, so rename replaces the entry in one step.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        fail("cannot replace");
    }
}

void createDirectories(const std::string& path, mode_t mode) {
    if (path.empty()) {
        return;
    }
    // Nearly always the folder is there: one look instead of a creation attempt per component.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        return;
    }
    // Creates each prefix in turn, starting at 1 so a leading slash gives no empty prefix: /a/b
    // tries /a, then /a/b.
    for (size_t pos = 1;; ++pos) {
        pos = path.find('/', pos);
        const std::string prefix = path.substr(0, pos);
        // EEXIST is accepted even when a file rather than a folder is in the way; the check after
        // the loop catches that.
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
            throwErrno("cannot create folder " + prefix);
        }
        if (pos == std::string::npos) {
            break;
        }
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        throwErrno("not a folder: " + path);
    }
}

} // namespace brimlow
