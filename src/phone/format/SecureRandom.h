#pragma once

#include <cstddef>
#include <cstdint>

namespace brimlow {

// Fills the buffer from the kernel's random source (getrandom(2)), waiting until the source is
// ready. Throws std::system_error when the bytes cannot be drawn.
void fillRandomBytes(std::uint8_t* buffer, std::size_t length);

} // namespace brimlow
