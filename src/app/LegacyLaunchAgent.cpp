/*
 * Removes the old per-user Codex launch agent: when its plist exists in the home folder's
 * LaunchAgents, launchctl is asked to boot it out of the user's GUI domain, then the file is
 * deleted. Every failure is passed over silently.
 */
#include "app/LegacyLaunchAgent.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace brimlow {

namespace {

// Runs the program with the arguments and our standard streams, and waits for it; a program that
// cannot be started is skipped.
void runAndWait(const std::string& program, std::vector<std::string> arguments) {
    // A program that is missing or not executable is skipped before any spawn is tried.
    if (::access(program.c_str(), X_OK) != 0) {
        return;
    }
    // The program's own path becomes argv[0].
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // The pointers stay valid while `arguments` lives, which covers the spawn.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return;
    }
    int status = 0;
    // waitpid is retried only when a signal interrupted it; the child's exit status is not read.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::filesystem::path legacyCodexLaunchAgentPath(const std::filesystem::path& home) {
    return home / "Library/LaunchAgents/net.quillonworks.brimlow.codex.plist";
}

void removeLegacyCodexLaunchAgent(const std::filesystem::path& home, const std::string& launchctl) {
    const std::filesystem::path file = legacyCodexLaunchAgentPath(home);
    std::error_code error;
    // A missing file, or one whose existence cannot be checked, ends here without running
    // launchctl.
    if (!std::filesystem::exists(file, error)) {
        return;
    }
    // The domain is "gui/" and the user id, e.g. uid 501 gives "gui/501". The file is removed
    // whatever launchctl did, and a removal error is ignored.
    runAndWait(launchctl, {"bootout", "gui/" + std::to_string(::getuid()), file.string()});
    std::filesystem::remove(file, error);
}

} // namespace brimlow
