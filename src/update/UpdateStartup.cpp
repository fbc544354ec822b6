#include "update/UpdateStartup.h"

#include "platform/Log.h"
#include "platform/ReleaseMarkerFile.h"
#include "update/UpdateError.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateTexts.h"
#include "update/UpdateTrial.h"

#include <QFile>
#include <QTimer>

#include <chrono>

namespace brimlow::UpdateStartup {

bool prepare(const QString& folder, std::uint64_t runningBuild) {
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
    if (!installer.startTrial(build)) {
        notInstalled(UpdateError(UpdateError::Failure::installFailed));
        return false;
    }
    return true;
}

namespace {

// How long a confirmation waits before it tries again while another process holds the update lock.
constexpr std::chrono::milliseconds confirmRetry{500};

bool stillOnTrial(const InstallFolder& installed, std::uint64_t build) noexcept {
    try {
        return installed.trialBuild() == build;
    } catch (...) {
        return false;
    }
}

// Ends the trial of `build` once the update lock is free, trying again on the event loop while another
// process holds it, until the trial is gone or another build's, or `deadline` has passed: by then the
// watcher has decided without this release. The lock is tried without waiting, so the event loop goes
// on while another process holds it.
void confirmOnceFree(const InstallFolder& installed, std::uint64_t build,
                     std::chrono::steady_clock::time_point deadline, QObject* context) {
    if (installed.confirmTrial(build, std::chrono::milliseconds(0))) {
        Log("update").info(UpdateTexts::confirmed);
        return;
    }
    if (!stillOnTrial(installed, build) || std::chrono::steady_clock::now() >= deadline) {
        return;
    }
    QTimer::singleShot(confirmRetry, context, [installed, build, deadline, context] {
        confirmOnceFree(installed, build, deadline, context);
    });
}

} // namespace

void confirmWhenRunning(const QString& folder, QObject* context) {
    const InstallFolder installed(QFile::encodeName(folder).toStdString());
    // The release in the folder at launch is the one that runs.
    const std::optional<std::uint64_t> running = releaseMarkerBuild(installed.folder());
    if (installed.isOnTrial() && running) {
        QTimer::singleShot(UpdateTrial::confirmAfter, context, [installed, build = *running, context] {
            const auto deadline = std::chrono::steady_clock::now() + UpdateTrial::Options{}.bound;
            confirmOnceFree(installed, build, deadline, context);
        });
        return;
    }
    // A release that an updater without trials swapped in leaves the one it replaced beside it; once this
    // one has run as long as a trial asks, that is no longer needed to go back to.
    if (hasReleaseMarker(installed.folder()) && hasReleaseMarker(installed.previous())) {
        // Without waiting for the update lock: while another process holds it, the next start does this.
        QTimer::singleShot(UpdateTrial::confirmAfter, context,
                           [installed] { installed.removePrevious(std::chrono::milliseconds(0)); });
    }
}

void launchThenConfirm(const QString& folder, QObject* context, const std::function<void()>& launch) {
    QTimer::singleShot(0, context, [folder, context, launch] {
        launch();
        confirmWhenRunning(folder, context);
    });
}

} // namespace brimlow::UpdateStartup
