#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brimlow {

// Typed key-value settings of the user, the counterpart of a per-user defaults database.
// Values keep their JSON types (a Boolean stays a Boolean, the integer 2 is not the text "2"), and
// byte blobs ("data" values, used for settings that hold encoded JSON) stay distinct from strings.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored value as JSON; a data value comes back as its bytes wrapped by dataValue() only.
    virtual std::optional<nlohmann::json> value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, const nlohmann::json& value) = 0;
    virtual void removeValue(const std::string& key) = 0;

    // Each gives nothing when the key is missing or holds another type.
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<long long> integerValue(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<std::string> dataValue(const std::string& key) const;

    void setBool(const std::string& key, bool value) { setValue(key, value); }
    void setString(const std::string& key, const std::string& value) { setValue(key, value); }
    void setInteger(const std::string& key, long long value) { setValue(key, value); }
    void setData(const std::string& key, const std::string& bytes);

    // How a data value is held inside the JSON document: {"$data": "<base64>"}.
    static nlohmann::json encodeData(const std::string& bytes);
    static std::optional<std::string> decodeData(const nlohmann::json& value);
};

// Settings kept in memory only; for tests.
class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<nlohmann::json> value(const std::string& key) const override;
    void setValue(const std::string& key, const nlohmann::json& value) override;
    void removeValue(const std::string& key) override;

private:
    std::map<std::string, nlohmann::json> values_;
};

// Settings in a JSON file (SettingsFile), by default $XDG_CONFIG_HOME/brimlow/defaults.json (~/.config
// when unset). A missing, damaged or unreadable file reads as empty. Every write re-reads the file,
// applies the change and replaces the file atomically, so keys written by another store are kept; a
// damaged file is kept aside first, and an unreadable one is never written over.
class FileSettingsStore final : public SettingsStore {
public:
    FileSettingsStore();
    explicit FileSettingsStore(std::string path);

    static std::string defaultPath();
    const std::string& path() const { return path_; }

    std::optional<nlohmann::json> value(const std::string& key) const override;
    // Throws std::system_error when the file cannot be read or written, or a text in the value is not
    // valid UTF-8; the value is kept in memory anyway and the file stays as it was.
    void setValue(const std::string& key, const nlohmann::json& value) override;
    void removeValue(const std::string& key) override;

    // Reads the file again, dropping what was cached.
    void reload();

private:
    void rewrite(const std::string& key, const std::optional<nlohmann::json>& value);

    std::string path_;
    nlohmann::json values_ = nlohmann::json::object();
};

} // namespace brimlow
