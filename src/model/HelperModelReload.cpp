/*
 * Rebuilds the visible limit cards from the limits folder. Only files belonging to active Claude
 * and Codex accounts are read. Each record is decorated with a plan label and a display name,
 * passed through the recent-usage history, and then shown and published. Remembered limits and
 * history are saved only when the reload changed them. Save failures, an unreadable folder and
 * unreadable files are reported through failures_, and a later success clears each report.
 */
#include "model/HelperModel.h"

#include "limits/LimitsFile.h"
#include "limits/PlanNames.h"
#include "limits/UsageName.h"
#include "platform/SettingsStore.h"

#include <unistd.h>

// Turning the limits folder into what the user sees: the reload, the card decorations and the
// menu-bar summary.

namespace brimlow {

namespace {

// Builds file keys from account ids, e.g. prefix "claude-" with id "a" gives "claude-a".
std::set<std::string> prefixed(const char* prefix, const std::set<std::string>& ids) {
    std::set<std::string> keys;
    for (const auto& id : ids) {
        keys.insert(prefix + id);
    }
    return keys;
}

} // namespace

void HelperModel::reloadLimits() {
    const double now = clock_.now();
    // A copy taken before loadDirectory, which receives memory_, so a save happens only when the
    // load changed it.
    const LimitsMemory rememberedBefore = memory_;
    const auto claudeIDs = activeClaudeAccountIDs();
    const auto codexIDs = activeCodexAccountIDs();
    std::set<std::string> allowedKeys = prefixed("claude-", claudeIDs);
    allowedKeys.merge(prefixed("codex-", codexIDs));

    const auto directory = limitsDirectory();
    const auto loaded = LimitsFile::loadDirectory(memory_, now, directory, allowedKeys);
    reportUnreadableLimits(directory, allowedKeys, loaded);

    std::vector<SubscriptionLimits> kept;
    // Keeps only records whose account is active for their own provider, then decorates them.
    for (const auto& record : loaded) {
        const auto& active = record.provider == SubscriptionLimits::Provider::codex ? codexIDs : claudeIDs;
        if (active.contains(record.account)) {
            kept.push_back(decorateLimits(record));
        }
    }

    // Only registered Claude folders count as connected when choosing which cards the history
    // records.
    std::set<std::string> connectedClaudeKeys;
    for (const auto& account : accounts()) {
        if (account.state == ClaudeCodeSetup::State::registered) {
            connectedClaudeKeys.insert("claude-" + account.key());
        }
    }
    const auto recordingKeys = RecentUsageHistory::recordingKeys(kept, connectedClaudeKeys, codexEnabled());
    const RecentUsageHistory historyBefore = recentHistory_;
    auto recorded = recentHistory_.record(std::move(kept), recordingKeys, now);
    // Compared against a copy, so the settings store is written only when the history changed.
    if (recentHistory_ != historyBefore) {
        try {
            recentHistory_.save(defaults_);
            failures_.recovered("history");
        } catch (const std::exception& error) {
            failures_.failed("history", std::string("사용 기록을 저장하지 못했다: ") + error.what());
        }
    }
    setLimits(std::move(recorded));

    if (memory_ != rememberedBefore) {
        try {
            memory_.save(defaults_);
            failures_.recovered("memory");
        } catch (const std::exception& error) {
            // The stored memory stays as it was and is written at the next reload that changes it.
            failures_.failed("memory", std::string("기억한 한도를 저장하지 못했다: ") + error.what());
        }
    }

    // Shows and publishes the records already filtered and recorded above.
    showAndPublish(visibleLimits());
}

// A missing folder counts as recovered; a path that exists but is not a directory, or lacks read
// or search permission, reports a folder failure and skips the per-file checks. Otherwise each
// allowed key whose key plus ".json" file exists, but has no loaded record with that id, is
// reported, e.g. "codex-a.json" present with no "codex-a" record.
void HelperModel::reportUnreadableLimits(const std::filesystem::path& directory,
                                         const std::set<std::string>& allowedKeys,
                                         const std::vector<SubscriptionLimits>& loaded) {
    std::error_code error;
    const auto status = std::filesystem::status(directory, error);
    if (std::filesystem::exists(status) &&
        (!std::filesystem::is_directory(status) || ::access(directory.c_str(), R_OK | X_OK) != 0)) {
        failures_.failed("folder", "한도 폴더를 읽지 못했다: " + directory.string());
        return;
    }
    failures_.recovered("folder");
    std::set<std::string> shown;
    for (const auto& record : loaded) {
        shown.insert(record.id());
    }
    for (const auto& key : allowedKeys) {
        const std::string topic = "file:" + key;
        if (!shown.contains(key) && std::filesystem::exists(directory / (key + ".json"), error)) {
            failures_.failed(topic, "한도 파일을 읽지 못했다: " + key + ".json");
        } else {
            failures_.recovered(topic);
        }
    }
}

// The title and the gauge need no clock: they depend on the records alone.
void HelperModel::updateMenuTitle(double) {
    // The period argument is ignored.
    setMenuTitle(menuBarTitleText(visibleLimits(), usageDisplay()));
}

// The same step that ends a reload, run without rereading the folder.
void HelperModel::updateMenuBarAndPublish() {
    showAndPublish(visibleLimits());
}

void HelperModel::showAndPublish(const std::vector<SubscriptionLimits>& visible) {
    setMenuTitle(menuBarTitleText(visible, usageDisplay()));
    setMenuGauge(MenuBarGauge::make(visible));
    (void)iPhonePublisher_->publish(visible, clock_.now());
    (void)androidPublisher_->update(visible, clock_.now());
}

// Returns a copy whose plan tier and display name are replaced. A stored name that normalizes to
// nothing falls back to the default name.
SubscriptionLimits HelperModel::decorateLimits(const SubscriptionLimits& limits) const {
    SubscriptionLimits decorated = limits;
    decorated.planTier = planLabel(limits);
    const auto stored = usageNames().find(cardKey(limits));
    auto name = normalizedUsageName(
        stored == usageNames().end() ? std::nullopt : std::optional<std::string>(stored->second));
    decorated.displayName = name ? std::move(name) : defaultUsageName(limits);
    return decorated;
}

// Claude tiers come from readClaudeTiers. For Codex, a reading received this session overrides the
// file's tier, but only with a recognized plan name.
std::optional<std::string> HelperModel::planLabel(const SubscriptionLimits& limits) const {
    if (limits.provider == SubscriptionLimits::Provider::claude) {
        const auto tier = claudeTiers().find(limits.account);
        return tier == claudeTiers().end() ? std::nullopt : std::optional<std::string>(tier->second);
    }
    if (!codexEnabled()) {
        return std::nullopt;
    }
    const auto reading = receivedCodex().find(limits.account);
    if (reading == receivedCodex().end()) {
        return limits.planTier;
    }
    return codexPlanName(reading->second.planType) ? reading->second.planType : std::nullopt;
}

// A Claude default name exists only for manually added folders. A Codex name is used only when it
// differs from the key and is not "default".
std::optional<std::string> HelperModel::defaultUsageName(const SubscriptionLimits& limits) const {
    if (limits.provider == SubscriptionLimits::Provider::claude) {
        for (const auto& account : accounts()) {
            if (account.isManual && account.key() == limits.account) {
                return account.displayName();
            }
        }
        return std::nullopt;
    }
    for (const auto& account : codexAccounts()) {
        if (account.key == limits.account && account.name != account.key && account.name != "default") {
            return account.name;
        }
    }
    return std::nullopt;
}

} // namespace brimlow
