#include "menubar/tray/StatusItem.h"

#include "menubar/tray/StatusNotifierItem.h"

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace brimlow {

namespace {

// A host that does not know where the click was sends (0, 0).
std::optional<QRect> hostPosition(QPoint position) {
    if (position.isNull()) {
        return std::nullopt;
    }
    return QRect(position, QSize(1, 1));
}

QIcon iconFrom(const QList<QImage>& frames) {
    QIcon icon;
    for (const QImage& frame : frames) {
        icon.addPixmap(QPixmap::fromImage(frame));
    }
    return icon;
}

} // namespace

StatusItem::StatusItem(QDBusConnection bus, QObject* parent)
    : QObject(parent), item_(new StatusNotifierItem(std::move(bus), this)) {
    connect(item_, &StatusNotifierItem::activated, this,
            [this](QPoint position) { emit activated(hostPosition(position)); });
    connect(item_, &StatusNotifierItem::registrationChanged, this, &StatusItem::updateFallback);
    // With the item on the bus, the watcher's answer decides; without a bus, Qt's icon is all there is.
    if (!item_->isPublished()) {
        updateFallback();
    }
}

StatusItem::~StatusItem() = default;

bool StatusItem::usesFallback() const {
    return fallback_ != nullptr;
}

void StatusItem::setIcon(const QList<QImage>& frames) {
    frames_ = frames;
    StatusNotifierPixmaps pixmaps;
    for (const QImage& frame : frames) {
        pixmaps.append(StatusNotifierPixmap::fromImage(frame));
    }
    item_->setIcon(pixmaps);
    if (fallback_) {
        fallback_->setIcon(iconFrom(frames_));
    }
}

void StatusItem::setTitle(const QString& title) {
    item_->setLabel(title);
    if (fallback_) {
        fallback_->setToolTip(item_->title());
    }
}

void StatusItem::updateFallback() {
    if (item_->isRegistered()) {
        delete fallback_;
        fallback_ = nullptr;
        return;
    }
    if (fallback_) {
        return;
    }
    fallback_ = new QSystemTrayIcon(this);
    fallback_->setIcon(iconFrom(frames_));
    fallback_->setToolTip(item_->title());
    connect(fallback_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::MiddleClick) {
            return;
        }
        const QRect geometry = fallback_->geometry();
        emit activated(geometry.isValid() && !geometry.isEmpty() ? std::optional<QRect>(geometry)
                                                                 : std::nullopt);
    });
    fallback_->show();
}

} // namespace brimlow
