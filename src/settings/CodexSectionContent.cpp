/*
 * Turns the model's Codex state into plain values for the Codex section. These are the binary and
 * its found or not-found text, the switch and enablement flags, the poll's status, and one row per
 * Codex account with its shown name, caption and button texts. `make` reads the model afresh on
 * each call and keeps no state between calls, so a caller rebuilds the whole content whenever
 * anything may have changed.
 */
#include "settings/CodexSectionContent.h"

#include "model/HelperModel.h"
#include "settings/SetupTexts.h"

namespace brimlow {

CodexSectionContent CodexSectionContent::make(const HelperModel& model) {
    CodexSectionContent content;
    content.codexBinary = model.codexBinary();
    content.executableValue = content.codexBinary ? setupTexts::codexFound : setupTexts::codexNotFound;
    content.codexEnabled = model.codexEnabled();
    // While everything is being removed, every control is off. The poll button additionally needs
    // Codex checks switched on.
    content.controlsEnabled = !model.isRemoving();
    content.pollEnabled = !model.isRemoving() && model.codexEnabled();
    content.status = model.codexStatus();
    const auto& names = model.usageNames();
    const auto& statuses = model.codexAccountStatuses();
    for (const CodexAccounts::Account& account : model.codexAccounts()) {
        Row row(account);
        row.cardKey = HelperModel::accountCardKey(SubscriptionLimits::Provider::codex, account.key);
        // User-given names are looked up by card key, not by folder; an account with no entry
        // falls back to the folder's own account name.
        const auto named = names.find(row.cardKey);
        row.name = named != names.end() ? named->second : account.name;
        row.selected = model.isCodexAccountSelected(account);
        // Caption order: an unconnected account says so and makes the connect-all button show (one
        // such account is enough). A connected one shows its status, looked up by the folder's
        // path string, or the waiting text when none has arrived yet.
        if (!row.selected) {
            row.caption = setupTexts::notConnected;
            content.showsConnectAll = true;
        } else if (const auto status = statuses.find(account.directory.string()); status != statuses.end()) {
            row.caption = status->second;
        } else {
            row.caption = setupTexts::codexWaiting;
        }
        row.buttonTitle = row.selected ? setupTexts::disconnect : setupTexts::connect;
        // The accessible name uses the folder's account name even when a user-given name is shown.
        row.buttonAccessibleName = "Codex " + account.name + " " + row.buttonTitle;
        row.buttonIdentifier = "codex.connection." + account.key;
        content.rows.push_back(std::move(row));
    }
    return content;
}

} // namespace brimlow
