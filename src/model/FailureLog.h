#pragma once

#include "platform/Log.h"

#include <map>
#include <string>

namespace brimlow {

// Logs a failure that may repeat at every tick once, until it changes: each topic remembers the last
// line it wrote, and a topic that succeeds again forgets it, so a new failure is logged afresh.
class FailureLog {
public:
    explicit FailureLog(const Log& log) : log_(log) {}

    // Writes the line at error level unless it is the topic's last line.
    void failed(const std::string& topic, const std::string& line);
    // The topic works again.
    void recovered(const std::string& topic);

private:
    const Log& log_;
    std::map<std::string, std::string> lastLines_;
};

} // namespace brimlow
