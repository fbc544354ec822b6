/*
 * Reads and writes the text of a desktop entry file and the quoting of its Exec line. parse keeps
 * the keys of the first "[Desktop Entry]" group in file order, unescaped, and format writes them
 * back escaped under that header. Exec text passes through two layers: escapeValue and
 * unescapeValue handle the key-file escapes, while execLine and execArguments handle Exec quoting
 * and percent codes. unescapeValue leaves unknown backslash pairs in place so the second layer can
 * read them.
 */
#include "desktop/DesktopEntry.h"

#include <algorithm>

namespace brimlow {

namespace {

constexpr std::string_view groupHeader = "[Desktop Entry]";

// Characters that make an Exec argument need quotes.
constexpr std::string_view reservedCharacters = " \t\n\"'\\><~|&;$*?#()`";
// Characters escaped with a backslash inside a quoted Exec argument.
constexpr std::string_view quotedEscapes = "\"`$\\";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string_view trimmedStart(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// Doubles every '%', whether or not the argument is quoted, because a lone '%' starts a field
// code. Quotes are added for an empty argument and for any reserved character, so `a b%` becomes
// `"a b%%"` and `x"y` becomes `"x\"y"`.
std::string quoteArgument(const std::string& argument) {
    std::string quoted;
    const bool needsQuotes =
        argument.empty() || argument.find_first_of(reservedCharacters) != std::string::npos;
    if (needsQuotes) {
        quoted.push_back('"');
    }
    for (const char c : argument) {
        if (needsQuotes && quotedEscapes.find(c) != std::string_view::npos) {
            quoted.push_back('\\');
        }
        if (c == '%') {
            quoted.push_back('%');
        }
        quoted.push_back(c);
    }
    if (needsQuotes) {
        quoted.push_back('"');
    }
    return quoted;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> keys;
    bool found = false;
    bool inGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::string_view content = trimmedStart(line);
        if (content.empty() || content.front() == '#') {
            continue;
        }
        if (content.front() == '[') {
            // Any later header closes the group, even a second "[Desktop Entry]", because found is
            // already set. Keys outside the group are skipped.
            inGroup = trimmed(content) == groupHeader && !found;
            found = found || inGroup;
            continue;
        }
        const auto equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos) {
            continue;
        }
        std::string key(trimmed(line.substr(0, equals)));
        // An empty key is ignored, and a repeated key keeps its first value.
        if (key.empty() ||
            std::any_of(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; })) {
            continue;
        }
        // Only blanks before the value are dropped, so trailing spaces stay part of it.
        keys.emplace_back(std::move(key), unescapeValue(trimmedStart(line.substr(equals + 1))));
    }
    if (!found) {
        return std::nullopt;
    }
    return DesktopEntry(std::move(keys));
}

std::string DesktopEntry::format() const {
    std::string text(groupHeader);
    text.push_back('\n');
    for (const auto& [key, value] : keys_) {
        text += key + "=" + escapeValue(value) + "\n";
    }
    return text;
}

std::optional<std::string> DesktopEntry::value(std::string_view key) const {
    for (const auto& [k, v] : keys_) {
        if (k == key) {
            return v;
        }
    }
    return std::nullopt;
}

bool DesktopEntry::boolean(std::string_view key, bool fallback) const {
    // Only the exact words "true" and "false" count; a missing key or any other text, such as
    // "True", gives fallback.
    const auto text = value(key);
    if (text == "true") {
        return true;
    }
    if (text == "false") {
        return false;
    }
    return fallback;
}

std::string DesktopEntry::escapeValue(std::string_view value) {
    std::string escaped;
    for (size_t i = 0; i < value.size(); ++i) {
        switch (const char c = value[i]) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case ' ':
            // A leading blank would be taken for the space around '='.
            escaped += i == 0 ? "\\s" : " ";
            break;
        default:
            escaped.push_back(c);
        }
    }
    return escaped;
}

std::string DesktopEntry::unescapeValue(std::string_view value) {
    std::string plain;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            plain.push_back(value[i]);
            continue;
        }
        switch (const char next = value[++i]) {
        case 's':
            plain.push_back(' ');
            break;
        case 'n':
            plain.push_back('\n');
            break;
        case 't':
            plain.push_back('\t');
            break;
        case 'r':
            plain.push_back('\r');
            break;
        case '\\':
            plain.push_back('\\');
            break;
        default:
            // Not an escape of the key-file format: kept for the Exec quoting to read.
            plain.push_back('\\');
            plain.push_back(next);
        }
    }
    return plain;
}

// Joins the quoted arguments with single spaces. For example, {"/usr/bin/app", "a b"} gives
// `/usr/bin/app "a b"`, which execArguments reads back as the same two arguments.
std::string DesktopEntry::execLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) {
            line.push_back(' ');
        }
        line += quoteArgument(argument);
    }
    return line;
}

std::optional<std::vector<std::string>> DesktopEntry::execArguments(std::string_view line) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool inQuotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes, a backslash escapes only the characters of quotedEscapes and "%%" gives
        // one '%'. Any other character, a blank included, is taken literally.
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\' && i + 1 < line.size() &&
                       quotedEscapes.find(line[i + 1]) != std::string_view::npos) {
                current.push_back(line[++i]);
            } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
                current.push_back(line[++i]);
            } else {
                current.push_back(c);
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
        } else if (c == '"') {
            inQuotes = true;
            inArgument = true;
        } else if (c == '%') {
            if (i + 1 == line.size()) {
                return std::nullopt;
            }
            if (line[++i] == '%') {
                current.push_back('%');
                inArgument = true;
            }
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    // An unclosed quote makes the whole line invalid rather than ending the last argument.
    if (inQuotes) {
        return std::nullopt;
    }
    // An argument written as `""` is still kept, empty, because the opening quote set inArgument.
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

} // namespace brimlow
