#include "menubar/tray/StatusItem.h"

#include "desktop/MainLoopBus.h"
#include "menubar/tray/StatusNotifierItem.h"
#include "menubar/tray/TitleIcon.h"
#include "menubar/tray/TrayHost.h"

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

StatusItem::StatusItem(const QString& busAddress, QObject* parent)
    : QObject(parent), bus_(std::make_unique<MainLoopBus>(busAddress)),
      item_(std::make_unique<StatusNotifierItem>(*bus_)), host_(std::make_unique<TrayHost>(*bus_)) {
    connect(item_.get(), &StatusNotifierItem::activated, this,
            [this](QPoint position) { emit activated(hostPosition(position)); });
    connect(item_.get(), &StatusNotifierItem::registrationChanged, this, &StatusItem::updateFallback);
    // Each registration may be with another host (a panel restarted, or replaced by another).
    connect(item_.get(), &StatusNotifierItem::registrationChanged, this, [this](bool registered) {
        if (registered) {
            host_->probe();
        }
    });
    connect(host_.get(), &TrayHost::found, this,
            [this](const QString&, bool drawsLabel) { useHost(drawsLabel); });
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
    title_ = title;
    item_->setLabel(title);
    if (fallback_) {
        fallback_->setToolTip(item_->title());
    }
    updateTitleItem();
}

void StatusItem::setTitleInk(const QColor& ink) {
    if (titleInk_ == ink) {
        return;
    }
    titleInk_ = ink;
    updateTitleItem();
}

void StatusItem::useHost(bool drawsLabel) {
    hostDrawsLabel_ = drawsLabel;
    item_->setLabelShown(drawsLabel);
    if (!drawsLabel && !titleItem_) {
        // Registered after the gauge every time, so hosts place it after (beside) the gauge.
        titleItem_ = std::make_unique<StatusNotifierItem>(*bus_, QString::fromLatin1(titleItemPath),
                                                          QString::fromLatin1(titleItemId), *item_);
        titleItem_->setLabelShown(false);
        connect(titleItem_.get(), &StatusNotifierItem::activated, this,
                [this](QPoint position) { emit activated(hostPosition(position)); });
    }
    updateTitleItem();
}

void StatusItem::updateTitleItem() {
    if (!titleItem_) {
        return;
    }
    // The item stays on the bus once made (a host only forgets an item whose connection ends); with
    // nothing to show, or a host that draws the label itself, it asks to be hidden.
    titleItem_->setIcon(
        {StatusNotifierPixmap::fromImage(renderTitleIcon(title_, titleInk_, titleIconPixels))});
    titleItem_->setLabel(title_);
    titleItem_->setActive(!hostDrawsLabel_ && !title_.isEmpty());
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
