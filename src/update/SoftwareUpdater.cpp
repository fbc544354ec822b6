#include "update/SoftwareUpdater.h"

#include "platform/SettingsKeys.h"
#include "platform/qt/Clock.h"
#include "update/ArtifactSignature.h"
#include "update/LockRetry.h"
#include "update/PrivateUpdates.h"
#include "update/UpdateFeed.h"
#include "update/UpdateTexts.h"
#include "update/UpdateUserDriver.h"
#include "update/UpdaterDelegate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QPointer>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <set>

namespace brimlow {

namespace {

using Failure = UpdateError::Failure;

// Nothing here waits for the update lock on the main thread. An install the app or the user asks for
// is held up by the lock taken right now as by another session's open update; a check or a download
// that needs it tries again on the event loop (LockRetry) for up to lockPatience, then gives up as held up.
constexpr std::chrono::seconds lockPatience{20};

// The architecture this build runs on, as feeds and release markers name it.
QString ownArchitecture() {
    const std::string_view architecture = PrivateUpdates::artifactArchitecture();
    return QString::fromLatin1(architecture.data(), static_cast<qsizetype>(architecture.size()));
}

} // namespace

QString SoftwareUpdater::installedFolderOf(const Environment& environment) {
    return environment.installedFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                 : environment.installedFolder;
}

SoftwareUpdater::SoftwareUpdater(UpdaterDelegate& delegate, UpdateUserDriver& userDriver,
                                 UpdateUserDriverDelegate& userDriverDelegate, Environment environment,
                                 QObject* parent)
    : QObject(parent), delegate_(delegate), userDriver_(userDriver), userDriverDelegate_(userDriverDelegate),
      environment_(std::move(environment)),
      ownSettings_(environment_.settingsStore ? nullptr : std::make_unique<FileSettingsStore>()),
      settings_(environment_.settingsStore ? *environment_.settingsStore : *ownSettings_),
      clock_(environment_.clock ? *environment_.clock : Clock::system()), fetcher_(network_),
      installer_(installedFolderOf(environment_), environment_.unpackLimits),
      publicKey_(
          ArtifactSignature::publicKeyFromBase64(QString::fromStdString(environment_.settings.publicKey))),
      currentBuild_(QString::fromStdString(environment_.settings.buildNumber).toULongLong()), log_("update") {
    if (!environment_.relaunch) {
        environment_.relaunch = [this](const QString& executable) { startNewVersion(executable); };
    }
}

SoftwareUpdater::~SoftwareUpdater() {
    // A running check wakes up to a failed request and ends without touching this updater.
    destroying_ = true;
    fetcher_.abortAll();
    discardStaged();
}

void SoftwareUpdater::setHttpHeaders(QList<std::pair<QByteArray, QByteArray>> headers) {
    headers_ = std::move(headers);
}

void SoftwareUpdater::setUpdateCheckInterval(double seconds) {
    checkInterval_ = seconds;
}

bool SoftwareUpdater::automaticallyChecksForUpdates() const {
    return settingKeys::updateAutomaticChecks.read(settings_);
}

void SoftwareUpdater::setAutomaticallyChecksForUpdates(bool value) {
    storeSwitch(settingKeys::updateAutomaticChecks.key, value);
}

bool SoftwareUpdater::automaticallyDownloadsUpdates() const {
    return settingKeys::updateAutomaticDownloads.read(settings_);
}

void SoftwareUpdater::setAutomaticallyDownloadsUpdates(bool value) {
    storeSwitch(settingKeys::updateAutomaticDownloads.key, value);
}

void SoftwareUpdater::storeSwitch(const char* key, bool value) {
    try {
        settings_.setBool(key, value);
    } catch (const std::exception& error) {
        log_.error(
            QString(UpdateTexts::settingNotSaved).arg(QString::fromLocal8Bit(error.what())).toStdString());
    }
}

void SoftwareUpdater::start() {
    if (started_) {
        return;
    }
    started_ = true;
    if (auto* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &SoftwareUpdater::installOnQuit);
    }
    runSchedule(this, clock_);
}

// The coroutines here take no class by value and keep no temporary in a co_await expression: GCC 12
// destroys some of those twice.

QCoro::Task<void> SoftwareUpdater::runSchedule(SoftwareUpdater* started, Clock& clock) {
    // Held weakly: the schedule ends with the updater.
    const QPointer<SoftwareUpdater> updater(started);
    double wait = firstCheckDelay;
    for (;;) {
        co_await clock.sleep(wait);
        if (!updater) {
            co_return;
        }
        if (updater->automaticallyChecksForUpdates()) {
            updater->checkForUpdatesInBackground();
        }
        wait = updater->updateCheckInterval();
    }
}

void SoftwareUpdater::checkForUpdates() {
    begin(true);
}

void SoftwareUpdater::checkForUpdatesInBackground() {
    begin(false);
}

void SoftwareUpdater::begin(bool userInitiated) {
    if (checking_) {
        // The running check reports its outcome to the user as well.
        userAsked_ = userAsked_ || userInitiated;
        return;
    }
    checking_ = true;
    userAsked_ = userInitiated;
    runCheck();
}

QCoro::Task<void> SoftwareUpdater::runCheck() {
    std::optional<UpdateError> failure;
    try {
        co_await check();
    } catch (const UpdateError& error) {
        failure = error;
    } catch (const std::exception& error) {
        failure = UpdateError(Failure::installFailed, QString::fromLocal8Bit(error.what()));
    }
    if (destroying_) {
        co_return;
    }
    if (failure) {
        logFailure(UpdateTexts::failed, *failure);
        if (userAsked_) {
            userDriver_.showFailure(*failure);
        }
    }
    checking_ = false;
    userAsked_ = false;
    emit checkFinished();
}

QCoro::Task<void> SoftwareUpdater::check() {
    const QString feed =
        delegate_.feedURL().value_or(QString::fromStdString(environment_.settings.publicFeedURL));
    if (feed.isEmpty()) {
        throw UpdateError(Failure::noFeed);
    }
    const UpdateRequest request{feed, headers_};
    const QByteArray document = co_await fetcher_.fetch(
        request, HttpsFetcher::Limits{environment_.feedSizeLimit, environment_.networkSilence,
                                      environment_.feedDeadline});
    // A build that could not start here, or could not be installed by this process, is not fetched again.
    std::vector<UpdateItem> items = UpdateFeed::parse(document);
    const std::set<std::uint64_t> refused = installer_.refusedBuilds();
    std::erase_if(items, [&](const UpdateItem& offered) {
        return refused.contains(offered.build) || failedInstalls_.contains(offered.build);
    });
    const std::optional<UpdateItem> item = UpdateFeed::newestAfter(items, currentBuild_, ownArchitecture());
    if (!item) {
        if (userAsked_) {
            userDriver_.showUpToDate();
        }
        co_return;
    }
    std::optional<UpdateError> refusal;
    if (!delegate_.shouldProceedWithUpdate(*item, refusal)) {
        throw refusal.value_or(UpdateError(Failure::refused));
    }
    const std::function<void()> checkReplaceable = [this] { installer_.checkReplaceable(); };
    co_await LockRetry::whenFree(this, checkReplaceable, lockPatience);
    if (staged_ && staged_->item.build >= item->build) {
        // Downloaded already; it waits for the app to install it, unless the user asks now.
        if (userAsked_ && co_await offer(*item)) {
            installStaged(ChosenBy::user);
        }
        co_return;
    }
    if (!userAsked_ && automaticallyDownloadsUpdates()) {
        co_await downloadAndStage(*item);
        if (userAsked_) {
            // The user asked while this ran: they decide, as for their own check.
            if (co_await offer(*item)) {
                installStaged(ChosenBy::user);
            }
            co_return;
        }
        const bool appDecides = delegate_.willInstallUpdateOnQuit(*item, [updater = QPointer(this)] {
            if (updater) {
                updater->installStagedUpdateNow();
            }
        });
        if (!appDecides && co_await offer(*item)) {
            installStaged(ChosenBy::user);
        }
        co_return;
    }
    if (co_await offer(*item)) {
        co_await downloadAndStage(*item);
        installStaged(ChosenBy::user);
    }
}

QCoro::Task<bool> SoftwareUpdater::offer(const UpdateItem& item) {
    if (!userAsked_) {
        const bool shows = userDriverDelegate_.handlesScheduledUpdateShowing();
        userDriverDelegate_.willShowUpdate(item, shows);
        if (!shows) {
            co_return false;
        }
        if (!userDriverDelegate_.supportsGentleReminders()) {
            userDriver_.activate();
        }
    } else {
        userDriverDelegate_.willShowUpdate(item, true);
    }
    co_return co_await userDriver_.offerUpdate(item);
}

QCoro::Task<void> SoftwareUpdater::downloadAndStage(const UpdateItem& item) {
    discardStaged();
    if (item.length > environment_.downloadSizeLimit) {
        throw UpdateError(Failure::tooLarge, item.downloadURL);
    }
    UpdateRequest request{item.downloadURL, {}};
    delegate_.willDownloadUpdate(item, request);
    // Removed when this ends, whatever happens: a refused download leaves nothing behind.
    QTemporaryFile download(QDir::temp().filePath(QStringLiteral("brimlow-update-XXXXXX.tar.gz")));
    if (!download.open()) {
        throw UpdateError(Failure::installFailed, QStringLiteral("cannot create a temporary file"));
    }
    co_await fetcher_.fetchInto(
        request, download,
        HttpsFetcher::Limits{item.length, environment_.networkSilence, environment_.downloadDeadline});
    if (!download.flush() || download.size() != item.length) {
        throw UpdateError(Failure::lengthMismatch, item.downloadURL);
    }
    const QString downloaded = download.fileName();
    QFuture<bool> verifying =
        QtConcurrent::run(ArtifactSignature::verifyFile, downloaded, item.signature, publicKey_);
    const bool signedByUs = co_await verifying;
    if (!signedByUs) {
        throw UpdateError(Failure::badSignature, item.downloadURL);
    }
    UpdateInstaller::Staging staging;
    const std::function<void()> makeStaging = [this, &staging] { staging = installer_.makeStaging(); };
    co_await LockRetry::whenFree(this, makeStaging, lockPatience);
    const UpdateInstaller::Staged staged = co_await installer_.stage(downloaded, staging);
    const ReleaseMarker& release = staged.release;
    // A signed release that is not what the feed offered, or not for this machine, stays so: it is not
    // fetched again by this process.
    if (release.version != item.version || release.build != item.build || release.build <= currentBuild_) {
        failedInstalls_.insert(item.build);
        UpdateInstaller::discard(staged.folder);
        throw UpdateError(Failure::releaseMismatch,
                          QStringLiteral("the download is %1 (%2)").arg(release.version).arg(release.build));
    }
    // Every release this build can be offered records its architecture; one that names none is older
    // than that rule or made by hand, and is not run on a guess.
    if (release.architecture != ownArchitecture()) {
        failedInstalls_.insert(item.build);
        UpdateInstaller::discard(staged.folder);
        throw UpdateError(
            Failure::releaseMismatch,
            QStringLiteral("the download is for the architecture \"%1\"").arg(release.architecture));
    }
    staged_ = Staged{item, staged.folder, staged.hold};
    log_.info(QString(UpdateTexts::downloaded).arg(item.versionText()).toStdString());
}

void SoftwareUpdater::installStagedUpdateNow() {
    installStaged(ChosenBy::app);
}

void SoftwareUpdater::installStaged(ChosenBy chooser) {
    if (!staged_) {
        return;
    }
    const Staged staged = std::exchange(staged_, std::nullopt).value();
    try {
        installer_.install(staged.folder, staged.item.build);
    } catch (const UpdateError& error) {
        if (error.failure() == Failure::heldUp) {
            waitForNextStart(staged, chooser);
            return;
        }
        // Nothing was touched, and nothing can be installed until the rollback is finished: the release
        // stays downloaded, for the user to try again or the quit to keep.
        if (error.failure() == Failure::rollbackUnfinished) {
            staged_ = staged;
            fail(error);
            return;
        }
        // This process does not fetch the build again.
        failedInstalls_.insert(staged.item.build);
        fail(error);
        return;
    }
    log_.info(QString(UpdateTexts::installed).arg(staged.item.versionText()).toStdString());
    trialBuild_ = staged.item.build;
    environment_.relaunch(installer_.executablePath());
}

void SoftwareUpdater::waitForNextStart(const Staged& staged, ChosenBy chooser) {
    // Kept or not, this process does not fetch the build again: the next start installs it.
    failedInstalls_.insert(staged.item.build);
    if (const std::optional<UpdateError> failure = keepForNextStart(staged)) {
        fail(*failure);
        return;
    }
    if (chooser == ChosenBy::user) {
        userDriver_.showInstallsAtNextStart(staged.item);
    }
}

void SoftwareUpdater::startNewVersion(const QString&) {
    // The release that ran watches the new one start from its kept folder, and comes back if it does not.
    if (!installer_.startTrial(trialBuild_, this)) {
        failedInstalls_.insert(trialBuild_);
        fail(UpdateError(Failure::installFailed,
                         QStringLiteral("the previous version is back: its watcher did not start")));
        return;
    }
    QCoreApplication::quit();
}

void SoftwareUpdater::installOnQuit() {
    if (!staged_) {
        return;
    }
    // Installed by the next start, which can watch it start and keep the running release until then.
    if (const std::optional<UpdateError> failure =
            keepForNextStart(std::exchange(staged_, std::nullopt).value())) {
        logFailure(UpdateTexts::installFailedAtQuit, *failure);
    }
}

std::optional<UpdateError> SoftwareUpdater::keepForNextStart(const Staged& staged) {
    try {
        installer_.keepPending(staged.folder);
    } catch (const UpdateError& error) {
        return error;
    }
    log_.info(QString(UpdateTexts::installsAtNextStart).arg(staged.item.versionText()).toStdString());
    return std::nullopt;
}

void SoftwareUpdater::fail(const UpdateError& error) {
    logFailure(UpdateTexts::failed, error);
    userDriver_.showFailure(error);
}

void SoftwareUpdater::logFailure(const char* text, const UpdateError& error) const {
    log_.error(QString(text).arg(error.text()).toStdString() +
               (error.detail().isEmpty() ? "" : " (" + error.detail().toStdString() + ")"));
}

void SoftwareUpdater::discardStaged() noexcept {
    if (staged_) {
        UpdateInstaller::discard(staged_->folder);
        staged_.reset();
    }
}

} // namespace brimlow
