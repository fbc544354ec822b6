#include "platform/SettingsStore.h"

#include "platform/AtomicFile.h"
#include "platform/Base64.h"
#include "platform/BoundedJson.h"
#include "platform/UserHome.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace brimlow {

namespace {
constexpr const char* dataMember = "$data";

nlohmann::json readDocument(const std::string& path) {
    const auto text = readWholeFile(path);
    if (!text) {
        return nlohmann::json::object();
    }
    auto document = parseBoundedJson(*text);
    return document.is_object() ? document : nlohmann::json::object();
}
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
    if (v && v->is_number_integer()) {
        return v->get<long long>();
    }
    return std::nullopt;
}

std::optional<double> SettingsStore::doubleValue(const std::string& key) const {
    const auto v = value(key);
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
    values_ = readDocument(path_);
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
    auto apply = [&](nlohmann::json& document) {
        if (value) {
            document[key] = *value;
        } else {
            document.erase(key);
        }
    };
    apply(values_);
    auto document = readDocument(path_);
    apply(document);
    std::string text;
    try {
        text = document.dump(2) + "\n";
    } catch (const nlohmann::json::type_error& error) {
        // Text that is not valid UTF-8 has no JSON form: the store's one failure, not the parser's.
        throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                                "cannot write the settings: " + std::string(error.what()));
    }
    const auto slash = path_.rfind('/');
    if (slash != std::string::npos) {
        createDirectories(path_.substr(0, slash), 0700);
    }
    writeFileAtomically(path_, text, 0600);
    values_ = std::move(document);
}

} // namespace brimlow
