#include "desktop/LimitsChangedListener.h"

#include "platform/LimitsChangedSignal.h"
#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusError>

#include <cstdlib>

namespace brimlow {

std::unique_ptr<LimitsChangedListener> LimitsChangedListener::listen() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        return nullptr;
    }
    // The connection the application already has. A connection of our own to the address would be one
    // more that a bus at its limits can refuse, and QtDBus drops a refused connection to an address
    // without closing it, which libdbus answers by aborting the process.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Log::setup().error("limits-changed signals are not received: the session bus is not reachable (" +
                           bus.lastError().message().toStdString() + ")");
        return nullptr;
    }
    std::unique_ptr<LimitsChangedListener> listener(new LimitsChangedListener());
    if (!bus.connect(QString(), QString::fromUtf8(LimitsChangedSignal::path),
                     QString::fromUtf8(LimitsChangedSignal::interface),
                     QString::fromUtf8(LimitsChangedSignal::member), listener.get(),
                     SLOT(onLimitsChanged()))) {
        Log::setup().error("limits-changed signals are not received: the session bus refused the match (" +
                           bus.lastError().message().toStdString() + ")");
        return nullptr;
    }
    return listener;
}

void LimitsChangedListener::onLimitsChanged() {
    emit received();
}

} // namespace brimlow
