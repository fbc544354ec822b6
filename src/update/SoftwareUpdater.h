#pragma once

#include "platform/Log.h"
#include "update/HttpsFetcher.h"
#include "update/UpdateBuildSettings.h"
#include "update/UpdateError.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateItem.h"
#include "update/UpdateRequest.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace brimlow {

class Clock;
class SettingsStore;
class UpdateUserDriver;
class UpdateUserDriverDelegate;
class UpdaterDelegate;

// Keeps Brimlow up to date from an update feed (see UpdateFeed): checks on a schedule and when the
// user asks, picks the newest release for this build's architecture with a higher build number than
// this build's, downloads it to a temporary file, refuses it unless its length and its Ed25519
// signature under the build's public key check out, unpacks it beside the installed folder, refuses it
// unless the release marker inside names the version and build the feed offered, that build is higher
// than this one and the architecture is this build's (the feed is not signed, so an old signed release
// offered under a new number, or another machine's under a wrong name, is caught here), and swaps it in
// at once when the user or the app asks for that, or keeps it for the next start when the app quits
// first or another session's update is not settled yet (or holds the update lock right now: the main
// thread never waits for it, and a check or a download that needs it tries again on the event loop). The new
// version starts on trial (see UpdateTrial): the folder it replaced stays until it has shown that it runs,
// and comes back if it does not. A build that could not start here is never offered again, nor one this
// process failed to install.
//
// Scheduled checks with automatic downloads on download quietly and leave the moment of installing
// to the delegate; otherwise the user is asked first. Failures of a check the user asked for are
// shown, and so are failures to install; an install the user chose that waits for the next start says
// so. All failures are logged without any request header. One check runs at a time; a check the user
// asks for while another runs has that one's outcome shown.
class SoftwareUpdater : public QObject {
    Q_OBJECT

public:
    struct Environment {
        UpdateBuildSettings settings = UpdateBuildSettings::current();
        // The folder to replace; empty: the folder of the running executable.
        QString installedFolder;
        // Where the two automatic switches are kept; none: the user's settings file.
        SettingsStore* settingsStore = nullptr;
        // What waits between scheduled checks; none: the system clock.
        Clock* clock = nullptr;
        std::chrono::milliseconds networkSilence{30'000};
        // The longest a feed or a download may take as a whole.
        std::chrono::milliseconds feedDeadline{2 * 60'000};
        std::chrono::milliseconds downloadDeadline{30 * 60'000};
        // What a downloaded release may unpack to.
        ReleaseArchive::Limits unpackLimits;
        qint64 feedSizeLimit = 8 * 1024 * 1024;
        qint64 downloadSizeLimit = qint64(1) << 30;
        // Starts the installed new version; empty: start its watcher from the replaced release's
        // executable, which starts it (see UpdateTrial), and quit the application.
        std::function<void(const QString& executable)> relaunch;
    };

    // The framework's own interval between scheduled checks, and the wait before the first one.
    static constexpr double defaultCheckInterval = 24 * 60 * 60;
    static constexpr double firstCheckDelay = 60;

    // The folder an updater with `environment` replaces.
    static QString installedFolderOf(const Environment& environment);

    SoftwareUpdater(UpdaterDelegate& delegate, UpdateUserDriver& userDriver,
                    UpdateUserDriverDelegate& userDriverDelegate, Environment environment,
                    QObject* parent = nullptr);
    ~SoftwareUpdater() override;

    // Headers sent with every feed request (not with downloads, which the delegate prepares).
    void setHttpHeaders(QList<std::pair<QByteArray, QByteArray>> headers);
    const QList<std::pair<QByteArray, QByteArray>>& httpHeaders() const noexcept { return headers_; }
    // Seconds between scheduled checks.
    void setUpdateCheckInterval(double seconds);
    double updateCheckInterval() const noexcept { return checkInterval_; }
    // Both switches are kept in the settings store and start true.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool value);
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool value);

    // Starts the schedule and installing on quit. Nothing is fetched before.
    void start();
    bool isStarted() const noexcept { return started_; }

    // A check the user asked for: every outcome is shown.
    void checkForUpdates();
    // A scheduled check, as the schedule runs it.
    void checkForUpdatesInBackground();
    // Whether a verified update waits to be installed.
    bool hasStagedUpdate() const noexcept { return staged_.has_value(); }
    // Installs the waiting update, if any, and starts the new version, as the app decided.
    void installStagedUpdateNow();

signals:
    void checkFinished();

private:
    struct Staged {
        UpdateItem item;
        QString folder;
        std::shared_ptr<FileDescriptor> hold;
    };
    // Who decided to install a staged update now: the user tells, in the window, what became of it.
    enum class ChosenBy { app, user };

    // Saves one of the automatic switches; a failure to save is only logged.
    void storeSwitch(const char* key, bool value);
    void begin(bool userInitiated);
    QCoro::Task<void> runCheck();
    QCoro::Task<void> check();
    QCoro::Task<bool> offer(const UpdateItem& item);
    QCoro::Task<void> downloadAndStage(const UpdateItem& item);
    // Installs the staged update; one that another session's update holds up waits for the next start.
    void installStaged(ChosenBy chooser);
    // The install held up: keeps the release on disk for the next start. Nothing failed, unless keeping
    // it did.
    void waitForNextStart(const Staged& staged, ChosenBy chooser);
    void installOnQuit();
    // Keeps a staged release for the next start to install, without waiting for the update lock (see
    // InstallFolder::keepPending); why it could not (the release is then gone).
    std::optional<UpdateError> keepForNextStart(const Staged& staged);
    // Logs a failure and shows it.
    void fail(const UpdateError& error);
    // `text`: the log line, with %1 for the failure's text.
    void logFailure(const char* text, const UpdateError& error) const;
    void discardStaged() noexcept;
    void startNewVersion(const QString& executable);
    static QCoro::Task<void> runSchedule(SoftwareUpdater* updater, Clock& clock);

    UpdaterDelegate& delegate_;
    UpdateUserDriver& userDriver_;
    UpdateUserDriverDelegate& userDriverDelegate_;
    Environment environment_;
    std::unique_ptr<SettingsStore> ownSettings_;
    SettingsStore& settings_;
    Clock& clock_;
    QNetworkAccessManager network_;
    HttpsFetcher fetcher_;
    UpdateInstaller installer_;
    QByteArray publicKey_;
    std::uint64_t currentBuild_ = 0;
    Log log_;
    QList<std::pair<QByteArray, QByteArray>> headers_;
    double checkInterval_ = defaultCheckInterval;
    bool started_ = false;
    bool checking_ = false;
    bool userAsked_ = false;
    bool destroying_ = false;
    std::optional<Staged> staged_;
    // The build just installed, for its trial.
    std::uint64_t trialBuild_ = 0;
    std::set<std::uint64_t> failedInstalls_;
};

} // namespace brimlow
