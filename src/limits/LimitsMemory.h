#pragma once

#include "limits/LimitsFile.h"
#include "limits/UsageDisplay.h"
#include "platform/SettingsStore.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brimlow {

// The last known limits file of every account, so that a file going back to an older or lower reading
// does not take back what was already shown. Entries are added and replaced, never removed.
struct LimitsMemory {
    // By account key (provider value, "-", account).
    std::map<std::string, LimitsFile> files;

    // Remembers a file read from the limits folder and returns what is remembered for its account now.
    LimitsFile remember(const LimitsFile& file, double now);

    // The status line's own limits text, e.g. "주간 44% 남음 · 5시간 80% 남음".
    static std::string statusText(const LimitsFile::Windows& windows, UsageDisplay display, double now);

    // {"files": {key: limits-file object}}. Encoding throws JsonCodingError on a non-finite number;
    // decoding is as strict as LimitsFile's and throws JsonCodingError.
    nlohmann::json toJson() const;
    static LimitsMemory fromJson(const nlohmann::json& json);

    // The remembered limits kept in the settings as compact JSON data under "limitsMemory": no value, or
    // data that does not decode, gives the empty memory. Saving throws JsonCodingError when the memory
    // cannot be encoded; the stored value then stays as it was.
    static LimitsMemory load(const SettingsStore& settings);
    void save(SettingsStore& settings) const;

    bool operator==(const LimitsMemory&) const = default;
};

} // namespace brimlow
