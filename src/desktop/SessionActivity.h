#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace brimlow {

// Whether anybody can see the session: logind's LockedHint and Active of our own session (system bus)
// and the screensaver's ActiveChanged (session bus). Starts as "visible" and learns without blocking;
// a missing logind or screensaver leaves its part at that default.
class SessionActivity : public QObject {
    Q_OBJECT
public:
    SessionActivity(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent = nullptr);

    // The screen is locked or the screensaver runs.
    bool locked() const { return logindLocked_ || screenSaverActive_; }
    // Our session is the active one of its seat.
    bool active() const { return active_; }

signals:
    void changed();

private slots:
    void onScreenSaverActiveChanged(bool active);
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                    const QStringList& invalidated);

private:
    void findSession();
    void readSession();
    void set(bool& field, bool value);

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    QString sessionPath_;
    bool logindLocked_ = false;
    bool screenSaverActive_ = false;
    bool active_ = true;
};

} // namespace brimlow
