#pragma once

#include "menubar/tray/StatusNotifierTypes.h"

#include <QDBusObjectPath>
#include <QObject>
#include <QString>

namespace brimlow {

class StatusNotifierItem;

// The item as hosts see it on the bus: the object registered at the item's path, under the adaptor that
// qdbusxml2cpp makes from desktop/dbus/org.kde.StatusNotifierItem.xml. The adaptor reads these
// properties by their D-Bus names, calls these methods and relays the signals of the same name;
// everything is answered from, or forwarded to, the item.
class StatusNotifierItemDBus : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Category READ category CONSTANT)
    Q_PROPERTY(QString Id READ id CONSTANT)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId CONSTANT)
    Q_PROPERTY(QString IconThemePath READ emptyText CONSTANT)
    Q_PROPERTY(QString IconName READ emptyText CONSTANT)
    Q_PROPERTY(brimlow::StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText CONSTANT)
    Q_PROPERTY(brimlow::StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps CONSTANT)
    Q_PROPERTY(QString AttentionIconName READ emptyText CONSTANT)
    Q_PROPERTY(brimlow::StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps CONSTANT)
    Q_PROPERTY(QString AttentionMovieName READ emptyText CONSTANT)
    Q_PROPERTY(brimlow::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu CONSTANT)
    Q_PROPERTY(QDBusObjectPath Menu READ menu CONSTANT)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide CONSTANT)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex CONSTANT)

public:
    // The widest label the item shows, so hosts can keep its room steady.
    static constexpr const char* labelGuideText = "100%";

    // A child of `item`, with the generated adaptor as its own child.
    explicit StatusNotifierItemDBus(StatusNotifierItem& item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const;
    QString status() const;
    int windowId() const { return 0; }
    QString emptyText() const { return {}; }
    StatusNotifierPixmaps iconPixmap() const;
    StatusNotifierPixmaps noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const;
    // No menu: a click toggles the popover instead.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }
    QString label() const;
    QString labelGuide() const { return QString::fromLatin1(labelGuideText); }
    uint orderingIndex() const { return 0; }

    // The host's calls.
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    // Only the item's own notices; the attention and overlay signals are never sent.
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    StatusNotifierItem& item_;
};

} // namespace brimlow
