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
    reload_ = std::make_unique<LimitsReload>(*this);
    SecretItemStore& secrets = options.secrets ? *options.secrets : SecretServiceItemStore::shared();
    publishers_ = ModelPublishers::make(std::move(options.cloud), std::move(options.phone), secrets,
                                        defaults_, standardDefaults_, clock_);
    (void)codexEnabled_.set(settingKeys::codexEnabled.read(defaults_));
    (void)usageDisplay_.set(UsageDisplay::stored(defaults_));
    (void)recentUsagePeriod_.set(RecentUsagePeriod::stored(defaults_));
    (void)appTheme_.set(AppTheme::stored(defaults_));
    claudeAutoConnect_->load();

    wireComputedSignals();
    if (usesSystemServices_) {
        refresh_->startSystemServices();
    } else {
        refresh();
    }
}

HelperModel::~HelperModel() = default;

HelperModel::FindCodex HelperModel::defaultFindCodex(std::filesystem::path home,
                                                     std::map<std::string, std::string> environment) {
    return CodexPolling::defaultFindCodex(std::move(home), std::move(environment));
}

std::filesystem::path HelperModel::limitsDirectory() const {
    return home_ / ".brimlow" / "limits";
}

void HelperModel::wireComputedSignals() {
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
    connect(this, &HelperModel::receivedCodexChanged, this, &HelperModel::codexCreditsChanged);
}

void HelperModel::writeSetting(const std::string& key, const nlohmann::json& value) {
    try {
        defaults_.setValue(key, value);
        failures_.recovered("settings");
    } catch (const std::exception& error) {
        failures_.failed("settings", std::string(modelTexts::settingsNotSavedLog) + error.what());
    }
}

void HelperModel::writeSettingData(const std::string& key, const std::string& bytes) {
    writeSetting(key, SettingsStore::encodeData(bytes));
}

// tracked fields

void HelperModel::setClaudeUsagePaused(bool paused) {
    store(claudeUsagePaused_, paused, &HelperModel::claudeUsagePausedChanged);
    writeSetting(settingKeys::claudeUsagePaused.key, paused);
}

void HelperModel::setMenuOrder(std::vector<std::string> order) {
    store(menuOrder_, std::move(order), &HelperModel::menuOrderChanged);
    writeSetting(settingKeys::menuOrder.key, menuOrder_.get());
}

void HelperModel::setLimits(std::vector<SubscriptionLimits> limits) {
    store(limits_, std::move(limits), &HelperModel::limitsChanged);
}

void HelperModel::setAccounts(std::vector<ClaudeCodeSetup::Account> accounts) {
    store(accounts_, std::move(accounts), &HelperModel::accountsChanged);
}

void HelperModel::setClaudeManualDirectories(std::vector<std::string> directories) {
    store(claudeManualDirectories_, std::move(directories), &HelperModel::claudeManualDirectoriesChanged);
    writeSetting(settingKeys::claudeManualDirectories.key, claudeManualDirectories_.get());
}

void HelperModel::setCodexBinary(std::optional<std::filesystem::path> binary) {
    store(codexBinary_, std::move(binary), &HelperModel::codexBinaryChanged);
}

void HelperModel::setCodexStatus(std::optional<std::string> status) {
    store(codexStatus_, std::move(status), &HelperModel::codexStatusChanged);
}

void HelperModel::setCodexAccounts(std::vector<CodexAccounts::Account> accounts) {
    store(codexAccounts_, std::move(accounts), &HelperModel::codexAccountsChanged);
}

void HelperModel::setCodexAccountStatuses(std::map<std::string, std::string> statuses) {
    store(codexAccountStatuses_, std::move(statuses), &HelperModel::codexAccountStatusesChanged);
}

void HelperModel::setCodexAccountStatus(const std::string& folderPath, std::string status) {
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
    store(usageNames_, std::move(names), &HelperModel::usageNamesChanged);
}

void HelperModel::setCodexSelection(CodexAccounts::Selection selection) {
    store(codexSelection_, std::move(selection), &HelperModel::codexSelectionChanged);
}

void HelperModel::setLaunchAtLoginField(bool enabled) {
    store(launchAtLogin_, enabled, &HelperModel::launchAtLoginChanged);
}

void HelperModel::setMenuTitle(std::string title) {
    store(menuTitle_, std::move(title), &HelperModel::menuTitleChanged);
}

void HelperModel::setMenuGauge(MenuBarGauge gauge) {
    store(menuGauge_, gauge, &HelperModel::menuGaugeChanged);
}

void HelperModel::setUsageDisplay(UsageDisplay display) {
    store(usageDisplay_, display, &HelperModel::usageDisplayChanged);
    writeSetting(settingKeys::usageDisplay.key, std::string(display.rawValue()));
    updateMenuTitle(clock_.now());
}

void HelperModel::setFailure(std::optional<std::string> failure) {
    store(failure_, std::move(failure), &HelperModel::failureChanged);
}

void HelperModel::setIsRemoving(bool removing) {
    store(isRemoving_, removing, &HelperModel::isRemovingChanged);
}

void HelperModel::setRecentUsagePeriod(RecentUsagePeriod period) {
    store(recentUsagePeriod_, period, &HelperModel::recentUsagePeriodChanged);
    writeSetting(settingKeys::recentUsagePeriod.key, period.rawValue());
}

void HelperModel::setAppTheme(AppTheme theme) {
    store(appTheme_, theme, &HelperModel::appThemeChanged);
    writeSetting(settingKeys::appTheme.key, std::string(theme.rawValue()));
}

void HelperModel::setReceivedCodex(std::map<std::string, CodexPoller::Reading> readings) {
    store(receivedCodex_, std::move(readings), &HelperModel::receivedCodexChanged);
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
    store(claudeTiers_, std::move(tiers), &HelperModel::claudeTiersChanged);
}

void HelperModel::setCodexEnabled(bool enabled) {
    const bool old = codexEnabled_.get();
    store(codexEnabled_, enabled, &HelperModel::codexEnabledChanged);
    if (isRemoving() && enabled) {
        // Codex checks cannot come back on while everything is being removed: the write is undone,
        // and undoing a change from off is itself a full write of off.
        if (!old) {
            setCodexEnabled(false);
        }
        return;
    }
    if (enabled != old) {
        ++codexConnectionRevision_;
    }
    writeSetting(settingKeys::codexEnabled.key, enabled);
    if (!enabled) {
        setReceivedCodex({});
        setCodexAccountStatuses({});
        setCodexStatus(std::nullopt);
    }
    reloadLimits();
}

void HelperModel::setRemovedEverything(bool removed) {
    store(removedEverything_, removed, &HelperModel::removedEverythingChanged);
}

void HelperModel::setRevealsMenuCardOrder(bool reveals) {
    store(revealsMenuCardOrder_, reveals, &HelperModel::revealsMenuCardOrderChanged);
}

// untracked fields

const HelperModel::FindCodex& HelperModel::findCodex() const noexcept {
    return codexPolling_->findCodex();
}

const HelperModel::ReadCodex& HelperModel::readCodex() const noexcept {
    return codexPolling_->readCodex();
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

ClaudeTierReader& HelperModel::tierReader() noexcept {
    return refresh_->tierReader();
}

const ClaudeCodeSetup::AutoConnect& HelperModel::autoConnect() const noexcept {
    return claudeAutoConnect_->value();
}

void HelperModel::setAutoConnect(ClaudeCodeSetup::AutoConnect autoConnect) {
    claudeAutoConnect_->value() = std::move(autoConnect);
}

const std::set<std::string>& HelperModel::autoConnectFailed() const noexcept {
    return claudeAutoConnect_->failed();
}

void HelperModel::setAutoConnectFailed(std::set<std::string> failed) {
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
    if (claudeUsagePaused() || isRemoving()) {
        return {};
    }
    std::set<std::string> ids;
    for (const auto& account : accounts()) {
        if (account.state == ClaudeCodeSetup::State::registered &&
            !autoConnect().declined.contains(account.id())) {
            ids.insert(account.key());
        }
    }
    return ids;
}

std::set<std::string> HelperModel::activeCodexAccountIDs() const {
    if (!codexEnabled() || isRemoving()) {
        return {};
    }
    std::set<std::string> ids;
    for (const auto& account : codexAccounts()) {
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
        const auto& active = limits.provider == SubscriptionLimits::Provider::codex ? codex : claude;
        if (active.contains(limits.account)) {
            shown.push_back(limits);
        }
    }
    return sortByMenuOrder(std::move(shown), menuOrder());
}

bool HelperModel::isCodexAccountSelected(const CodexAccounts::Account& account) const {
    return codexEnabled() && !isRemoving() && !codexSelection().excluded.contains(account.id());
}

std::optional<CodexCredits::Line> HelperModel::codexCreditsText(const SubscriptionLimits& limits) const {
    if (limits.provider != SubscriptionLimits::Provider::codex) {
        return std::nullopt;
    }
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

// The title and the gauge need no clock: they depend on the records alone.
void HelperModel::updateMenuTitle(double) {
    setMenuTitle(menuBarTitleText(visibleLimits(), usageDisplay()));
}

void HelperModel::updateMenuBarAndPublish() {
    reload_->showAndPublish(visibleLimits());
}

SubscriptionLimits HelperModel::decorateLimits(const SubscriptionLimits& limits) const {
    return reload_->decorate(limits);
}

std::optional<std::string> HelperModel::planLabel(const SubscriptionLimits& limits) const {
    return reload_->planLabel(limits);
}

std::optional<std::string> HelperModel::defaultUsageName(const SubscriptionLimits& limits) const {
    return reload_->defaultUsageName(limits);
}

void HelperModel::refresh() {
    refresh_->refresh();
}

void HelperModel::scheduleLimitsReload() {
    refresh_->scheduleLimitsReload();
}

void HelperModel::limitsChangedReceived() {
    scheduleLimitsReload();
}

QCoro::Task<void> HelperModel::pollCodex() {
    return codexPolling_->poll();
}

void HelperModel::requestCodexPoll() {
    codexPolling_->request();
}

void HelperModel::removeLegacyCodexLaunchAgent() {
    brimlow::removeLegacyCodexLaunchAgent(home_);
}

void HelperModel::autoConnectClaude() {
    claudeAutoConnect_->connectNewFolders();
}

void HelperModel::readClaudeTiers() {
    refresh_->readClaudeTiers();
}

void HelperModel::saveAutoConnect() {
    claudeAutoConnect_->save();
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
