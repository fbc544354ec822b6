#include "desktop/SingleInstance.h"

#include "ApplicationAdaptor.h"
#include "ApplicationProxy.h"
#include "platform/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#include <QStandardPaths>
#include <QVariantMap>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace brimlow {

namespace {

// A running instance answers at once; this only bounds a hung one.
constexpr int activateTimeoutMs = 5000;
// Between two tries for a name or lock that a quitting instance still holds.
constexpr std::chrono::milliseconds retryPause(50);

// Tries `take` until it succeeds or `deadline` has passed; whether it succeeded.
template <typename Take> bool takeBy(std::chrono::steady_clock::time_point deadline, Take take) {
    for (;;) {
        if (take()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(retryPause);
    }
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    new ApplicationAdaptor(this);
}

void SingleInstance::Activate(const QVariantMap&) {
    emit reopenRequested();
}

void SingleInstance::Open(const QStringList&, const QVariantMap&) {
    emit reopenRequested();
}

void SingleInstance::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {}

QString SingleInstance::defaultRuntimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        return QString::fromLocal8Bit(runtime);
    }
    // Qt makes (and checks the owner and mode of) a private folder under the temporary folder.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::Outcome SingleInstance::claim(QDBusConnection bus, const QString& runtimeFolder,
                                              std::chrono::milliseconds waitForPrevious) {
    // One wait for both: the instance being replaced lets go of the name and the lock as it ends.
    const Deadline waitUntil = std::chrono::steady_clock::now() + waitForPrevious;
    QString lockProblem;
    if (!bus.isConnected()) {
        const Outcome locked = claimLockFile(runtimeFolder, waitUntil, lockProblem);
        if (locked == Outcome::failed) {
            failure_ = QStringLiteral("brimlow: ") + lockProblem;
        }
        return locked;
    }
    // The name first, so that of two launches on the bus the later one hands over instead of giving up;
    // then the lock, which a launch that cannot reach this bus finds.
    const Outcome named = claimBusName(bus, waitUntil);
    if (named != Outcome::first) {
        return named;
    }
    const Outcome locked = claimLockFile(runtimeFolder, waitUntil, lockProblem);
    if (locked == Outcome::failed) {
        // The name already makes this the one instance of the session; a lock file that cannot be made
        // (a read-only runtime folder, or none that the user owns) must not keep the user from it.
        Log::setup().error("running without the lock file, so a launch that cannot reach the session bus "
                           "will not find this instance: " +
                           lockProblem.toStdString());
        return Outcome::first;
    }
    if (locked != Outcome::first) {
        bus.interface()->unregisterService(QString::fromLatin1(busName));
        bus.unregisterObject(QString::fromLatin1(objectPath));
    }
    return locked;
}

SingleInstance::Outcome SingleInstance::claimBusName(QDBusConnection& bus, Deadline waitUntil) {
    // The object is in place before the name, so an Activate that comes right after finds it.
    if (!bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors)) {
        failure_ = QStringLiteral("brimlow: cannot publish the application object on the session bus.");
        return Outcome::failed;
    }
    // Taking the name is atomic on the bus: of two launches at once, exactly one wins.
    const bool taken = takeBy(waitUntil, [&bus] {
        const auto registered = bus.interface()->registerService(
            QString::fromLatin1(busName), QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        return registered.isValid() && registered.value() == QDBusConnectionInterface::ServiceRegistered;
    });
    if (taken) {
        return Outcome::first;
    }
    bus.unregisterObject(QString::fromLatin1(objectPath));

    // This launch ends either way, so it may wait here for the running instance's answer, within a limit.
    ApplicationProxy running(QString::fromLatin1(busName), QString::fromLatin1(objectPath), bus);
    running.setTimeout(activateTimeoutMs);
    QDBusPendingReply<> reply = running.Activate(QVariantMap());
    reply.waitForFinished();
    if (reply.isValid()) {
        return Outcome::handedOver;
    }
    failure_ = QStringLiteral("brimlow: another instance is running but did not answer (%1).")
                   .arg(reply.error().message());
    return Outcome::unanswered;
}

SingleInstance::Outcome SingleInstance::claimLockFile(const QString& runtimeFolder, Deadline waitUntil,
                                                      QString& problem) {
    if (runtimeFolder.isEmpty()) {
        problem = QStringLiteral("no runtime folder to keep the lock in.");
        return Outcome::failed;
    }
    const QByteArray path = (runtimeFolder + u'/' + QString::fromLatin1(lockFileName)).toLocal8Bit();
    FileDescriptor lock(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0) {
        // flock asks for no write access: a lock file that an earlier start left serves as well in a
        // folder that can no longer be written. Opened without waiting, so that something else at that
        // name (a pipe) never holds up the start. Where neither opens, why the file could not be made
        // says more than that it is not there.
        const int createError = errno;
        lock.reset(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (lock.get() < 0) {
            problem =
                QStringLiteral("cannot open the lock file %1: %2")
                    .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(createError)));
            return Outcome::failed;
        }
    }
    // The lock lasts as long as this process holds the descriptor, and ends with it however it ends.
    int error = 0;
    const bool locked = takeBy(waitUntil, [&lock, &error] {
        error = ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        return error != EWOULDBLOCK;
    });
    if (!locked || error != 0) {
        if (error == EWOULDBLOCK) {
            return Outcome::alreadyRunning;
        }
        problem = QStringLiteral("cannot lock %1: %2")
                      .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(error)));
        return Outcome::failed;
    }
    lock_.reset(lock.release());
    return Outcome::first;
}

} // namespace brimlow
