/*
 * Wraps nettle's base64 codec for the standard and URL-safe alphabets; the URL form is written
 * without padding and accepted without it.
 */
#include "platform/Base64.h"

#include <nettle/base64.h>
#include <vector>

namespace brimlow {

namespace {
std::string encode(const std::string& bytes, bool url) {
    base64_encode_ctx ctx;
    url ? base64url_encode_init(&ctx) : base64_encode_init(&ctx);
    // Sized by nettle's bounds for the input plus the final block, then cut to what was written.
    std::string out(BASE64_ENCODE_LENGTH(bytes.size()) + BASE64_ENCODE_FINAL_LENGTH, '\0');
    size_t n =
        base64_encode_update(&ctx, out.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    n += base64_encode_final(&ctx, out.data() + n);
    out.resize(n);
    if (url) {
        while (!out.empty() && out.back() == '=') {
            out.pop_back();
        }
    }
    return out;
}

std::optional<std::string> decode(std::string text, bool url) {
    if (url) {
        // Restores the padding stripped on encoding: QQ becomes QQ==.
        while (text.size() % 4 != 0) {
            text.push_back('=');
        }
    }
    base64_decode_ctx ctx;
    url ? base64url_decode_init(&ctx) : base64_decode_init(&ctx);
    std::vector<uint8_t> out(BASE64_DECODE_LENGTH(text.size()) + 1);
    // n goes in as the buffer's capacity and comes back as the number of bytes decoded.
    size_t n = out.size();
    // Either a bad character or input that stops mid-group gives no value.
    if (!base64_decode_update(&ctx, &n, out.data(), text.size(), text.data()) || !base64_decode_final(&ctx)) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}
} // namespace

std::string base64Encode(const std::string& bytes) {
    return encode(bytes, false);
}
std::optional<std::string> base64Decode(const std::string& text) {
    return decode(text, false);
}
std::string base64UrlEncode(const std::string& bytes) {
    return encode(bytes, true);
}
std::optional<std::string> base64UrlDecode(const std::string& text) {
    return decode(text, true);
}

} // namespace brimlow
