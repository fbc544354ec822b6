/*
 * Finds the running executable's path by reading the /proc/self/exe link, and its folder by
 * cutting that path at its last slash.
 */
#include "platform/RunningExecutable.h"

#include <climits>
#include <unistd.h>

namespace brimlow {

std::optional<std::string> runningExecutablePath() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminator and truncates silently, so a length that fills the buffer may be
    // cut short and is refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
        return std::nullopt;
    }
    return std::string(path, static_cast<std::size_t>(length));
}

std::optional<std::string> runningExecutableFolder() {
    std::optional<std::string> folder = runningExecutablePath();
    if (folder) {
        // For example, /opt/b/brimlow becomes /opt/b.
        folder->erase(folder->rfind('/'));
    }
    return folder;
}

} // namespace brimlow
