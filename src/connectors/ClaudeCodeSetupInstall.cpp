/*
 * Installs and removes the status-line command in a Claude Code folder's settings.json. connect
 * checks the account key, reads the file through ClaudeSettingsFile, picks an executable with
 * chooseExecutable, backs the file up once, moves another tool's command into env so it runs
 * chained, and sets the statusLine members before writeSettings replaces the file. disconnect
 * reverses this from that env entry. Failures surface as ConnectionError, carrying a
 * ConnectionFailure whose text comes from description.
 */
#include "connectors/ClaudeCodeSetupInstall.h"

#include "connectors/ClaudeCodeSetup.h"
#include "connectors/ClaudeSettingsFile.h"
#include "limits/HomeFolder.h"
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace brimlow::ClaudeCodeSetup {

namespace {

// Seconds written as statusLine.refreshInterval; disconnect removes the member when it restores a
// chained command.
constexpr int refreshInterval = 60;

std::optional<std::string> chooseExecutable(const nlohmann::ordered_json& settings,
                                            const CommandEnvironment& environment) {
    // The executable already named in the settings is tried first, so an unchanged, usable install
    // produces the identical command and connect writes nothing.
    std::vector<std::string> candidates;
    if (auto existing = ownCommandExecutable(settings, environment.executable)) {
        candidates.push_back(*existing);
    }
    candidates.push_back(environment.executable);
    candidates.insert(candidates.end(), environment.installedCandidates.begin(),
                      environment.installedCandidates.end());
    for (const std::string& candidate : candidates) {
        if (isUsableExecutable(candidate, environment.rejectDevelopmentLocations, environment.isExecutable)) {
            return candidate;
        }
    }
    // None runs: an installed copy may be missing only because an update was cut short mid-swap.
    if (environment.repairInstalled) {
        // Repairs happen only after no candidate was usable, one installed copy at a time, each
        // retested right after its repair and returned at once when it passes.
        for (const std::string& candidate : environment.installedCandidates) {
            environment.repairInstalled(candidate);
            if (isUsableExecutable(candidate, environment.rejectDevelopmentLocations,
                                   environment.isExecutable)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        // An interrupted write is retried; a write of zero bytes counts as failure, so the loop
        // cannot spin forever.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string_view description(ConnectionFailure failure) {
    switch (failure) {
    case ConnectionFailure::installRequired:
        return "Brimlow를 /opt/brimlow 또는 ~/.local/opt/brimlow에 설치한 뒤 앱을 다시 열어 주세요.";
    case ConnectionFailure::invalidAccountKey:
        return "계정 이름에 쓸 수 없는 문자가 있어요.";
    case ConnectionFailure::unreadableSettings:
        return "settings.json을 읽을 수 없어요. 파일을 고친 뒤 다시 시도해 주세요.";
    case ConnectionFailure::writeFailed:
        return "settings.json을 저장하지 못했어요.";
    }
    // A value outside the enumeration gives an empty description.
    return {};
}

ConnectionError::ConnectionError(ConnectionFailure failure, const std::string& detail)
    : std::runtime_error(std::string(description(failure)) + " (" + detail + ")"), failure_(failure) {}

ConnectionError::ConnectionError(ConnectionFailure failure)
    : std::runtime_error(std::string(description(failure))), failure_(failure) {}

void connect(const std::filesystem::path& folder, const std::optional<std::string>& accountKey,
             const CommandEnvironment& environment) {
    // The key is written unquoted into a shell command line.
    if (accountKey && !isValidAccountKey(*accountKey)) {
        throw ConnectionError(ConnectionFailure::invalidAccountKey);
    }
    ClaudeSettingsFile file = ClaudeSettingsFile::read(folder);
    // A missing file goes ahead as an empty object; an unreadable one stops before any backup or
    // write.
    if (file.status == ClaudeSettingsFile::Status::unreadable) {
        throw ConnectionError(ConnectionFailure::unreadableSettings);
    }
    nlohmann::ordered_json& settings = file.settings;
    // The state is taken before any change, since it decides both the early return and whether the
    // old command is chained.
    const State oldState = folderState(settings, environment);

    const std::optional<std::string> executable = chooseExecutable(settings, environment);
    if (!executable) {
        throw ConnectionError(ConnectionFailure::installRequired);
    }
    const std::string command = statuslineCommand(*executable, accountKey);
    const std::string oldCommand = statusLineCommandText(settings);
    // Only an already registered folder holding the identical command returns early; a different
    // account key or executable rewrites the file.
    if (oldState == State::registered && oldCommand == command) {
        return;
    }

    // The backup is taken before the first change and only while no backup exists.
    backupSettings(folder);

    // Our own command is never chained: it would start itself again on every status update.
    if (oldState == State::notRegistered && !oldCommand.empty() &&
        !isOwnStatuslineCommand(oldCommand, environment.executable)) {
        // The existing env object is copied and extended; an env that is not an object is replaced
        // by a fresh one.
        nlohmann::ordered_json env = settings.contains("env") && settings["env"].is_object()
                                         ? settings["env"]
                                         : nlohmann::ordered_json::object();
        env[chainedCommandVariable] = oldCommand;
        settings["env"] = std::move(env);
    }
    // Only these members of the status line are ours; the user's others (such as "padding") stay.
    nlohmann::ordered_json& statusLine = settings["statusLine"];
    // A statusLine that is not an object, such as a string, is replaced whole.
    if (!statusLine.is_object()) {
        statusLine = nlohmann::ordered_json::object();
    }
    statusLine["type"] = "command";
    statusLine["command"] = command;
    statusLine["refreshInterval"] = refreshInterval;
    writeSettings(settings, folder);
}

void disconnect(const std::filesystem::path& folder, const CommandEnvironment& environment) {
    nlohmann::ordered_json settings = readSettings(folder);
    // Also recognised by oldHelperMarker anywhere in the command text, besides a command that
    // parses as ours.
    const bool isOurs = statusLineCommandText(settings).find(oldHelperMarker) != std::string::npos ||
                        ownCommandExecutable(settings, environment.executable).has_value();
    if (!isOurs) {
        return;
    }
    nlohmann::ordered_json env = settings.contains("env") && settings["env"].is_object()
                                     ? settings["env"]
                                     : nlohmann::ordered_json::object();
    nlohmann::ordered_json chained;
    // The chained entry is removed from env whatever its type.
    if (auto found = env.find(chainedCommandVariable); found != env.end()) {
        chained = *found;
        env.erase(found);
    }
    // Only a non-empty string is restored; anything else drops statusLine entirely.
    if (chained.is_string() && !chained.get_ref<const std::string&>().empty()) {
        // The earlier command comes back in the same object, with the user's other members; the
        // refresh interval was ours.
        nlohmann::ordered_json& statusLine = settings["statusLine"];
        statusLine["type"] = "command";
        statusLine["command"] = std::move(chained);
        statusLine.erase("refreshInterval");
    } else {
        settings.erase("statusLine");
    }
    // An env left empty is removed, including one that was empty or not an object before.
    if (!env.empty()) {
        settings["env"] = std::move(env);
    } else {
        settings.erase("env");
    }
    writeSettings(settings, folder);
}

void backupSettings(const std::filesystem::path& folder) {
    const std::filesystem::path backup = folder / backupFileName;
    struct stat info {};
    // lstat makes any existing entry, a dangling link included, count as a backup, so no backup is
    // ever overwritten.
    if (::lstat(backup.c_str(), &info) == 0) {
        return;
    }
    const std::filesystem::path source = ClaudeSettingsFile::pathIn(folder);
    const std::optional<std::string> bytes = readWholeFile(source, ClaudeSettingsFile::sizeLimit);
    // No backup is made when the source cannot be read whole or is over sizeLimit.
    if (!bytes || ::stat(source.c_str(), &info) != 0) {
        return;
    }
    // The copy is only as readable as the original: settings often hold tokens.
    const int fd = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
    if (fd < 0) {
        return;
    }
    const bool complete = writeAll(fd, *bytes);
    ::close(fd);
    // A partial copy is deleted so that a later connect can try again.
    if (!complete) {
        ::unlink(backup.c_str());
    }
}

void writeSettings(const nlohmann::ordered_json& settings, const std::filesystem::path& folder) {
    std::string contents;
    try {
        // dump throws, for example, on a string that is not valid UTF-8; serialising first leaves
        // the file untouched on that failure.
        contents = settings.dump(2) + "\n";
    } catch (const nlohmann::json::exception& error) {
        throw ConnectionError(ConnectionFailure::writeFailed, error.what());
    }
    try {
        ClaudeSettingsFile::replace(folder, contents);
    } catch (const std::system_error& error) {
        throw ConnectionError(ConnectionFailure::writeFailed, error.what());
    }
}

} // namespace brimlow::ClaudeCodeSetup
