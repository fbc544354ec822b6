#include "platform/FolderRemoval.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brimlow {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens the folder `name` inside `parent`, letting its owner write and search it first.
int openFolder(int parent, const char* name) {
    int fd = ::openat(parent, name, folderFlags);
    if (fd < 0 && errno == EACCES) {
        ::fchmodat(parent, name, 0700, 0);
        fd = ::openat(parent, name, folderFlags);
    }
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && (info.st_mode & 0300) != 0300) {
            ::fchmod(fd, (info.st_mode & 07777) | 0300);
        }
    }
    return fd;
}

// The first entry of the open folder other than "." and "..", and whether it is a folder; none when empty.
// A read error gives none as well: the caller's removal of the folder then fails and reports it.
std::optional<std::pair<std::string, bool>> firstEntry(int folder) {
    const int fd = ::dup(folder);
    if (fd < 0) {
        return std::nullopt;
    }
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return std::nullopt;
    }
    ::rewinddir(listing);
    std::optional<std::pair<std::string, bool>> found;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        const bool isFolder =
            ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        found.emplace(name, isFolder);
        break;
    }
    ::closedir(listing);
    return found;
}

} // namespace

bool removeFolderTree(const std::string& folder) noexcept {
    try {
        struct stat top {};
        if (::lstat(folder.c_str(), &top) != 0) {
            return errno == ENOENT;
        }
        if (!S_ISDIR(top.st_mode)) {
            return ::unlink(folder.c_str()) == 0;
        }
        FileDescriptor current(openFolder(AT_FDCWD, folder.c_str()));
        if (current.get() < 0) {
            return false;
        }
        // The names of the folders walked into below the top one, outermost first.
        std::vector<std::string> descent;
        for (;;) {
            if (const auto entry = firstEntry(current.get())) {
                const auto& [name, isFolder] = *entry;
                if (isFolder) {
                    const int inner = openFolder(current.get(), name.c_str());
                    if (inner < 0) {
                        return false;
                    }
                    current.reset(inner);
                    descent.push_back(name);
                } else if (::unlinkat(current.get(), name.c_str(), 0) != 0) {
                    return false;
                }
                continue;
            }
            if (descent.empty()) {
                break;
            }
            // Empty: up one level, then remove it there. ".." of a folder reached without links is the
            // one it was reached from.
            const int parent = ::openat(current.get(), "..", folderFlags);
            if (parent < 0) {
                return false;
            }
            current.reset(parent);
            if (::unlinkat(current.get(), descent.back().c_str(), AT_REMOVEDIR) != 0) {
                return false;
            }
            descent.pop_back();
        }
        current.reset();
        return ::rmdir(folder.c_str()) == 0;
    } catch (...) {
        return false;
    }
}

} // namespace brimlow
