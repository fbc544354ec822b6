/*
 * Finds Codex configuration folders and gives each account a name and key. discover gathers
 * CODEX_HOME or ~/.codex, then home entries named ".codex" or ".codex-…" that hold auth.json, then
 * manual folders; each becomes an Account with a resolved path, repeats by that path are dropped,
 * and the rest are sorted by accountOrder. Selection carries the user's manual folders and
 * exclusions through JSON, and addManualDirectory keeps the two consistent.
 */
#include "connectors/CodexAccounts.h"

#include "connectors/FilePaths.h"
#include "limits/HomeFolder.h"
#include "limits/JsonCoding.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utf8proc.h>

namespace brimlow::CodexAccounts {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view baseName = ".codex";
constexpr std::string_view folderPrefix = ".codex-";

// The NFC form, whose UTF-8 bytes order like its Unicode scalars; text that is not UTF-8 is kept.
std::string normalized(const std::string& text) {
    // utf8proc_NFC returns a malloc'd buffer, or null for text that is not valid UTF-8; the
    // unique_ptr frees it with std::free.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> nfc(
        utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str())), &std::free);
    return nfc ? std::string(reinterpret_cast<const char*>(nfc.get())) : text;
}

// True only for a folder directly in the resolved home that is ".codex" itself, or ".codex-"
// followed by exactly the account name when that name is not "default".
bool isHomeLevel(const fs::path& canonical, const std::string& name, const fs::path& home) {
    if (canonical.parent_path() != fs::path(resolvedPath(home))) {
        return false;
    }
    const std::string last = canonical.filename().string();
    if (last == baseName) {
        return true;
    }
    return last.starts_with(folderPrefix) && name != "default" && last == std::string(folderPrefix) + name;
}

bool holdsItem(const fs::path& folder, const char* name) {
    std::error_code error;
    // An error while checking counts as the item being absent.
    return fs::exists(folder / name, error);
}

std::vector<std::string> stringArray(const nlohmann::json& object, const char* key) {
    const nlohmann::json& array = requiredMember(object, key);
    if (!array.is_array()) {
        // A member that is not an array is reported as invalidValue naming the key.
        throw JsonCodingError(JsonCodingError::Failure::invalidValue, std::string(key) + " is not an array");
    }
    std::vector<std::string> strings;
    for (const nlohmann::json& element : array) {
        strings.push_back(jsonString(element));
    }
    return strings;
}

} // namespace

Account::Account(const fs::path& folder, const fs::path& home)
    : directory(resolvedPath(folder)), name(accountIdentifier(directory.string(), baseName)),
      key(isHomeLevel(directory, name, home) ? name : name + "-" + shortPathDigest(directory.string())) {}

nlohmann::json Selection::toJson() const {
    return {{"manualDirectories", manualDirectories},
            {"excluded", std::vector<std::string>(excluded.begin(), excluded.end())}};
}

Selection Selection::fromJson(const nlohmann::json& json) {
    Selection selection;
    selection.manualDirectories = stringArray(json, "manualDirectories");
    const std::vector<std::string> excluded = stringArray(json, "excluded");
    // Repeated exclusions collapse into one.
    selection.excluded = std::set<std::string>(excluded.begin(), excluded.end());
    return selection;
}

std::vector<Account> discover(const fs::path& home, const std::vector<std::string>& manualDirectories,
                              const std::map<std::string, std::string>& environment) {
    std::vector<fs::path> folders;
    const auto codexHome = environment.find("CODEX_HOME");
    // An empty CODEX_HOME counts as unset; the chosen folder is listed whether or not it holds
    // auth.json.
    folders.push_back(codexHome != environment.end() && !codexHome->second.empty()
                          ? fs::path(codexHome->second)
                          : home / baseName);

    std::error_code error;
    // A listing error ends the scan quietly, keeping the folders found so far.
    for (fs::directory_iterator entry(home, error), end; !error && entry != end; entry.increment(error)) {
        const std::string entryName = entry->path().filename().string();
        if (entryName != baseName && !entryName.starts_with(folderPrefix)) {
            continue;
        }
        if (isDirectory(entry->path()) && holdsItem(entry->path(), "auth.json")) {
            folders.push_back(entry->path());
        }
    }

    for (const std::string& manual : manualDirectories) {
        folders.emplace_back(manual);
    }

    std::vector<Account> accounts;
    std::set<fs::path> seen;
    for (const fs::path& folder : folders) {
        Account account(folder, home);
        // The first occurrence wins, so the CODEX_HOME folder keeps its place when the scan or a
        // manual entry names the same folder.
        if (seen.insert(account.directory).second) {
            accounts.push_back(std::move(account));
        }
    }
    std::sort(accounts.begin(), accounts.end(), accountOrder);
    return accounts;
}

bool accountOrder(const Account& a, const Account& b) {
    // Names are compared in NFC, so composed and decomposed spellings of one name sort as equal
    // and fall back to the directory.
    const std::string nameA = normalized(a.name);
    const std::string nameB = normalized(b.name);
    if (nameA != nameB) {
        return nameA < nameB;
    }
    return normalized(a.directory.string()) < normalized(b.directory.string());
}

void addManualDirectory(Selection& selection, const fs::path& folder) {
    // The resolved path is stored and compared, so two spellings of one folder are added once.
    const std::string path = resolvedPath(folder);
    if (std::find(selection.manualDirectories.begin(), selection.manualDirectories.end(), path) ==
        selection.manualDirectories.end()) {
        selection.manualDirectories.push_back(path);
    }
    // Adding a folder by hand also lifts its exclusion.
    selection.excluded.erase(path);
}

bool isDirectory(const fs::path& url) {
    return isDirectoryPath(resolvedPath(url));
}

bool isCodexFolder(const fs::path& folder) {
    // Either auth.json or config.toml makes a folder count, while the home scan in discover
    // requires auth.json.
    return isDirectory(folder) && (holdsItem(folder, "auth.json") || holdsItem(folder, "config.toml"));
}

} // namespace brimlow::CodexAccounts
