/*
 * Declares the adaptor that QtDBus exports beside a StatusNotifierItem. The Q_PROPERTY entries
 * give the interface's property names, each read by a getter that either forwards to the item or
 * returns a fixed value. The public slots become the interface's methods, and the signals become
 * its change notices. The getters run each time a host reads a property, so forwarded values are
 * the item's current ones.
 */
#pragma once

#include "menubar/tray/StatusNotifierTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>

namespace brimlow {

class StatusNotifierItem;

// The org.kde.StatusNotifierItem interface of a StatusNotifierItem, as QtDBus exports and introspects
// it. Hosts read the properties and call the methods; everything is forwarded to the item.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(brimlow::StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(brimlow::StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(brimlow::StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(brimlow::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    // The widest label the item shows, so hosts can keep its room steady.
    static constexpr const char* labelGuideText = "100%";

    // The item becomes the adaptor's Qt parent and is also kept in item_.
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const;
    QString status() const;
    // WindowId and XAyatanaOrderingIndex both report zero.
    int windowId() const { return 0; }
    // Shared by IconThemePath, IconName, OverlayIconName, AttentionIconName and
    // AttentionMovieName, so every named icon reads empty and IconPixmap is the only icon the
    // interface gives.
    QString emptyText() const { return {}; }
    StatusNotifierPixmaps iconPixmap() const;
    // An empty list for both OverlayIconPixmap and AttentionIconPixmap.
    StatusNotifierPixmaps noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const;
    // No menu: a click toggles the popover instead.
    bool itemIsMenu() const { return false; }
    // A fixed path that goes with ItemIsMenu being false; this class exports nothing at it.
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }
    QString label() const;
    QString labelGuide() const { return QString::fromLatin1(labelGuideText); }
    uint orderingIndex() const { return 0; }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewTitle();
    void NewIcon();
    // NewAttentionIcon and NewOverlayIcon are part of the interface, but the constructor connects
    // nothing to them.
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    // Not owned: the item is the adaptor's parent and outlives it.
    StatusNotifierItem* item_;
};

} // namespace brimlow
