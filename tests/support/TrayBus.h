#pragma once

#include "support/PrivateSessionBus.h"
#include "support/QtEventLoop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QString>
#include <atomic>

namespace brimlow::testing {

// A private session bus and two connections to it: one for the application's side, one for the
// desktop's (panel, portal, screensaver), as two processes would have.
class TrayBus {
public:
    TrayBus() : app_(connect(QStringLiteral("application"))), desktop_(connect(QStringLiteral("desktop"))) {}
    ~TrayBus() {
        QDBusConnection::disconnectFromBus(app_.name());
        QDBusConnection::disconnectFromBus(desktop_.name());
    }

    // The bus's address, for connections of other kinds than QtDBus's.
    QString address() const { return QString::fromStdString(bus_.address()); }
    QDBusConnection& app() { return app_; }
    QDBusConnection& desktop() { return desktop_; }

    // Calls a method from the desktop's side and runs the event loop until the answer is in (a blocking
    // call would stall: both sides live on this thread).
    QDBusMessage call(const QDBusMessage& message) {
        QDBusPendingCall pending = desktop_.asyncCall(message);
        runEventLoopUntil([&] { return pending.isFinished(); });
        return pending.reply();
    }

private:
    QDBusConnection connect(const QString& role) {
        static std::atomic<int> counter{0};
        return QDBusConnection::connectToBus(QString::fromStdString(bus_.address()),
                                             role + QString::number(++counter));
    }

    PrivateSessionBus bus_;
    QDBusConnection app_;
    QDBusConnection desktop_;
};

} // namespace brimlow::testing
