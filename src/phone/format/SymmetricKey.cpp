/*
 * Builds 256-bit keys from exactly 32 raw bytes or from random bytes, and turns a key back into a
 * byte string for storage.
 */
#include "phone/format/SymmetricKey.h"

#include "phone/format/SecureRandom.h"

#include <algorithm>

namespace brimlow {

std::optional<SymmetricKey> SymmetricKey::fromBytes(std::string_view bytes) {
    // Any other length, including empty input, gives no key.
    if (bytes.size() != size) {
        return std::nullopt;
    }
    Bytes raw{};
    std::transform(bytes.begin(), bytes.end(), raw.begin(),
                   [](char c) { return static_cast<std::uint8_t>(c); });
    return SymmetricKey(raw);
}

SymmetricKey SymmetricKey::random() {
    Bytes raw{};
    fillRandomBytes(raw.data(), raw.size());
    return SymmetricKey(raw);
}

std::string SymmetricKey::byteString() const {
    return std::string(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
}

} // namespace brimlow
