#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace brimlow {

// The whole content of a regular file, or nothing when it cannot be opened or read or is no regular
// file (a named pipe, a device, a folder). Never waits for another process.
std::optional<std::string> readWholeFile(const std::string& path);

// Replaces `path` with `contents` so that readers see either the old or the new file, never a part:
// writes a temporary file in the same folder with the given permission bits, syncs it and renames it
// over `path`. Throws std::system_error on failure and leaves no temporary file behind.
void writeFileAtomically(const std::string& path, const std::string& contents, mode_t mode);

// Creates the folder and its missing parents. Throws std::system_error when one cannot be made.
void createDirectories(const std::string& path, mode_t mode);

} // namespace brimlow
