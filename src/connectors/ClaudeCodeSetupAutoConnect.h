#pragma once

#include "connectors/ClaudeCodeSetup.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brimlow::ClaudeCodeSetup {

// Whether Claude Code folders are connected automatically, and the folder paths that are not.
struct AutoConnect {
    bool enabled = false;
    std::set<std::string> declined;

    bool operator==(const AutoConnect&) const = default;

    // {"enabled": bool, "declined": [paths]}.
    nlohmann::json toJson() const;
    // Both keys are required (other keys are ignored); nothing when they are missing or mistyped.
    static std::optional<AutoConnect> fromJson(const nlohmann::json& json);

    // The first value when none is stored: enabled, with the unconnected folders declined, when some
    // folder already holds our command; otherwise off.
    static AutoConnect fromAccounts(const std::vector<Account>& accounts);
};

// The accounts to connect automatically, in order: not connected or needing repair, neither declined
// nor in `failed`. None while automatic connection is off.
std::vector<Account> autoConnectCandidates(const std::vector<Account>& accounts,
                                           const std::set<std::string>& failed,
                                           const AutoConnect& autoConnect);

} // namespace brimlow::ClaudeCodeSetup
