#pragma once

#include "phone/format/SymmetricKey.h"

#include <cstdint>
#include <string>

namespace brimlow::testing {

// A key whose 32 bytes are `seed`, `seed` + 1, ...; distinct seeds give distinct keys.
inline SymmetricKey keyFrom(std::uint8_t seed) {
    SymmetricKey::Bytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i);
    }
    return SymmetricKey(bytes);
}

inline std::string bytesOf(const SymmetricKey& key) {
    return key.byteString();
}

} // namespace brimlow::testing
