/*
 * Checks SessionActivity, which takes a system connection and a session connection. It asks the
 * login manager for the session of its own process, then follows the session's LockedHint and
 * Active properties through PropertiesChanged. A screensaver turned on on the session bus also
 * counts as locked, and each change emits `changed`. Without logind or a screensaver it reports
 * unlocked and active. TestLoginManager answers GetSessionByPID with the path where
 * TestLoginSession is exported.
 */
#include "desktop/SessionActivity.h"

#include "support/TestDesktopServices.h"
#include "support/TrayBus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <gtest/gtest.h>
#include <unistd.h>

namespace brimlow {
namespace {

using testing::runEventLoopUntil;

// logind as far as a session's lock and activity go: the manager finds the caller's session, which
// publishes LockedHint and Active and announces their changes.
class TestLoginSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
    Q_PROPERTY(bool Active READ active)

public:
    // GetSessionByPID returns this path whatever process it is given.
    static constexpr const char* path = "/org/freedesktop/login1/session/_31";

    explicit TestLoginSession(QDBusConnection bus) : bus_(std::move(bus)) {
        // Exporting the properties lets Active and LockedHint be read through
        // org.freedesktop.DBus.Properties.
        bus_.registerObject(QString::fromLatin1(path), this, QDBusConnection::ExportAllProperties);
    }

    bool lockedHint() const { return locked_; }
    bool active() const { return active_; }

    // As logind does: LockedHint with its value, Active only named as changed.
    void set(bool locked, bool active) {
        // Active appears only in the invalidated list, so SessionActivity sees the new value only
        // if it reads Active back.
        locked_ = locked;
        active_ = active;
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(path),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // PropertiesChanged arguments come in this order: the interface name, the changed values,
        // then the invalidated names.
        signal << QStringLiteral("org.freedesktop.login1.Session")
               << QVariantMap{{QStringLiteral("LockedHint"), locked}}
               << QStringList{QStringLiteral("Active")};
        bus_.send(signal);
    }

private:
    QDBusConnection bus_;
    bool locked_ = false;
    bool active_ = true;
};

class TestLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    explicit TestLoginManager(QDBusConnection bus) : bus_(std::move(bus)) {
        bus_.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots);
        bus_.registerService(QStringLiteral("org.freedesktop.login1"));
    }

public slots:
    QDBusObjectPath GetSessionByPID(uint pid) {
        // The pid is recorded so the test can see that the lookup ran and for which process.
        lastPid = pid;
        return QDBusObjectPath(QString::fromLatin1(TestLoginSession::path));
    }

public:
    uint lastPid = 0;

private:
    QDBusConnection bus_;
};

TEST(SessionActivityTest, FollowsTheSessionsLockAndActivityAndTheScreenSaver) {
    testing::qtApplication();
    // One private bus stands in for both: logind on the "system" side, the screensaver on the session.
    testing::TrayBus bus;
    TestLoginSession session(bus.desktop());
    TestLoginManager manager(bus.desktop());
    // One connection serves as both the system and the session connection.
    SessionActivity activity(bus.app(), bus.app());
    int changes = 0;
    QObject::connect(&activity, &SessionActivity::changed, [&] { ++changes; });
    // The lookup must use the caller's own pid.
    ASSERT_TRUE(runEventLoopUntil([&] { return manager.lastPid == uint(::getpid()); }));
    EXPECT_FALSE(activity.locked());
    EXPECT_TRUE(activity.active());

    session.set(true, true);
    ASSERT_TRUE(runEventLoopUntil([&] { return activity.locked(); }));
    // Both properties change at once: the wait is on Active, and LockedHint must have followed.
    session.set(false, false);
    ASSERT_TRUE(runEventLoopUntil([&] { return !activity.active(); }));
    EXPECT_FALSE(activity.locked());
    session.set(false, true);
    ASSERT_TRUE(runEventLoopUntil([&] { return activity.active(); }));

    // The session itself stays unlocked, so locked() here comes from the screensaver alone.
    testing::announceScreenSaver(bus.desktop(), true);
    ASSERT_TRUE(runEventLoopUntil([&] { return activity.locked(); }));
    testing::announceScreenSaver(bus.desktop(), false);
    ASSERT_TRUE(runEventLoopUntil([&] { return !activity.locked(); }));
    // Locked, unlocked and inactive, active, screensaver on and off.
    EXPECT_EQ(changes, 6);
}

TEST(SessionActivityTest, WithoutLogindOrScreenSaverTheSessionCountsAsVisible) {
    testing::qtApplication();
    testing::TrayBus bus;
    // A connection that was never opened means no logind; the session bus has no screensaver
    // either.
    SessionActivity activity(QDBusConnection(QStringLiteral("no system bus")), bus.app());
    // Draining lets any late answer arrive before the defaults are checked.
    testing::drainEventLoop();
    EXPECT_FALSE(activity.locked());
    EXPECT_TRUE(activity.active());
}

} // namespace
} // namespace brimlow

#include "SessionActivityTest.moc"
