#pragma once

#include "phone/format/LimitsSnapshot.h"
#include "phone/format/SymmetricKey.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brimlow::LimitsCloud {

// AES-256-GCM in its combined form: nonce, ciphertext as long as the plaintext, tag.
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;

using Nonce = std::array<std::uint8_t, nonceSize>;
using Tag = std::array<std::uint8_t, tagSize>;

// Gives the nonce of one seal. Every seal must draw a new one; tests give fixed nonces.
using NonceSource = std::function<Nonce()>;

// A fresh nonce from the kernel's random source.
Nonce randomNonce();

struct SealedBox {
    Nonce nonce{};
    std::string ciphertext;
    Tag tag{};
};

// Splits the combined form. Throws Error(unreadable) for fewer than 28 bytes.
SealedBox openSealedBox(std::string_view combined);

// Seals the bytes under the key with the given nonce and no additional data; gives the combined form.
std::string sealBytes(std::string_view plaintext, const SymmetricKey& key, const Nonce& nonce);

// The plaintext of a combined form. Throws Error(unreadable) when it is too short or the tag does
// not match (a wrong key or altered bytes).
std::string openBytes(std::string_view combined, const SymmetricKey& key);

// The snapshot encoded within the size bound and sealed with a new nonce. Throws the encoder's
// JsonEncodingError unchanged.
std::string seal(const Snapshot& snapshot, const SymmetricKey& key, const NonceSource& nonces = randomNonce);

// The snapshot inside the sealed bytes. Throws Error(unreadable) on every failure.
Snapshot open(std::string_view sealed, const SymmetricKey& key);

} // namespace brimlow::LimitsCloud
