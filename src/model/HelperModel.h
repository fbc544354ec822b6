#pragma once

#include "connectors/ClaudeCodeSetup.h"
#include "connectors/ClaudeCodeSetupAutoConnect.h"
#include "connectors/ClaudeCodeSetupCommand.h"
#include "connectors/ClaudeTierReader.h"
#include "connectors/CodexAccounts.h"
#include "connectors/CodexCredits.h"
#include "connectors/CodexPoller.h"
#include "limits/LimitsMemory.h"
#include "limits/MenuBarGauge.h"
#include "limits/RecentUsageHistory.h"
#include "limits/RecentUsagePeriod.h"
#include "limits/SubscriptionLimits.h"
#include "limits/UsageDisplay.h"
#include "model/AppTheme.h"
#include "model/FailureLog.h"
#include "model/ModelPublishers.h"
#include "phone/CloudPublisher.h"
#include "phone/PhoneLinkPublisher.h"
#include "platform/qt/Clock.h"
#include "platform/qt/ObservableField.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brimlow {

class AccountActions;
class ClaudeAutoConnect;
class CodexPolling;
class EverythingRemoval;
class LimitsReload;
class LoginItemService;
class MenuCardArrangement;
class ModelRefresh;
class SecretItemStore;
class SettingsStore;

// What start-up leaves at its defaults and tests replace when building a HelperModel.
struct HelperModelOptions {
    // Finds the codex executable; nothing when there is none.
    using FindCodex = std::function<std::optional<std::filesystem::path>()>;
    // Reads one Codex account (executable, account folder) without blocking the main thread; throws
    // CodexPoller::Error or any other error.
    using ReadCodex = std::function<QCoro::Task<CodexPoller::Reading>(std::filesystem::path executable,
                                                                      std::filesystem::path accountFolder)>;

    // Publishers to use instead of building them (the model takes ownership).
    std::unique_ptr<CloudPublisher> cloud;
    std::unique_ptr<PhoneLinkPublisher> phone;
    // False: no periodic work, no listener and no watcher, and the refresh leaves the login item
    // alone; construction then performs exactly one refresh.
    bool usesSystemServices = true;
    // Empty: the default lookup over CodexPoller::candidatePaths for the model's home.
    FindCodex findCodex;
    // Empty: the default read, CodexPoller::read on a worker thread with a 30-second limit.
    ReadCodex readCodex;
    // The user's standard settings, where the Android publisher keeps its pause and this computer
    // its identifier; null: the standard settings file.
    SettingsStore* standardDefaults = nullptr;
    // Where the phone keys live; null: the desktop's secret service.
    SecretItemStore* secrets = nullptr;
    // The clock of every wait and of "now"; null: the system clock.
    Clock* clock = nullptr;
};

// The one central model of the running application, on the main thread: the user's settings, the
// discovered Claude Code and Codex accounts, the current limits with their menu-bar summary, the
// remembered limits and the sample history, the two phone publishers and the periodic work that keeps
// all of it current. Views read its fields, follow the `...Changed` signals and call its operations;
// they keep no state of their own beyond view state.
//
// Every tracked field follows one write rule: the setter always stores the new value and runs the
// field's follow-up steps (saving a setting), and emits `...Changed` only when the value differs from
// the stored one.
class HelperModel : public QObject {
    Q_OBJECT

public:
    using FindCodex = HelperModelOptions::FindCodex;
    using ReadCodex = HelperModelOptions::ReadCodex;
    using Options = HelperModelOptions;

    // Builds the model: reads every setting, builds the publishers and the remembered limits and the
    // history, and starts the periodic work (see Options::usesSystemServices).
    HelperModel(SettingsStore& defaults, std::filesystem::path home,
                ClaudeCodeSetup::CommandEnvironment commandEnvironment,
                std::map<std::string, std::string> codexEnvironment, LoginItemService& loginItem,
                Options options = {}, QObject* parent = nullptr);
    ~HelperModel() override;

    HelperModel(const HelperModel&) = delete;
    HelperModel& operator=(const HelperModel&) = delete;

    // constant fields

    SettingsStore& defaults() const noexcept { return defaults_; }
    const std::filesystem::path& home() const noexcept { return home_; }
    const ClaudeCodeSetup::CommandEnvironment& commandEnvironment() const noexcept {
        return commandEnvironment_;
    }
    const std::map<std::string, std::string>& codexEnvironment() const noexcept { return codexEnvironment_; }
    bool usesSystemServices() const noexcept { return usesSystemServices_; }
    const FindCodex& findCodex() const noexcept;
    CloudPublisher& iPhonePublisher() const noexcept { return *publishers_.iPhone; }
    PhoneLinkPublisher& androidPublisher() const noexcept { return *publishers_.android; }
    Clock& clock() const noexcept { return clock_; }

    // The limits folder: ".brimlow/limits" under home().
    std::filesystem::path limitsDirectory() const;

    // tracked fields

    bool claudeUsagePaused() const noexcept { return claudeUsagePaused_.get(); }
    void setClaudeUsagePaused(bool paused);

    // Card keys in the user's order; empty means the default order.
    const std::vector<std::string>& menuOrder() const noexcept { return menuOrder_.get(); }
    void setMenuOrder(std::vector<std::string> order);

    // The decorated limits of the active accounts from the last reload.
    const std::vector<SubscriptionLimits>& limits() const noexcept { return limits_.get(); }
    void setLimits(std::vector<SubscriptionLimits> limits);

    // The Claude Code folders found by the last discovery.
    const std::vector<ClaudeCodeSetup::Account>& accounts() const noexcept { return accounts_.get(); }
    void setAccounts(std::vector<ClaudeCodeSetup::Account> accounts);

    const std::vector<std::string>& claudeManualDirectories() const noexcept {
        return claudeManualDirectories_.get();
    }
    void setClaudeManualDirectories(std::vector<std::string> directories);

    // The codex executable found by the last refresh.
    const std::optional<std::filesystem::path>& codexBinary() const noexcept { return codexBinary_.get(); }
    void setCodexBinary(std::optional<std::filesystem::path> binary);

    // The general Codex status line.
    const std::optional<std::string>& codexStatus() const noexcept { return codexStatus_.get(); }
    void setCodexStatus(std::optional<std::string> status);

    // The Codex folders found by the last discovery.
    const std::vector<CodexAccounts::Account>& codexAccounts() const noexcept { return codexAccounts_.get(); }
    void setCodexAccounts(std::vector<CodexAccounts::Account> accounts);

    // The status line of each Codex account, by the plain path of its folder.
    const std::map<std::string, std::string>& codexAccountStatuses() const noexcept {
        return codexAccountStatuses_.get();
    }
    void setCodexAccountStatuses(std::map<std::string, std::string> statuses);
    // One entry written in place; observers are told at every such write.
    void setCodexAccountStatus(const std::string& folderPath, std::string status);
    void removeCodexAccountStatus(const std::string& folderPath);

    // User-given account names by card key; saved by setUsageName, not by this setter.
    const std::map<std::string, std::string>& usageNames() const noexcept { return usageNames_.get(); }
    void setUsageNames(std::map<std::string, std::string> names);

    // Which Codex folders the user added and which they turned off; saved by saveCodexAccounts.
    const CodexAccounts::Selection& codexSelection() const noexcept { return codexSelection_.get(); }
    void setCodexSelection(CodexAccounts::Selection selection);

    // The login-item status read at the last refresh.
    bool launchAtLogin() const noexcept { return launchAtLogin_.get(); }
    void setLaunchAtLoginField(bool enabled);

    // The percentage text beside the tray icon.
    const std::string& menuTitle() const noexcept { return menuTitle_.get(); }
    void setMenuTitle(std::string title);

    // What the tray icon draws.
    const MenuBarGauge& menuGauge() const noexcept { return menuGauge_.get(); }
    void setMenuGauge(MenuBarGauge gauge);

    UsageDisplay usageDisplay() const noexcept { return usageDisplay_.get(); }
    void setUsageDisplay(UsageDisplay display);

    // The text of the last failed user action, shown in the settings window's alert.
    const std::optional<std::string>& failure() const noexcept { return failure_.get(); }
    void setFailure(std::optional<std::string> failure);

    // The removal of everything is under way.
    bool isRemoving() const noexcept { return isRemoving_.get(); }
    void setIsRemoving(bool removing);

    RecentUsagePeriod recentUsagePeriod() const noexcept { return recentUsagePeriod_.get(); }
    void setRecentUsagePeriod(RecentUsagePeriod period);

    AppTheme appTheme() const noexcept { return appTheme_.get(); }
    void setAppTheme(AppTheme theme);

    // The last Codex reading received in this process, by Codex account key.
    const std::map<std::string, CodexPoller::Reading>& receivedCodex() const noexcept {
        return receivedCodex_.get();
    }
    void setReceivedCodex(std::map<std::string, CodexPoller::Reading> readings);
    // One entry written in place; observers are told at every such write.
    void setReceivedCodexEntry(const std::string& key, CodexPoller::Reading reading);
    void removeReceivedCodexEntry(const std::string& key);

    // The Claude plan tier by Claude account key.
    const std::map<std::string, std::string>& claudeTiers() const noexcept { return claudeTiers_.get(); }
    void setClaudeTiers(std::map<std::string, std::string> tiers);

    // Codex checks are on.
    bool codexEnabled() const noexcept { return codexEnabled_.get(); }
    void setCodexEnabled(bool enabled);

    // The removal of everything finished without errors.
    bool removedEverything() const noexcept { return removedEverything_.get(); }
    void setRemovedEverything(bool removed);

    // Asks the settings window to scroll to the menu-card order section.
    bool revealsMenuCardOrder() const noexcept { return revealsMenuCardOrder_.get(); }
    void setRevealsMenuCardOrder(bool reveals);

    // untracked fields

    // Raised whenever codexEnabled changes value and by the Codex account actions; a Codex reading
    // taken across a change is dropped.
    long long codexConnectionRevision() const noexcept { return codexConnectionRevision_; }
    void raiseCodexConnectionRevision() noexcept { ++codexConnectionRevision_; }

    bool pollingCodex() const noexcept;
    bool codexPollRequested() const noexcept;
    const RecentUsageHistory& recentHistory() const noexcept;
    const LimitsMemory& memory() const noexcept;

    // Automatic connection of new Claude Code folders.
    const ClaudeCodeSetup::AutoConnect& autoConnect() const noexcept;
    void setAutoConnect(ClaudeCodeSetup::AutoConnect autoConnect);
    // Folder paths whose automatic connection failed in this process.
    const std::set<std::string>& autoConnectFailed() const noexcept;
    void setAutoConnectFailed(std::set<std::string> failed);

    // A delayed limits reload is pending.
    bool reloadScheduled() const noexcept;
    // Whether the limits folder is being watched and the limits-changed signal listened for.
    bool isWatchingLimits() const noexcept;
    bool isListeningForLimitsChanged() const noexcept;

    // computed values (their signals are emitted whenever one of their inputs changes)

    // The limits of the active accounts in the user's card order.
    std::vector<SubscriptionLimits> visibleLimits() const;
    // Keys of the Claude Code accounts whose limits are collected.
    std::set<std::string> activeClaudeAccountIDs() const;
    // Keys of the Codex accounts whose limits are collected.
    std::set<std::string> activeCodexAccountIDs() const;
    // Codex checks on, no removal, and the account's folder not excluded.
    bool isCodexAccountSelected(const CodexAccounts::Account& account) const;
    // The credits line of a Codex card from its last reading; nothing for a Claude card, a card
    // without a reading or a reading without credits.
    std::optional<CodexCredits::Line> codexCreditsText(const SubscriptionLimits& limits) const;

    // limits reload and menu summary

    void reloadLimits();
    void updateMenuBarAndPublish();

    // refresh, folder watcher and the limits-changed signal

    // Rescans the accounts, connects new Claude Code folders, reads the plan tiers and the Android link
    // key, reloads the limits, looks up codex and reads the login item. Synchronous; never fails.
    void refresh();
    // Schedules one limits reload 0.3 seconds from now; absorbed while one is scheduled.
    void scheduleLimitsReload();
    void limitsChangedReceived();

    // Codex polling

    // One Codex poll (one at a time; a request during a poll queues exactly one more).
    QCoro::Task<void> pollCodex();
    // Starts a poll on a later turn of the event loop without waiting for it.
    void requestCodexPoll();
    void removeLegacyCodexLaunchAgent();

    // Claude Code auto-connect and plan tiers

    void autoConnectClaude();

    // account actions

    void connectClaude();
    void disconnectClaude(const ClaudeCodeSetup::Account& account);
    bool addClaudeFolder(const std::filesystem::path& folder);
    void connectCodex();
    void saveCodexAccounts();
    bool addCodexFolder(const std::filesystem::path& folder);
    void setCodexAccount(const CodexAccounts::Account& account, bool selected);

    // removing everything, login item and iPhone switch

    QCoro::Task<void> removeEverything();
    void setLaunchAtLogin(bool enabled);
    QCoro::Task<void> setCloudEnabled(bool enabled);

    // menu card order and account names

    // "subscription." + provider + "-" + account.
    static std::string cardKey(const SubscriptionLimits& limits);
    // The same for an account that may have no limits yet.
    static std::string accountCardKey(SubscriptionLimits::Provider provider, const std::string& account);
    static std::vector<SubscriptionLimits>
    sortByMenuOrder(std::vector<SubscriptionLimits> cards, const std::vector<std::string>& order,
                    const std::function<std::string(const SubscriptionLimits&)>& key = cardKey);
    void moveMenuCard(const SubscriptionLimits& limits, int offset);
    void moveMenuCardOnto(const std::string& dragged, const std::string& target);
    void setUsageName(const std::optional<std::string>& name, const std::string& key);

signals:
    void claudeUsagePausedChanged();
    void menuOrderChanged();
    void limitsChanged();
    void accountsChanged();
    void claudeManualDirectoriesChanged();
    void codexBinaryChanged();
    void codexStatusChanged();
    void codexAccountsChanged();
    void codexAccountStatusesChanged();
    void usageNamesChanged();
    void codexSelectionChanged();
    void launchAtLoginChanged();
    void menuTitleChanged();
    void menuGaugeChanged();
    void usageDisplayChanged();
    void failureChanged();
    void isRemovingChanged();
    void recentUsagePeriodChanged();
    void appThemeChanged();
    void receivedCodexChanged();
    void claudeTiersChanged();
    void codexEnabledChanged();
    void removedEverythingChanged();
    void revealsMenuCardOrderChanged();

    // Computed values.
    void visibleLimitsChanged();
    void activeClaudeAccountIDsChanged();
    void activeCodexAccountIDsChanged();
    void codexAccountSelectionChanged();
    void codexCreditsChanged();

private:
    // The owned parts do the model's work on its fields.
    friend class AccountActions;
    friend class ClaudeAutoConnect;
    friend class CodexPolling;
    friend class EverythingRemoval;
    friend class LimitsReload;
    friend class MenuCardArrangement;
    friend class ModelRefresh;

    // Stores `value` and emits `changed` at every write, equal or not.
    template <typename T>
    void storeAndNotify(ObservableField<T>& field, T value, void (HelperModel::*changed)()) {
        (void)field.set(std::move(value));
        emit(this->*changed)();
    }
    void wireComputedSignals();
    // Writes one setting; a store that cannot write is logged once per distinct failure.
    void writeSetting(const std::string& key, const nlohmann::json& value);
    void writeSettingData(const std::string& key, const std::string& bytes);

    SettingsStore& defaults_;
    std::unique_ptr<SettingsStore> ownedStandardDefaults_;
    SettingsStore& standardDefaults_;
    std::filesystem::path home_;
    ClaudeCodeSetup::CommandEnvironment commandEnvironment_;
    std::map<std::string, std::string> codexEnvironment_;
    bool usesSystemServices_;
    LoginItemService& loginItem_;
    Clock& clock_;
    FailureLog failures_;
    long long codexConnectionRevision_ = 0;

    ObservableField<bool> claudeUsagePaused_{false};
    ObservableField<std::vector<std::string>> menuOrder_;
    ObservableField<std::vector<SubscriptionLimits>> limits_;
    ObservableField<std::vector<ClaudeCodeSetup::Account>> accounts_;
    ObservableField<std::vector<std::string>> claudeManualDirectories_;
    ObservableField<std::optional<std::filesystem::path>> codexBinary_;
    ObservableField<std::optional<std::string>> codexStatus_;
    ObservableField<std::vector<CodexAccounts::Account>> codexAccounts_;
    ObservableField<std::map<std::string, std::string>> codexAccountStatuses_;
    ObservableField<std::map<std::string, std::string>> usageNames_;
    ObservableField<CodexAccounts::Selection> codexSelection_;
    ObservableField<bool> launchAtLogin_{false};
    ObservableField<std::string> menuTitle_;
    ObservableField<MenuBarGauge> menuGauge_;
    ObservableField<UsageDisplay> usageDisplay_{UsageDisplay::remaining};
    ObservableField<std::optional<std::string>> failure_;
    ObservableField<bool> isRemoving_{false};
    ObservableField<RecentUsagePeriod> recentUsagePeriod_{RecentUsagePeriod::off};
    ObservableField<AppTheme> appTheme_{AppTheme::system};
    ObservableField<std::map<std::string, CodexPoller::Reading>> receivedCodex_;
    ObservableField<std::map<std::string, std::string>> claudeTiers_;
    ObservableField<bool> codexEnabled_{true};
    ObservableField<bool> removedEverything_{false};
    ObservableField<bool> revealsMenuCardOrder_{false};

    ModelPublishers publishers_;

    std::unique_ptr<CodexPolling> codexPolling_;
    std::unique_ptr<LimitsReload> reload_;
    std::unique_ptr<ClaudeAutoConnect> claudeAutoConnect_;
    std::unique_ptr<AccountActions> actions_;
    std::unique_ptr<EverythingRemoval> removal_;
    std::unique_ptr<MenuCardArrangement> cards_;
    std::unique_ptr<ModelRefresh> refresh_;
};

} // namespace brimlow
