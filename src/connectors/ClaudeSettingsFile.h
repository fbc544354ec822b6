#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace brimlow {

// A Claude Code folder's "settings.json" as found on disk. Its members keep the file's order, so that
// a rewrite changes only what it must (the file is often kept under version control).
struct ClaudeSettingsFile {
    enum class Status {
        missing,    // no file: a fresh, empty settings object
        object,     // a JSON object (an empty or blank file counts as an empty object)
        unreadable, // a file that cannot be read, is no regular file, is over sizeLimit, or is not a
                    // JSON object
    };

    Status status = Status::missing;
    nlohmann::ordered_json settings = nlohmann::ordered_json::object();

    static constexpr const char* fileName = "settings.json";
    // A hand-edited configuration file is a few kilobytes; one over this size is taken as unreadable
    // rather than parsed at every refresh.
    static constexpr std::size_t sizeLimit = 4 * 1024 * 1024;

    static std::filesystem::path pathIn(const std::filesystem::path& directory) {
        return directory / fileName;
    }
    static ClaudeSettingsFile read(const std::filesystem::path& directory);

    // Replaces the folder's settings.json atomically with `contents`. A symbolic link is written through
    // to its target, and the file keeps its permission bits (a new file gets the usual 0666 less umask).
    // Throws std::system_error when the file cannot be written.
    static void replace(const std::filesystem::path& directory, const std::string& contents);
};

} // namespace brimlow
