#include "update/UpdateStartup.h"

#include "platform/Log.h"
#include "platform/ReleaseMarkerFile.h"
#include "update/LockRetry.h"
#include "update/UpdateError.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateTexts.h"
#include "update/UpdateTrial.h"

#include <QFile>
#include <QTimer>

#include <chrono>

namespace brimlow::UpdateStartup {

bool prepare(const QString& folder, std::uint64_t runningBuild, QObject* context) {
    const UpdateInstaller installer(folder);
    if (!installer.isReleaseFolder()) {
        return false;
    }
    // Neither waits for the update lock: what another process holds now stays for a later start.
    installer.folder().clearAbandonedFolders();
    installer.folder().takeUpKeptReleases();
    // A release kept for this start waits while the one that runs is still on trial.
    const std::optional<UpdateInstaller::Staged> pending = installer.pending();
    if (!pending || installer.folder().isOnTrial()) {
        return false;
    }
    const std::uint64_t build = pending->release.build;
    if (build <= runningBuild || installer.refusedBuilds().contains(build)) {
        UpdateInstaller::discard(pending->folder);
        return false;
    }
    const Log log("update");
    const auto notInstalled = [&log](const UpdateError& error) {
        log.error(QString(UpdateTexts::pendingNotInstalled).arg(error.text()).toStdString() +
                  (error.detail().isEmpty() ? "" : " (" + error.detail().toStdString() + ")"));
    };
    // Nothing here waits for the update lock, which would keep this start from answering on the bus.
    try {
        installer.checkReplaceable();
    } catch (const UpdateError& error) {
        // Held up by another session's update, the release waits for a later start.
        if (error.failure() != UpdateError::Failure::heldUp) {
            UpdateInstaller::discard(pending->folder);
        }
        notInstalled(error);
        return false;
    }
    try {
        // A failed install removes the release it was given, and nothing else; one held up, or kept
        // from installing by a rollback that cannot be finished, leaves it.
        installer.install(pending->folder, build);
    } catch (const UpdateError& error) {
        notInstalled(error);
        return false;
    }
    const QString version = pending->release.version + " (" + QString::number(build) + ")";
    log.info(QString(UpdateTexts::installed).arg(version).toStdString());
    if (!installer.startTrial(build, context)) {
        notInstalled(UpdateError(UpdateError::Failure::installFailed));
        return false;
    }
    return true;
}

namespace {

bool stillOnTrial(const InstallFolder& installed, std::uint64_t build) noexcept {
    try {
        return installed.trialBuild() == build;
    } catch (...) {
        return false;
    }
}

} // namespace

void confirmWhenRunning(const QString& folder, std::uint64_t runningBuild,
                        const std::shared_ptr<FileDescriptor>& report, QObject* context) {
    const InstallFolder installed(QFile::encodeName(folder).toStdString());
    if (installed.isUnsettled()) {
        LockRetry::untilDone(context, [installed] { return installed.settle(); });
    }
    if (report) {
        QTimer::singleShot(UpdateTrial::confirmAfter, context, [report] {
            UpdateTrial::reportRunning(*report);
            report->reset();
        });
    }
    if (stillOnTrial(installed, runningBuild)) {
        QTimer::singleShot(UpdateTrial::confirmAfter, context, [installed, runningBuild, context] {
            LockRetry::untilDone(context, [installed, runningBuild] {
                if (installed.confirmTrial(runningBuild)) {
                    Log("update").info(UpdateTexts::confirmed);
                    return true;
                }
                return !stillOnTrial(installed, runningBuild);
            });
        });
        return;
    }
    // A release that an updater without trials swapped in leaves the one it replaced beside it; once this
    // one has run as long as a trial asks, that is no longer needed to go back to.
    if (!installed.isOnTrial() && hasReleaseMarker(installed.folder()) &&
        hasReleaseMarker(installed.previous())) {
        QTimer::singleShot(UpdateTrial::confirmAfter, context, [installed, context] {
            LockRetry::untilDone(context, [installed] {
                return installed.removePrevious() || installed.isOnTrial() ||
                       !hasReleaseMarker(installed.previous());
            });
        });
    }
}

void launchThenConfirm(const QString& folder, std::uint64_t runningBuild,
                       std::optional<FileDescriptor> report, QObject* context,
                       const std::function<void()>& launch) {
    const std::shared_ptr<FileDescriptor> channel =
        report ? std::make_shared<FileDescriptor>(std::move(*report)) : nullptr;
    QTimer::singleShot(0, context, [folder, runningBuild, channel, context, launch] {
        launch();
        confirmWhenRunning(folder, runningBuild, channel, context);
    });
}

} // namespace brimlow::UpdateStartup
