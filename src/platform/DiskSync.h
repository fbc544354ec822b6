#pragma once

#include <string>

namespace brimlow {

// Renames reach the disk on their own schedule, and on ext4 they can get there before the data of the
// files they move does; a power cut then leaves empty files under the new names. What an update
// relies on after a power cut is flushed with these first.

// Flushes everything written to the file system that holds `path` (syncfs(2)); whether it did.
bool syncFileSystemOf(const std::string& path) noexcept;

// Flushes the entries of `folder` itself, so that the renames and removals in it are on disk; whether
// it did.
bool syncFolder(const std::string& folder) noexcept;

} // namespace brimlow
