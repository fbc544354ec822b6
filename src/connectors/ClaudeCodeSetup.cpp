/*
 * Finds Claude Code configuration folders and works out each one's state, name and key.
 * discoverAccounts scans the home folder for ".claude" and ".claude-*" folders, then adds the
 * user's hand-added folders. Each one's settings.json goes through readSettings and folderState to
 * get its State. Account's displayName, key and commandKey derive its names from its directory and
 * from the home folder. The ".claude.json" rules decide which folders count.
 */
#include "connectors/ClaudeCodeSetup.h"

#include "connectors/ClaudeSettingsFile.h"
#include "connectors/FilePaths.h"
#include "limits/HomeFolder.h"

#include <algorithm>
#include <dirent.h>
#include <set>

namespace brimlow::ClaudeCodeSetup {

namespace {

constexpr std::string_view baseName = ".claude";
constexpr std::string_view claudeJSONName = ".claude.json";

// Matches ".claude" and any name starting with ".claude-", including ".claude-" itself; ".claudex"
// does not match.
bool isClaudeFolderName(std::string_view name) {
    return name == ".claude" || name.starts_with(".claude-");
}

std::vector<std::string> claudeFolderNames(const std::filesystem::path& home) {
    std::vector<std::string> names;
    // An unreadable home folder gives no names.
    DIR* folder = ::opendir(home.c_str());
    if (!folder) {
        return names;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (isClaudeFolderName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(folder);
    // Byte order of UTF-8 is the order of Unicode scalars.
    std::sort(names.begin(), names.end());
    return names;
}

// The error_code overload is used, so a path whose existence cannot be checked counts as absent.
bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

std::string Account::id() const {
    return directory.string();
}

std::string Account::displayName() const {
    // Only a hand-added folder whose identifier comes out as "default" gets a different name.
    const std::string name = accountIdentifier(directory.string(), baseName);
    if (!isManual || name != "default") {
        return name;
    }
    // Such a folder placed directly in home is named after itself without its leading dots, e.g.
    // "~/.work" gives "work"; a name made only of dots gives "", since npos is capped at the size.
    const std::filesystem::path parent = std::filesystem::path(standardizedPath(directory)).parent_path();
    if (resolvedPath(parent) == resolvedPath(homeDirectoryURL())) {
        const std::string last = std::filesystem::path(standardizedPath(directory)).filename().string();
        return last.substr(std::min(last.find_first_not_of('.'), last.size()));
    }
    // Otherwise the name comes from the parent folder's path.
    return accountIdentifier(parent.string(), baseName);
}

std::optional<std::string> Account::commandKey() const {
    return isManual ? std::optional<std::string>(key()) : std::nullopt;
}

std::string Account::key() const {
    std::string name = displayName();
    if (!isManual) {
        return name;
    }
    // The key reaches file names and a shell command line, so a raw folder name is reduced to the
    // characters of an account name first.
    if (!name.empty() && !isValidAccountKey(name)) {
        name = accountIdentifier(std::string(baseName) + "-" + name, baseName);
    }
    // The path's digest tells apart hand-added folders with the same name.
    return name + "-" + shortPathDigest(directory.string());
}

std::vector<Account> discoverAccounts(const std::vector<std::string>& manualDirectories,
                                      const std::filesystem::path& home,
                                      const CommandEnvironment& environment) {
    std::vector<Account> found;
    // Scans in sorted name order, so the scanned accounts come out in that order.
    for (const std::string& name : claudeFolderNames(home)) {
        const std::filesystem::path folder = home / name;
        if (!isDirectory(folder)) {
            continue;
        }
        const State state = folderState(readSettings(folder), environment);
        // A folder holding none of our commands is still listed when it has a ".claude.json".
        if (state != State::notRegistered || hasClaudeJSON(folder, home)) {
            found.push_back(Account{folder, state, false});
        }
    }

    // `seen` holds the resolved paths of scanned folders, so a hand-added path reaching one of
    // them (through a link, say) is dropped. Its insert also drops repeated hand-added entries.
    const std::string canonicalHome = resolvedPath(home);
    std::set<std::string> seen;
    for (const Account& account : found) {
        seen.insert(resolvedPath(account.directory));
    }
    std::vector<Account> manual;
    for (const std::string& path : manualDirectories) {
        const std::filesystem::path resolved = resolvedPath(path);
        if (resolved == canonicalHome || !isDirectory(resolved) || !seen.insert(resolved.string()).second) {
            continue;
        }
        const std::string last = resolved.filename().string();
        Account account;
        // A hand-added path that resolves to a ".claude*" folder directly in home is kept under
        // its home-relative path and treated as scanned, not hand-added.
        if (resolved.parent_path() == canonicalHome && isClaudeFolderName(last)) {
            account.directory = home / last;
            account.isManual = false;
        } else {
            account.directory = resolved;
            account.isManual = true;
        }
        account.state = folderState(readSettings(account.directory), environment);
        manual.push_back(std::move(account));
    }
    // Scanned folders first, then hand-added ones in the user's list order.
    found.insert(found.end(), manual.begin(), manual.end());
    return found;
}

bool isClaudeFolder(const std::filesystem::path& folder, const std::filesystem::path& home) {
    const std::filesystem::path resolvedFolder = resolvedPath(folder);
    const std::filesystem::path resolvedHome = resolvedPath(home);
    return resolvedFolder != resolvedHome && isDirectory(resolvedFolder) &&
           hasClaudeJSON(resolvedFolder, resolvedHome);
}

std::filesystem::path claudeJSONURL(const std::filesystem::path& directory,
                                    const std::filesystem::path& home) {
    const std::filesystem::path standardized = standardizedPath(directory);
    // Only home's own ".claude" keeps its ".claude.json" in home itself.
    if (standardized.filename() == baseName && standardized.parent_path() == standardizedPath(home)) {
        return home / claudeJSONName;
    }
    return directory / claudeJSONName;
}

bool hasClaudeJSON(const std::filesystem::path& directory, const std::filesystem::path& home) {
    // Both places are checked, so home's ".claude" also counts with a ".claude.json" inside it.
    return fileExists(claudeJSONURL(directory, home)) || fileExists(directory / claudeJSONName);
}

bool isDirectory(const std::filesystem::path& url) {
    return isDirectoryPath(url);
}

nlohmann::ordered_json readSettings(const std::filesystem::path& directory) {
    ClaudeSettingsFile file = ClaudeSettingsFile::read(directory);
    // Any status other than an object gives an empty object, never null.
    return file.status == ClaudeSettingsFile::Status::object ? std::move(file.settings)
                                                             : nlohmann::ordered_json::object();
}

std::string statusLineCommandText(const nlohmann::ordered_json& settings) {
    // Any missing or wrongly typed level gives "".
    if (!settings.is_object()) {
        return {};
    }
    const auto statusLine = settings.find("statusLine");
    if (statusLine == settings.end() || !statusLine->is_object()) {
        return {};
    }
    const auto command = statusLine->find("command");
    return command != statusLine->end() && command->is_string() ? command->get<std::string>() : std::string();
}

State folderState(const nlohmann::ordered_json& settings, const CommandEnvironment& environment) {
    // The legacy marker is checked first, so it wins over any parse of the command.
    if (statusLineCommandText(settings).find(oldHelperMarker) != std::string::npos) {
        return State::oldHelper;
    }
    const std::optional<std::string> executable = ownCommandExecutable(settings, environment.executable);
    if (!executable) {
        return State::notRegistered;
    }
    // Our command with a usable executable is registered; with an unusable one it needs repair.
    return isUsableExecutable(*executable, environment.rejectDevelopmentLocations, environment.isExecutable)
               ? State::registered
               : State::needsRepair;
}

} // namespace brimlow::ClaudeCodeSetup
