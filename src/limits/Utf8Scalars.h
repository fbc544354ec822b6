#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utf8proc.h>

namespace brimlow {

// Calls `visit(scalar, bytes)` for every Unicode scalar of UTF-8 text, in order, with the bytes it is
// written in. A byte that does not begin valid UTF-8 is visited on its own with the scalar -1, so every
// byte of the text is visited exactly once.
template <typename Visit> void forEachUtf8Scalar(std::string_view text, Visit&& visit) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t offset = 0;
    while (offset < text.size()) {
        utf8proc_int32_t scalar = -1;
        auto length =
            utf8proc_iterate(bytes + offset, static_cast<utf8proc_ssize_t>(text.size() - offset), &scalar);
        if (length <= 0) {
            scalar = -1;
            length = 1;
        }
        visit(static_cast<std::int32_t>(scalar), text.substr(offset, static_cast<std::size_t>(length)));
        offset += static_cast<std::size_t>(length);
    }
}

// Whether the bytes are UTF-8 throughout.
inline bool isValidUtf8(std::string_view text) {
    bool valid = true;
    forEachUtf8Scalar(text, [&](std::int32_t scalar, std::string_view) { valid = valid && scalar >= 0; });
    return valid;
}

} // namespace brimlow
