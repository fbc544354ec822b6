/*
 * Wraps the folder object folder_ for one installed release folder and turns its system errors
 * into UpdateErrors. checkReplaceable refuses folders that cannot be swapped. makeStaging gets a
 * private staging folder and a held descriptor. stage unpacks an archive there off the main thread
 * and checks the result. install swaps the staged release in, while keepPending leaves it for the
 * next start; startTrial begins watching the new build. EAGAIN from the folder means another
 * session holds the update lock and becomes heldUp.
 */
#include "update/UpdateInstaller.h"

#include "platform/FolderRemoval.h"
#include "update/LockRetry.h"
#include "update/UpdateError.h"
#include "update/UpdateTrial.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace brimlow {

namespace {

using Failure = UpdateError::Failure;

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString parentOf(const QString& folder) {
    return QFileInfo(folder).absolutePath();
}

bool writable(const QString& path) {
    // Renaming entries in a directory needs both write and search permission on it, so W_OK and
    // X_OK are both checked.
    return ::access(nativePath(path).constData(), W_OK | X_OK) == 0;
}

// Whether `folder` is the top of a mount (bind mounts included), which no rename can move.
bool isMountPoint(const QString& folder) {
    struct statx info {};
    // statx reports a mount root directly when the kernel sets STATX_ATTR_MOUNT_ROOT in the mask;
    // this also catches bind mounts on the same device.
    if (::statx(AT_FDCWD, nativePath(folder).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) ==
            0 &&
        (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    // Fallback when statx cannot tell: a folder on another device than its parent is the top of a
    // mount. This test sees only mounts of another device.
    struct stat own {};
    struct stat parent {};
    return ::stat(nativePath(folder).constData(), &own) == 0 &&
           ::stat(nativePath(parentOf(folder)).constData(), &parent) == 0 && own.st_dev != parent.st_dev;
}

// Whether a sticky parent folder keeps this user from renaming `folder`: only the owner of the one or
// the other may.
bool stickyKeepsOut(const QString& folder) {
    struct stat own {};
    struct stat parent {};
    // Root is never kept out by the sticky bit, and a folder whose status cannot be read is left
    // to the other checks.
    if (::geteuid() == 0 || ::lstat(nativePath(folder).constData(), &own) != 0 ||
        ::stat(nativePath(parentOf(folder)).constData(), &parent) != 0) {
        return false;
    }
    // In a sticky parent (mode 1777, as in /tmp), a rename needs this user to own either the
    // folder or the parent.
    return (parent.st_mode & S_ISVTX) != 0 && own.st_uid != ::geteuid() && parent.st_uid != ::geteuid();
}

// Unpacks off the main thread; the reason of a refusal, if any.
std::optional<UpdateError> unpackInto(const QString& archivePath, const QString& folder,
                                      ReleaseArchive::Limits limits) {
    // The refusal is returned rather than thrown, so the awaiting coroutine receives it as the
    // future's value.
    try {
        ReleaseArchive::unpack(archivePath, folder, limits);
        return std::nullopt;
    } catch (const UpdateError& error) {
        return error;
    }
}

} // namespace

UpdateInstaller::UpdateInstaller(QString installedFolder, ReleaseArchive::Limits limits)
    : installedFolder_(QDir::cleanPath(std::move(installedFolder))),
      folder_(nativePath(installedFolder_).toStdString()), limits_(limits) {}

QString UpdateInstaller::executablePath() const {
    return installedFolder_ + "/" + executableName;
}

QString UpdateInstaller::previousFolder() const {
    return QFile::decodeName(QByteArray::fromStdString(folder_.previous()));
}

bool UpdateInstaller::isReleaseFolder() const {
    return ReleaseMarker::read(installedFolder_).has_value();
}

void UpdateInstaller::checkReplaceable() const {
    const QFileInfo folder(installedFolder_);
    // A symlink is refused because renaming it would move the link, not the release. The checks
    // run from cheapest to most involved: permissions, then mount or sticky bit, then the release
    // marker, then the swap trial.
    if (!folder.isDir() || folder.isSymLink() || !writable(installedFolder_) ||
        !writable(parentOf(installedFolder_))) {
        throw UpdateError(Failure::notWritable, installedFolder_);
    }
    if (isMountPoint(installedFolder_) || stickyKeepsOut(installedFolder_)) {
        throw UpdateError(Failure::notReplaceable, installedFolder_);
    }
    if (!isReleaseFolder()) {
        throw UpdateError(Failure::notReleaseFolder, installedFolder_);
    }
    // Tried beside the folder rather than told by the file system's name: FUSE and network file
    // systems say little of what they can do.
    bool swaps = false;
    try {
        // Can throw. EAGAIN means the update lock is busy and becomes heldUp; any other error is
        // reported as notWritable.
        swaps = folder_.canExchangeNames();
    } catch (const std::system_error& error) {
        throw UpdateError(error.code().value() == EAGAIN ? Failure::heldUp : Failure::notWritable,
                          installedFolder_);
    }
    if (!swaps) {
        throw UpdateError(Failure::cannotSwap, installedFolder_);
    }
}

std::set<std::uint64_t> UpdateInstaller::refusedBuilds() const {
    return folder_.refusedBuilds();
}

UpdateInstaller::Staging UpdateInstaller::makeStaging() const {
    try {
        auto [path, held] = folder_.makeStaging();
        return {QFile::decodeName(QByteArray::fromStdString(path)),
                std::make_shared<FileDescriptor>(std::move(held))};
    } catch (const std::system_error& error) {
        throw UpdateError(error.code().value() == EAGAIN ? Failure::heldUp : Failure::notWritable,
                          installedFolder_);
    }
}

QCoro::Task<UpdateInstaller::Staged> UpdateInstaller::stage(const QString& archivePath,
                                                            const Staging& staging) const {
    const QString staged = staging.folder;
    QFuture<std::optional<UpdateError>> unpacking =
        QtConcurrent::run(unpackInto, archivePath, staged, limits_);
    const std::optional<UpdateError> refusal = co_await unpacking;
    const QFileInfo executable(staged + "/" + executableName);
    const std::optional<ReleaseMarker> release = ReleaseMarker::read(staged);
    // A staged release needs an executable regular file that is not a symlink, and a readable
    // release marker. If anything is missing, the staging folder is removed and artifactInvalid is
    // thrown, unless the unpacker already gave a reason.
    if (refusal || !executable.isFile() || executable.isSymLink() || !executable.isExecutable() || !release ||
        !release->isReadable()) {
        discard(staged);
        throw refusal.value_or(UpdateError(Failure::artifactInvalid, archivePath));
    }
    // mkdtemp made the folder private; it takes the installed folder's permissions.
    struct stat installed {};
    // Masking with 0755 drops group and other write permission and any setuid, setgid or sticky
    // bit; an installed 0775 folder gives 0755. A failed stat leaves the staged folder's mode as
    // it is.
    if (::stat(nativePath(installedFolder_).constData(), &installed) == 0) {
        ::chmod(nativePath(staged).constData(), installed.st_mode & 0755);
    }
    co_return Staged{staged, *release, staging.hold};
}

void UpdateInstaller::install(const QString& stagedFolder, std::uint64_t build) const {
    try {
        folder_.install(nativePath(stagedFolder).toStdString(), build);
    } catch (const std::system_error& error) {
        const QString why = QString::fromLocal8Bit(error.what());
        // Another update keeps this one waiting: nothing is touched.
        if (error.code().value() == EAGAIN) {
            throw UpdateError(Failure::heldUp, why);
        }
        // An unfinished rollback becomes rollbackUnfinished, and nothing is removed.
        if (error.code().value() == ENOTRECOVERABLE) {
            throw UpdateError(Failure::rollbackUnfinished, why);
        }
        // Wherever the new release was left, it goes; only a folder holding that build is removed.
        for (const QString& left : {stagedFolder, previousFolder()}) {
            const std::optional<ReleaseMarker> release = ReleaseMarker::read(left);
            // Checking the marker's build keeps a previous folder that still holds the old release
            // from being deleted.
            if (release && release->build == build) {
                discard(left);
            }
        }
        throw UpdateError(Failure::installFailed, why);
    }
}

bool UpdateInstaller::startTrial(std::uint64_t build, QObject* context) const {
    if (UpdateTrial::startWatcher(folder_, build, ::getpid())) {
        return true;
    }
    // The release that runs is the one that was there: the trial of one that never ran ends, once the lock
    // is free.
    LockRetry::untilDone(context,
                         [folder = folder_] { return folder.abandonTrial() || !folder.isOnTrial(); });
    return false;
}

void UpdateInstaller::keepPending(const QString& stagedFolder) const {
    try {
        folder_.keepPending(nativePath(stagedFolder).toStdString());
    } catch (const std::system_error& error) {
        // A release that cannot be kept is removed, so this failure leaves no staging folder
        // behind.
        discard(stagedFolder);
        throw UpdateError(Failure::installFailed, QString::fromLocal8Bit(error.what()));
    }
}

std::optional<UpdateInstaller::Staged> UpdateInstaller::pending() const {
    const QString folder = QFile::decodeName(QByteArray::fromStdString(folder_.pending()));
    const QFileInfo info(folder);
    // A missing pending folder, or a symlink in its place, counts as no pending release; so does
    // one whose marker is absent or unreadable.
    if (!info.isDir() || info.isSymLink()) {
        return std::nullopt;
    }
    const std::optional<ReleaseMarker> release = ReleaseMarker::read(folder);
    if (!release || !release->isReadable()) {
        return std::nullopt;
    }
    // No descriptor is held for a pending folder, so hold is null.
    return Staged{folder, *release, nullptr};
}

void UpdateInstaller::discard(const QString& stagedFolder) noexcept {
    removeFolderTree(nativePath(stagedFolder).toStdString());
}

} // namespace brimlow
