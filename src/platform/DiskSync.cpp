/*
 * Flushes to disk through a descriptor opened only for the call and closed by FileDescriptor on
 * return.
 */
#include "platform/DiskSync.h"

#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

namespace brimlow {

bool syncFileSystemOf(const std::string& path) noexcept {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    // A failed open, a symlink at `path` included, gives false without syncing.
    return fd.get() >= 0 && ::syncfs(fd.get()) == 0;
}

bool syncFolder(const std::string& folder) noexcept {
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

} // namespace brimlow
