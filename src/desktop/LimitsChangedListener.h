#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace brimlow {

// Receives the limits-changed signal that the status-line command sends on the session bus.
class LimitsChangedListener : public QObject {
    Q_OBJECT

public:
    // A listener on the session bus named by DBUS_SESSION_BUS_ADDRESS, on a connection of its own;
    // nothing when there is no such bus or it cannot be reached.
    static std::unique_ptr<LimitsChangedListener> listen();
    ~LimitsChangedListener() override;

signals:
    void received();

private slots:
    void onLimitsChanged();

private:
    explicit LimitsChangedListener(QString connectionName);

    QString connectionName_;
};

} // namespace brimlow
