#pragma once

#include "platform/ChildProcess.h"
#include "support/PrivateSessionBus.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace brimlow::testing {

// systemd_manager_stand_in.py on the session bus of the test: the systemd user manager as far as
// scopes go, answering as `behaviour` says (see the script).
class ManagerStandIn {
public:
    explicit ManagerStandIn(const std::string& behaviour)
        : process_(ChildProcess::spawn(
              SpawnOptions{"/usr/bin/python3", {BRIMLOW_MANAGER_STAND_IN_SCRIPT, behaviour}, {}, {}})),
          lines_(process_) {
        if (lines_.next(std::chrono::steady_clock::now() + std::chrono::seconds(30)) != "ready") {
            throw std::runtime_error("the stand-in manager did not start");
        }
    }

    // The arguments of the next StartTransientUnit call it took, nothing when none came in `wait`.
    std::optional<nlohmann::json> nextCall(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        const auto line = lines_.next(std::chrono::steady_clock::now() + wait);
        return line ? std::optional(nlohmann::json::parse(*line)) : std::nullopt;
    }

private:
    ChildProcess process_;
    OutputLines lines_;
};

} // namespace brimlow::testing
