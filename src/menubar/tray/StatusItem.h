#pragma once

#include "menubar/tray/StatusNotifierTypes.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

class QSystemTrayIcon;

namespace brimlow {

class MainLoopBus;
class StatusNotifierItem;
class TrayHost;

// Where the application shows itself in the panel: our StatusNotifierItem while a watcher takes it,
// else Qt's own tray icon (icon only, the percentage in its tooltip), so that trays without the D-Bus
// protocol still show the gauge.
//
// The percentage goes beside the icon in the host's own label where the host draws labels. Most panels
// (xfce4-panel, lxqt-panel, Plasma) draw none and fit every item into a square, so there a second item
// right after the gauge shows the percentage as its icon, and the first item's label is withheld: the
// number never shows twice.
class StatusItem : public QObject {
    Q_OBJECT
public:
    // On the bus at `busAddress` (a D-Bus address); the session bus when empty.
    explicit StatusItem(const QString& busAddress = QString(), QObject* parent = nullptr);
    ~StatusItem() override;

    // Frames of the current icon, smallest first.
    void setIcon(const QList<QImage>& frames);
    // The percentage beside the icon; empty shows the icon alone.
    void setTitle(const QString& title);
    // The panel's label colour, for the percentage drawn as an icon.
    void setTitleInk(const QColor& ink);
    // Whether the tray host draws labels (asked of the bus at every registration; tests set it).
    void useHost(bool drawsLabel);

    // Whether Qt's tray icon stands in for the D-Bus item right now.
    bool usesFallback() const;
    // The D-Bus item (always made, registered only while a watcher exists).
    StatusNotifierItem& notifierItem() const { return *item_; }
    // The item that shows the percentage as its icon; absent while the host draws labels.
    StatusNotifierItem* titleItem() const { return titleItem_.get(); }

    // The object path and host id of the percentage item.
    static constexpr const char* titleItemPath = "/StatusNotifierItem/Percentage";
    static constexpr const char* titleItemId = "brimlow-percentage";
    // The pixel size of its icon, as the gauge's.
    static constexpr int titleIconPixels = 40;

signals:
    // A click on the item. `at` is the screen rectangle to place the popover at: the position the host
    // gave, else the tray icon's geometry; absent when neither is known.
    void activated(std::optional<QRect> at);

private:
    void updateFallback();
    void updateTitleItem();

    // The items' own connection; declared first, so that the items and the host probe end before it.
    std::unique_ptr<MainLoopBus> bus_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<TrayHost> host_;
    std::unique_ptr<StatusNotifierItem> titleItem_;
    bool hostDrawsLabel_ = true;
    QString title_;
    QColor titleInk_{0, 0, 0, 217};
    QSystemTrayIcon* fallback_ = nullptr;
    QList<QImage> frames_;
};

} // namespace brimlow
