#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::ClaudeCodeSetup {

// Where the status-line command may come from: the running executable, installed copies to fall back
// on, whether copies in build trees and temporary folders are refused, the test that a path is a
// runnable file, and what mends an installed copy that is missing (none: nothing). Built once at
// start-up and handed to every setup operation.
struct CommandEnvironment {
    std::string executable;
    std::vector<std::string> installedCandidates;
    bool rejectDevelopmentLocations = true;
    std::function<bool(const std::string&)> isExecutable;
    std::function<void(const std::string&)> repairInstalled;

    // The real environment: /proc/self/exe, installedCopies of BRIMLOW_INSTALLED_COPIES, development
    // locations refused, isExecutableFile, and an installed folder whose swap to a new release was cut
    // short put back (repairInstalledExecutable).
    static CommandEnvironment current();

    // The running executable: the target of /proc/self/exe, else the name it was started by.
    static std::string currentExecutable();
};

// Names the installed copies to fall back on in place of the usual places, as absolute paths separated
// by ":" (the empty value names none), so that a copy run elsewhere, such as a test's, never reaches
// the machine's own install.
inline constexpr const char* installedCopiesVariable = "BRIMLOW_INSTALLED_COPIES";

// The installed copies of a BRIMLOW_INSTALLED_COPIES value, relative entries left out. Without a value
// (null): /opt/brimlow and ~/.local/opt/brimlow, then /usr/local/bin, ~/.local/bin and /usr/bin, "~"
// being the real home folder, never BRIMLOW_HOME.
std::vector<std::string> installedCopies(const char* list);

// When the folder of `executable` is missing because an update's swap was cut short (see InstallFolder),
// puts the release kept beside it back.
void repairInstalledExecutable(const std::string& executable);

// True when a file exists at the path, is not a folder and may be executed by this user.
bool isExecutableFile(const std::string& path);

// The shell command line that runs `executable` as the status line, e.g.
// '/usr/bin/brimlow' --statusline --account work-3ce75ee2e8b7. The key is written unquoted, so
// callers pass only keys that isValidAccountKey accepts.
std::string statuslineCommand(const std::string& executable, const std::optional<std::string>& accountKey);

// The executable path of a command that statuslineCommand could have written, or nothing.
std::optional<std::string> parseStatuslineCommand(std::string_view command);

// Whether a command line runs this system's status-line command: it parses back to an executable that is
// the running one or is named "brimlow".
bool isOwnStatuslineCommand(std::string_view command, const std::string& currentExecutable);

// The executable named by this system's command in the settings' statusLine, or nothing.
std::optional<std::string> ownCommandExecutable(const nlohmann::ordered_json& settings,
                                                const std::string& currentExecutable);

// Whether an executable may be installed as the status line: not on removable media or inside an
// AppImage mount, not in a build tree or temporary folder while those are refused unless a release
// marker lies beside it, and runnable.
bool isUsableExecutable(const std::string& path, bool rejectDevelopmentLocations,
                        const std::function<bool(const std::string&)>& isExecutable);

} // namespace brimlow::ClaudeCodeSetup
