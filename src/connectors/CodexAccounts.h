#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace brimlow {

// Codex accounts: one per Codex configuration folder. The base folder ("CODEX_HOME", else ".codex" in
// the home folder), the ".codex-*" folders beside it that hold an "auth.json", and folders the user
// added by hand. Everything here only reads the file system and never fails.
namespace CodexAccounts {

// One account.
struct Account {
    // The canonical folder: the given folder made standard, with symbolic links resolved.
    std::filesystem::path directory;
    // The account name of the folder (base ".codex").
    std::string name;
    // The name, or for a folder other than ".codex" or ".codex-<name>" directly in the home folder,
    // the name, "-" and a short digest of the canonical path.
    std::string key;

    Account(const std::filesystem::path& directory, const std::filesystem::path& home);

    // What identifies the account: the path of its folder.
    std::string id() const { return directory.string(); }

    bool operator==(const Account&) const = default;
};

// The user's choice: folders added by hand, and folders of accounts turned off.
struct Selection {
    // Canonical paths in the order they were added, without duplicates.
    std::vector<std::string> manualDirectories;
    // Canonical folder paths (not account keys).
    std::set<std::string> excluded;

    bool operator==(const Selection&) const = default;

    // {"manualDirectories": [...], "excluded": [...]}. Decoding needs both keys with arrays of strings
    // and throws JsonCodingError (invalidValue) otherwise; other keys are ignored.
    nlohmann::json toJson() const;
    static Selection fromJson(const nlohmann::json& json);
};

// All accounts, deselected ones included, without duplicate folders, sorted by accountOrder.
// `environment` is the process environment; "CODEX_HOME" in it, when not empty, names the base folder.
std::vector<Account> discover(const std::filesystem::path& home,
                              const std::vector<std::string>& manualDirectories,
                              const std::map<std::string, std::string>& environment);

// By name, then by folder path, comparing the NFC forms by Unicode scalar values.
bool accountOrder(const Account& a, const Account& b);

// Adds the canonical path of `folder` to the hand-added folders once, and selects it again.
void addManualDirectory(Selection& selection, const std::filesystem::path& folder);

// True when the canonical form of `url` is known to be a directory.
bool isDirectory(const std::filesystem::path& url);

// True when `folder` is a directory holding an item named "auth.json" or "config.toml".
bool isCodexFolder(const std::filesystem::path& folder);

} // namespace CodexAccounts

} // namespace brimlow
