/*
 * Turns the limits folder into the model's limits. reload collects the active account IDs and
 * loads the folder's records through the remembered limits. It logs an unreadable folder or files,
 * keeps only records of active accounts with their plan and name filled in, records them in the
 * history and hands the result to the model. Memory and history are copies loaded at construction
 * and written back only when a reload changed them, each save logging failure or recovery under
 * its own topic. showAndPublish then turns the model's visible limits into the menu title and
 * gauge and gives them to both phone publishers.
 */
#include "model/LimitsReload.h"

#include "limits/LimitsFile.h"
#include "limits/PlanNames.h"
#include "limits/UsageName.h"
#include "model/HelperModel.h"
#include "model/ModelTexts.h"

#include <unistd.h>

namespace brimlow {

namespace {

// Builds the record keys a file may carry: prefix "claude-" with IDs {a, b} gives {claude-a,
// claude-b}; no IDs give an empty set.
std::set<std::string> prefixed(const char* prefix, const std::set<std::string>& ids) {
    std::set<std::string> keys;
    for (const auto& id : ids) {
        keys.insert(prefix + id);
    }
    return keys;
}

} // namespace

LimitsReload::LimitsReload(HelperModel& model)
    : model_(model), memory_(LimitsMemory::load(model.defaults())),
      recentHistory_(RecentUsageHistory::load(model.defaults())) {}

// memory_ is copied before loadDirectory receives it, so saveMemory can tell whether the load
// changed it.
void LimitsReload::reload() {
    const double now = model_.clock().now();
    const LimitsMemory rememberedBefore = memory_;
    const auto claudeIDs = model_.activeClaudeAccountIDs();
    const auto codexIDs = model_.activeCodexAccountIDs();
    std::set<std::string> allowedKeys = prefixed("claude-", claudeIDs);
    // The prefixes keep one account ID used by both providers as two distinct keys in the merged
    // set.
    allowedKeys.merge(prefixed("codex-", codexIDs));

    const auto directory = model_.limitsDirectory();
    const auto loaded = LimitsFile::loadDirectory(memory_, now, directory, allowedKeys);
    // Runs on the unfiltered records, since it compares what loaded against every allowed key.
    reportUnreadable(directory, allowedKeys, loaded);

    std::vector<SubscriptionLimits> kept;
    for (const auto& record : loaded) {
        // Each record is checked against its own provider's IDs; any provider other than codex is
        // checked against the Claude IDs.
        const auto& active = record.provider == SubscriptionLimits::Provider::codex ? codexIDs : claudeIDs;
        if (active.contains(record.account)) {
            kept.push_back(decorate(record));
        }
    }
    // The model gets the records as the history returns them, not the kept ones directly.
    model_.setLimits(recordHistory(std::move(kept), now));
    saveMemory(rememberedBefore);

    // Publishes what the model reports as visible after setLimits, not the kept vector.
    showAndPublish(model_.visibleLimits());
}

std::vector<SubscriptionLimits> LimitsReload::recordHistory(std::vector<SubscriptionLimits> kept,
                                                            double now) {
    // Only registered Claude accounts count, with the same "claude-" prefix as record keys so the
    // two compare.
    std::set<std::string> connectedClaudeKeys;
    for (const auto& account : model_.accounts()) {
        if (account.state == ClaudeCodeSetup::State::registered) {
            connectedClaudeKeys.insert("claude-" + account.key());
        }
    }
    const auto recordingKeys =
        RecentUsageHistory::recordingKeys(kept, connectedClaudeKeys, model_.codexEnabled());
    // The copy lets the save below be skipped when recording changed nothing.
    const RecentUsageHistory historyBefore = recentHistory_;
    auto recorded = recentHistory_.record(std::move(kept), recordingKeys, now);
    if (recentHistory_ != historyBefore) {
        try {
            recentHistory_.save(model_.defaults());
            // A successful save clears a failure logged earlier under "history".
            model_.failures_.recovered("history");
        } catch (const std::exception& error) {
            model_.failures_.failed("history", std::string(modelTexts::historyNotSavedLog) + error.what());
        }
    }
    return recorded;
}

void LimitsReload::saveMemory(const LimitsMemory& before) {
    // No write when the load left the memory unchanged.
    if (memory_ == before) {
        return;
    }
    try {
        memory_.save(model_.defaults());
        model_.failures_.recovered("memory");
    } catch (const std::exception& error) {
        // The stored memory stays as it was and is written at the next reload that changes it.
        model_.failures_.failed("memory", std::string(modelTexts::memoryNotSavedLog) + error.what());
    }
}

// An existing path that is not a directory, or lacks read and search permission, logs one folder
// failure and skips the file checks; a missing folder counts as recovered. Each allowed key whose
// "<key>.json" exists but gave no record is logged under "file:<key>", e.g. claude-a.json present
// with no claude-a record; every other key is marked recovered.
void LimitsReload::reportUnreadable(const std::filesystem::path& directory,
                                    const std::set<std::string>& allowedKeys,
                                    const std::vector<SubscriptionLimits>& loaded) {
    FailureLog& failures = model_.failures_;
    std::error_code error;
    // The error_code overloads keep a failed stat from throwing; a path that does not exist gets a
    // status for which exists is false.
    const auto status = std::filesystem::status(directory, error);
    if (std::filesystem::exists(status) &&
        (!std::filesystem::is_directory(status) || ::access(directory.c_str(), R_OK | X_OK) != 0)) {
        failures.failed("folder", std::string(modelTexts::limitsFolderUnreadableLog) + directory.string());
        return;
    }
    failures.recovered("folder");
    std::set<std::string> shown;
    for (const auto& record : loaded) {
        shown.insert(record.id());
    }
    for (const auto& key : allowedKeys) {
        const std::string topic = "file:" + key;
        // A failed existence check returns false, so the key is marked recovered.
        if (!shown.contains(key) && std::filesystem::exists(directory / (key + ".json"), error)) {
            failures.failed(topic, std::string(modelTexts::limitsFileUnreadableLog) + key + ".json");
        } else {
            failures.recovered(topic);
        }
    }
}

void LimitsReload::showAndPublish(const std::vector<SubscriptionLimits>& visible) {
    // Title and gauge are set before publishing; the publishers' results are discarded.
    model_.setMenuTitle(menuBarTitleText(visible, model_.usageDisplay()));
    model_.setMenuGauge(MenuBarGauge::make(visible));
    (void)model_.iPhonePublisher().publish(visible, model_.clock().now());
    (void)model_.androidPublisher().update(visible, model_.clock().now());
}

// Works on a copy: planTier is replaced by planLabel, and displayName is the stored usage name
// under the card key once normalized, or the default name when none is stored or it normalizes to
// nothing.
SubscriptionLimits LimitsReload::decorate(const SubscriptionLimits& limits) const {
    SubscriptionLimits decorated = limits;
    decorated.planTier = planLabel(limits);
    const auto& names = model_.usageNames();
    const auto stored = names.find(HelperModel::cardKey(limits));
    auto name = normalizedUsageName(stored == names.end() ? std::nullopt
                                                          : std::optional<std::string>(stored->second));
    decorated.displayName = name ? std::move(name) : defaultUsageName(limits);
    return decorated;
}

// Claude: the tier read for the account, or none. Codex: none while Codex is off, the record's own
// planTier when no reading was received, else the received planType only if codexPlanName accepts
// it.
std::optional<std::string> LimitsReload::planLabel(const SubscriptionLimits& limits) const {
    if (limits.provider == SubscriptionLimits::Provider::claude) {
        const auto& tiers = model_.claudeTiers();
        const auto tier = tiers.find(limits.account);
        return tier == tiers.end() ? std::nullopt : std::optional<std::string>(tier->second);
    }
    if (!model_.codexEnabled()) {
        return std::nullopt;
    }
    const auto& received = model_.receivedCodex();
    const auto reading = received.find(limits.account);
    if (reading == received.end()) {
        return limits.planTier;
    }
    return codexPlanName(reading->second.planType) ? reading->second.planType : std::nullopt;
}

// Claude gives a name only for manual accounts; Codex only when the account's name differs from
// its key and is not "default".
std::optional<std::string> LimitsReload::defaultUsageName(const SubscriptionLimits& limits) const {
    if (limits.provider == SubscriptionLimits::Provider::claude) {
        for (const auto& account : model_.accounts()) {
            if (account.isManual && account.key() == limits.account) {
                return account.displayName();
            }
        }
        return std::nullopt;
    }
    for (const auto& account : model_.codexAccounts()) {
        if (account.key == limits.account && account.name != account.key && account.name != "default") {
            return account.name;
        }
    }
    return std::nullopt;
}

} // namespace brimlow
