#include "app/SessionBusLoss.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace brimlow {

SessionBusLoss::SessionBusLoss(QDBusConnection& bus, QObject* parent) : QObject(parent) {
    // The bus library tells of a lost connection with this signal from the connection itself.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                SLOT(disconnected()));
}

void SessionBusLoss::disconnected() {
    Log::setup().info("the session bus went away; quitting");
    QCoreApplication::exit(0);
}

} // namespace brimlow
