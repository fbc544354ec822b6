/*
 * Reads the two settings that hold containers of texts. Either gives an empty container when the
 * stored value is missing or of the wrong kind, and also when any element is not a text, rather
 * than a partial result.
 */
#include "platform/SettingsKeys.h"

namespace brimlow {

std::vector<std::string> TextListSetting::read(const SettingsStore& settings) const {
    const auto value = settings.value(key);
    if (!value || !value->is_array()) {
        return {};
    }
    std::vector<std::string> texts;
    for (const auto& element : *value) {
        // One element that is not a text discards the whole list: ["a", 1] reads as empty.
        if (!element.is_string()) {
            return {};
        }
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

std::map<std::string, std::string> TextMapSetting::read(const SettingsStore& settings) const {
    const auto value = settings.value(key);
    if (!value || !value->is_object()) {
        return {};
    }
    std::map<std::string, std::string> texts;
    for (const auto& [name, element] : value->items()) {
        if (!element.is_string()) {
            return {};
        }
        texts.emplace(name, element.get<std::string>());
    }
    return texts;
}

} // namespace brimlow
