#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brimlow {

// The "[Desktop Entry]" group of a desktop entry file (the freedesktop key-file format): the keys in
// the order they are written, with values already unescaped ("\s", "\n", "\t", "\r", "\\").
class DesktopEntry {
public:
    DesktopEntry() = default;
    explicit DesktopEntry(std::vector<std::pair<std::string, std::string>> keys) : keys_(std::move(keys)) {}

    // The group of a file's text; nothing when the text has no "[Desktop Entry]" group. Comments,
    // blank lines, other groups and lines that are not "key=value" are skipped; of a repeated key the
    // first counts.
    static std::optional<DesktopEntry> parse(std::string_view text);

    // The whole file: the group header and one "key=value" line per key, values escaped.
    std::string format() const;

    std::optional<std::string> value(std::string_view key) const;
    // "true" or "false"; anything else, or a missing key, gives `fallback`.
    bool boolean(std::string_view key, bool fallback) const;

    // The value escapes of the key-file format, for one value.
    static std::string escapeValue(std::string_view value);
    static std::string unescapeValue(std::string_view value);

    // The Exec key's quoting: the program and its arguments as one command line. An argument holding
    // a reserved character is put in double quotes with '"', '`', '$' and '\' escaped; '%' is doubled.
    static std::string execLine(const std::vector<std::string>& arguments);
    // The arguments of an Exec command line, quoting undone and "%%" read as '%'; nothing when the
    // quoting is broken. Field codes ("%f", "%u", ...) are dropped, as a launch without files does.
    static std::optional<std::vector<std::string>> execArguments(std::string_view line);

private:
    std::vector<std::pair<std::string, std::string>> keys_;
};

} // namespace brimlow
