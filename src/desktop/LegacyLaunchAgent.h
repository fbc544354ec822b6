#pragma once

#include <filesystem>
#include <string>

namespace brimlow {

// An earlier macOS build of the application left a LaunchAgent that polled Codex on its own. Where
// that file is still present under `home`, it is unloaded with `launchctl` (only where that program
// exists, so never on Linux) and deleted. Never fails: anything that goes wrong is left for the next
// call, which tries again while the file exists.
void removeLegacyCodexLaunchAgent(const std::filesystem::path& home,
                                  const std::string& launchctl = "/bin/launchctl");

// The file under `home`: "Library/LaunchAgents/net.quillonworks.brimlow.codex.plist".
std::filesystem::path legacyCodexLaunchAgentPath(const std::filesystem::path& home);

} // namespace brimlow
