#include "model/LimitsFolderWatcher.h"

namespace brimlow {

namespace {

bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

LimitsFolderWatcher::LimitsFolderWatcher(std::filesystem::path folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), folderPath_(pathText(folder_)) {
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &LimitsFolderWatcher::onDirectoryChanged);
    arm();
}

bool LimitsFolderWatcher::isWatchingFolder() const noexcept {
    return watcher_.directories().contains(folderPath_);
}

void LimitsFolderWatcher::arm() {
    if (!watcher_.directories().isEmpty()) {
        watcher_.removePaths(watcher_.directories());
    }
    if (isFolder(folder_) && watcher_.addPath(folderPath_)) {
        return;
    }
    // Until the folder can be watched, its nearest existing ancestor tells when something appears.
    for (auto ancestor = folder_.parent_path(); !ancestor.empty(); ancestor = ancestor.parent_path()) {
        if (isFolder(ancestor) && watcher_.addPath(pathText(ancestor))) {
            return;
        }
        if (ancestor == ancestor.root_path()) {
            return;
        }
    }
}

void LimitsFolderWatcher::onDirectoryChanged(const QString& path) {
    if (path == folderPath_ && isWatchingFolder()) {
        emit changed();
        return;
    }
    // The folder went away, or something changed above it: watch what can be watched now.
    const bool wasWatching = path == folderPath_;
    arm();
    if (wasWatching || isWatchingFolder()) {
        emit changed();
    }
}

} // namespace brimlow
