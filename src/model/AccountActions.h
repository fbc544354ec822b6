#pragma once

#include "connectors/ClaudeCodeSetup.h"
#include "connectors/CodexAccounts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brimlow {

class HelperModel;
class SettingsStore;

// The account actions of the settings window: connecting and restoring Claude Code folders, adding
// Claude Code and Codex folders by hand, and choosing the Codex accounts to poll.
class AccountActions {
public:
    explicit AccountActions(HelperModel& model) : model_(model) {}

    void connectClaude();
    void disconnectClaude(const ClaudeCodeSetup::Account& account);
    bool addClaudeFolder(const std::filesystem::path& folder);
    void connectCodex();
    bool addCodexFolder(const std::filesystem::path& folder);
    void setCodexAccount(const CodexAccounts::Account& account, bool selected);
    // The Codex selection under its setting; undecodable data reads as no manual folders, nothing excluded.
    static CodexAccounts::Selection storedCodexSelection(const SettingsStore& settings);
    void saveCodexAccounts();

private:
    // Connects each found folder; one line per folder that failed. True when some folder connected.
    bool connectEach(const std::vector<ClaudeCodeSetup::Account>& found,
                     std::vector<std::string>& failureLines);
    // Connects the one folder the user added.
    void connectAdded(ClaudeCodeSetup::Account chosen);
    // A connection worked: usage on again (and, when asked, iPhone publishing), and the setup counts
    // as done.
    void markConnected(bool switchesIPhoneOn);
    // The resolved path of a folder the user picked, when it is of the kind asked for and can be
    // remembered; otherwise the model shows why and there is nothing.
    std::optional<std::string> folderToAdd(const std::filesystem::path& folder, bool isOfKind,
                                           std::string_view notOfKindText);
    // Takes a Codex selection that turns checks on: saved, and the selected accounts polled at once.
    void takeCodexSelection(CodexAccounts::Selection selection);

    HelperModel& model_;
};

} // namespace brimlow
