#pragma once

#include "update/ReleaseArchive.h"
#include "update/ReleaseMarker.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace brimlow {

// Replaces the installed Brimlow folder with a downloaded release.
//
// A release artifact is a gzip-compressed tar archive of the whole installed folder, named
// "Brimlow-<version>-<build>-linux-<architecture>.tar.gz"; its members sit at the top of the archive:
// the executable "brimlow" and the release marker "brimlow.release" (see ReleaseMarker), beside
// everything else the release needs. Only a folder holding a marker is ever replaced, so that Brimlow
// started from a shared folder (such as /usr/local/bin) never swaps out that folder. A release is
// unpacked into a new folder beside the installed one, which is then swapped in with one atomic rename,
// so a running or interrupted install never leaves a half written folder behind. The folder it replaces
// is kept beside it, as ".<name>.previous", until the new version has started. Only a folder that this
// user may change (it and its parent folder) is replaced; anything else is refused before a download
// starts.
class UpdateInstaller {
public:
    static constexpr const char* executableName = "brimlow";
    static constexpr const char* releaseMarker = ReleaseMarker::fileName;
    // Set for a Brimlow that an update started: it waits for the version it replaces to quit.
    static constexpr const char* restartVariable = "BRIMLOW_RESTARTED_BY_UPDATE";

    struct Staged {
        QString folder;
        // What the unpacked release says it is.
        ReleaseMarker release;
    };

    // `installedFolder`: the folder that holds the running executable.
    explicit UpdateInstaller(QString installedFolder, ReleaseArchive::Limits limits = {});

    const QString& installedFolder() const noexcept { return installedFolder_; }
    QString executablePath() const;
    // Where the replaced folder waits until the new version has started.
    QString previousFolder() const;

    // Whether the installed folder holds a release marker.
    bool isReleaseFolder() const;

    // Throws UpdateError notWritable or notReleaseFolder, with the folder as detail.
    void checkReplaceable() const;

    // Unpacks a verified artifact into a new folder beside the installed one (see ReleaseArchive) and
    // gives it with its marker. Throws UpdateError artifactInvalid (nothing is left behind) when it is
    // not such an archive or holds no executable "brimlow" or no readable marker.
    QCoro::Task<Staged> stage(const QString& archivePath) const;

    // Swaps the staged folder in and keeps the one it replaces as the previous folder (dropping an
    // older one). Throws UpdateError installFailed; the installed folder is then as it was.
    void install(const QString& stagedFolder) const;
    // Puts the previous folder back in place of the installed one, when the new version cannot start.
    bool restorePrevious() const noexcept;
    // Removes the previous folder, once the version that replaced it runs.
    void removePrevious() const noexcept;

    // Removes a staged folder that will not be installed.
    static void discard(const QString& stagedFolder) noexcept;

private:
    QString installedFolder_;
    ReleaseArchive::Limits limits_;
};

} // namespace brimlow
