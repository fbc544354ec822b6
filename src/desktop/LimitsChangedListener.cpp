#include "desktop/LimitsChangedListener.h"

#include "platform/LimitsChangedSignal.h"

#include <QDBusConnection>

#include <atomic>
#include <cstdlib>

namespace brimlow {

std::unique_ptr<LimitsChangedListener> LimitsChangedListener::listen() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        return nullptr;
    }
    // A connection of our own, to the address as it is now: the process-wide session connection
    // would keep the first bus it ever saw.
    static std::atomic<int> connections{0};
    const QString name = QStringLiteral("brimlow-limits-changed-%1").arg(++connections);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return nullptr;
    }
    std::unique_ptr<LimitsChangedListener> listener(new LimitsChangedListener(name));
    if (!bus.connect(QString(), QString::fromUtf8(LimitsChangedSignal::path),
                     QString::fromUtf8(LimitsChangedSignal::interface),
                     QString::fromUtf8(LimitsChangedSignal::member), listener.get(),
                     SLOT(onLimitsChanged()))) {
        return nullptr;
    }
    return listener;
}

LimitsChangedListener::LimitsChangedListener(QString connectionName)
    : connectionName_(std::move(connectionName)) {}

LimitsChangedListener::~LimitsChangedListener() {
    QDBusConnection::disconnectFromBus(connectionName_);
}

void LimitsChangedListener::onLimitsChanged() {
    emit received();
}

} // namespace brimlow
