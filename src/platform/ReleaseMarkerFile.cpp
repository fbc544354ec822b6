#include "platform/ReleaseMarkerFile.h"

#include "platform/AtomicFile.h"
#include "platform/BoundedJson.h"

#include <cerrno>
#include <charconv>
#include <string>
#include <sys/stat.h>

namespace brimlow {

namespace {

// A marker is a few short members.
constexpr std::size_t markerLimit = 4096;

// The build a marker's text names, if any.
std::optional<std::uint64_t> buildNamedBy(const std::string& text) {
    const nlohmann::json marker = parseBoundedJson(text);
    if (!marker.is_object() || !marker.contains("build") || !marker["build"].is_string()) {
        return std::nullopt;
    }
    const std::string build = marker["build"].get<std::string>();
    std::uint64_t value = 0;
    const auto [rest, error] = std::from_chars(build.data(), build.data() + build.size(), value);
    if (build.empty() || build.size() > 18 || error != std::errc() || rest != build.data() + build.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

bool hasReleaseMarker(const std::filesystem::path& folder) {
    std::error_code ignored;
    return hasReleaseMarker(folder, ignored);
}

bool hasReleaseMarker(const std::filesystem::path& folder, std::error_code& error) noexcept {
    error.clear();
    struct stat info {};
    if (::lstat((folder / releaseMarkerFileName).c_str(), &info) == 0) {
        return S_ISREG(info.st_mode);
    }
    // No marker, or no folder to hold one.
    if (errno != ENOENT && errno != ENOTDIR) {
        error.assign(errno, std::generic_category());
    }
    return false;
}

std::optional<std::uint64_t> releaseMarkerBuild(const std::filesystem::path& folder) {
    std::error_code ignored;
    return releaseMarkerBuild(folder, ignored);
}

std::optional<std::uint64_t> releaseMarkerBuild(const std::filesystem::path& folder,
                                                std::error_code& error) noexcept {
    try {
        if (!hasReleaseMarker(folder, error)) {
            return std::nullopt;
        }
        const std::optional<std::string> text =
            readWholeFile((folder / releaseMarkerFileName).string(), markerLimit);
        if (!text) {
            // A marker longer than any is no marker; one that went between the look and the read neither.
            if (errno != EFBIG && errno != ENOENT) {
                error.assign(errno, std::generic_category());
            }
            return std::nullopt;
        }
        return buildNamedBy(*text);
    } catch (...) {
        // Only memory can run out here.
        error = std::make_error_code(std::errc::not_enough_memory);
        return std::nullopt;
    }
}

} // namespace brimlow
