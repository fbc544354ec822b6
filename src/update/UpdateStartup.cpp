#include "update/UpdateStartup.h"

#include "platform/Log.h"
#include "platform/ReleaseMarkerFile.h"
#include "update/UpdateError.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateTexts.h"
#include "update/UpdateTrial.h"

#include <QFile>
#include <QTimer>

namespace brimlow::UpdateStartup {

bool prepare(const QString& folder, std::uint64_t runningBuild) {
    const UpdateInstaller installer(folder);
    if (!installer.isReleaseFolder()) {
        return false;
    }
    installer.folder().clearStagingLeftovers();
    const std::optional<UpdateInstaller::Staged> pending = installer.pending();
    if (!pending) {
        return false;
    }
    const std::uint64_t build = pending->release.build;
    if (build <= runningBuild || installer.refusedBuilds().contains(build)) {
        UpdateInstaller::discard(pending->folder);
        return false;
    }
    const Log log("update");
    try {
        installer.checkReplaceable();
        installer.install(pending->folder, build);
    } catch (const UpdateError& error) {
        UpdateInstaller::discard(pending->folder);
        log.error(QString(UpdateTexts::pendingNotInstalled).arg(error.text()).toStdString() +
                  (error.detail().isEmpty() ? "" : " (" + error.detail().toStdString() + ")"));
        return false;
    }
    const QString version = pending->release.version + " (" + QString::number(build) + ")";
    log.info(QString(UpdateTexts::installed).arg(version).toStdString());
    if (!installer.startTrial(build)) {
        log.error(QString(UpdateTexts::pendingNotInstalled)
                      .arg(UpdateError(UpdateError::Failure::installFailed).text())
                      .toStdString());
        return false;
    }
    return true;
}

void confirmWhenRunning(const QString& folder, QObject* context) {
    const InstallFolder installed(QFile::encodeName(folder).toStdString());
    if (installed.isOnTrial()) {
        QTimer::singleShot(UpdateTrial::confirmAfter, context, [installed] {
            if (installed.confirmTrial()) {
                Log("update").info(UpdateTexts::confirmed);
            }
        });
        return;
    }
    // A release that an updater without trials swapped in leaves the one it replaced beside it; once this
    // one has run as long as a trial asks, that is no longer needed to go back to.
    if (hasReleaseMarker(installed.folder()) && hasReleaseMarker(installed.previous())) {
        QTimer::singleShot(UpdateTrial::confirmAfter, context, [installed] { installed.removePrevious(); });
    }
}

} // namespace brimlow::UpdateStartup
