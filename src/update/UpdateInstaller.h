#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace brimlow {

// Replaces the installed Brimlow folder with a downloaded release.
//
// A release artifact is a gzip-compressed tar archive of the whole installed folder, named
// "Brimlow-<version>-<build>-linux-<architecture>.tar.gz"; its members sit at the top of the archive:
// the executable "brimlow" and the marker file "brimlow.release", beside everything else the release
// needs. Only a folder holding that marker is ever replaced, so that Brimlow started from a shared
// folder (such as /usr/bin) never swaps out that folder. A release is unpacked into a new folder beside the
// installed one, which is then swapped in with one atomic rename, so a running or interrupted install never
// leaves a half written folder behind. Only a folder that this user may change (it and its parent folder) is
// replaced; anything else is refused before a download starts.
class UpdateInstaller {
public:
    static constexpr const char* executableName = "brimlow";
    static constexpr const char* releaseMarker = "brimlow.release";

    // `installedFolder`: the folder that holds the running executable.
    explicit UpdateInstaller(QString installedFolder);

    QString executablePath() const;

    // Throws UpdateError notWritable or notReleaseFolder, with the folder as detail.
    void checkReplaceable() const;

    // Unpacks a verified artifact into a new folder beside the installed one and gives its path.
    // Throws UpdateError artifactInvalid (nothing is left behind) when it is not such an archive or
    // holds no executable "brimlow" or no marker.
    QCoro::Task<QString> stage(const QString& archivePath) const;

    // Swaps the staged folder in and removes the one it replaces. Throws UpdateError installFailed;
    // the installed folder is then as it was.
    void install(const QString& stagedFolder) const;

    // Removes a staged folder that will not be installed.
    static void discard(const QString& stagedFolder) noexcept;

private:
    QString installedFolder_;
};

} // namespace brimlow
