#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace brimlow {

// The file at the top of an installed Brimlow folder that marks it as one: installing writes it, and
// every release carries it. The updater reads all of it on the Qt side (update/ReleaseMarker).
inline constexpr const char* releaseMarkerFileName = "brimlow.release";

// Whether `folder` holds a release marker that is a regular file, not a symbolic link.
bool hasReleaseMarker(const std::filesystem::path& folder);

// The build that the marker in `folder` names ({"build": "57", ...}), or none without a marker that
// names one. Tells the releases beside an installed folder apart while an update is cut short.
std::optional<std::uint64_t> releaseMarkerBuild(const std::filesystem::path& folder);

} // namespace brimlow
