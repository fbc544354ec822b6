#pragma once

#include "connectors/CodexAccounts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brimlow {

class HelperModel;

// What the Codex section shows for the model's current state.
struct CodexSectionContent {
    struct Row {
        explicit Row(CodexAccounts::Account account) : account(std::move(account)) {}

        CodexAccounts::Account account;
        std::string cardKey;
        // The user-given name, else the folder's account name.
        std::string name;
        bool selected = false;
        std::string caption;
        // "해제" for a selected account, else "연결".
        std::string buttonTitle;
        std::string buttonAccessibleName;
        std::string buttonIdentifier;
    };

    std::optional<std::filesystem::path> codexBinary;
    std::string executableValue;
    bool codexEnabled = false;
    std::vector<Row> rows;
    bool showsConnectAll = false;
    // Every control, the switch included, is disabled while everything is being removed.
    bool controlsEnabled = true;
    bool pollEnabled = true;
    std::optional<std::string> status;

    static CodexSectionContent make(const HelperModel& model);
};

} // namespace brimlow
