#pragma once

#include <QFileSystemWatcher>
#include <QObject>

#include <filesystem>

namespace brimlow {

// Watches the limits folder for entries created, replaced or removed in it. When the folder is
// missing (not made yet, removed, or a file in its place) it watches the nearest folder above it that
// exists instead, and takes up the limits folder again as soon as it is back.
class LimitsFolderWatcher : public QObject {
    Q_OBJECT

public:
    explicit LimitsFolderWatcher(std::filesystem::path folder, QObject* parent = nullptr);

    // Whether the limits folder itself is watched at the moment.
    bool isWatchingFolder() const noexcept;

signals:
    // Something in the limits folder changed, or the folder appeared or went away.
    void changed();

private:
    void arm();
    void onDirectoryChanged(const QString& path);

    std::filesystem::path folder_;
    QString folderPath_;
    QFileSystemWatcher watcher_;
};

} // namespace brimlow
