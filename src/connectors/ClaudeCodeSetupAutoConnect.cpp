/*
 * Stores the automatic-connection choice, which is a flag plus the ids of declined folders, and
 * turns it to and from JSON. fromAccounts builds a first choice from the accounts already present.
 * autoConnectCandidates uses a choice and the set of failed ids to pick which accounts to connect.
 */
#include "connectors/ClaudeCodeSetupAutoConnect.h"

namespace brimlow::ClaudeCodeSetup {

nlohmann::json AutoConnect::toJson() const {
    // The declined ids are written as an array in the set's sorted order.
    return {{"enabled", enabled},
            {"declined", nlohmann::json(std::vector<std::string>(declined.begin(), declined.end()))}};
}

std::optional<AutoConnect> AutoConnect::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto enabled = json.find("enabled");
    const auto declined = json.find("declined");
    // Both keys must be present with the right types; otherwise the whole value is rejected.
    if (enabled == json.end() || !enabled->is_boolean() || declined == json.end() || !declined->is_array()) {
        return std::nullopt;
    }
    AutoConnect result;
    result.enabled = enabled->get<bool>();
    for (const nlohmann::json& path : *declined) {
        // One non-string entry rejects the whole value, not just that entry.
        if (!path.is_string()) {
            return std::nullopt;
        }
        result.declined.insert(path.get<std::string>());
    }
    return result;
}

// Any registered or needs-repair account turns the choice on, and then every unregistered folder
// is declined. E.g. A registered and B not registered gives enabled with declined {B}; with no
// connected account it stays off and nothing is declined.
AutoConnect AutoConnect::fromAccounts(const std::vector<Account>& accounts) {
    AutoConnect result;
    for (const Account& account : accounts) {
        if (account.state == State::registered || account.state == State::needsRepair) {
            result.enabled = true;
        }
    }
    if (result.enabled) {
        for (const Account& account : accounts) {
            if (account.state == State::notRegistered) {
                result.declined.insert(account.id());
            }
        }
    }
    return result;
}

std::vector<Account> autoConnectCandidates(const std::vector<Account>& accounts,
                                           const std::set<std::string>& failed,
                                           const AutoConnect& autoConnect) {
    std::vector<Account> candidates;
    // When automatic connection is off, no account is a candidate.
    if (!autoConnect.enabled) {
        return candidates;
    }
    for (const Account& account : accounts) {
        // Unregistered and needs-repair accounts are candidates unless their id is declined or has
        // failed before.
        const bool wanted = account.state == State::notRegistered || account.state == State::needsRepair;
        if (wanted && !autoConnect.declined.contains(account.id()) && !failed.contains(account.id())) {
            candidates.push_back(account);
        }
    }
    return candidates;
}

} // namespace brimlow::ClaudeCodeSetup
