#include "update/UpdateInstaller.h"

#include "update/UpdateError.h"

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
    return ::access(nativePath(path).constData(), W_OK | X_OK) == 0;
}

bool exchange(const QByteArray& one, const QByteArray& other) {
    return ::renameat2(AT_FDCWD, one.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE) == 0;
}

// Unpacks off the main thread; the reason of a refusal, if any.
std::optional<UpdateError> unpackInto(const QString& archivePath, const QString& folder,
                                      ReleaseArchive::Limits limits) {
    try {
        ReleaseArchive::unpack(archivePath, folder, limits);
        return std::nullopt;
    } catch (const UpdateError& error) {
        return error;
    }
}

} // namespace

UpdateInstaller::UpdateInstaller(QString installedFolder, ReleaseArchive::Limits limits)
    : installedFolder_(QDir::cleanPath(std::move(installedFolder))), limits_(limits) {}

QString UpdateInstaller::executablePath() const {
    return installedFolder_ + "/" + executableName;
}

QString UpdateInstaller::previousFolder() const {
    return parentOf(installedFolder_) + "/." + QFileInfo(installedFolder_).fileName() + ".previous";
}

bool UpdateInstaller::isReleaseFolder() const {
    return ReleaseMarker::read(installedFolder_).has_value();
}

void UpdateInstaller::checkReplaceable() const {
    const QFileInfo folder(installedFolder_);
    if (!folder.isDir() || folder.isSymLink() || !writable(installedFolder_) ||
        !writable(parentOf(installedFolder_))) {
        throw UpdateError(Failure::notWritable, installedFolder_);
    }
    if (!isReleaseFolder()) {
        throw UpdateError(Failure::notReleaseFolder, installedFolder_);
    }
}

QCoro::Task<UpdateInstaller::Staged> UpdateInstaller::stage(const QString& archivePath) const {
    QByteArray pattern = nativePath(parentOf(installedFolder_) + "/.brimlow-update-XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        throw UpdateError(Failure::notWritable, installedFolder_);
    }
    const QString staged = QFile::decodeName(pattern);
    QFuture<std::optional<UpdateError>> unpacking =
        QtConcurrent::run(unpackInto, archivePath, staged, limits_);
    const std::optional<UpdateError> refusal = co_await unpacking;
    const QFileInfo executable(staged + "/" + executableName);
    const std::optional<ReleaseMarker> release = ReleaseMarker::read(staged);
    if (refusal || !executable.isFile() || executable.isSymLink() || !executable.isExecutable() || !release ||
        !release->isReadable()) {
        discard(staged);
        throw refusal.value_or(UpdateError(Failure::artifactInvalid, archivePath));
    }
    // mkdtemp made the folder private; it takes the installed folder's permissions.
    struct stat installed {};
    if (::stat(nativePath(installedFolder_).constData(), &installed) == 0) {
        ::chmod(pattern.constData(), installed.st_mode & 0755);
    }
    co_return Staged{staged, *release};
}

void UpdateInstaller::install(const QString& stagedFolder) const {
    const QByteArray staged = nativePath(stagedFolder);
    const QByteArray installed = nativePath(installedFolder_);
    const QByteArray previous = nativePath(previousFolder());
    removePrevious();
    if (exchange(staged, installed)) {
        // The staged path now holds the folder that was installed; it waits as the previous one.
        if (::rename(staged.constData(), previous.constData()) != 0) {
            discard(stagedFolder);
        }
        return;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        throw UpdateError(Failure::installFailed, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // A file system that cannot swap two names: two renames, the second undone if the first fails.
    if (::rename(installed.constData(), previous.constData()) != 0) {
        throw UpdateError(Failure::installFailed, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (::rename(staged.constData(), installed.constData()) != 0) {
        const int error = errno;
        ::rename(previous.constData(), installed.constData());
        throw UpdateError(Failure::installFailed, QString::fromLocal8Bit(std::strerror(error)));
    }
}

bool UpdateInstaller::restorePrevious() const noexcept {
    const QByteArray previous = nativePath(previousFolder());
    if (!QFileInfo(previousFolder()).isDir() || !exchange(previous, nativePath(installedFolder_))) {
        return false;
    }
    removePrevious();
    return true;
}

void UpdateInstaller::removePrevious() const noexcept {
    const QFileInfo previous(previousFolder());
    if (previous.isDir() && !previous.isSymLink()) {
        discard(previous.filePath());
    }
}

void UpdateInstaller::discard(const QString& stagedFolder) noexcept {
    QDir(stagedFolder).removeRecursively();
}

} // namespace brimlow
