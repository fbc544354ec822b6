#pragma once

#include "desktop/MainLoopBus.h"
#include "menubar/tray/StatusNotifierTypes.h"

#include <QObject>
#include <QPoint>
#include <QString>

namespace brimlow {

// Our tray item on the session bus: the org.kde.StatusNotifierItem interface with the icon as bitmaps,
// the percentage as a label that hosts show beside the icon, and clicks as signals. It registers with
// the org.kde.StatusNotifierWatcher whenever one is on the bus, so a host that restarts gets it back.
//
// The item is served on a MainLoopBus: hosts ask for the icon after each of its ten changes a second,
// and answering on the main thread, where the icon is drawn, costs the least.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static constexpr const char* interfaceName = "org.kde.StatusNotifierItem";
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";
    static constexpr const char* objectPath = "/StatusNotifierItem";
    // The widest label the item shows, so hosts can keep its room steady.
    static constexpr const char* labelGuideText = "100%";

    explicit StatusNotifierItem(MainLoopBus& bus, QObject* parent = nullptr);
    // A further item of the same process: published at `path` on the connection's own name (which the
    // first item's name shares a connection with) and registered with the watcher by that path, under
    // the host-visible `id`. It registers each time right after `leader` was taken, also when a new
    // watcher comes, so hosts that place items in the order they came put it after the leader.
    StatusNotifierItem(MainLoopBus& bus, const QString& path, const QString& id,
                       const StatusNotifierItem& leader, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // The bus name the item is published under, unique to this process (for an item published by its
    // path: the connection's own name, empty until the bus has given it).
    QString serviceName() const;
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

    // The host's calls, with the screen position it gives (often that of the click).
    void activate(int x, int y) { emit activated(QPoint(x, y)); }
    void secondaryActivate(int x, int y) { emit activated(QPoint(x, y)); }

signals:
    void activated(QPoint position);
    // After every answer of a watcher to a registration (true when it took the item) and when the
    // watcher leaves the bus (false).
    void registrationChanged(bool registered);

private:
    // Exports the object and asks for the item's own name; false when the bus refuses or is not there.
    bool publish();
    void registerWithWatcher();
    void setRegistered(bool registered);
    // Tells hosts that something changed (a member of the interface without arguments but the strings).
    void notify(const char* member, const std::vector<std::string>& strings = {});

    MainLoopBus& bus_;
    QString path_;
    QByteArray pathBytes_;
    QString id_;
    // Whether the item has a bus name of its own (the main item); a further item is known by its path.
    bool ownsName_;
    // The item's own bus name; empty for a further item.
    QString ownName_;
    MainLoopBus::Slot object_;
    // The main item's watch on the watcher's owner; a further item follows its leader instead.
    MainLoopBus::Slot watcherOwner_;
    MainLoopBus::Slot registration_;
    bool published_ = false;
    bool registered_ = false;
    StatusNotifierPixmaps icon_;
    QString label_;
    bool labelShown_ = true;
    bool active_ = true;
};

} // namespace brimlow
