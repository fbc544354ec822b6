/*
 * Turns the model's Claude accounts, active account IDs and user-given names into plain values for
 * the Claude Code section, one Row per account in model order. Section-wide flags come out of the
 * same pass: the empty message when there are no accounts, the repair notice if any account needs
 * repair, and connect-all if any account is not active.
 */
#include "settings/ClaudeCodeSectionContent.h"

#include "model/HelperModel.h"
#include "settings/SetupTexts.h"

namespace brimlow {

ClaudeCodeSectionContent ClaudeCodeSectionContent::make(const HelperModel& model) {
    using Tone = SettingsLook::Tone;
    ClaudeCodeSectionContent content;
    const auto& accounts = model.accounts();
    const std::set<std::string> active = model.activeClaudeAccountIDs();
    const auto& names = model.usageNames();
    content.showsEmptyMessage = accounts.empty();
    content.buttonsEnabled = !model.isRemoving();
    for (const ClaudeCodeSetup::Account& account : accounts) {
        Row row;
        row.account = account;
        const std::string key = account.key();
        row.cardKey = HelperModel::accountCardKey(SubscriptionLimits::Provider::claude, key);
        row.displayName = account.displayName();
        const auto named = names.find(row.cardKey);
        // The user-given name is looked up under the card key, not the account key, and falls back
        // to the account's own name.
        row.name = named != names.end() ? named->second : row.displayName;
        const bool isActive = active.count(key) > 0;
        switch (account.state) {
        case ClaudeCodeSetup::State::notRegistered:
            // Unregistered and old-helper accounts keep the Row defaults: no symbol, secondary
            // tone and no disconnect button.
            row.status = setupTexts::notConnected;
            break;
        case ClaudeCodeSetup::State::registered:
            row.status = isActive ? setupTexts::claudeConnected : setupTexts::claudePaused;
            row.symbol = isActive ? Symbol::checkmarkCircleFill : Symbol::pauseCircle;
            row.tone = isActive ? Tone::teal : Tone::secondary;
            row.showsDisconnect = true;
            break;
        case ClaudeCodeSetup::State::needsRepair:
            row.status = setupTexts::claudeNeedsRepair;
            row.symbol = Symbol::exclamationmarkCircle;
            row.tone = Tone::orange;
            row.showsDisconnect = true;
            content.showsRepairNotice = true;
            break;
        case ClaudeCodeSetup::State::oldHelper:
            row.status = setupTexts::claudeOldHelper;
            break;
        }
        // E.g. two accounts with one active set the flag; with no accounts it stays false.
        if (!isActive)
            content.showsConnectAll = true;
        content.rows.push_back(std::move(row));
    }
    return content;
}

} // namespace brimlow
