/*
 * Logs each topic's error line only when it differs from the last one; `recovered` forgets the
 * topic, so its next failure logs again.
 */
#include "model/FailureLog.h"

namespace brimlow {

void FailureLog::failed(const std::string& topic, const std::string& line) {
    const auto [entry, inserted] = lastLines_.try_emplace(topic, line);
    if (!inserted) {
        if (entry->second == line) {
            return;
        }
        entry->second = line;
    }
    log_.error(line);
}

void FailureLog::recovered(const std::string& topic) {
    lastLines_.erase(topic);
}

} // namespace brimlow
