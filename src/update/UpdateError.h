#pragma once

#include <QString>

#include <stdexcept>

namespace brimlow {

// Why checking for, downloading or installing an update failed.
class UpdateError : public std::runtime_error {
public:
    enum class Failure {
        noFeed,           // no feed for the channel in this build
        badAddress,       // a feed, download or redirect address that is not https
        unreachable,      // no connection, a certificate that does not check out, too many redirects
        timedOut,         // the server stopped answering
        tooLarge,         // more bytes than allowed
        serverError,      // an HTTP status other than success or redirect
        feedInvalid,      // the feed cannot be read
        refused,          // the app refused the found update
        notWritable,      // the installed folder cannot be replaced by this user
        notReplaceable,   // the installed folder is a mount point, or sits where this user may not rename it
        notReleaseFolder, // the installed folder is not a folder of a Brimlow release alone
        cannotSwap,       // the installed folder's file system cannot swap two names in one step
        lengthMismatch,   // the download is not as long as the feed says
        badSignature,     // the download is not signed with the build's key
        artifactInvalid,  // the download cannot be unpacked into a Brimlow folder
        releaseMismatch,  // the download is another release than offered, not newer than this one or for
                          // another architecture
        installFailed,    // replacing the installed folder failed
        heldUp,           // another session's update holds the installed folder: nothing failed, the
                          // release waits for a later start
        rollbackUnfinished, // a rollback of an earlier update stays open that no start could finish
    };

    // `detail`: the HTTP status for serverError, the folder for notWritable, notReplaceable,
    // notReleaseFolder and cannotSwap, else a note for the log.
    explicit UpdateError(Failure failure, QString detail = {});

    Failure failure() const noexcept { return failure_; }
    const QString& detail() const noexcept { return detail_; }

    // The Korean sentence shown to the user.
    QString text() const;

private:
    Failure failure_;
    QString detail_;
};

} // namespace brimlow
