#include "desktop/LegacyLaunchAgent.h"

#include "platform/ChildProcess.h"

#include <chrono>
#include <system_error>
#include <unistd.h>

namespace brimlow {

namespace {

// launchctl answers at once; a hung one must not hold the poll that calls this for long.
constexpr auto launchctlLimit = std::chrono::seconds(5);

// Runs the program with the arguments and waits for it within the limit; a program that cannot be
// started is skipped.
void runAndWait(const std::string& program, std::vector<std::string> arguments) {
    if (::access(program.c_str(), X_OK) != 0) {
        return;
    }
    try {
        (void)runWithDeadline(SpawnOptions{program, std::move(arguments), {}, {}}, {}, launchctlLimit);
    } catch (const ChildProcessError&) {
        // Nothing to wait for.
    }
}

} // namespace

std::filesystem::path legacyCodexLaunchAgentPath(const std::filesystem::path& home) {
    return home / "Library/LaunchAgents/net.quillonworks.brimlow.codex.plist";
}

void removeLegacyCodexLaunchAgent(const std::filesystem::path& home, const std::string& launchctl) {
    const std::filesystem::path file = legacyCodexLaunchAgentPath(home);
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return;
    }
    runAndWait(launchctl, {"bootout", "gui/" + std::to_string(::getuid()), file.string()});
    std::filesystem::remove(file, error);
}

} // namespace brimlow
