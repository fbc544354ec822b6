#include "update/UpdateInstaller.h"

#include "update/UpdateError.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <qcoro/qcoroprocess.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimlow {

namespace {

using Failure = UpdateError::Failure;

constexpr std::chrono::minutes unpackLimit{5};

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString parentOf(const QString& folder) {
    return QFileInfo(folder).absolutePath();
}

bool writable(const QString& path) {
    return ::access(nativePath(path).constData(), W_OK | X_OK) == 0;
}

} // namespace

UpdateInstaller::UpdateInstaller(QString installedFolder)
    : installedFolder_(QDir::cleanPath(std::move(installedFolder))) {}

QString UpdateInstaller::executablePath() const {
    return installedFolder_ + "/" + executableName;
}

void UpdateInstaller::checkReplaceable() const {
    const QFileInfo folder(installedFolder_);
    if (!folder.isDir() || folder.isSymLink() || !writable(installedFolder_) ||
        !writable(parentOf(installedFolder_))) {
        throw UpdateError(Failure::notWritable, installedFolder_);
    }
    const QFileInfo marker(installedFolder_ + "/" + releaseMarker);
    if (!marker.isFile() || marker.isSymLink()) {
        throw UpdateError(Failure::notReleaseFolder, installedFolder_);
    }
}

QCoro::Task<QString> UpdateInstaller::stage(const QString& archivePath) const {
    QByteArray pattern = nativePath(parentOf(installedFolder_) + "/.brimlow-update-XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        throw UpdateError(Failure::notWritable, installedFolder_);
    }
    const QString staged = QFile::decodeName(pattern);
    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    tar.setArguments({QStringLiteral("--extract"), QStringLiteral("--gzip"),
                      QStringLiteral("--no-same-owner"), QStringLiteral("--file"), archivePath,
                      QStringLiteral("--directory"), staged});
    tar.setStandardInputFile(QProcess::nullDevice());
    tar.setStandardOutputFile(QProcess::nullDevice());
    tar.setStandardErrorFile(QProcess::nullDevice());
    tar.start();
    auto unpacking = qCoro(tar);
    const bool finished = co_await unpacking.waitForFinished(unpackLimit);
    const QFileInfo executable(staged + "/" + executableName);
    const QFileInfo marker(staged + "/" + releaseMarker);
    if (!finished || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0 ||
        !executable.isFile() || executable.isSymLink() || !executable.isExecutable() || !marker.isFile() ||
        marker.isSymLink()) {
        if (tar.state() != QProcess::NotRunning) {
            tar.kill();
            tar.waitForFinished();
        }
        discard(staged);
        throw UpdateError(Failure::artifactInvalid, archivePath);
    }
    // mkdtemp made the folder private; it takes the installed folder's permissions.
    struct stat installed {};
    if (::stat(nativePath(installedFolder_).constData(), &installed) == 0) {
        ::chmod(pattern.constData(), installed.st_mode & 07777);
    }
    co_return staged;
}

void UpdateInstaller::install(const QString& stagedFolder) const {
    const QByteArray staged = nativePath(stagedFolder);
    const QByteArray installed = nativePath(installedFolder_);
    if (::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, installed.constData(), RENAME_EXCHANGE) == 0) {
        // The staged path now holds the folder that was installed.
        discard(stagedFolder);
        return;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        throw UpdateError(Failure::installFailed, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // A file system that cannot swap two names: two renames, the second undone if the first fails.
    const QByteArray previous = staged + ".previous";
    if (::rename(installed.constData(), previous.constData()) != 0) {
        throw UpdateError(Failure::installFailed, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (::rename(staged.constData(), installed.constData()) != 0) {
        const int error = errno;
        ::rename(previous.constData(), installed.constData());
        throw UpdateError(Failure::installFailed, QString::fromLocal8Bit(std::strerror(error)));
    }
    discard(QFile::decodeName(previous));
}

void UpdateInstaller::discard(const QString& stagedFolder) noexcept {
    QDir(stagedFolder).removeRecursively();
}

} // namespace brimlow
