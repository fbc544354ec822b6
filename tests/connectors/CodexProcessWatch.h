#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace brimlow::testing {

// True when the process no longer runs: it does not exist, or it has ended and waits to be reaped.
inline bool processEnded(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
        return true;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string contents((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = contents.rfind(')');
    return end == std::string::npos || (end + 2 < contents.size() && contents[end + 2] == 'Z');
}

// Processes still running whose environment holds exactly `entry` ("NAME=value").
inline std::vector<pid_t> runningProcessesWithEnvironment(const std::string& entry) {
    std::vector<pid_t> found;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream environ(process.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environ, variable, '\0')) {
            if (variable == entry) {
                const pid_t pid = static_cast<pid_t>(std::stol(name));
                if (!processEnded(pid)) {
                    found.push_back(pid);
                }
                break;
            }
        }
    }
    return found;
}

// Gives a killed process a moment to disappear; true when `ended` holds within two seconds.
template <typename Condition> bool becomesTrue(Condition ended) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!ended()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace brimlow::testing
