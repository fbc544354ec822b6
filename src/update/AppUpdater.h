#pragma once

#include "platform/qt/ObservableField.h"
#include "update/PrivateUpdateCredentials.h"
#include "update/SoftwareUpdater.h"
#include "update/UpdateError.h"
#include "update/UpdaterController.h"
#include "update/UpdaterDelegate.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace brimlow {

class Clock;
class PrivateUpdateStore;

// Brimlow's self-updater, one per process, made at start-up and owned by the app delegate. It loads the
// private update channel's credentials once: from the given store at construction, or from the Secret
// Service on the secrets thread, so that a keyring that is slow or stopped never holds up start-up. When
// loading fails (also when the build names no private-update access group), the build has no feed for the
// chosen channel, or the executable's folder holds no release marker (see UpdateInstaller) or lies on a
// file system that cannot swap two names in one step, self-update is unavailable for the life of the
// process and nothing is ever fetched. Otherwise it makes and starts the updater on the public feed, or on
// the private feed with the credentials as an "Authorization" header and an hourly check, and says
// availabilityChanged.
//
// The credentials go only to allowed download addresses on the update server (see
// PrivateUpdates::isAllowedDownloadURL); a private update that is anything but one such plain
// download is refused. An install offered while the user is busy waits, and is retried every 60
// seconds until the user is idle. Everything but the Secret Service read runs on the main thread, where
// nothing waits for the update lock.
class AppUpdater : public QObject, public UpdaterDelegate, public UpdateUserDriverDelegate {
    Q_OBJECT
    Q_PROPERTY(bool automaticallyUpdates READ automaticallyUpdates WRITE setAutomaticallyUpdates NOTIFY
                   automaticallyUpdatesChanged)

public:
    struct Environment {
        // The updater's settings, clock and folders; its build settings are this updater's too.
        SoftwareUpdater::Environment updater;
        // Where the credentials are; none: the build's secret item in the Secret Service.
        PrivateUpdateStore* credentials = nullptr;
        // The updater's windows; empty: the Korean message boxes.
        std::function<std::unique_ptr<UpdateUserDriver>()> makeUserDriver;
    };

    static constexpr double retryInterval = 60;
    static constexpr double privateCheckInterval = 3600;

    explicit AppUpdater(QObject* parent = nullptr);
    explicit AppUpdater(Environment environment, QObject* parent = nullptr);
    ~AppUpdater() override;

    // Whether the user is busy; answers false until the app delegate sets its own test.
    void setIsBusy(std::function<bool()> isBusy);

    bool isAvailable() const noexcept { return controller_ != nullptr; }
    // Whether it is not known yet whether self-update is available: the credentials are being read, or
    // the test whether the folder's names swap waits for another process's update lock.
    bool isSettingUp() const noexcept { return settingUp_; }
    // Whether self-update is unavailable because this build, which has a feed, runs from a folder
    // without a release marker, such as a prefix it shares with other programs: it is updated the way
    // it was installed.
    bool isInstalledInSharedFolder() const noexcept { return installedInSharedFolder_; }
    // Why self-update is unavailable for the folder this build runs from although the build has a feed
    // and the folder holds a release: its file system cannot swap two names in one step (cannotSwap).
    // None otherwise.
    const std::optional<UpdateError>& folderRefusal() const noexcept { return folderRefusal_; }
    // The updater and its windows; none when self-update is unavailable. The settings window's
    // "지금 확인" calls controller()->checkForUpdates().
    UpdaterController* controller() const noexcept { return controller_.get(); }
    // The automatic-update switch: starts true, then follows the updater's automatic downloads.
    // Setting it (also to the same value) turns the updater's automatic checks on and its automatic
    // downloads to the value.
    bool automaticallyUpdates() const noexcept { return automaticallyUpdates_.get(); }
    void setAutomaticallyUpdates(bool value);

    // This build's version and build number: "1.4.2 (57)"; a missing one leaves its place empty.
    static QString versionText();
    static QString versionText(const UpdateBuildSettings& settings);

    // Runs the waiting install when the user is not busy; otherwise makes sure the 60-second retry
    // runs. Nothing happens when no install waits.
    void installPendingWhenIdle();
    bool hasPendingInstall() const noexcept { return static_cast<bool>(pendingInstall_); }
    bool isRetrying() const noexcept { return retrying_; }
    const std::optional<PrivateUpdateCredentials>& privateUpdates() const noexcept { return privateUpdates_; }

    // Throws PrivateUpdateFailure disallowedUpdate for a private update with a download address
    // that may not receive the credentials, an information or release-notes address, or deltas.
    void validatePrivateItem(const UpdateItem& item) const;
    // With credentials: adds them to a request for an allowed address of an acceptable item; any
    // other request loses its "Authorization" header and is pointed at the private feed instead.
    void preparePrivateDownload(const UpdateItem& item, UpdateRequest& request) const;
    // Brings the update window to the front.
    void activateApp();

    // Answers to the updater.
    std::optional<QString> feedURL() override;
    bool shouldProceedWithUpdate(const UpdateItem& item, std::optional<UpdateError>& refusal) override;
    bool shouldDownloadReleaseNotes() override;
    void willDownloadUpdate(const UpdateItem& item, UpdateRequest& request) override;
    bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) override;
    // Answers to the updater's windows.
    bool supportsGentleReminders() override;
    bool handlesScheduledUpdateShowing() override;
    void willShowUpdate(const UpdateItem& item, bool willShow) override;

signals:
    void automaticallyUpdatesChanged(bool value);
    // Setting up ended: self-update became available (the credentials were read and the updater
    // started), or it is known that it is not.
    void availabilityChanged();

private:
    // Tests whether the folder's names swap, then reads the credentials and sets up; tried again later
    // while another process holds the update lock.
    static QCoro::Task<void> probeThenSetUp(AppUpdater* probing, Environment environment);
    // Sets up for what the test of the folder found (`refusal`: why it cannot be replaced, if it cannot).
    void setUpAfterProbe(std::optional<UpdateError> refusal, Environment environment);
    void finishSettingUp();
    // Makes and starts the updater for what loading the credentials gave (nothing: loading failed).
    void setUp(std::optional<std::optional<PrivateUpdateCredentials>> loaded, Environment environment);
    static QCoro::Task<void> setUpAfterReadingSecrets(AppUpdater* waiting, Environment environment);
    bool isAcceptablePrivateItem(const UpdateItem& item) const;
    void startRetry();
    static QCoro::Task<void> retryWhileBusy(AppUpdater* waiting, Clock& clock, int generation);

    std::function<bool()> isBusy_;
    UpdateBuildSettings settings_;
    Clock& clock_;
    std::unique_ptr<UpdaterController> controller_;
    std::function<void()> pendingInstall_;
    bool retrying_ = false;
    bool installedInSharedFolder_ = false;
    bool settingUp_ = false;
    std::optional<UpdateError> folderRefusal_;
    int retryGeneration_ = 0;
    std::optional<PrivateUpdateCredentials> privateUpdates_;
    ObservableField<bool> automaticallyUpdates_{true};
};

} // namespace brimlow
