/*
 * Builds and reads back the shell command line that runs this program as a Claude Code status
 * line, and decides which executable path may go into it. statuslineCommand writes a single-quoted
 * path, " --statusline" and an optional " --account key". parseStatuslineCommand accepts only text
 * of that shape, so isOwnStatuslineCommand and ownCommandExecutable can recognise a command
 * written here. CommandEnvironment::current gathers the running executable, the fallback installed
 * copies and the checks that isUsableExecutable applies to each candidate path.
 */
#include "connectors/ClaudeCodeSetupCommand.h"

#include "connectors/FilePaths.h"
#include "limits/HomeFolder.h"
#include "platform/InstallFolder.h"
#include "platform/ReleaseMarkerFile.h"
#include "platform/RunningExecutable.h"
#include "platform/UserHome.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace brimlow::ClaudeCodeSetup {

namespace {

// The flags carry their leading space, so the text appended by statuslineCommand is exactly what
// parseStatuslineCommand searches for.
constexpr std::string_view statuslineFlag = " --statusline";
constexpr std::string_view accountFlag = " --account ";
constexpr std::string_view ownExecutableName = "brimlow";

// Wraps the path in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen); for example /a'b becomes '/a'\''b'.
std::string shellQuoted(const std::string& path) {
    std::string result = "'";
    for (char c : path) {
        if (c == '\'') {
            result += "'\\''";
        } else {
            result += c;
        }
    }
    return result + "'";
}

std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement is never scanned again; for
    // example "x'\''y" with from "'\''" and to "'" gives "x'y".
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// An absolute path made only of letters, marks, numbers, "/", ".", "_" and "-": one the shell runs as
// written without quotes.
bool isPlainAbsolutePath(std::string_view path) {
    // Relative paths are refused, since they would depend on the folder the shell starts in.
    if (!path.starts_with('/')) {
        return false;
    }
    path.remove_prefix(1);
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        // Empty components, from "//" or a trailing slash, pass; every other component must
        // satisfy isValidAccountKey.
        if (!component.empty() && !isValidAccountKey(component)) {
            return false;
        }
        // With no further slash the whole remainder was the last component, so the view is emptied
        // to end the loop.
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    }
    return true;
}

// A plain string prefix test, so "/mnt/" matches "/mnt/usb/x" but not "/mntx".
bool isUnderAny(const std::string& path, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view prefix : prefixes) {
        if (path.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

bool isInBuildTree(const std::string& path) {
    for (const auto& component : std::filesystem::path(path)) {
        const std::string name = component.string();
        // Any component counts, the file name included; for example
        // /home/u/src/build-release/brimlow matches.
        if (name == "build" || name.starts_with("build-")) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string CommandEnvironment::currentExecutable() {
    // program_invocation_name is the name the process was started by and may be relative or a bare
    // name.
    return runningExecutablePath().value_or(program_invocation_name);
}

CommandEnvironment CommandEnvironment::current() {
    CommandEnvironment environment;
    environment.executable = currentExecutable();
    // getenv gives null when the variable is unset, which selects the default list; a set but
    // empty value yields no copies.
    environment.installedCandidates = installedCopies(std::getenv(installedCopiesVariable));
    environment.rejectDevelopmentLocations = true;
    environment.isExecutable = isExecutableFile;
    environment.repairInstalled = repairInstalledExecutable;
    return environment;
}

std::vector<std::string> installedCopies(const char* list) {
    if (!list) {
        // Where an installed copy lives: a folder of Brimlow's own for everyone, then the user's own,
        // as scripts/run installs it; then the programs folders an install into a shared prefix uses.
        const std::filesystem::path home(realUserHomeDirectory());
        return {
            "/opt/brimlow/brimlow",   (home / ".local/opt/brimlow/brimlow").string(),
            "/usr/local/bin/brimlow", (home / ".local/bin/brimlow").string(),
            "/usr/bin/brimlow",
        };
    }
    std::vector<std::string> copies;
    for (std::string_view rest = list; !rest.empty();) {
        // Clamping npos to the size makes the last entry run to the end of the list.
        const size_t colon = std::min(rest.find(':'), rest.size());
        const std::string_view entry = rest.substr(0, colon);
        // A relative entry would depend on whichever folder the application was started in.
        if (entry.starts_with('/')) {
            copies.emplace_back(entry);
        }
        // Clamping keeps the skip inside the view after the last entry; for example "/a::b:/c"
        // yields "/a" and "/c", with the empty and relative entries dropped.
        rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
    return copies;
}

void repairInstalledExecutable(const std::string& executable) {
    const std::filesystem::path path(executable);
    // Only a path whose file name is "brimlow" and that has a parent folder is repaired; any other
    // candidate is left alone.
    if (path.filename() == ownExecutableName && path.has_parent_path()) {
        InstallFolder(path.parent_path().string()).repairInterruptedSwap();
    }
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, and folders are excluded because their execute bit only permits
    // entering them.
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string statuslineCommand(const std::string& executable, const std::optional<std::string>& accountKey) {
    std::string command = shellQuoted(executable) + std::string(statuslineFlag);
    if (accountKey) {
        // The key is appended unquoted, so it reaches the shell as written.
        command += std::string(accountFlag) + *accountKey;
    }
    return command;
}

std::optional<std::string> parseStatuslineCommand(std::string_view command) {
    // The last occurrence is taken, so a quoted path that itself contains " --statusline" still
    // parses by its final flag.
    const size_t found = command.rfind(statuslineFlag);
    if (found == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view tail = command.substr(found + statuslineFlag.size());
    // After the flag there may be nothing or exactly " --account " followed by a valid key; any
    // other tail rejects the command.
    if (!tail.empty() &&
        (!tail.starts_with(accountFlag) || !isValidAccountKey(tail.substr(accountFlag.size())))) {
        return std::nullopt;
    }
    const std::string_view head = command.substr(0, found);
    if (head.size() >= 2 && head.front() == '\'' && head.back() == '\'') {
        std::string executable =
            replacingAll(std::string(head.substr(1, head.size() - 2)), std::string_view("'\\''"), "'");
        // Quoting the unescaped text again and comparing it with the head accepts only what
        // shellQuoted would have produced; a head such as 'a'b' fails this test.
        if (shellQuoted(executable) == head && executable.starts_with('/')) {
            return executable;
        }
        return std::nullopt;
    }
    // An unquoted head is accepted only when the shell would run it as written.
    if (isPlainAbsolutePath(head)) {
        return std::string(head);
    }
    return std::nullopt;
}

bool isOwnStatuslineCommand(std::string_view command, const std::string& currentExecutable) {
    const std::optional<std::string> executable = parseStatuslineCommand(command);
    // Matching by file name lets a copy of this program installed elsewhere count as ours, not
    // only the running executable.
    return executable && (*executable == currentExecutable ||
                          std::filesystem::path(*executable).filename() == ownExecutableName);
}

std::optional<std::string> ownCommandExecutable(const nlohmann::ordered_json& settings,
                                                const std::string& currentExecutable) {
    if (!settings.is_object()) {
        return std::nullopt;
    }
    const auto statusLine = settings.find("statusLine");
    if (statusLine == settings.end() || !statusLine->is_object()) {
        return std::nullopt;
    }
    const auto type = statusLine->find("type");
    const auto command = statusLine->find("command");
    // Only a statusLine whose type is "command" and whose command is a string is considered.
    if (type == statusLine->end() || *type != "command" || command == statusLine->end() ||
        !command->is_string()) {
        return std::nullopt;
    }
    const std::string& text = command->get_ref<const std::string&>();
    if (!isOwnStatuslineCommand(text, currentExecutable)) {
        return std::nullopt;
    }
    // The command is parsed a second time to return the executable path itself.
    return parseStatuslineCommand(text);
}

bool isUsableExecutable(const std::string& path, bool rejectDevelopmentLocations,
                        const std::function<bool(const std::string&)>& isExecutable) {
    // Location checks use the resolved path, while isExecutable is given the path as passed.
    const std::string canonical = resolvedPath(path);
    if (isUnderAny(canonical, {"/media/", "/run/media/", "/mnt/"})) {
        return false;
    }
    // AppImage mounts are refused regardless of rejectDevelopmentLocations.
    if (canonical.starts_with("/tmp/.mount_")) {
        return false;
    }
    // A build tree or a temporary folder holds development builds; a copy that was installed (the
    // release marker lies beside it) is the user's choice of place wherever it lies, as for self-update.
    if (rejectDevelopmentLocations &&
        (isInBuildTree(canonical) || isUnderAny(canonical, {"/tmp/", "/var/tmp/"})) &&
        !hasReleaseMarker(std::filesystem::path(canonical).parent_path())) {
        return false;
    }
    // An empty isExecutable function makes every path unusable.
    return isExecutable && isExecutable(path);
}

} // namespace brimlow::ClaudeCodeSetup
