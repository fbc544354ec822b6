/*
 * Caches the rate-limit tier of each file by its modification time. tier stats the file, returns
 * the stored result while the time is unchanged, and otherwise reads through read_, parses with
 * parseTier and stores the result, including an empty one, so a file naming no tier is not parsed
 * again until it changes.
 */
#include "connectors/ClaudeTierReader.h"

#include "platform/AtomicFile.h"
#include "platform/BoundedJson.h"

#include <nlohmann/json.hpp>

namespace brimlow {

std::optional<std::string> ClaudeTierReader::tier(const std::filesystem::path& path) {
    const std::string key = path.string();
    std::error_code error;
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, error);
    if (error) {
        // A file that cannot be stat'ed has its entry dropped, so entries() keeps no stale path.
        entries_.erase(key);
        return std::nullopt;
    }
    if (auto found = entries_.find(key); found != entries_.end() && found->second.modified == modified) {
        return found->second.tier;
    }
    // Without a read function the file counts as unreadable.
    const std::optional<std::string> bytes = read_ ? read_(path) : std::nullopt;
    std::optional<std::string> tier = bytes ? parseTier(*bytes) : std::nullopt;
    entries_[key] = Entry{modified, tier};
    return tier;
}

std::optional<std::string> ClaudeTierReader::parseTier(std::string_view bytes) {
    const nlohmann::json json = parseBoundedJson(bytes);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    const auto account = json.find("oauthAccount");
    if (account == json.end() || !account->is_object()) {
        return std::nullopt;
    }
    // The user's tier wins; an empty string there falls through to the organisation's.
    for (const char* name : {"userRateLimitTier", "organizationRateLimitTier"}) {
        const auto value = account->find(name);
        if (value != account->end() && value->is_string() && !value->get_ref<const std::string&>().empty()) {
            return value->get<std::string>();
        }
    }
    return std::nullopt;
}

std::optional<std::string> ClaudeTierReader::readFile(const std::filesystem::path& path) {
    return readWholeFile(path.string(), sizeLimit);
}

} // namespace brimlow
