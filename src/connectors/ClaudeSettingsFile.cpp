#include "connectors/ClaudeSettingsFile.h"

#include "platform/AtomicFile.h"
#include "platform/BoundedJson.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace brimlow {

namespace {

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// 0666 less the process's umask. The umask is read from /proc rather than by setting it and back,
// which would leave other threads creating files without any mask for a moment.
mode_t defaultFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        }
    }
    return 0644;
}

} // namespace

ClaudeSettingsFile ClaudeSettingsFile::read(const std::filesystem::path& directory) {
    ClaudeSettingsFile file;
    const std::filesystem::path path = pathIn(directory);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        // Also a dangling link (writing creates its target) and a folder that is missing or is not a
        // folder (writing then fails with the write error).
        return file;
    }
    const std::optional<std::string> bytes = readWholeFile(path, sizeLimit);
    if (!bytes) {
        file.status = Status::unreadable;
        return file;
    }
    if (isBlank(*bytes)) {
        file.status = Status::object;
        return file;
    }
    nlohmann::ordered_json parsed = parseBoundedJson<nlohmann::ordered_json>(*bytes);
    if (parsed.is_discarded() || !parsed.is_object()) {
        file.status = Status::unreadable;
        return file;
    }
    file.status = Status::object;
    file.settings = std::move(parsed);
    return file;
}

void ClaudeSettingsFile::replace(const std::filesystem::path& directory, const std::string& contents) {
    const std::string target = writeTargetOf(pathIn(directory).string());
    struct stat info {};
    const mode_t mode = ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : defaultFileMode();
    writeFileAtomically(target, contents, mode);
}

} // namespace brimlow
