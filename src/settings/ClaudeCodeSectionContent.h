#pragma once

#include "connectors/ClaudeCodeSetup.h"
#include "settings/SettingsLook.h"
#include "settings/SymbolIcon.h"

#include <optional>
#include <string>
#include <vector>

namespace brimlow {

class HelperModel;

// What the Claude Code section shows for the model's current state.
struct ClaudeCodeSectionContent {
    struct Row {
        ClaudeCodeSetup::Account account;
        std::string cardKey;
        // The user-given name, else the account's own.
        std::string name;
        // The account's own name, the rename button's default.
        std::string displayName;
        std::string status;
        std::optional<Symbol> symbol;
        SettingsLook::Tone tone = SettingsLook::Tone::secondary;
        bool showsDisconnect = false;
    };

    bool showsEmptyMessage = false;
    std::vector<Row> rows;
    bool showsRepairNotice = false;
    bool showsConnectAll = false;
    // Every button is disabled while everything is being removed.
    bool buttonsEnabled = true;

    static ClaudeCodeSectionContent make(const HelperModel& model);
};

} // namespace brimlow
