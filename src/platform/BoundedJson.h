#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace brimlow {

// The deepest nesting of arrays and objects in JSON we read. Everything we read (Claude Code's status,
// limits files, settings, Codex answers) is a few levels deep; deeper text is refused when the parser
// reaches that depth, before any of it is built, so a hostile file cannot make us build a huge tree.
inline constexpr std::size_t maximumJsonDepth = 64;

// What a number beyond the range of a double does to the text that holds it.
enum class OutOfRangeNumbers {
    // The text is not readable, as any other error in it.
    refuseText,
    // The number is read as a value of no JSON type (a binary value), which every reader of a number,
    // string, Boolean, array or object refuses: only the part that reads it fails.
    unreadableValue,
};

// The JSON value of the text, or a discarded value (is_discarded()) when the text is not JSON or
// nests arrays and objects deeper than maximumJsonDepth. Made for nlohmann::json and
// nlohmann::ordered_json.
template <class Json = nlohmann::json>
Json parseBoundedJson(std::string_view text, OutOfRangeNumbers outOfRange = OutOfRangeNumbers::refuseText);

} // namespace brimlow
