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
    // A further item of the same process: published at `path` on the connection's own name (which the
    // first item's name shares a connection with) and registered with the watcher by that path, under
    // the host-visible `id`.
    StatusNotifierItem(QDBusConnection bus, const QString& path, const QString& id,
                       QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // The bus name the item is published under, unique to this process (for an item published by its
    // path: the connection's own name).
    const QString& serviceName() const { return serviceName_; }
    // The object and its name are on the bus.
    bool isPublished() const { return published_; }
    // The last registration with a watcher succeeded and that watcher is still there.
    bool isRegistered() const { return registered_; }

    // Frames of one icon at several sizes; the host picks the size it needs.
    void setIcon(const StatusNotifierPixmaps& frames);
    // The label beside the icon (the percentage), possibly empty.
    void setLabel(const QString& label);
    // Whether hosts are given the label to draw (it stays in the title and tooltip either way).
    void setLabelShown(bool shown);
    // An item with nothing to show asks hosts to hide it ("Passive").
    void setActive(bool active);

    // What the bus reads.
    const StatusNotifierPixmaps& icon() const { return icon_; }
    const QString& label() const { return label_; }
    // What hosts read as the label: the label while it is shown, else nothing.
    QString shownLabel() const { return labelShown_ ? label_ : QString(); }
    const QString& id() const { return id_; }
    QString status() const;
    // The object path the item is published at.
    const QString& path() const { return path_; }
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
    void statusChanged(const QString& status);

private:
    void registerWithWatcher();
    void setRegistered(bool registered);

    QDBusConnection bus_;
    QString path_;
    QString id_;
    // Whether the item has a bus name of its own (the main item); a further item is known by its path.
    bool ownsName_;
    // The name hosts reach the item at: its own, or the connection's unique name for a further item.
    QString serviceName_;
    QDBusServiceWatcher* watcher_ = nullptr;
    // Calls the watcher without waiting for it (the interface is in desktop/dbus).
    StatusNotifierWatcherProxy* watcherProxy_ = nullptr;
    bool published_ = false;
    bool registered_ = false;
    StatusNotifierPixmaps icon_;
    QString label_;
    bool labelShown_ = true;
    bool active_ = true;
};

} // namespace brimlow
