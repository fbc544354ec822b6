#pragma once

namespace brimlow {

// Lets another thread stop a Codex read that is under way: the read waits on `fd()` beside the
// server's output and gives up as soon as `cancel()` was called. Thread-safe; cancelling twice is
// harmless.
class CodexCancellation {
public:
    // Throws std::system_error when the kernel gives no event descriptor.
    CodexCancellation();
    ~CodexCancellation();
    CodexCancellation(const CodexCancellation&) = delete;
    CodexCancellation& operator=(const CodexCancellation&) = delete;

    void cancel() noexcept;
    bool isCancelled() const noexcept;
    // Readable once cancelled.
    int fd() const noexcept { return fd_; }

private:
    int fd_;
};

} // namespace brimlow
