#include "update/AppUpdater.h"

#include "platform/Log.h"
#include "platform/qt/Clock.h"
#include "platform/qt/SecretsThread.h"
#include "platform/secrets/SecretServiceItemStore.h"
#include "update/LockRetry.h"
#include "update/PrivateUpdateFailure.h"
#include "update/PrivateUpdateSecretStore.h"
#include "update/PrivateUpdates.h"

#include <QPointer>

namespace brimlow {

namespace {

// Loads the credentials; nothing when loading failed.
std::optional<std::optional<PrivateUpdateCredentials>> loadCredentials(PrivateUpdateStore* store,
                                                                       const UpdateBuildSettings& settings) {
    try {
        if (store) {
            return store->load();
        }
        PrivateUpdateSecretStore keychain(SecretServiceItemStore::shared(),
                                          settings.privateUpdatesKeychainGroup, settings.bundleIdentifier);
        return keychain.load();
    } catch (...) {
        // Any failure (access group, secret store, a corrupt item) only makes updates unavailable.
        return std::nullopt;
    }
}

} // namespace

AppUpdater::AppUpdater(QObject* parent) : AppUpdater(Environment{}, parent) {}

AppUpdater::AppUpdater(Environment environment, QObject* parent)
    : QObject(parent), isBusy_([] { return false; }), settings_(environment.updater.settings),
      clock_(environment.updater.clock ? *environment.updater.clock : Clock::system()) {
    // Without any feed, or installed into a folder it shares with other programs (left to whoever
    // installed it), there is never anything to fetch, and the credentials are not even read.
    if (settings_.publicFeedURL.empty() && settings_.privateFeedURL.empty()) {
        return;
    }
    const UpdateInstaller installer(SoftwareUpdater::installedFolderOf(environment.updater));
    if (!installer.isReleaseFolder()) {
        installedInSharedFolder_ = true;
        return;
    }
    settingUp_ = true;
    probeThenSetUp(this, std::move(environment));
}

QCoro::Task<void> AppUpdater::probeThenSetUp(AppUpdater* probing, Environment environment) {
    const QPointer<AppUpdater> updater(probing);
    // While another process holds the update lock the answer is not known, and this thread never waits
    // for it: the test is tried again in a moment, and until then nothing is said either way.
    const QString folder = SoftwareUpdater::installedFolderOf(environment.updater);
    const std::function<void()> probe = [folder] { UpdateInstaller(folder).checkReplaceable(); };
    std::optional<UpdateError> refusal;
    try {
        co_await LockRetry::whenFree(probing, probe);
    } catch (const UpdateError& error) {
        refusal = error;
    }
    // Held up only once the updater is gone: there is nobody left to set up.
    if (updater && !(refusal && refusal->failure() == UpdateError::Failure::heldUp)) {
        updater->setUpAfterProbe(std::move(refusal), std::move(environment));
    }
}

void AppUpdater::setUpAfterProbe(std::optional<UpdateError> refusal, Environment environment) {
    // A file system that cannot swap two names in one step never can: such a copy is not updated, and
    // says why. What else keeps a folder from being replaced may change, and each check tells it.
    if (refusal && refusal->failure() == UpdateError::Failure::cannotSwap) {
        Log("update").error(refusal->text().toStdString());
        folderRefusal_ = refusal;
        finishSettingUp();
        return;
    }
    if (environment.credentials) {
        setUp(loadCredentials(environment.credentials, settings_), std::move(environment));
        return;
    }
    // The Secret Service may answer slowly or never: read it on the secrets thread and set up once it has
    // answered, so that start-up never waits for it.
    setUpAfterReadingSecrets(this, std::move(environment));
}

QCoro::Task<void> AppUpdater::setUpAfterReadingSecrets(AppUpdater* waiting, Environment environment) {
    const QPointer<AppUpdater> updater(waiting);
    // A named work, not a temporary lambda inside the co_await: GCC 12 mishandles such a temporary with
    // captures that own memory, and freed the captured settings' strings twice.
    auto read = [settings = waiting->settings_] { return loadCredentials(nullptr, settings); };
    auto loaded = co_await onSecretsThread(std::move(read));
    if (updater) {
        updater->setUp(std::move(loaded), std::move(environment));
    }
}

void AppUpdater::finishSettingUp() {
    settingUp_ = false;
    emit availabilityChanged();
}

void AppUpdater::setUp(std::optional<std::optional<PrivateUpdateCredentials>> loaded,
                       Environment environment) {
    if (!loaded) {
        finishSettingUp();
        return;
    }
    const std::string& feed = *loaded ? settings_.privateFeedURL : settings_.publicFeedURL;
    if (feed.empty()) {
        finishSettingUp();
        return;
    }
    privateUpdates_ = *loaded;
    std::unique_ptr<UpdateUserDriver> userDriver =
        environment.makeUserDriver ? environment.makeUserDriver() : nullptr;
    controller_ = std::make_unique<UpdaterController>(*this, *this, std::move(environment.updater),
                                                      std::move(userDriver));
    SoftwareUpdater& updater = controller_->updater();
    if (privateUpdates_) {
        updater.setHttpHeaders(
            {{"Authorization", QByteArray::fromStdString(privateUpdates_->authorizationValue())}});
        updater.setUpdateCheckInterval(privateCheckInterval);
    }
    setAutomaticallyUpdates(updater.automaticallyDownloadsUpdates());
    updater.start();
    finishSettingUp();
}

AppUpdater::~AppUpdater() = default;

void AppUpdater::setIsBusy(std::function<bool()> isBusy) {
    isBusy_ = std::move(isBusy);
}

void AppUpdater::setAutomaticallyUpdates(bool value) {
    const bool changed = automaticallyUpdates_.set(value);
    if (controller_) {
        controller_->updater().setAutomaticallyChecksForUpdates(true);
        controller_->updater().setAutomaticallyDownloadsUpdates(value);
    }
    if (changed) {
        emit automaticallyUpdatesChanged(value);
    }
}

QString AppUpdater::versionText() {
    return versionText(UpdateBuildSettings::current());
}

QString AppUpdater::versionText(const UpdateBuildSettings& settings) {
    return QString::fromStdString(settings.version) + " (" + QString::fromStdString(settings.buildNumber) +
           ")";
}

void AppUpdater::installPendingWhenIdle() {
    if (!pendingInstall_) {
        return;
    }
    if (!isBusy_()) {
        retrying_ = false;
        std::exchange(pendingInstall_, nullptr)();
        return;
    }
    if (!retrying_) {
        startRetry();
    }
}

void AppUpdater::startRetry() {
    retrying_ = true;
    retryWhileBusy(this, clock_, ++retryGeneration_);
}

QCoro::Task<void> AppUpdater::retryWhileBusy(AppUpdater* waiting, Clock& clock, int generation) {
    // Each tick holds the updater weakly.
    const QPointer<AppUpdater> updater(waiting);
    for (;;) {
        co_await clock.sleep(retryInterval);
        // The updater is gone, or the retry it started was stopped.
        if (!updater || !updater->retrying_ || updater->retryGeneration_ != generation) {
            co_return;
        }
        updater->installPendingWhenIdle();
    }
}

bool AppUpdater::isAcceptablePrivateItem(const UpdateItem& item) const {
    return PrivateUpdates::isAllowedDownloadURL(item.downloadURL.toStdString(), settings_.serverHost) &&
           !item.informationURL && !item.releaseNotesURL && !item.fullReleaseNotesURL &&
           !item.isDeltaUpdate && item.deltaUpdateCount == 0;
}

void AppUpdater::validatePrivateItem(const UpdateItem& item) const {
    if (privateUpdates_ && !isAcceptablePrivateItem(item)) {
        throw PrivateUpdateFailure(PrivateUpdateFailure::Case::disallowedUpdate);
    }
}

void AppUpdater::preparePrivateDownload(const UpdateItem& item, UpdateRequest& request) const {
    if (!privateUpdates_) {
        return;
    }
    if (PrivateUpdates::isAllowedDownloadURL(request.url.toStdString(), settings_.serverHost) &&
        isAcceptablePrivateItem(item)) {
        request.setHeader("Authorization", QByteArray::fromStdString(privateUpdates_->authorizationValue()));
        return;
    }
    request.removeHeader("Authorization");
    request.url = QString::fromStdString(settings_.privateFeedURL);
}

void AppUpdater::activateApp() {
    if (controller_) {
        controller_->userDriver().activate();
    }
}

std::optional<QString> AppUpdater::feedURL() {
    if (!privateUpdates_) {
        return std::nullopt;
    }
    return QString::fromStdString(settings_.privateFeedURL);
}

bool AppUpdater::shouldProceedWithUpdate(const UpdateItem& item, std::optional<UpdateError>& refusal) {
    try {
        validatePrivateItem(item);
    } catch (const PrivateUpdateFailure& failure) {
        refusal = UpdateError(UpdateError::Failure::refused, QString::fromStdString(failure.message()));
        return false;
    }
    return true;
}

bool AppUpdater::shouldDownloadReleaseNotes() {
    return !privateUpdates_;
}

void AppUpdater::willDownloadUpdate(const UpdateItem& item, UpdateRequest& request) {
    preparePrivateDownload(item, request);
}

bool AppUpdater::willInstallUpdateOnQuit(const UpdateItem&, std::function<void()> installNow) {
    pendingInstall_ = std::move(installNow);
    installPendingWhenIdle();
    return true;
}

bool AppUpdater::supportsGentleReminders() {
    return true;
}

bool AppUpdater::handlesScheduledUpdateShowing() {
    return true;
}

void AppUpdater::willShowUpdate(const UpdateItem&, bool willShow) {
    if (willShow) {
        activateApp();
    }
}

} // namespace brimlow
