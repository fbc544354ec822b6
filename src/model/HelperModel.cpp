#include "model/HelperModel.h"

#include "connectors/CodexCancellation.h"
#include "desktop/LimitsChangedListener.h"
#include "desktop/LoginItemService.h"
#include "limits/JsonCoding.h"
#include "model/LimitsFolderWatcher.h"
#include "phone/CloudBackend.h"
#include "phone/keys/PhoneKeychain.h"
#include "platform/SettingsStore.h"
#include "platform/secrets/SecretServiceItemStore.h"

#include <exception>

namespace brimlow {

namespace {

// An array that holds only texts; anything else counts as absent.
std::vector<std::string> storedTexts(const SettingsStore& settings, const char* key) {
    const auto value = settings.value(key);
    if (!value || !value->is_array()) {
        return {};
    }
    std::vector<std::string> texts;
    for (const auto& element : *value) {
        if (!element.is_string()) {
            return {};
        }
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

// A dictionary whose every value is a text; one other value makes the whole dictionary absent.
std::map<std::string, std::string> storedTextMap(const SettingsStore& settings, const char* key) {
    const auto value = settings.value(key);
    if (!value || !value->is_object()) {
        return {};
    }
    std::map<std::string, std::string> texts;
    for (const auto& [name, element] : value->items()) {
        if (!element.is_string()) {
            return {};
        }
        texts.emplace(name, element.get<std::string>());
    }
    return texts;
}

// JSON kept as data under the key, when it is there and parses.
std::optional<nlohmann::json> storedJsonData(const SettingsStore& settings, const char* key) {
    const auto data = settings.dataValue(key);
    if (!data) {
        return std::nullopt;
    }
    try {
        return parseJson(*data);
    } catch (const JsonCodingError&) {
        return std::nullopt;
    }
}

CodexAccounts::Selection storedCodexSelection(const SettingsStore& settings) {
    const auto json = storedJsonData(settings, HelperModel::codexAccountsKey);
    if (!json) {
        return {};
    }
    try {
        return CodexAccounts::Selection::fromJson(*json);
    } catch (const JsonCodingError&) {
        return {};
    }
}

std::optional<ClaudeCodeSetup::AutoConnect> storedAutoConnect(const SettingsStore& settings) {
    const auto json = storedJsonData(settings, ClaudeCodeSetup::AutoConnect::settingsKey);
    return json ? ClaudeCodeSetup::AutoConnect::fromJson(*json) : std::nullopt;
}

} // namespace

HelperModel::HelperModel(SettingsStore& defaults, std::filesystem::path home,
                         ClaudeCodeSetup::CommandEnvironment commandEnvironment,
                         std::map<std::string, std::string> codexEnvironment, LoginItemService& loginItem,
                         Options options, QObject* parent)
    : QObject(parent), defaults_(defaults),
      ownedStandardDefaults_(options.standardDefaults ? nullptr : std::make_unique<FileSettingsStore>()),
      standardDefaults_(options.standardDefaults ? *options.standardDefaults : *ownedStandardDefaults_),
      home_(std::move(home)), commandEnvironment_(std::move(commandEnvironment)),
      codexEnvironment_(std::move(codexEnvironment)), usesSystemServices_(options.usesSystemServices),
      findCodex_(options.findCodex ? std::move(options.findCodex)
                                   : defaultFindCodex(home_, codexEnvironment_)),
      readCodex_(std::move(options.readCodex)), loginItem_(loginItem),
      clock_(options.clock ? *options.clock : Clock::system()), failures_(Log::setup()) {
    if (!readCodex_) {
        try {
            codexCancellation_ = std::make_shared<CodexCancellation>();
        } catch (const std::system_error&) {
            // Without it a read under way at the end simply runs to its own limit.
        }
        readCodex_ = readCodexOnWorker(codexCancellation_);
    }

    // The stored settings, read once; nothing here notifies or writes back.
    (void)menuOrder_.set(storedTexts(defaults_, menuOrderKey));
    (void)claudeManualDirectories_.set(storedTexts(defaults_, claudeManualDirectoriesKey));
    (void)usageNames_.set(storedTextMap(defaults_, usageNamesKey));
    (void)claudeUsagePaused_.set(defaults_.boolValue(claudeUsagePausedKey).value_or(false));
    (void)codexSelection_.set(storedCodexSelection(defaults_));
    memory_ = LimitsMemory::load(defaults_);
    recentHistory_ = RecentUsageHistory::load(defaults_);

    SecretItemStore& secrets = options.secrets ? *options.secrets : SecretServiceItemStore::shared();
    if (options.cloud) {
        iPhonePublisher_ = std::move(options.cloud);
    } else {
        const auto database = CloudBackend::publicDatabase();
        iPhonePublisher_ = std::make_unique<CloudPublisher>(
            &defaults_, std::nullopt, CloudPublisher::defaultLoadKey(secrets),
            CloudPublisher::defaultSave(database, standardDefaults_),
            CloudPublisher::defaultRemove(secrets, database, standardDefaults_), clock_);
    }
    if (options.phone) {
        androidPublisher_ = std::move(options.phone);
    } else {
        phoneKeyStore_ = std::make_unique<PhoneKeychain>(secrets);
        SettingsStore& standard = standardDefaults_;
        androidPublisher_ = std::make_unique<PhoneLinkPublisher>(
            *phoneKeyStore_, &standard, CloudPublisher::hasCloudKitEntitlement(),
            [&standard] { return CloudPublisher::computerIdentifier(standard); },
            PhoneLinkPublisher::cloudOperations(CloudBackend::publicDatabase()), clock_);
    }

    (void)codexEnabled_.set(defaults_.boolValue(codexEnabledKey).value_or(true));
    (void)usageDisplay_.set(UsageDisplay::stored(defaults_));
    (void)recentUsagePeriod_.set(RecentUsagePeriod::stored(defaults_));
    (void)appTheme_.set(AppTheme::stored(defaults_));

    if (const auto stored = storedAutoConnect(defaults_)) {
        autoConnect_ = *stored;
    } else {
        autoConnect_ = ClaudeCodeSetup::AutoConnect::fromAccounts(
            ClaudeCodeSetup::discoverAccounts(claudeManualDirectories(), home_, commandEnvironment_));
        saveAutoConnect();
    }

    wireComputedSignals();
    if (usesSystemServices_) {
        startSystemServices();
    } else {
        refresh();
    }
}

HelperModel::~HelperModel() {
    // A Codex read under way ends at once; its result finds the model gone and is dropped.
    if (codexCancellation_) {
        codexCancellation_->cancel();
    }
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
        failures_.failed("settings", std::string("설정을 저장하지 못했다: ") + error.what());
    }
}

void HelperModel::writeSettingData(const std::string& key, const std::string& bytes) {
    writeSetting(key, SettingsStore::encodeData(bytes));
}

void HelperModel::saveAutoConnect() {
    try {
        writeSettingData(ClaudeCodeSetup::AutoConnect::settingsKey, dumpJson(autoConnect_.toJson()));
    } catch (const JsonCodingError&) {
        // A folder path that is not UTF-8 cannot be encoded; the stored value stays as it was.
    }
}

// tracked fields

void HelperModel::setClaudeUsagePaused(bool paused) {
    const bool changed = claudeUsagePaused_.set(paused);
    if (changed) {
        emit claudeUsagePausedChanged();
    }
    writeSetting(claudeUsagePausedKey, paused);
}

void HelperModel::setMenuOrder(std::vector<std::string> order) {
    const bool changed = menuOrder_.set(std::move(order));
    if (changed) {
        emit menuOrderChanged();
    }
    writeSetting(menuOrderKey, menuOrder_.get());
}

void HelperModel::setLimits(std::vector<SubscriptionLimits> limits) {
    if (limits_.set(std::move(limits))) {
        emit limitsChanged();
    }
}

void HelperModel::setAccounts(std::vector<ClaudeCodeSetup::Account> accounts) {
    if (accounts_.set(std::move(accounts))) {
        emit accountsChanged();
    }
}

void HelperModel::setClaudeManualDirectories(std::vector<std::string> directories) {
    const bool changed = claudeManualDirectories_.set(std::move(directories));
    if (changed) {
        emit claudeManualDirectoriesChanged();
    }
    writeSetting(claudeManualDirectoriesKey, claudeManualDirectories_.get());
}

void HelperModel::setCodexBinary(std::optional<std::filesystem::path> binary) {
    if (codexBinary_.set(std::move(binary))) {
        emit codexBinaryChanged();
    }
}

void HelperModel::setCodexStatus(std::optional<std::string> status) {
    if (codexStatus_.set(std::move(status))) {
        emit codexStatusChanged();
    }
}

void HelperModel::setCodexAccounts(std::vector<CodexAccounts::Account> accounts) {
    if (codexAccounts_.set(std::move(accounts))) {
        emit codexAccountsChanged();
    }
}

void HelperModel::setCodexAccountStatuses(std::map<std::string, std::string> statuses) {
    if (codexAccountStatuses_.set(std::move(statuses))) {
        emit codexAccountStatusesChanged();
    }
}

void HelperModel::setCodexAccountStatus(const std::string& folderPath, std::string status) {
    auto statuses = codexAccountStatuses_.get();
    statuses[folderPath] = std::move(status);
    (void)codexAccountStatuses_.set(std::move(statuses));
    emit codexAccountStatusesChanged();
}

void HelperModel::removeCodexAccountStatus(const std::string& folderPath) {
    auto statuses = codexAccountStatuses_.get();
    statuses.erase(folderPath);
    (void)codexAccountStatuses_.set(std::move(statuses));
    emit codexAccountStatusesChanged();
}

void HelperModel::setUsageNames(std::map<std::string, std::string> names) {
    if (usageNames_.set(std::move(names))) {
        emit usageNamesChanged();
    }
}

void HelperModel::setCodexSelection(CodexAccounts::Selection selection) {
    if (codexSelection_.set(std::move(selection))) {
        emit codexSelectionChanged();
    }
}

void HelperModel::setLaunchAtLoginField(bool enabled) {
    if (launchAtLogin_.set(enabled)) {
        emit launchAtLoginChanged();
    }
}

void HelperModel::setMenuTitle(std::string title) {
    if (menuTitle_.set(std::move(title))) {
        emit menuTitleChanged();
    }
}

void HelperModel::setMenuGauge(MenuBarGauge gauge) {
    if (menuGauge_.set(gauge)) {
        emit menuGaugeChanged();
    }
}

void HelperModel::setUsageDisplay(UsageDisplay display) {
    const bool changed = usageDisplay_.set(display);
    if (changed) {
        emit usageDisplayChanged();
    }
    writeSetting(UsageDisplay::settingsKey, std::string(display.rawValue()));
    updateMenuTitle(clock_.now());
}

void HelperModel::setFailure(std::optional<std::string> failure) {
    if (failure_.set(std::move(failure))) {
        emit failureChanged();
    }
}

void HelperModel::setIsRemoving(bool removing) {
    if (isRemoving_.set(removing)) {
        emit isRemovingChanged();
    }
}

void HelperModel::setRecentUsagePeriod(RecentUsagePeriod period) {
    const bool changed = recentUsagePeriod_.set(period);
    if (changed) {
        emit recentUsagePeriodChanged();
    }
    writeSetting(RecentUsagePeriod::settingsKey, period.rawValue());
}

void HelperModel::setAppTheme(AppTheme theme) {
    const bool changed = appTheme_.set(theme);
    if (changed) {
        emit appThemeChanged();
    }
    writeSetting(AppTheme::settingsKey, std::string(theme.rawValue()));
}

void HelperModel::setReceivedCodex(std::map<std::string, CodexPoller::Reading> readings) {
    if (receivedCodex_.set(std::move(readings))) {
        emit receivedCodexChanged();
    }
}

void HelperModel::setReceivedCodexEntry(const std::string& key, CodexPoller::Reading reading) {
    auto readings = receivedCodex_.get();
    readings.insert_or_assign(key, std::move(reading));
    (void)receivedCodex_.set(std::move(readings));
    emit receivedCodexChanged();
}

void HelperModel::removeReceivedCodexEntry(const std::string& key) {
    auto readings = receivedCodex_.get();
    readings.erase(key);
    (void)receivedCodex_.set(std::move(readings));
    emit receivedCodexChanged();
}

void HelperModel::setClaudeTiers(std::map<std::string, std::string> tiers) {
    if (claudeTiers_.set(std::move(tiers))) {
        emit claudeTiersChanged();
    }
}

void HelperModel::setCodexEnabled(bool enabled) {
    const bool old = codexEnabled_.get();
    if (codexEnabled_.set(enabled)) {
        emit codexEnabledChanged();
    }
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
    writeSetting(codexEnabledKey, enabled);
    if (!enabled) {
        setReceivedCodex({});
        setCodexAccountStatuses({});
        setCodexStatus(std::nullopt);
    }
    reloadLimits();
}

void HelperModel::setRemovedEverything(bool removed) {
    if (removedEverything_.set(removed)) {
        emit removedEverythingChanged();
    }
}

void HelperModel::setRevealsMenuCardOrder(bool reveals) {
    if (revealsMenuCardOrder_.set(reveals)) {
        emit revealsMenuCardOrderChanged();
    }
}

// computed values

std::set<std::string> HelperModel::activeClaudeAccountIDs() const {
    if (claudeUsagePaused() || isRemoving()) {
        return {};
    }
    std::set<std::string> ids;
    for (const auto& account : accounts()) {
        if (account.state == ClaudeCodeSetup::State::registered &&
            !autoConnect_.declined.contains(account.id())) {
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

bool HelperModel::isWatchingLimits() const noexcept {
    return watcher_ && watcher_->isWatchingFolder();
}

bool HelperModel::isListeningForLimitsChanged() const noexcept {
    return listener_ != nullptr;
}

} // namespace brimlow
