#pragma once

#include "platform/Log.h"

#include <string>
#include <vector>

namespace brimlow::testing {

// Collects every log line written while it lives, instead of sending them to the journal.
class CapturedLog {
public:
    CapturedLog() {
        previous_ = Log::replaceSink([this](const Log::Entry& entry) { entries.push_back(entry); });
    }
    ~CapturedLog() { Log::replaceSink(std::move(previous_)); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // The messages of one category and level, in order.
    std::vector<std::string> lines(const std::string& category, Log::Level level) const {
        std::vector<std::string> found;
        for (const auto& entry : entries) {
            if (entry.category == category && entry.level == level) {
                found.push_back(entry.message);
            }
        }
        return found;
    }

    std::vector<Log::Entry> entries;

private:
    Log::Sink previous_;
};

} // namespace brimlow::testing
