#pragma once

#include "platform/InstallFolder.h"
#include "update/ReleaseArchive.h"
#include "update/ReleaseMarker.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

namespace brimlow {

// Replaces the installed Brimlow folder with a downloaded release.
//
// A release artifact is a gzip-compressed tar archive of the whole installed folder, named
// "Brimlow-<version>-<build>-linux-<architecture>.tar.gz"; its members sit at the top of the archive:
// the executable "brimlow" and the release marker "brimlow.release" (see ReleaseMarker), beside
// everything else the release needs. Only a folder holding a marker is ever replaced, so that Brimlow
// started from a shared folder (such as /usr/local/bin) never swaps out that folder. A release is
// unpacked into a new folder beside the installed one, which is then swapped in with one atomic rename,
// so a running or interrupted install never leaves a half written folder behind, nor the path empty:
// on a file system that cannot swap two names in one step (NFS, most FUSE ones, ZFS before 2.2) nothing
// is replaced, and a rollback that cannot swap back waits for a start that can. The folder it replaces
// is kept beside it, as ".<name>.previous", until the new version has shown that it runs (see
// UpdateTrial); a release that cannot start gives way to it and is never installed again. Only a folder
// that this user may change and rename (it and its parent folder, not a mount point) on a file system
// that can swap two names is replaced; anything else is refused before a download starts. The names kept
// beside the folder are InstallFolder's. Nothing here waits for the update lock, since the app calls it
// on its main thread (InstallFolder::LockWait::never): a step that finds the lock taken says it is held up
// (UpdateError heldUp).
class UpdateInstaller {
public:
    static constexpr const char* executableName = InstallFolder::executableName;
    static constexpr const char* releaseMarker = ReleaseMarker::fileName;

    // A new folder beside the installed one, to unpack a release into.
    struct Staging {
        QString folder;
        // Keeps the folder from being taken for what a crash left while this process still has it.
        std::shared_ptr<FileDescriptor> hold;
    };

    struct Staged {
        QString folder;
        // What the unpacked release says it is.
        ReleaseMarker release;
        // Keeps the folder from being taken for what a crash left while this process still has it.
        std::shared_ptr<FileDescriptor> hold;
    };

    // `installedFolder`: the folder that holds the running executable.
    explicit UpdateInstaller(QString installedFolder, ReleaseArchive::Limits limits = {});

    const QString& installedFolder() const noexcept { return installedFolder_; }
    QString executablePath() const;
    // Where the replaced folder waits until the new version has shown that it runs.
    QString previousFolder() const;
    const InstallFolder& folder() const noexcept { return folder_; }

    // Whether the installed folder holds a release marker.
    bool isReleaseFolder() const;

    // Throws UpdateError notWritable, notReplaceable, notReleaseFolder or cannotSwap (tried with two
    // throwaway entries beside the folder), with the folder as detail; heldUp when another process holds
    // the update lock, and then whether names swap is not known.
    void checkReplaceable() const;
    // The builds that could not start here.
    std::set<std::uint64_t> refusedBuilds() const;

    // Makes a folder to stage a release in, never waiting for the update lock. Throws UpdateError heldUp
    // when another process holds that lock, notWritable when no folder can be made there.
    Staging makeStaging() const;
    // Unpacks a verified artifact into `staging` (see ReleaseArchive) and gives it with its marker.
    // Throws UpdateError artifactInvalid (nothing is left behind) when it is not such an archive or holds
    // no executable "brimlow" or no readable marker.
    QCoro::Task<Staged> stage(const QString& archivePath, const Staging& staging) const;

    // Swaps the staged folder, whose release is `build`, in on trial and keeps the one it replaces as
    // the previous folder (see InstallFolder::install). Throws UpdateError heldUp while another session's
    // update is open or holds the update lock, or a rollback was only just finished, and rollbackUnfinished
    // while an earlier rollback stays open that cannot be finished: nothing is touched, and the release waits
    // at `stagedFolder`. Else throws installFailed: the installed folder is then as it was, and the staged
    // release is gone.
    void install(const QString& stagedFolder, std::uint64_t build) const;
    // Starts the watcher of the release on trial from the previous folder's executable (see
    // UpdateTrial); it starts the new release. When the watcher cannot start, gives false and puts the
    // previous folder back, refusing nothing: at once, or while another process holds the update lock,
    // once it is free (tried again on the event loop while `context` lives).
    bool startTrial(std::uint64_t build, QObject* context) const;

    // Keeps a staged release to be installed at the next start, in place of any that waited before, never
    // waiting for the update lock (see InstallFolder::keepPending). Throws UpdateError installFailed when
    // it cannot: the staged folder is then removed.
    void keepPending(const QString& stagedFolder) const;
    // The release waiting for the next start, if any.
    std::optional<Staged> pending() const;

    // Removes a staged folder that will not be installed.
    static void discard(const QString& stagedFolder) noexcept;

private:
    QString installedFolder_;
    InstallFolder folder_;
    ReleaseArchive::Limits limits_;
};

} // namespace brimlow
