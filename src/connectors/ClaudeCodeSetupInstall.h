#pragma once

#include "connectors/ClaudeCodeSetupCommand.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace brimlow::ClaudeCodeSetup {

// Why a folder could not be connected or restored.
enum class ConnectionFailure : std::uint8_t {
    installRequired,    // no usable copy of the executable
    invalidAccountKey,  // the account key has characters an account key may not have
    unreadableSettings, // settings.json exists but is not a readable JSON object; it is left alone
    writeFailed,        // settings.json could not be serialized or written
};

// The user-facing Korean description of a failure.
std::string_view description(ConnectionFailure failure);

class ConnectionError : public std::runtime_error {
public:
    // what() is the Korean description, followed by the system's detail in parentheses when there is one
    // (the write's error for writeFailed).
    ConnectionError(ConnectionFailure failure, const std::string& detail);
    explicit ConnectionError(ConnectionFailure failure);

    ConnectionFailure failure() const noexcept { return failure_; }

private:
    ConnectionFailure failure_;
};

// Installs the status-line command in the folder's settings.json, keeping another tool's command in
// env.BRIMLOW_NEXT_STATUSLINE and a one-time backup. Of the statusLine object only "type", "command" and
// "refreshInterval" are set; its other members stay. Writes nothing when the same command is already
// installed. Throws ConnectionError.
void connect(const std::filesystem::path& folder, const std::optional<std::string>& accountKey,
             const CommandEnvironment& environment);

// Puts the folder back: the chained command becomes the statusLine's command again (its other members
// stay, "refreshInterval" goes), or statusLine is removed. Writes nothing for a folder that does not
// hold our command. Throws ConnectionError (writeFailed).
void disconnect(const std::filesystem::path& folder, const CommandEnvironment& environment);

// Copies settings.json to settings.json.brimlow-backup unless a backup exists; failures are ignored.
void backupSettings(const std::filesystem::path& folder);

// Writes the settings pretty-printed, members in their order, with a final line feed, atomically,
// keeping the file's permission bits and writing through a symbolic link. Throws ConnectionError
// (writeFailed).
void writeSettings(const nlohmann::ordered_json& settings, const std::filesystem::path& folder);

inline constexpr const char* backupFileName = "settings.json.brimlow-backup";
inline constexpr const char* chainedCommandVariable = "BRIMLOW_NEXT_STATUSLINE";

} // namespace brimlow::ClaudeCodeSetup
