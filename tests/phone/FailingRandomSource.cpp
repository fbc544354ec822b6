// The program is linked with "--wrap=getrandom": every call of getrandom from our own code comes here
// first, and reaches the kernel unless a test asked for failures.
#include "FailingRandomSource.h"

#include <atomic>
#include <cerrno>
#include <sys/types.h>

extern "C" ssize_t __real_getrandom(void* buffer, size_t length, unsigned int flags);

namespace {
std::atomic<int> failingDraws{0};
} // namespace

extern "C" ssize_t __wrap_getrandom(void* buffer, size_t length, unsigned int flags) {
    if (failingDraws.load() > 0) {
        --failingDraws;
        errno = EIO;
        return -1;
    }
    return __real_getrandom(buffer, length, flags);
}

namespace brimlow::testing {

void failNextRandomDraws(int count) {
    failingDraws = count;
}

} // namespace brimlow::testing
