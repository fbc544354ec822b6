#include "model/HelperModel.h"

#include "connectors/ClaudeCodeSetupInstall.h"
#include "limits/PlanNames.h"

// Two small steps of every refresh: connecting new Claude Code folders, and reading the plan tiers.

namespace brimlow {

void HelperModel::autoConnectClaude() {
    const auto candidates =
        ClaudeCodeSetup::autoConnectCandidates(accounts(), autoConnectFailed_, autoConnect_);
    if (candidates.empty()) {
        return;
    }
    std::vector<ClaudeCodeSetup::Account> connected;
    for (const auto& account : candidates) {
        try {
            ClaudeCodeSetup::connect(account.directory, account.commandKey(), commandEnvironment_);
            connected.push_back(account);
        } catch (const std::exception&) {
            autoConnectFailed_.insert(account.id());
            Log::setup().error("Claude Code 계정을 연결하지 못했다: " + account.displayName());
        }
    }
    setAccounts(ClaudeCodeSetup::discoverAccounts(claudeManualDirectories(), home_, commandEnvironment_));

    // A folder that still does not read as connected would otherwise be rewritten at every refresh;
    // it counts as failed, like a connection that threw.
    for (const auto& account : connected) {
        const auto found = std::find_if(accounts().begin(), accounts().end(),
                                        [&](const auto& now) { return now.id() == account.id(); });
        if (found != accounts().end() && found->state == ClaudeCodeSetup::State::registered) {
            Log::setup().info("Claude Code 계정을 연결했다: " + account.displayName());
        } else {
            autoConnectFailed_.insert(account.id());
            Log::setup().error("Claude Code 계정을 연결하지 못했다: " + account.displayName());
        }
    }
}

void HelperModel::readClaudeTiers() {
    const auto active = activeClaudeAccountIDs();
    std::map<std::string, std::string> tiers;
    for (const auto& account : accounts()) {
        const std::string key = account.key();
        if (!active.contains(key)) {
            continue;
        }
        const auto tier = tierReader_.tier(ClaudeCodeSetup::claudeJSONURL(account.directory, home_));
        if (tier && claudeTierName(tier)) {
            tiers.emplace(key, *tier);
        }
    }
    if (tiers != claudeTiers()) {
        setClaudeTiers(std::move(tiers));
    }
}

} // namespace brimlow
