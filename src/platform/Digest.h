#pragma once

#include <string>
#include <string_view>

namespace brimlow {

// The SHA-256 digest of the bytes: 32 raw bytes.
std::string sha256Digest(std::string_view bytes);

// Every byte as two lower-case hexadecimal digits, in byte order, without separator.
std::string hexString(std::string_view bytes);

} // namespace brimlow
