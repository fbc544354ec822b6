/*
 * Keeps the automatic-connection value for Claude Code folders and runs the step that connects new
 * folders. `load` restores the stored value, or builds one from the discovered accounts and saves
 * it. `save` writes the value back as JSON data. `connectNewFolders` connects the candidates,
 * rediscovers the accounts and logs each result. Folders that fail are added to `failed_`, which
 * lives only in memory and is passed to `autoConnectCandidates` on every later call.
 */
#include "model/ClaudeAutoConnect.h"

#include "connectors/ClaudeCodeSetupInstall.h"
#include "limits/JsonCoding.h"
#include "model/HelperModel.h"
#include "model/ModelTexts.h"
#include "platform/Log.h"
#include "platform/SettingsKeys.h"

#include <algorithm>

namespace brimlow {

void ClaudeAutoConnect::load() {
    // `read` gives nothing when no value is stored. A value that fails to parse, or that
    // `fromJson` rejects, falls through to the discovered default below, so `value_` is never left
    // unset.
    if (const auto data = settingKeys::claudeAutoConnect.read(model_.defaults())) {
        try {
            if (auto stored = ClaudeCodeSetup::AutoConnect::fromJson(parseJson(*data))) {
                value_ = std::move(*stored);
                return;
            }
        } catch (const JsonCodingError&) {
        }
    }
    // Reached when the stored value is missing or unusable. The result is written at once, so the
    // next `load` reads it back instead of scanning again, unless `save` cannot encode it.
    value_ = ClaudeCodeSetup::AutoConnect::fromAccounts(ClaudeCodeSetup::discoverAccounts(
        model_.claudeManualDirectories(), model_.home(), model_.commandEnvironment()));
    save();
}

void ClaudeAutoConnect::save() {
    try {
        model_.writeSettingData(settingKeys::claudeAutoConnect.key, dumpJson(value_.toJson()));
    } catch (const JsonCodingError&) {
        // A folder path that is not UTF-8 cannot be encoded; the stored value stays as it was.
    }
}

void ClaudeAutoConnect::connectNewFolders() {
    const auto candidates = ClaudeCodeSetup::autoConnectCandidates(model_.accounts(), failed_, value_);
    // An empty candidate list returns before any rediscovery, so a refresh with nothing to connect
    // does no folder scan.
    if (candidates.empty()) {
        return;
    }
    std::vector<ClaudeCodeSetup::Account> connected;
    for (const auto& account : candidates) {
        try {
            // A throw marks the folder failed at once. Only folders that connected without
            // throwing are judged again after rediscovery.
            ClaudeCodeSetup::connect(account.directory, account.commandKey(), model_.commandEnvironment());
            connected.push_back(account);
        } catch (const std::exception&) {
            logConnection(account, false);
        }
    }
    // Rediscovery runs once, after every connection attempt, so the states checked below already
    // reflect the rewritten folders.
    model_.setAccounts(ClaudeCodeSetup::discoverAccounts(model_.claudeManualDirectories(), model_.home(),
                                                         model_.commandEnvironment()));

    // A folder that still does not read as connected would otherwise be rewritten at every refresh;
    // it counts as failed, like a connection that threw.
    const auto& accounts = model_.accounts();
    for (const auto& account : connected) {
        // Matched by `id()`, because the rediscovered accounts are new objects. A folder missing
        // from the new list counts as not connected.
        const auto found = std::find_if(accounts.begin(), accounts.end(),
                                        [&](const auto& now) { return now.id() == account.id(); });
        logConnection(account, found != accounts.end() && found->state == ClaudeCodeSetup::State::registered);
    }
}

void ClaudeAutoConnect::logConnection(const ClaudeCodeSetup::Account& account, bool connected) {
    // Only failures are recorded. A success does not remove an id that is already in `failed_`.
    if (connected) {
        Log::setup().info(std::string(modelTexts::claudeConnectedLog) + account.displayName());
    } else {
        failed_.insert(account.id());
        Log::setup().error(std::string(modelTexts::claudeNotConnectedLog) + account.displayName());
    }
}

} // namespace brimlow
