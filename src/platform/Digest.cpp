/*
 * Computes SHA-256 digests through Nettle and writes bytes as hexadecimal text.
 */
#include "platform/Digest.h"

#include <cstdint>
#include <nettle/sha2.h>

namespace brimlow {

// One pass: init, a single update over all the bytes, then the digest.
std::string sha256Digest(std::string_view bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    // Filled in place by sha256_digest.
    std::string digest(SHA256_DIGEST_SIZE, '\0');
    sha256_digest(&context, SHA256_DIGEST_SIZE, reinterpret_cast<std::uint8_t*>(digest.data()));
    return digest;
}

std::string hexString(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // High nibble first: the byte 0xa5 gives "a5".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

} // namespace brimlow
