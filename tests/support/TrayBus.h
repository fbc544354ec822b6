#pragma once

#include "support/PrivateSessionBus.h"
#include "support/QtEventLoop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QString>
#include <atomic>
#include <string>

namespace brimlow::testing {

// A QtDBus connection of its own to the bus at `address`, closed when the object goes: a bus counts the
// connections it has open, and one at its limits refuses the next.
class BusConnection {
public:
    explicit BusConnection(const std::string& address, const QString& role = QStringLiteral("connection"))
        : connection_(QDBusConnection::connectToBus(QString::fromStdString(address), role + nextNumber())) {}
    ~BusConnection() { QDBusConnection::disconnectFromBus(connection_.name()); }
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    QDBusConnection& get() { return connection_; }

private:
    static QString nextNumber() {
        static std::atomic<int> counter{0};
        return QString::number(++counter);
    }

    QDBusConnection connection_;
};

// A private session bus and two connections to it: one for the application's side, one for the
// desktop's (panel, portal, screensaver), as two processes would have.
class TrayBus {
public:
    TrayBus()
        : app_(bus_.address(), QStringLiteral("application")),
          desktop_(bus_.address(), QStringLiteral("desktop")) {}

    // The bus's address, for connections of other kinds than QtDBus's.
    QString address() const { return QString::fromStdString(bus_.address()); }
    QDBusConnection& app() { return app_.get(); }
    QDBusConnection& desktop() { return desktop_.get(); }

    // Calls a method from the desktop's side and runs the event loop until the answer is in (a blocking
    // call would stall: both sides live on this thread).
    QDBusMessage call(const QDBusMessage& message) {
        QDBusPendingCall pending = desktop().asyncCall(message);
        runEventLoopUntil([&] { return pending.isFinished(); });
        return pending.reply();
    }

private:
    PrivateSessionBus bus_;
    BusConnection app_;
    BusConnection desktop_;
};

} // namespace brimlow::testing
