/*
 * Forwards the general section's reads and calls to the application's updater, and answers each
 * with its off value when there is no updater.
 */
#include "settings/SetupUpdater.h"

#include "update/AppUpdater.h"

namespace brimlow {

// Order matters. An available updater wins, then a folder refusal, then setting up. Only after
// those does the install place choose between byItsInstaller and notInThisBuild, and
// notInThisBuild is also the answer without an updater.
SetupUpdater::Availability SetupUpdater::availability() const {
    if (isAvailable())
        return Availability::available;
    if (updater_ && updater_->folderRefusal())
        return Availability::folderRefused;
    if (updater_ && updater_->isSettingUp())
        return Availability::settingUp;
    return updater_ && updater_->isInstalledInSharedFolder() ? Availability::byItsInstaller
                                                             : Availability::notInThisBuild;
}

QString SetupUpdater::refusal() const {
    return updater_ && updater_->folderRefusal() ? updater_->folderRefusal()->text() : QString();
}

bool SetupUpdater::isAvailable() const {
    return updater_ && updater_->isAvailable();
}

bool SetupUpdater::automaticallyUpdates() const {
    return updater_ ? updater_->automaticallyUpdates() : false;
}

void SetupUpdater::setAutomaticallyUpdates(bool value) {
    if (updater_)
        updater_->setAutomaticallyUpdates(value);
}

QString SetupUpdater::versionText() const {
    return AppUpdater::versionText();
}

void SetupUpdater::checkForUpdates() {
    if (!updater_)
        return;
    if (UpdaterController* controller = updater_->controller())
        controller->checkForUpdates();
}

void SetupUpdater::observe(QObject* context, std::function<void()> changed) {
    if (!updater_)
        return;
    // The setting's signal carries a bool that `changed` takes no part in, so a lambda drops it.
    // The availability signal then takes `changed` itself, moved last because the lambda holds its
    // own copy.
    QObject::connect(updater_, &AppUpdater::automaticallyUpdatesChanged, context,
                     [changed](bool) { changed(); });
    QObject::connect(updater_, &AppUpdater::availabilityChanged, context, std::move(changed));
}

} // namespace brimlow
