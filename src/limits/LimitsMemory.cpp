/*
 * Keeps the latest limits file for each provider-account pair and merges each newly read file into
 * what is already stored. Codex files replace the stored one as a whole, unless they are older.
 * Files from other providers are merged window by window through LimitsFile::mergeWindows.
 * statusText turns one file's windows into the short status line. The whole map round-trips
 * through JSON and is kept in the settings: load falls back to an empty memory, and save writes
 * the encoded map.
 */
#include "limits/LimitsMemory.h"

#include "platform/SettingsKeys.h"

#include <algorithm>
#include <cmath>

namespace brimlow {

LimitsFile LimitsMemory::remember(const LimitsFile& file, double now) {
    // The map key, e.g. provider "codex" and account "work" give "codex-work"; fromJson keeps the
    // keys exactly as they were saved.
    const std::string key = file.provider + "-" + file.account;
    const auto found = files.find(key);
    // The first file seen for an account is stored as it is and returned unchanged.
    if (found == files.end()) {
        files.emplace(key, file);
        return file;
    }
    const LimitsFile& stored = found->second;
    // Codex files are taken whole; at an equal updatedAt the new read wins, while an older one is
    // ignored and the stored file is returned.
    if (file.provider == "codex") {
        if (file.updatedAt >= stored.updatedAt) {
            found->second = file;
        }
        return found->second;
    }
    // Only when the merge accepted the new reading does updatedAt advance, and std::max keeps it
    // from going back.
    auto merged = LimitsFile::mergeWindows(stored.windows, file.windows, now);
    const std::int64_t updatedAt =
        merged.accepted ? std::max(stored.updatedAt, file.updatedAt) : stored.updatedAt;
    // Version, provider, account and plan tier always come from the new file, even when its
    // windows were rejected.
    found->second = LimitsFile{file.version, file.provider, file.account, std::move(merged.windows),
                               updatedAt,    file.planTier};
    return found->second;
}

// Weekly comes first, then five-hour; a missing window is skipped, and items are joined with " ·
// ".
std::string LimitsMemory::statusText(const LimitsFile::Windows& windows, UsageDisplay display, double now) {
    const std::int64_t nowSec = LimitsFile::wholeSeconds(now);
    static constexpr std::pair<const char*, const char*> labelled[] = {{"seven_day", "주간"},
                                                                       {"five_hour", "5시간"}};
    std::string text;
    for (const auto& [name, label] : labelled) {
        const auto found = windows.find(name);
        if (found == windows.end()) {
            continue;
        }
        const LimitsFile::Window& window = found->second;
        std::string item = label;
        // A reset time at or before now means the reading has expired, so a label replaces the
        // figure; a five-hour window beside a weekly one gets the waiting label instead.
        if (window.resetsAt && *window.resetsAt <= nowSec) {
            const bool waitsForWeekly =
                std::string_view(name) == "five_hour" && windows.contains("seven_day");
            item += waitsForWeekly ? " 새 값 대기" : " 초기화됨";
        } else {
            // Example: used 55.4 gives floor(44.6) = 44 remaining, or 56 in used mode; not a
            // number gives 0, and used -20 clamps to 100.
            const double floored = std::floor(100 - window.usedPercentage);
            const int remaining = std::isnan(floored) ? 0 : static_cast<int>(std::clamp(floored, 0.0, 100.0));
            const int shown = display == UsageDisplay::remaining ? remaining : 100 - remaining;
            item += " " + std::to_string(shown) + "% " + std::string(display.unitWord());
        }
        if (!text.empty()) {
            text += " · ";
        }
        text += item;
    }
    return text;
}

nlohmann::json LimitsMemory::toJson() const {
    nlohmann::json filesJson = nlohmann::json::object();
    for (const auto& [key, file] : files) {
        filesJson[key] = file.toJson();
    }
    return nlohmann::json{{"files", std::move(filesJson)}};
}

// Any entry that LimitsFile::fromJson rejects throws, so no memory is ever partly decoded.
LimitsMemory LimitsMemory::fromJson(const nlohmann::json& json) {
    const nlohmann::json& filesJson = requiredMember(json, "files");
    if (!filesJson.is_object()) {
        throw JsonCodingError(JsonCodingError::Failure::invalidValue, "\"files\" is not an object");
    }
    LimitsMemory memory;
    for (const auto& [key, file] : filesJson.items()) {
        memory.files.emplace(key, LimitsFile::fromJson(file));
    }
    return memory;
}

// An absent value or any JsonCodingError from parsing or decoding gives the empty memory; other
// exceptions propagate.
LimitsMemory LimitsMemory::load(const SettingsStore& settings) {
    const auto data = settingKeys::limitsMemory.read(settings);
    if (!data) {
        return {};
    }
    try {
        return fromJson(parseJson(*data));
    } catch (const JsonCodingError&) {
        return {};
    }
}

void LimitsMemory::save(SettingsStore& settings) const {
    // dumpJson runs before setData, so an encoding throw leaves the stored value untouched.
    settings.setData(settingKeys::limitsMemory.key, dumpJson(toJson()));
}

} // namespace brimlow
