#pragma once

#include <QObject>

class QDBusConnection;

namespace brimlow {

// Ends the application when its session bus connection is lost, as the end of a desktop session
// would: without the bus there is no tray item and no single-instance guard, so staying alive would
// only poll unseen. The event loop returns normally, so everything is saved and closed on the way out.
class SessionBusLoss : public QObject {
    Q_OBJECT
public:
    explicit SessionBusLoss(QDBusConnection& bus, QObject* parent = nullptr);

private slots:
    void disconnected();
};

} // namespace brimlow
