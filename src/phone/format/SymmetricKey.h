#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimlow {

// A 256-bit key for sealing phone snapshots and naming their records. Only exactly 32 bytes make a key.
class SymmetricKey {
public:
    static constexpr std::size_t size = 32;
    using Bytes = std::array<std::uint8_t, size>;

    explicit SymmetricKey(const Bytes& bytes) : bytes_(bytes) {}

    // The key made from raw bytes, or nothing when they are not exactly 32 bytes long.
    static std::optional<SymmetricKey> fromBytes(std::string_view bytes);
    // A new key from the kernel's random source; throws std::system_error when none can be drawn.
    static SymmetricKey random();

    const Bytes& bytes() const { return bytes_; }
    const std::uint8_t* data() const { return bytes_.data(); }
    // The raw bytes as a byte string, for storing the key.
    std::string byteString() const;

    friend bool operator==(const SymmetricKey&, const SymmetricKey&) = default;

private:
    Bytes bytes_;
};

} // namespace brimlow
