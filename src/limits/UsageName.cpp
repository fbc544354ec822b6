/*
 * Cleans a user-given usage name by splitting it into grapheme clusters and dropping leading
 * whitespace. Each inner run of whitespace collapses to one space, and the name stops at
 * usageNameMaximumLength characters, spaces included. A name left empty gives nothing.
 */
#include "limits/UsageName.h"

#include "limits/Utf8Scalars.h"

#include <utf8proc.h>

#include <vector>

namespace brimlow {

namespace {

// The code points of the Unicode White_Space property.
bool isWhiteSpace(utf8proc_int32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

struct Character {
    std::string bytes;
    bool whiteSpace = false;
};

// Splits UTF-8 text into extended grapheme clusters.
std::vector<Character> characters(const std::string& text) {
    std::vector<Character> result;
    // A previous of -1 marks the first scalar, which always opens a cluster; state carries
    // utf8proc's break state from one call to the next.
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    forEachUtf8Scalar(text, [&](std::int32_t scalar, std::string_view bytes) {
        // An invalid byte becomes U+FFFD in both its value and its bytes, so the result stays
        // valid UTF-8.
        if (scalar < 0) {
            scalar = 0xFFFD;
            bytes = "\uFFFD";
        }
        if (previous < 0 || utf8proc_grapheme_break_stateful(previous, scalar, &state)) {
            // A cluster counts as whitespace by its first scalar only.
            result.push_back({std::string(), isWhiteSpace(scalar)});
        }
        result.back().bytes += bytes;
        previous = scalar;
    });
    return result;
}

} // namespace

std::optional<std::string> normalizedUsageName(const std::optional<std::string>& name) {
    if (!name) {
        return std::nullopt;
    }
    std::string result;
    std::size_t count = 0;
    bool pendingSpace = false;
    for (const auto& character : characters(*name)) {
        if (character.whiteSpace) {
            // A space is pending only after some content and is written only before a following
            // character, so whitespace at either end of the input adds nothing.
            pendingSpace = count > 0;
            continue;
        }
        if (pendingSpace) {
            if (count == usageNameMaximumLength) {
                break;
            }
            result += ' ';
            ++count;
            pendingSpace = false;
        }
        if (count == usageNameMaximumLength) {
            break;
        }
        result += character.bytes;
        ++count;
    }
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

} // namespace brimlow
