#pragma once

#include <QDBusConnection>
#include <QUrl>

#include <filesystem>
#include <functional>

namespace brimlow {

// The desktop's file manager, asked over org.freedesktop.FileManager1 to show a folder's contents or
// to select a file in its folder. The call does not wait: when the answer is an error (no file
// manager on the bus, or one that refused), the folder is opened with the desktop's default handler
// instead.
class FileManager {
public:
    using FolderOpener = std::function<void(const QUrl& folder)>;

    // `openFolder` is the fallback; by default the desktop's handler for folders.
    explicit FileManager(QDBusConnection bus, FolderOpener openFolder = openWithDesktop);

    // Shows `path`; returns at once, the fallback (if any) runs from the event loop later.
    void reveal(const std::filesystem::path& path) const;

    // QDesktopServices::openUrl, which hands the folder to the desktop's default application.
    static void openWithDesktop(const QUrl& folder);

private:
    QDBusConnection bus_;
    FolderOpener openFolder_;
};

} // namespace brimlow
