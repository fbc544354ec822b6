#pragma once

#include "connectors/ClaudeCodeSetup.h"
#include "connectors/ClaudeCodeSetupAutoConnect.h"

#include <set>
#include <string>

namespace brimlow {

class HelperModel;

// The automatic connection of new Claude Code folders: which folders it leaves alone, which failed in
// this process, and the step of every refresh that connects the rest.
class ClaudeAutoConnect {
public:
    explicit ClaudeAutoConnect(HelperModel& model) : model_(model) {}

    // The stored value; when there is none, or it does not decode, the value worked out from the
    // discovered folders, written at once.
    void load();
    // Writes the value to the settings; a folder path that is not UTF-8 leaves the stored value as it was.
    void save();
    // Connects the candidate folders, then rediscovers the accounts.
    void connectNewFolders();

    ClaudeCodeSetup::AutoConnect& value() noexcept { return value_; }
    std::set<std::string>& failed() noexcept { return failed_; }

private:
    void logConnection(const ClaudeCodeSetup::Account& account, bool connected);

    HelperModel& model_;
    ClaudeCodeSetup::AutoConnect value_;
    std::set<std::string> failed_;
};

} // namespace brimlow
