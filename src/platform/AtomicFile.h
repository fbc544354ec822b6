#pragma once

#include "platform/FileDescriptor.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <sys/types.h>

namespace brimlow {

// The regular file at `path` opened for blocking reads, or an invalid descriptor when it cannot be
// opened, is no regular file (a named pipe, a device, a folder) or holds more than `sizeLimit` bytes;
// errno then says why (EISDIR for a folder, EINVAL for anything else that is no regular file, EFBIG).
// Never waits for another process: a named pipe is opened without waiting for a writer, then refused.
FileDescriptor openRegularFile(const std::string& path,
                               std::size_t sizeLimit = std::numeric_limits<std::size_t>::max());

// The whole content of a regular file, or nothing when it cannot be opened or read, is no regular file
// (a named pipe, a device, a folder) or holds more than `sizeLimit` bytes; errno then says why (EFBIG
// for a file over the limit, which is refused without reading it). Never waits for another process.
std::optional<std::string> readWholeFile(const std::string& path,
                                         std::size_t sizeLimit = std::numeric_limits<std::size_t>::max());

// The file that a write of `path` should replace: the target of a symbolic link, followed link by link
// (also when the last target does not exist yet), else the path itself. Throws std::system_error
// (ELOOP) on a loop of links.
std::string writeTargetOf(const std::string& path);

// Whether a replaced file's new content reaches the disk before it takes the old one's place, so that
// a power cut leaves the old or the new content; `replaceOnly` is for files that are written again
// soon anyway and not worth a disk round trip each time.
enum class WriteDurability { synced, replaceOnly };

// Replaces `path` with `contents` so that readers see either the old or the new file, never a part:
// writes a temporary file in the same folder with the given permission bits, syncs it (unless
// `replaceOnly`) and renames it over `path`. Throws std::system_error on failure and leaves no
// temporary file behind.
void writeFileAtomically(const std::string& path, const std::string& contents, mode_t mode,
                         WriteDurability durability = WriteDurability::synced);

// Creates the folder and its missing parents. Throws std::system_error when one cannot be made.
void createDirectories(const std::string& path, mode_t mode);

} // namespace brimlow
