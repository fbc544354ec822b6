#pragma once

#include <QObject>

#include <memory>

namespace brimlow {

// Receives the limits-changed signal that the status-line command sends on the session bus.
class LimitsChangedListener : public QObject {
    Q_OBJECT

public:
    // A listener on the application's own session-bus connection, when DBUS_SESSION_BUS_ADDRESS names
    // a bus; nothing when it names none, or the bus cannot be reached or refuses (said in the log).
    // The subscription ends with the listener.
    static std::unique_ptr<LimitsChangedListener> listen();

signals:
    void received();

private slots:
    void onLimitsChanged();

private:
    LimitsChangedListener() = default;
};

} // namespace brimlow
