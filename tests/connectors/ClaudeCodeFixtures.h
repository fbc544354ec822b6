#pragma once

#include "connectors/ClaudeCodeSetupCommand.h"
#include "platform/AtomicFile.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace brimlow::testing {

// The installed copy that setup tests treat as this system's usable executable.
inline const std::string installedBrimlow = "/opt/brimlow/brimlow";

// A command environment whose executable test accepts only the given paths, so tests decide which
// copies exist without installing anything.
inline ClaudeCodeSetup::CommandEnvironment
commandEnvironment(std::string executable, std::set<std::string> runnable = {installedBrimlow}) {
    ClaudeCodeSetup::CommandEnvironment environment;
    environment.executable = std::move(executable);
    environment.installedCandidates = {"/usr/bin/brimlow", installedBrimlow};
    environment.rejectDevelopmentLocations = true;
    environment.isExecutable = [runnable](const std::string& path) { return runnable.contains(path); };
    return environment;
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::filesystem::path& path) {
    return readWholeFile(path.string()).value_or("");
}

inline void writeSettingsJSON(const std::filesystem::path& folder, const nlohmann::json& settings) {
    writeText(folder / "settings.json", settings.dump(2));
}

inline nlohmann::json statusLineSettings(const std::string& command) {
    return {{"statusLine", {{"type", "command"}, {"command", command}}}};
}

} // namespace brimlow::testing
