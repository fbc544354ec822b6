#pragma once

#include <optional>
#include <string>

namespace brimlow {

// The most characters (user-perceived characters, i.e. grapheme clusters) a user-given account name keeps.
inline constexpr std::size_t usageNameMaximumLength = 40;

// A user-given account name made presentable: split into words at whitespace (every character whose first
// scalar has the Unicode White_Space property, CR LF included), empty words dropped, the words joined by
// one space, then cut to the first 40 characters. Nothing when no name is given or the result is empty.
// Bytes that are not valid UTF-8 become U+FFFD.
std::optional<std::string> normalizedUsageName(const std::optional<std::string>& name);

} // namespace brimlow
