#pragma once

#include <optional>
#include <string>

namespace brimlow {

// Standard base64 with padding.
std::string base64Encode(const std::string& bytes);
std::optional<std::string> base64Decode(const std::string& text);

// URL-safe base64 without padding.
std::string base64UrlEncode(const std::string& bytes);
std::optional<std::string> base64UrlDecode(const std::string& text);

} // namespace brimlow
