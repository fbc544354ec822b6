#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace brimlow {

// The file at the top of an installed Brimlow folder that marks it as one: installing writes it, and
// every release carries it. The updater reads all of it on the Qt side (update/ReleaseMarker).
inline constexpr const char* releaseMarkerFileName = "brimlow.release";

// Whether `folder` holds a release marker that is a regular file, not a symbolic link. Without `error`,
// a marker that cannot be looked at counts as none; with it, that sets `error` (a missing marker or
// folder does not).
bool hasReleaseMarker(const std::filesystem::path& folder);
bool hasReleaseMarker(const std::filesystem::path& folder, std::error_code& error) noexcept;

// The build that the marker in `folder` names ({"build": "57", ...}), or none without a marker that
// names one. Tells the releases beside an installed folder apart while an update is cut short. Without
// `error`, a marker that is there but cannot be read (EIO, EACCES) counts as none; with it, that sets
// `error`, so that the steps that drop a folder never take an unreadable release for another one.
std::optional<std::uint64_t> releaseMarkerBuild(const std::filesystem::path& folder);
std::optional<std::uint64_t> releaseMarkerBuild(const std::filesystem::path& folder,
                                                std::error_code& error) noexcept;

} // namespace brimlow
