#include "settings/SetupUpdater.h"

#include <QCoreApplication>

namespace brimlow {

// The updater's own type lives in the update layer; until this build links it, a settings window
// always runs without one.

bool SetupUpdater::isAvailable() const {
    return false;
}

bool SetupUpdater::automaticallyUpdates() const {
    return isAvailable();
}

void SetupUpdater::setAutomaticallyUpdates(bool) {}

QString SetupUpdater::versionText() const {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QString() : version;
}

void SetupUpdater::checkForUpdates() {}

void SetupUpdater::observe(QObject*, std::function<void()>) {}

} // namespace brimlow
