#pragma once

#include "platform/SettingsStore.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brimlow {

// A Boolean setting; `fallback` when it is missing or not a Boolean.
struct BoolSetting {
    const char* key;
    bool fallback;

    bool read(const SettingsStore& settings) const { return settings.boolValue(key).value_or(fallback); }
};

// An integer setting; `fallback` when it is missing or not an integer.
struct IntegerSetting {
    const char* key;
    long long fallback;

    long long read(const SettingsStore& settings) const {
        return settings.integerValue(key).value_or(fallback);
    }
};

// A text setting; `fallback` when it is missing or not a text.
struct TextSetting {
    const char* key;
    const char* fallback;

    std::string read(const SettingsStore& settings) const {
        return settings.stringValue(key).value_or(fallback);
    }
};

// An array of texts; empty when it is missing, not an array, or holds anything but texts.
struct TextListSetting {
    const char* key;

    std::vector<std::string> read(const SettingsStore& settings) const;
};

// A dictionary of texts; empty when it is missing, not a dictionary, or one value is not a text.
struct TextMapSetting {
    const char* key;

    std::map<std::string, std::string> read(const SettingsStore& settings) const;
};

// Encoded JSON kept as data; its owner decodes it and takes its own empty value when it is missing or
// does not decode.
struct DataSetting {
    const char* key;

    std::optional<std::string> read(const SettingsStore& settings) const { return settings.dataValue(key); }
};

} // namespace brimlow

// Every key of the user's settings file, with its stored type and the value it reads as when absent.
// The names and stored forms are what existing settings files hold: never change them.
namespace brimlow::settingKeys {

// The model's settings.
inline constexpr BoolSetting setupDone{"setupDone", false};
inline constexpr BoolSetting claudeUsagePaused{"claudeUsagePaused", false};
inline constexpr TextListSetting claudeManualDirectories{"claudeManualDirectories"};
// ClaudeCodeSetup::AutoConnect as JSON; when absent it is worked out from the folders and written at once.
inline constexpr DataSetting claudeAutoConnect{"claudeAutoConnect"};
// CodexAccounts::Selection as JSON; absent: no manual folders, nothing excluded.
inline constexpr DataSetting codexAccounts{"codexAccounts"};
inline constexpr BoolSetting codexEnabled{"codexEnabled", true};
inline constexpr TextListSetting menuOrder{"menuOrder"};
inline constexpr TextMapSetting usageNames{"usageNames"};
// UsageDisplay's raw value: "remaining" or "used".
inline constexpr TextSetting usageDisplay{"usageDisplay", "remaining"};
// RecentUsagePeriod's raw value in hours: 0 (off), 1, 2, 4 or 6.
inline constexpr IntegerSetting recentUsagePeriod{"recentUsagePeriod", 0};
// AppTheme's raw value: "system", "light" or "dark".
inline constexpr TextSetting appTheme{"appTheme", "system"};
// LimitsMemory as JSON; absent: nothing remembered.
inline constexpr DataSetting limitsMemory{"limitsMemory"};
// RecentUsageHistory's encoded samples; absent: no history.
inline constexpr DataSetting recentUsageHistory{"recentUsageHistory"};

// The phone publishers' settings.
inline constexpr BoolSetting cloudEnabled{"cloudEnabled", true};
// In the standard settings; absent: a new identifier is made and stored on first use.
inline constexpr TextSetting macID{"macID", ""};
// In the standard settings.
inline constexpr BoolSetting phoneLinkPaused{"phoneLinkPaused", false};

// The updater's settings.
inline constexpr BoolSetting updateAutomaticChecks{"updateAutomaticChecks", true};
inline constexpr BoolSetting updateAutomaticDownloads{"updateAutomaticDownloads", true};

} // namespace brimlow::settingKeys
