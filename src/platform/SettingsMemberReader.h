#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brimlow {

// One setting of the settings file (SettingsFile), read without the rest of the file, for the
// short-lived status-line process: its cost must not grow with the stored history.
//
// The file's members are read in order and the reading stops at the setting, or as soon as the order
// shows that it cannot follow: at the first data value when the members so far are not in key order (a
// file written with the data values last), or at a key after it when they are (the key-ordered files of
// earlier versions, read to the end when need be). For settings that are not data values.
//
// Nothing when the setting is not there, or the file is missing, unreadable, over
// SettingsFile::sizeLimit or damaged before the setting.
std::optional<nlohmann::json> readSettingsMember(const std::string& path, const std::string& key);

} // namespace brimlow
