#pragma once

#include "platform/FileDescriptor.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>

namespace brimlow {

// One running application per user session. The first instance owns the session-bus name
// "net.quillonworks.brimlow" and answers org.freedesktop.Application.Activate by asking to reopen
// (show the settings window); a later launch finds the name taken, calls Activate and leaves. The one
// instance also holds a lock file in the runtime folder, however it got there: a launch that cannot reach
// the session bus (none, or a stale address) finds the lock taken and can only give up. On the bus the
// name decides: where the lock file cannot be made or locked (a read-only runtime folder, or none at all),
// the instance that holds the name runs without it and logs why. Without the bus, a lock file that cannot
// be made is a failure: there is nothing else to decide by.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* busName = "net.quillonworks.brimlow";
    static constexpr const char* objectPath = "/net/quillonworks/brimlow";
    static constexpr const char* lockFileName = "brimlow.lock";

    enum class Outcome {
        // This is the one instance: go on starting.
        first,
        // Another instance runs and has been asked to reopen: leave.
        handedOver,
        // Another instance holds the lock and cannot be reached on the bus: leave with a message.
        alreadyRunning,
        // Another instance owns the name but did not answer the request to reopen (a hung one).
        unanswered,
        // The application object could not be published on the bus; or, without a bus, there is no
        // runtime folder or the lock file in it could not be opened or locked.
        failed,
    };

    explicit SingleInstance(QObject* parent = nullptr);

    // Decides whether this process is the one instance. `bus` may be disconnected (no session bus);
    // `runtimeFolder` is where the lock file goes, empty when there is none. `waitForPrevious`: how long
    // a name or lock that another instance holds is asked for again before giving up; a version that an
    // update started waits so for the one it replaces, which quits right after starting it.
    Outcome claim(QDBusConnection bus, const QString& runtimeFolder,
                  std::chrono::milliseconds waitForPrevious = std::chrono::milliseconds(0));

    // What went wrong for `unanswered` and `failed`, as a line for standard error.
    const QString& failure() const { return failure_; }

    // The runtime folder: $XDG_RUNTIME_DIR, else Qt's private fallback folder; empty when Qt refuses that
    // one (another user's, or a link, under its name).
    static QString defaultRuntimeFolder();

    // org.freedesktop.Application as the adaptor generated from desktop/dbus forwards it: Activate and
    // Open ask this instance to reopen; there are no actions.
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter,
                        const QVariantMap& platformData);

signals:
    // Another launch asked this instance to reopen.
    void reopenRequested();

private:
    using Deadline = std::chrono::steady_clock::time_point;

    Outcome claimBusName(QDBusConnection& bus, Deadline waitUntil);
    // `first` with the lock held, `alreadyRunning` when another open file holds it, or `failed` with
    // `problem` saying which file and why.
    Outcome claimLockFile(const QString& runtimeFolder, Deadline waitUntil, QString& problem);

    QString failure_;
    // The lock file, held for as long as this instance lives once it is the one instance.
    FileDescriptor lock_;
};

} // namespace brimlow
