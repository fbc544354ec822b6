#pragma once

#include "connectors/ClaudeCodeSetupCommand.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brimlow::ClaudeCodeSetup {

// What a Claude Code folder's statusLine holds, in this order.
enum class State : std::uint8_t {
    notRegistered, // no command of ours: none, another tool's, or one that does not parse as ours
    registered,    // our command, with a usable executable
    needsRepair,   // our command, but its executable is gone or may not be used
    oldHelper,     // the legacy helper script
};

// One Claude Code configuration folder.
struct Account {
    std::filesystem::path directory;
    State state = State::notRegistered;
    // From the user's list of hand-added folders, and not a ".claude" or ".claude-*" folder in the home
    // folder.
    bool isManual = false;

    bool operator==(const Account&) const = default;

    // The folder's plain path; identifies the account.
    std::string id() const;
    // The account's name; reads homeDirectoryURL itself.
    std::string displayName() const;
    // The account's key: the display name, and for a hand-added folder "-" and a digest of its path.
    std::string key() const;
    // The key the status-line command is installed with: only a hand-added folder names its account,
    // the others are told apart by their folder.
    std::optional<std::string> commandKey() const;
};

// The Claude Code folders: ".claude" and ".claude-*" in `home` that hold our command or a ".claude.json",
// then the hand-added folders (resolved, each once, never the home folder itself).
std::vector<Account> discoverAccounts(const std::vector<std::string>& manualDirectories,
                                      const std::filesystem::path& home,
                                      const CommandEnvironment& environment);

// Whether a folder the user picked may be added by hand: a folder other than home holding a ".claude.json".
bool isClaudeFolder(const std::filesystem::path& folder, const std::filesystem::path& home);

// The account's ".claude.json": in home for home's own ".claude", else inside the folder.
std::filesystem::path claudeJSONURL(const std::filesystem::path& directory,
                                    const std::filesystem::path& home);
bool hasClaudeJSON(const std::filesystem::path& directory, const std::filesystem::path& home);

bool isDirectory(const std::filesystem::path& url);

// The folder's settings.json as a JSON object, members in the file's order; missing, unreadable or not
// an object gives {}.
nlohmann::ordered_json readSettings(const std::filesystem::path& directory);

State folderState(const nlohmann::ordered_json& settings, const CommandEnvironment& environment);

// The statusLine command of the settings, or "" when there is none.
std::string statusLineCommandText(const nlohmann::ordered_json& settings);

// The text in a command that marks the legacy helper script.
inline constexpr std::string_view oldHelperMarker = "/.brimlow/brimlow.py";

} // namespace brimlow::ClaudeCodeSetup
