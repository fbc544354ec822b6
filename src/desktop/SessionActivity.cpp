/*
 * Tracks whether the session can be seen, from logind on the system bus and the screensaver on the
 * session bus. The constructor subscribes to ActiveChanged from any screensaver and starts
 * findSession, which asks logind for this process's session path asynchronously. Once the path is
 * known, it subscribes to that session's PropertiesChanged and calls readSession. Every value
 * passes through set, which emits changed only on a real change.
 */
#include "desktop/SessionActivity.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <unistd.h>

namespace brimlow {

namespace {

constexpr const char* logindService = "org.freedesktop.login1";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* screenSaverInterface = "org.freedesktop.ScreenSaver";

} // namespace

SessionActivity::SessionActivity(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), systemBus_(std::move(systemBus)), sessionBus_(std::move(sessionBus)) {
    // Without a session bus the screensaver part stays at not active.
    if (sessionBus_.isConnected()) {
        // Screensavers publish the interface under more than one path; any of them will do.
        sessionBus_.connect(QString(), QString(), QString::fromLatin1(screenSaverInterface),
                            QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActiveChanged(bool)));
    }
    if (systemBus_.isConnected()) {
        findSession();
    }
}

void SessionActivity::findSession() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(logindService), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"));
    // The session is looked up by this process's own id.
    call << uint(::getpid());
    auto* pending = new QDBusPendingCallWatcher(systemBus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *w;
        // With no session for this process, or no logind, sessionPath_ stays empty and locked and
        // active keep their defaults.
        if (reply.isError()) {
            return;
        }
        sessionPath_ = reply.value().path();
        // Subscribed before the first read so that later changes to the session are followed.
        systemBus_.connect(QString::fromLatin1(logindService), sessionPath_,
                           QString::fromLatin1(propertiesInterface), QStringLiteral("PropertiesChanged"),
                           this, SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
        readSession();
    });
}

void SessionActivity::readSession() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(logindService), sessionPath_,
                                       QString::fromLatin1(propertiesInterface), QStringLiteral("GetAll"));
    call << QString::fromLatin1(sessionInterface);
    auto* pending = new QDBusPendingCallWatcher(systemBus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QVariantMap> reply = *w;
        if (reply.isError()) {
            return;
        }
        const QVariantMap properties = reply.value();
        // Only properties present in the reply are updated. Each set may emit changed on its own,
        // so one reply can emit it twice.
        if (properties.contains(QStringLiteral("LockedHint"))) {
            set(logindLocked_, properties.value(QStringLiteral("LockedHint")).toBool());
        }
        if (properties.contains(QStringLiteral("Active"))) {
            set(active_, properties.value(QStringLiteral("Active")).toBool());
        }
    });
}

void SessionActivity::onScreenSaverActiveChanged(bool active) {
    set(screenSaverActive_, active);
}

void SessionActivity::onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                 const QStringList& invalidated) {
    // PropertiesChanged arrives for every interface of the session object; only the session
    // interface carries LockedHint and Active.
    if (interface != QLatin1String(sessionInterface)) {
        return;
    }
    const QStringList names{QStringLiteral("LockedHint"), QStringLiteral("Active")};
    for (const QString& name : names) {
        // A name in either list is enough, and the return stops a second read when both names
        // appear.
        if (changed.contains(name) || invalidated.contains(name)) {
            // logind announces some of them without their value; one read gets both.
            readSession();
            return;
        }
    }
}

void SessionActivity::set(bool& field, bool value) {
    // Repeats are absorbed: a screensaver reporting true twice emits changed once.
    if (field == value) {
        return;
    }
    field = value;
    emit changed();
}

} // namespace brimlow
