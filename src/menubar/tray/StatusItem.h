#pragma once

#include "menubar/tray/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <optional>

class QSystemTrayIcon;

namespace brimlow {

class StatusNotifierItem;

// Where the application shows itself in the panel: our StatusNotifierItem while a watcher takes it,
// else Qt's own tray icon (icon only, the percentage in its tooltip), so that trays without the D-Bus
// protocol still show the gauge.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QDBusConnection bus, QObject* parent = nullptr);
    ~StatusItem() override;

    // Frames of the current icon, smallest first.
    void setIcon(const QList<QImage>& frames);
    // The percentage beside the icon; empty shows the icon alone.
    void setTitle(const QString& title);

    // Whether Qt's tray icon stands in for the D-Bus item right now.
    bool usesFallback() const;
    // The D-Bus item (always made, registered only while a watcher exists).
    StatusNotifierItem& notifierItem() const { return *item_; }

signals:
    // A click on the item. `at` is the screen rectangle to place the popover at: the position the host
    // gave, else the tray icon's geometry; absent when neither is known.
    void activated(std::optional<QRect> at);

private:
    void updateFallback();

    StatusNotifierItem* item_;
    QSystemTrayIcon* fallback_ = nullptr;
    QList<QImage> frames_;
};

} // namespace brimlow
