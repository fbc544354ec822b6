/*
 * Wraps a Linux eventfd as a flag that can only be set: cancel adds to its counter and isCancelled
 * polls it without waiting. The counter is never read back, so once it is set the flag stays set.
 */
#include "connectors/CodexCancellation.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace brimlow {

// EFD_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
CodexCancellation::CodexCancellation() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) {
        throw std::system_error(errno, std::system_category(), "eventfd");
    }
}

CodexCancellation::~CodexCancellation() {
    ::close(fd_);
}

void CodexCancellation::cancel() noexcept {
    // The counter only grows, so the descriptor stays readable for every later wait.
    const eventfd_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

bool CodexCancellation::isCancelled() const noexcept {
    pollfd descriptor{fd_, POLLIN, 0};
    return ::poll(&descriptor, 1, 0) > 0 && (descriptor.revents & POLLIN);
}

} // namespace brimlow
