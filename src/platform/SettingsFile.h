#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

namespace brimlow {

// The settings file on disk: one JSON object of settings, mode 0600, replaced atomically. What the
// stores read and write goes through here, so that a file the user cannot afford to lose is never
// replaced by less than it held.
struct SettingsFile {
    enum class State {
        missing,    // no file (also a dangling symbolic link): no settings yet
        object,     // a JSON object of settings; an empty or blank file counts as an empty object
        damaged,    // a readable file that is not a JSON object (cut short, a stray byte): kept aside
                    // before the first write
        unreadable, // a file that cannot be read, is no regular file, or is over sizeLimit: never
                    // written over
    };

    // What update throws for a file it will not write over because it cannot be read.
    class Unreadable : public std::system_error {
    public:
        explicit Unreadable(const std::string& what)
            : std::system_error(std::make_error_code(std::errc::permission_denied), what) {}
    };

    State state = State::missing;
    nlohmann::json values = nlohmann::json::object();
    // Why the file is unreadable, for the log.
    std::string failure;

    // Everything the application writes (a day of samples of fifty accounts is under 4 MB) fits with
    // room to spare; a larger file is not ours to parse on every start.
    static constexpr std::size_t sizeLimit = 16 * 1024 * 1024;

    static SettingsFile read(const std::string& path);

    // Key to new value, or to nothing for a removed key.
    using Changes = std::map<std::string, std::optional<nlohmann::json>>;

    // Reads the file again, applies the changes and replaces it atomically with mode 0600; a symbolic
    // link is written through, at its target. A damaged file is first kept aside beside it, as
    // "<name>.damaged-<time>", and that is logged. Gives the settings as written. Throws
    // std::system_error, leaving the file as it was, when it is unreadable (Unreadable), cannot be kept aside
    // or written, or the new settings would be over sizeLimit or have no JSON form (text that is not UTF-8).
    static nlohmann::json update(const std::string& path, const Changes& changes);

    // The settings as the file holds them: pretty-printed, each section in key order, the settings
    // that hold data (large encoded blobs) after all others, so that a reader of one setting stops
    // before them (see SettingsMemberReader). Throws std::system_error (EILSEQ) on text that is not UTF-8.
    static std::string text(const nlohmann::json& values);

    // Whether the value is a data value ({"$data": ...}), as SettingsStore keeps encoded blobs.
    static bool isDataValue(const nlohmann::json& value);

    // Whether the value can be written as JSON: every text and key in it is UTF-8.
    static bool hasJsonForm(const nlohmann::json& value);
};

} // namespace brimlow
