#pragma once

#include <filesystem>

namespace brimlow {

// The file at the top of an installed Brimlow folder that marks it as one: installing writes it, and
// every release carries it. Its content is read on the Qt side (update/ReleaseMarker).
inline constexpr const char* releaseMarkerFileName = "brimlow.release";

// Whether `folder` holds a release marker that is a regular file, not a symbolic link.
bool hasReleaseMarker(const std::filesystem::path& folder);

} // namespace brimlow
