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
// the session bus (none, or a stale address) finds the lock taken and can only give up.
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
        // The application object could not be published, or the lock file could not be opened.
        failed,
    };

    explicit SingleInstance(QObject* parent = nullptr);

    // Decides whether this process is the one instance. `bus` may be disconnected (no session bus);
    // `runtimeFolder` is where the lock file goes. `waitForPrevious`: how long a name or lock that
    // another instance holds is asked for again before giving up; a version that an update started
    // waits so for the one it replaces, which quits right after starting it.
    Outcome claim(QDBusConnection bus, const QString& runtimeFolder,
                  std::chrono::milliseconds waitForPrevious = std::chrono::milliseconds(0));

    // What went wrong for `unanswered` and `failed`, as a line for standard error.
    const QString& failure() const { return failure_; }

    // The runtime folder: $XDG_RUNTIME_DIR, else Qt's private fallback folder.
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
    Outcome claimLockFile(const QString& runtimeFolder, Deadline waitUntil);

    QString failure_;
    // The lock file, held for as long as this instance lives once it is the one instance.
    FileDescriptor lock_;
};

} // namespace brimlow
