#include "desktop/FileManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>

#include <system_error>

namespace brimlow {

namespace {

constexpr const char* fileManagerService = "org.freedesktop.FileManager1";
constexpr const char* fileManagerPath = "/org/freedesktop/FileManager1";
constexpr const char* fileManagerInterface = "org.freedesktop.FileManager1";

QUrl localUrl(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

} // namespace

FileManager::FileManager(QDBusConnection bus, FolderOpener openFolder)
    : bus_(std::move(bus)), openFolder_(std::move(openFolder)) {}

void FileManager::openWithDesktop(const QUrl& folder) {
    QDesktopServices::openUrl(folder);
}

void FileManager::reveal(const std::filesystem::path& path) const {
    std::error_code error;
    const bool isDirectory = std::filesystem::is_directory(path, error) && !error;
    const QUrl folder = localUrl(isDirectory ? path : path.parent_path());
    if (!bus_.isConnected()) {
        openFolder_(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(fileManagerService), QString::fromLatin1(fileManagerPath),
        QString::fromLatin1(fileManagerInterface),
        isDirectory ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
    // The second argument is the startup id, which a launch from a click does not have.
    call << QStringList{localUrl(path).toString()} << QString();
    // The watcher outlives this object (a button may be gone before the answer) and ends with the
    // answer; the bus answers every call, with a time-out error at the latest.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    QObject::connect(pending, &QDBusPendingCallWatcher::finished,
                     [openFolder = openFolder_, folder](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         if (finished->isError()) {
                             openFolder(folder);
                         }
                     });
}

} // namespace brimlow
