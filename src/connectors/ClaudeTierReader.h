#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brimlow {

// Reads the rate-limit tier of a ".claude.json", remembering it per file until the file's modification
// time changes, so that an unchanged file costs one attribute lookup.
class ClaudeTierReader {
public:
    using Read = std::function<std::optional<std::string>(const std::filesystem::path&)>;

    struct Entry {
        std::filesystem::file_time_type modified;
        std::optional<std::string> tier;
    };

    explicit ClaudeTierReader(Read read = readFile) : read_(std::move(read)) {}

    // The tier of the file at `path`; nothing when the file is gone, unreadable or names no tier.
    std::optional<std::string> tier(const std::filesystem::path& path);

    // oauthAccount.userRateLimitTier, else oauthAccount.organizationRateLimitTier, when a non-empty string.
    static std::optional<std::string> parseTier(std::string_view bytes);

    // Claude Code keeps its projects' history in the file too, so it can grow to megabytes; a file over
    // this size is not read and names no tier.
    static constexpr std::size_t sizeLimit = 16 * 1024 * 1024;

    // The whole file, or nothing on any failure or when it is over sizeLimit.
    static std::optional<std::string> readFile(const std::filesystem::path& path);

    const std::map<std::string, Entry>& entries() const { return entries_; }

private:
    std::map<std::string, Entry> entries_;
    Read read_;
};

} // namespace brimlow
