/*
 * Builds typed getters and data values on the three virtual members value, setValue and
 * removeValue; the memory store backs them with a map, the file store with a cached JSON object.
 * The file store reads its file at construction and on reload. Each change first updates the cache
 * and then takes whatever SettingsFile::update wrote, so a failed write still leaves the change in
 * memory.
 */
#include "platform/SettingsStore.h"

#include "platform/Base64.h"
#include "platform/SettingsFile.h"
#include "platform/UserHome.h"

namespace brimlow {

namespace {
constexpr const char* dataMember = "$data";
} // namespace

std::optional<bool> SettingsStore::boolValue(const std::string& key) const {
    const auto v = value(key);
    if (v && v->is_boolean()) {
        return v->get<bool>();
    }
    return std::nullopt;
}

std::optional<std::string> SettingsStore::stringValue(const std::string& key) const {
    const auto v = value(key);
    if (v && v->is_string()) {
        return v->get<std::string>();
    }
    return std::nullopt;
}

std::optional<long long> SettingsStore::integerValue(const std::string& key) const {
    const auto v = value(key);
    // A floating value such as 2.5 is not an integer and reads as nothing.
    if (v && v->is_number_integer()) {
        return v->get<long long>();
    }
    return std::nullopt;
}

std::optional<double> SettingsStore::doubleValue(const std::string& key) const {
    const auto v = value(key);
    // Any number counts, so an integer stored as 2 reads as 2.0.
    if (v && v->is_number()) {
        return v->get<double>();
    }
    return std::nullopt;
}

std::optional<std::string> SettingsStore::dataValue(const std::string& key) const {
    const auto v = value(key);
    return v ? decodeData(*v) : std::nullopt;
}

void SettingsStore::setData(const std::string& key, const std::string& bytes) {
    setValue(key, encodeData(bytes));
}

nlohmann::json SettingsStore::encodeData(const std::string& bytes) {
    return nlohmann::json{{dataMember, base64Encode(bytes)}};
}

std::optional<std::string> SettingsStore::decodeData(const nlohmann::json& value) {
    // Only the exact form {"$data": <text>} is taken; base64Decode then decides whether the text
    // itself decodes.
    if (!value.is_object() || value.size() != 1 || !value.contains(dataMember) ||
        !value[dataMember].is_string()) {
        return std::nullopt;
    }
    return base64Decode(value[dataMember].get<std::string>());
}

std::optional<nlohmann::json> MemorySettingsStore::value(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void MemorySettingsStore::setValue(const std::string& key, const nlohmann::json& value) {
    values_[key] = value;
}

void MemorySettingsStore::removeValue(const std::string& key) {
    values_.erase(key);
}

FileSettingsStore::FileSettingsStore() : FileSettingsStore(defaultPath()) {}

FileSettingsStore::FileSettingsStore(std::string path) : path_(std::move(path)) {
    reload();
}

std::string FileSettingsStore::defaultPath() {
    return userConfigDirectory() + "/brimlow/defaults.json";
}

void FileSettingsStore::reload() {
    // read fills values only for a readable object, so a missing, damaged or unreadable file
    // leaves an empty cache.
    SettingsFile file = SettingsFile::read(path_);
    values_ = std::move(file.values);
}

std::optional<nlohmann::json> FileSettingsStore::value(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return *it;
}

void FileSettingsStore::setValue(const std::string& key, const nlohmann::json& value) {
    rewrite(key, value);
}

void FileSettingsStore::removeValue(const std::string& key) {
    rewrite(key, std::nullopt);
}

void FileSettingsStore::rewrite(const std::string& key, const std::optional<nlohmann::json>& value) {
    // The cache changes first, so the value stays in memory even when update throws. On success,
    // the cache becomes the whole file as written, keys from other stores included.
    if (value) {
        values_[key] = *value;
    } else {
        values_.erase(key);
    }
    values_ = SettingsFile::update(path_, {{key, value}});
}

} // namespace brimlow
