#pragma once

#include "phone/format/SymmetricKey.h"

#include <string>
#include <string_view>

namespace brimlow {

// What the Android app reads from this computer to learn the link key: the prefix followed by the
// key's raw bytes in base64url without padding (43 characters for the 32-byte key). It is a secret:
// it is shown on screen and copied on request, never logged.
inline constexpr std::string_view phoneLinkCodePrefix = "brimlow://link?v=1&k=";

std::string phoneLinkCode(const SymmetricKey& key);

} // namespace brimlow
