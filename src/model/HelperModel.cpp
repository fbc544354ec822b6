/*
 * Holds the helper's observable state as tracked fields with change signals, reads the stored
 * settings at construction, and hands work to owned parts that each keep a reference back to this
 * model. Setters call the field's `set` with a change signal, and the settings-backed setters also
 * save through `writeSetting`, whose failures go to the failure log. Computed values such as the
 * active account ids and the visible limits are derived on every call. `wireComputedSignals`
 * forwards their inputs' signals to their own. Construction ends by starting the system services
 * or by running one refresh.
 */
#include "model/HelperModel.h"

#include "desktop/LegacyLaunchAgent.h"
#include "model/AccountActions.h"
#include "model/ClaudeAutoConnect.h"
#include "model/CodexPolling.h"
#include "model/EverythingRemoval.h"
#include "model/KoreanNumberSymbols.h"
#include "model/LimitsReload.h"
#include "model/MenuCardArrangement.h"
#include "model/ModelRefresh.h"
#include "model/ModelTexts.h"
#include "platform/SettingsKeys.h"
#include "platform/secrets/SecretServiceItemStore.h"

#include <exception>

namespace brimlow {

// `standardDefaults_` binds to `ownedStandardDefaults_` when no store is injected, so that member
// must be declared first. `CodexPolling`'s constructor already reads `home()` and
// `codexEnvironment()` through this model, so those fields must be initialized before
// `codexPolling_`.
HelperModel::HelperModel(SettingsStore& defaults, std::filesystem::path home,
                         ClaudeCodeSetup::CommandEnvironment commandEnvironment,
                         std::map<std::string, std::string> codexEnvironment, LoginItemService& loginItem,
                         Options options, QObject* parent)
    : QObject(parent), defaults_(defaults),
      ownedStandardDefaults_(options.standardDefaults ? nullptr : std::make_unique<FileSettingsStore>()),
      standardDefaults_(options.standardDefaults ? *options.standardDefaults : *ownedStandardDefaults_),
      home_(std::move(home)), commandEnvironment_(std::move(commandEnvironment)),
      codexEnvironment_(std::move(codexEnvironment)), usesSystemServices_(options.usesSystemServices),
      loginItem_(loginItem), clock_(options.clock ? *options.clock : Clock::system()),
      failures_(Log::setup()), codexPolling_(std::make_unique<CodexPolling>(
                                   *this, std::move(options.findCodex), std::move(options.readCodex))),
      claudeAutoConnect_(std::make_unique<ClaudeAutoConnect>(*this)),
      actions_(std::make_unique<AccountActions>(*this)), removal_(std::make_unique<EverythingRemoval>(*this)),
      cards_(std::make_unique<MenuCardArrangement>(*this)), refresh_(std::make_unique<ModelRefresh>(*this)) {
    // The stored settings, read once; nothing here notifies or writes back.
    (void)menuOrder_.set(settingKeys::menuOrder.read(defaults_));
    (void)claudeManualDirectories_.set(settingKeys::claudeManualDirectories.read(defaults_));
    (void)usageNames_.set(settingKeys::usageNames.read(defaults_));
    (void)claudeUsagePaused_.set(settingKeys::claudeUsagePaused.read(defaults_));
    (void)codexSelection_.set(AccountActions::storedCodexSelection(defaults_));
    // Created after the stored Claude and Codex settings above are read, not in the initializer
    // list; the publishers follow with the same clock and stores.
    reload_ = std::make_unique<LimitsReload>(*this);
    // Without an injected secret store, the shared Secret Service store is used.
    SecretItemStore& secrets = options.secrets ? *options.secrets : SecretServiceItemStore::shared();
    publishers_ = ModelPublishers::make(std::move(options.cloud), std::move(options.phone), secrets,
                                        defaults_, standardDefaults_, clock_);
    (void)codexEnabled_.set(settingKeys::codexEnabled.read(defaults_));
    (void)usageDisplay_.set(UsageDisplay::stored(defaults_));
    (void)recentUsagePeriod_.set(RecentUsagePeriod::stored(defaults_));
    (void)appTheme_.set(AppTheme::stored(defaults_));
    // Runs after every setting above is read. It uses `claudeManualDirectories_`, may scan the
    // Claude folders, and may write its value to the settings.
    claudeAutoConnect_->load();

    // Connected before the first refresh, so changes made by that refresh already raise the
    // computed signals.
    wireComputedSignals();
    if (usesSystemServices_) {
        refresh_->startSystemServices();
    } else {
        refresh();
    }
}

// Defined here, where the owned parts' types are complete, so the `unique_ptr` members can destroy
// them.
HelperModel::~HelperModel() = default;

std::filesystem::path HelperModel::limitsDirectory() const {
    // For a home of `/h` this gives `/h/.brimlow/limits`, the folder that `CodexPolling` merges
    // readings into.
    return home_ / ".brimlow" / "limits";
}

void HelperModel::wireComputedSignals() {
    // Computed values have no storage, so each input's signal is forwarded to the computed signal.
    // The third loop takes the first two as inputs, so for example `accountsChanged` raises
    // `activeClaudeAccountIDsChanged` and then `visibleLimitsChanged`.
    for (const auto input : {&HelperModel::claudeUsagePausedChanged, &HelperModel::isRemovingChanged,
                             &HelperModel::accountsChanged}) {
        connect(this, input, this, &HelperModel::activeClaudeAccountIDsChanged);
    }
    for (const auto input : {&HelperModel::codexEnabledChanged, &HelperModel::isRemovingChanged,
                             &HelperModel::codexAccountsChanged, &HelperModel::codexSelectionChanged}) {
        connect(this, input, this, &HelperModel::activeCodexAccountIDsChanged);
    }
    for (const auto input :
         {&HelperModel::limitsChanged, &HelperModel::menuOrderChanged,
          &HelperModel::activeClaudeAccountIDsChanged, &HelperModel::activeCodexAccountIDsChanged}) {
        connect(this, input, this, &HelperModel::visibleLimitsChanged);
    }
    for (const auto input : {&HelperModel::codexEnabledChanged, &HelperModel::isRemovingChanged,
                             &HelperModel::codexSelectionChanged}) {
        connect(this, input, this, &HelperModel::codexAccountSelectionChanged);
    }
    // The credits text is derived from the received readings, so it changes with them.
    connect(this, &HelperModel::receivedCodexChanged, this, &HelperModel::codexCreditsChanged);
}

void HelperModel::writeSetting(const std::string& key, const nlohmann::json& value) {
    // A failed write does not throw. It is logged once under the `settings` topic until a later
    // write succeeds, and the in-memory field has already changed by then.
    try {
        defaults_.setValue(key, value);
        failures_.recovered("settings");
    } catch (const std::exception& error) {
        failures_.failed("settings", std::string(modelTexts::settingsNotSavedLog) + error.what());
    }
}

void HelperModel::writeSettingData(const std::string& key, const std::string& bytes) {
    // The raw bytes are wrapped by `encodeData` into a JSON value before the common write path.
    writeSetting(key, SettingsStore::encodeData(bytes));
}

// tracked fields

void HelperModel::setClaudeUsagePaused(bool paused) {
    // The field changes before the write, so the new value is kept in memory even when saving
    // fails.
    claudeUsagePaused_.set(paused, *this, &HelperModel::claudeUsagePausedChanged);
    writeSetting(settingKeys::claudeUsagePaused.key, paused);
}

void HelperModel::setMenuOrder(std::vector<std::string> order) {
    menuOrder_.set(std::move(order), *this, &HelperModel::menuOrderChanged);
    // Saves the order read back from the field, since `order` has been moved from.
    writeSetting(settingKeys::menuOrder.key, menuOrder_.get());
}

void HelperModel::setLimits(std::vector<SubscriptionLimits> limits) {
    // Not saved: limits, accounts and the other runtime fields without a `writeSetting` call live
    // only in memory.
    limits_.set(std::move(limits), *this, &HelperModel::limitsChanged);
}

void HelperModel::setAccounts(std::vector<ClaudeCodeSetup::Account> accounts) {
    accounts_.set(std::move(accounts), *this, &HelperModel::accountsChanged);
}

void HelperModel::setClaudeManualDirectories(std::vector<std::string> directories) {
    claudeManualDirectories_.set(std::move(directories), *this, &HelperModel::claudeManualDirectoriesChanged);
    writeSetting(settingKeys::claudeManualDirectories.key, claudeManualDirectories_.get());
}

void HelperModel::setCodexBinary(std::optional<std::filesystem::path> binary) {
    codexBinary_.set(std::move(binary), *this, &HelperModel::codexBinaryChanged);
}

void HelperModel::setCodexStatus(std::optional<std::string> status) {
    codexStatus_.set(std::move(status), *this, &HelperModel::codexStatusChanged);
}

void HelperModel::setCodexAccounts(std::vector<CodexAccounts::Account> accounts) {
    codexAccounts_.set(std::move(accounts), *this, &HelperModel::codexAccountsChanged);
}

void HelperModel::setCodexAccountStatuses(std::map<std::string, std::string> statuses) {
    codexAccountStatuses_.set(std::move(statuses), *this, &HelperModel::codexAccountStatusesChanged);
}

void HelperModel::setCodexAccountStatus(const std::string& folderPath, std::string status) {
    // The map is copied, changed in one entry and stored back as a whole through `storeAndNotify`.
    auto statuses = codexAccountStatuses_.get();
    statuses[folderPath] = std::move(status);
    storeAndNotify(codexAccountStatuses_, std::move(statuses), &HelperModel::codexAccountStatusesChanged);
}

void HelperModel::removeCodexAccountStatus(const std::string& folderPath) {
    auto statuses = codexAccountStatuses_.get();
    statuses.erase(folderPath);
    storeAndNotify(codexAccountStatuses_, std::move(statuses), &HelperModel::codexAccountStatusesChanged);
}

void HelperModel::setUsageNames(std::map<std::string, std::string> names) {
    usageNames_.set(std::move(names), *this, &HelperModel::usageNamesChanged);
}

void HelperModel::setCodexSelection(CodexAccounts::Selection selection) {
    codexSelection_.set(std::move(selection), *this, &HelperModel::codexSelectionChanged);
}

void HelperModel::setLaunchAtLoginField(bool enabled) {
    launchAtLogin_.set(enabled, *this, &HelperModel::launchAtLoginChanged);
}

void HelperModel::setMenuTitle(std::string title) {
    menuTitle_.set(std::move(title), *this, &HelperModel::menuTitleChanged);
}

void HelperModel::setMenuGauge(MenuBarGauge gauge) {
    menuGauge_.set(gauge, *this, &HelperModel::menuGaugeChanged);
}

void HelperModel::setUsageDisplay(UsageDisplay display) {
    usageDisplay_.set(display, *this, &HelperModel::usageDisplayChanged);
    // Stored as the raw value string, then the title is rebuilt from the visible limits.
    writeSetting(settingKeys::usageDisplay.key, std::string(display.rawValue()));
    // The title needs no clock: it depends on the records alone.
    setMenuTitle(menuBarTitleText(visibleLimits(), usageDisplay()));
}

void HelperModel::setFailure(std::optional<std::string> failure) {
    failure_.set(std::move(failure), *this, &HelperModel::failureChanged);
}

void HelperModel::setIsRemoving(bool removing) {
    isRemoving_.set(removing, *this, &HelperModel::isRemovingChanged);
}

void HelperModel::setRecentUsagePeriod(RecentUsagePeriod period) {
    recentUsagePeriod_.set(period, *this, &HelperModel::recentUsagePeriodChanged);
    writeSetting(settingKeys::recentUsagePeriod.key, period.rawValue());
}

void HelperModel::setAppTheme(AppTheme theme) {
    appTheme_.set(theme, *this, &HelperModel::appThemeChanged);
    writeSetting(settingKeys::appTheme.key, std::string(theme.rawValue()));
}

void HelperModel::setReceivedCodex(std::map<std::string, CodexPoller::Reading> readings) {
    receivedCodex_.set(std::move(readings), *this, &HelperModel::receivedCodexChanged);
}

void HelperModel::setReceivedCodexEntry(const std::string& key, CodexPoller::Reading reading) {
    auto readings = receivedCodex_.get();
    readings.insert_or_assign(key, std::move(reading));
    storeAndNotify(receivedCodex_, std::move(readings), &HelperModel::receivedCodexChanged);
}

void HelperModel::removeReceivedCodexEntry(const std::string& key) {
    auto readings = receivedCodex_.get();
    readings.erase(key);
    storeAndNotify(receivedCodex_, std::move(readings), &HelperModel::receivedCodexChanged);
}

void HelperModel::setClaudeTiers(std::map<std::string, std::string> tiers) {
    claudeTiers_.set(std::move(tiers), *this, &HelperModel::claudeTiersChanged);
}

void HelperModel::setCodexEnabled(bool enabled) {
    // Read before the set, so the checks below compare against the value the switch had.
    const bool old = codexEnabled_.get();
    codexEnabled_.set(enabled, *this, &HelperModel::codexEnabledChanged);
    // Example: during a removal with the switch off, turning it on stores true. The recursive call
    // then sees old true, raises the revision, writes off and clears the Codex readings and
    // statuses. If the switch was already on, the call just returns.
    if (isRemoving() && enabled) {
        // Codex checks cannot come back on while everything is being removed: the write is undone,
        // and undoing a change from off is itself a full write of off.
        if (!old) {
            setCodexEnabled(false);
        }
        return;
    }
    if (enabled != old) {
        // Only a real change raises the revision, so `pollAccount` drops reads started under the
        // other setting; writing the same value again keeps reads under way.
        ++codexConnectionRevision_;
    }
    writeSetting(settingKeys::codexEnabled.key, enabled);
    if (!enabled) {
        // Switching off clears the readings, statuses and overall status, so no earlier Codex
        // credits or status lines remain.
        setReceivedCodex({});
        setCodexAccountStatuses({});
        setCodexStatus(std::nullopt);
    }
    // Reloads on every accepted write, even without a change, so the cards follow the active Codex
    // accounts.
    reloadLimits();
}

void HelperModel::setRemovedEverything(bool removed) {
    removedEverything_.set(removed, *this, &HelperModel::removedEverythingChanged);
}

void HelperModel::setRevealsMenuCardOrder(bool reveals) {
    revealsMenuCardOrder_.set(reveals, *this, &HelperModel::revealsMenuCardOrderChanged);
}

// untracked fields

const HelperModel::FindCodex& HelperModel::findCodex() const noexcept {
    // The untracked values live in the owned parts; these accessors only forward, and no change
    // signal is emitted for them here.
    return codexPolling_->findCodex();
}

bool HelperModel::pollingCodex() const noexcept {
    return codexPolling_->polling();
}

bool HelperModel::codexPollRequested() const noexcept {
    return codexPolling_->pollRequested();
}

const RecentUsageHistory& HelperModel::recentHistory() const noexcept {
    return reload_->recentHistory();
}

const LimitsMemory& HelperModel::memory() const noexcept {
    return reload_->memory();
}

const ClaudeCodeSetup::AutoConnect& HelperModel::autoConnect() const noexcept {
    return claudeAutoConnect_->value();
}

void HelperModel::setAutoConnect(ClaudeCodeSetup::AutoConnect autoConnect) {
    // Replaces the value in memory only; nothing is stored until `ClaudeAutoConnect::save` runs.
    claudeAutoConnect_->value() = std::move(autoConnect);
}

const std::set<std::string>& HelperModel::autoConnectFailed() const noexcept {
    return claudeAutoConnect_->failed();
}

void HelperModel::setAutoConnectFailed(std::set<std::string> failed) {
    // Replaces the whole set of failed folder ids that the auto-connect step passes to its
    // candidate search.
    claudeAutoConnect_->failed() = std::move(failed);
}

bool HelperModel::reloadScheduled() const noexcept {
    return refresh_->reloadScheduled();
}

bool HelperModel::isWatchingLimits() const noexcept {
    return refresh_->isWatchingLimits();
}

bool HelperModel::isListeningForLimitsChanged() const noexcept {
    return refresh_->isListeningForLimitsChanged();
}

// computed values

std::set<std::string> HelperModel::activeClaudeAccountIDs() const {
    // Paused usage or a removal empties the set, which hides every Claude card in `visibleLimits`.
    if (claudeUsagePaused() || isRemoving()) {
        return {};
    }
    std::set<std::string> ids;
    for (const auto& account : accounts()) {
        // Only registered folders whose `id()` is not declined count. The set holds `key()`, the
        // value that limit records carry in their `account` field.
        if (account.state == ClaudeCodeSetup::State::registered &&
            !autoConnect().declined.contains(account.id())) {
            ids.insert(account.key());
        }
    }
    return ids;
}

std::set<std::string> HelperModel::activeCodexAccountIDs() const {
    // Codex switched off or a removal empties the set, which hides every Codex card.
    if (!codexEnabled() || isRemoving()) {
        return {};
    }
    std::set<std::string> ids;
    for (const auto& account : codexAccounts()) {
        // The exclusion is by `id()` but the result holds `key`, matching the `account` field of
        // limit records.
        if (!codexSelection().excluded.contains(account.id())) {
            ids.insert(account.key);
        }
    }
    return ids;
}

std::vector<SubscriptionLimits> HelperModel::visibleLimits() const {
    const auto claude = activeClaudeAccountIDs();
    const auto codex = activeCodexAccountIDs();
    std::vector<SubscriptionLimits> shown;
    for (const auto& limits : limits()) {
        // Codex records are checked against the Codex set and every other provider against the
        // Claude set. Example: a Codex record for an excluded account is dropped before sorting.
        const auto& active = limits.provider == SubscriptionLimits::Provider::codex ? codex : claude;
        if (active.contains(limits.account)) {
            shown.push_back(limits);
        }
    }
    // The menu order is applied last, to the filtered cards only.
    return sortByMenuOrder(std::move(shown), menuOrder());
}

bool HelperModel::isCodexAccountSelected(const CodexAccounts::Account& account) const {
    // The same rule as `activeCodexAccountIDs`, checked for one account without walking the list.
    return codexEnabled() && !isRemoving() && !codexSelection().excluded.contains(account.id());
}

std::optional<CodexCredits::Line> HelperModel::codexCreditsText(const SubscriptionLimits& limits) const {
    if (limits.provider != SubscriptionLimits::Provider::codex) {
        return std::nullopt;
    }
    // Readings are keyed by account key. A missing reading, or one without credits, gives no line.
    const auto reading = receivedCodex().find(limits.account);
    if (reading == receivedCodex().end() || !reading->second.credits) {
        return std::nullopt;
    }
    return CodexCredits::balanceText(*reading->second.credits, koreanNumberSymbols());
}

// the work of the owned parts

void HelperModel::reloadLimits() {
    reload_->reload();
}

void HelperModel::updateMenuBarAndPublish() {
    // Passes only the visible limits to the reload part, which shows and publishes them.
    reload_->showAndPublish(visibleLimits());
}

void HelperModel::refresh() {
    refresh_->refresh();
}

void HelperModel::scheduleLimitsReload() {
    refresh_->scheduleLimitsReload();
}

void HelperModel::limitsChangedReceived() {
    // A change notice only schedules a reload; the refresh part decides when it runs.
    scheduleLimitsReload();
}

QCoro::Task<void> HelperModel::pollCodex() {
    return codexPolling_->poll();
}

void HelperModel::requestCodexPoll() {
    // Unlike `pollCodex`, nothing is returned to await; the poll starts on a later turn of the
    // event loop.
    codexPolling_->request();
}

void HelperModel::removeLegacyCodexLaunchAgent() {
    // Qualified with the namespace, so it calls the free function of the same name instead of
    // recursing into this member.
    brimlow::removeLegacyCodexLaunchAgent(home_);
}

void HelperModel::autoConnectClaude() {
    claudeAutoConnect_->connectNewFolders();
}

void HelperModel::connectClaude() {
    actions_->connectClaude();
}

void HelperModel::disconnectClaude(const ClaudeCodeSetup::Account& account) {
    actions_->disconnectClaude(account);
}

bool HelperModel::addClaudeFolder(const std::filesystem::path& folder) {
    return actions_->addClaudeFolder(folder);
}

void HelperModel::connectCodex() {
    actions_->connectCodex();
}

void HelperModel::saveCodexAccounts() {
    actions_->saveCodexAccounts();
}

bool HelperModel::addCodexFolder(const std::filesystem::path& folder) {
    return actions_->addCodexFolder(folder);
}

void HelperModel::setCodexAccount(const CodexAccounts::Account& account, bool selected) {
    actions_->setCodexAccount(account, selected);
}

QCoro::Task<void> HelperModel::removeEverything() {
    return removal_->removeEverything();
}

void HelperModel::setLaunchAtLogin(bool enabled) {
    removal_->setLaunchAtLogin(enabled);
}

QCoro::Task<void> HelperModel::setCloudEnabled(bool enabled) {
    return removal_->setCloudEnabled(enabled);
}

std::string HelperModel::cardKey(const SubscriptionLimits& limits) {
    // The card helpers are static and forward to `MenuCardArrangement`, so they need no model
    // instance.
    return MenuCardArrangement::cardKey(limits);
}

std::string HelperModel::accountCardKey(SubscriptionLimits::Provider provider, const std::string& account) {
    return MenuCardArrangement::accountCardKey(provider, account);
}

std::vector<SubscriptionLimits>
HelperModel::sortByMenuOrder(std::vector<SubscriptionLimits> cards, const std::vector<std::string>& order,
                             const std::function<std::string(const SubscriptionLimits&)>& key) {
    return MenuCardArrangement::sortByMenuOrder(std::move(cards), order, key);
}

void HelperModel::moveMenuCard(const SubscriptionLimits& limits, int offset) {
    cards_->moveMenuCard(limits, offset);
}

void HelperModel::moveMenuCardOnto(const std::string& dragged, const std::string& target) {
    cards_->moveMenuCardOnto(dragged, target);
}

void HelperModel::setUsageName(const std::optional<std::string>& name, const std::string& key) {
    cards_->setUsageName(name, key);
}

} // namespace brimlow
