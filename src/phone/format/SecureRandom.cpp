/*
 * Draws cryptographic bytes from the kernel.
 */
#include "phone/format/SecureRandom.h"

#include <cerrno>
#include <sys/random.h>
#include <system_error>

namespace brimlow {

void fillRandomBytes(std::uint8_t* buffer, std::size_t length) {
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so it is called
    // until the buffer is full, and EINTR is retried.
    while (filled < length) {
        const ssize_t got = ::getrandom(buffer + filled, length - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
}

} // namespace brimlow
