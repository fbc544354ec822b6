#pragma once

#include "menubar/tray/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QPoint>
#include <QString>

class QDBusServiceWatcher;
class StatusNotifierWatcherProxy;

namespace brimlow {

// Our tray item on the session bus: the org.kde.StatusNotifierItem interface with the icon as bitmaps,
// the percentage as a label that hosts show beside the icon, and clicks as signals. It registers with
// the org.kde.StatusNotifierWatcher whenever one is on the bus, so a host that restarts gets it back.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";
    static constexpr const char* objectPath = "/StatusNotifierItem";

    explicit StatusNotifierItem(QDBusConnection bus, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // The bus name the item is published under, unique to this process.
    const QString& serviceName() const { return serviceName_; }
    // The object and its name are on the bus.
    bool isPublished() const { return published_; }
    // The last registration with a watcher succeeded and that watcher is still there.
    bool isRegistered() const { return registered_; }

    // Frames of one icon at several sizes; the host picks the size it needs.
    void setIcon(const StatusNotifierPixmaps& frames);
    // The label beside the icon (the percentage), possibly empty.
    void setLabel(const QString& label);

    // What the bus reads.
    const StatusNotifierPixmaps& icon() const { return icon_; }
    const QString& label() const { return label_; }
    QString title() const;
    StatusNotifierToolTip toolTip() const;

    // The host's calls, with the screen position it gives (often that of the click).
    void activate(int x, int y) { emit activated(QPoint(x, y)); }
    void secondaryActivate(int x, int y) { emit activated(QPoint(x, y)); }

signals:
    void activated(QPoint position);
    // After every answer of a watcher to a registration (true when it took the item) and when the
    // watcher leaves the bus (false).
    void registrationChanged(bool registered);

    // Change notices the adaptor relays to the bus.
    void iconChanged();
    void titleChanged();
    void toolTipChanged();
    void labelChanged(const QString& label, const QString& guide);

private:
    void registerWithWatcher();
    void setRegistered(bool registered);

    QDBusConnection bus_;
    QString serviceName_;
    QDBusServiceWatcher* watcher_ = nullptr;
    // Calls the watcher without waiting for it (the interface is in desktop/dbus).
    StatusNotifierWatcherProxy* watcherProxy_ = nullptr;
    bool published_ = false;
    bool registered_ = false;
    StatusNotifierPixmaps icon_;
    QString label_;
};

} // namespace brimlow
