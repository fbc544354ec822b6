#include "platform/ReleaseMarkerFile.h"

#include "platform/AtomicFile.h"
#include "platform/BoundedJson.h"

#include <charconv>
#include <string>
#include <sys/stat.h>

namespace brimlow {

namespace {

// A marker is a few short members.
constexpr std::size_t markerLimit = 4096;

} // namespace

bool hasReleaseMarker(const std::filesystem::path& folder) {
    struct stat info {};
    return ::lstat((folder / releaseMarkerFileName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::uint64_t> releaseMarkerBuild(const std::filesystem::path& folder) {
    if (!hasReleaseMarker(folder)) {
        return std::nullopt;
    }
    const std::optional<std::string> text =
        readWholeFile((folder / releaseMarkerFileName).string(), markerLimit);
    if (!text) {
        return std::nullopt;
    }
    const nlohmann::json marker = parseBoundedJson(*text);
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

} // namespace brimlow
