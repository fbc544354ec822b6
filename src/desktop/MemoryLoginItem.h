#pragma once

#include "desktop/LoginItemService.h"

#include <optional>
#include <string>
#include <vector>

namespace brimlow {

// A login item kept in memory, for tests: remembers every switch and read and can be told to fail the next
// ones.
class MemoryLoginItem final : public LoginItemService {
public:
    explicit MemoryLoginItem(bool enabled = false) : enabled_(enabled) {}

    // Counts the read, so tests can tell whether the status was asked for.
    bool isEnabled() const override {
        ++reads_;
        return enabled_;
    }
    // Records the call; with a failure set, throws it and leaves the status alone.
    void setEnabled(bool enabled) override;

    // Every later switch fails with this description, until cleared with nothing.
    void failWith(std::optional<std::string> description) { failure_ = std::move(description); }
    // What setEnabled was called with, in order, failed calls included.
    const std::vector<bool>& calls() const noexcept { return calls_; }
    // How often the status was read.
    int reads() const noexcept { return reads_; }

private:
    bool enabled_;
    std::optional<std::string> failure_;
    std::vector<bool> calls_;
    mutable int reads_ = 0;
};

} // namespace brimlow
