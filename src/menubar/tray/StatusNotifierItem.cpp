#include "menubar/tray/StatusNotifierItem.h"

#include "menubar/tray/StatusNotifierItemDBus.h"

#include "StatusNotifierWatcherProxy.h"

#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <atomic>
#include <unistd.h>

namespace brimlow {

namespace {

constexpr const char* appName = "Brimlow";

QString uniqueServiceName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(++counter);
}

} // namespace

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* parent)
    : StatusNotifierItem(std::move(bus), QString(), QStringLiteral("brimlow"), parent) {}

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, const QString& path, const QString& id,
                                       QObject* parent)
    : QObject(parent), bus_(std::move(bus)), path_(path.isEmpty() ? QString::fromLatin1(objectPath) : path),
      id_(id), ownsName_(path.isEmpty()), serviceName_(ownsName_ ? uniqueServiceName() : QString()) {
    registerStatusNotifierTypes();
    auto* exported = new StatusNotifierItemDBus(*this);
    if (!bus_.isConnected()) {
        return;
    }
    published_ = bus_.registerObject(path_, exported) && (!ownsName_ || bus_.registerService(serviceName_));
    if (!published_) {
        return;
    }
    if (!ownsName_) {
        serviceName_ = bus_.baseService();
    }
    watcherProxy_ = new StatusNotifierWatcherProxy(QString::fromLatin1(watcherService),
                                                   QString::fromLatin1(watcherPath), bus_, this);
    watcher_ = new QDBusServiceWatcher(QString::fromLatin1(watcherService), bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty()) {
                    setRegistered(false);
                } else {
                    registerWithWatcher();
                }
            });
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem() {
    if (published_) {
        if (ownsName_) {
            bus_.unregisterService(serviceName_);
        }
        bus_.unregisterObject(path_);
    }
}

void StatusNotifierItem::registerWithWatcher() {
    // A further item is known to the watcher by its path; the watcher takes the caller's name with it.
    const QString registered = ownsName_ ? serviceName_ : path_;
    auto* pending = new QDBusPendingCallWatcher(watcherProxy_->RegisterStatusNotifierItem(registered), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        setRegistered(!finished->isError());
    });
}

void StatusNotifierItem::setRegistered(bool registered) {
    registered_ = registered;
    emit registrationChanged(registered);
}

void StatusNotifierItem::setIcon(const StatusNotifierPixmaps& frames) {
    // A host fetches the bitmaps again for every notice; a frame like the last one needs none.
    if (icon_ == frames) {
        return;
    }
    icon_ = frames;
    emit iconChanged();
}

void StatusNotifierItem::setLabel(const QString& label) {
    if (label_ == label) {
        return;
    }
    label_ = label;
    if (labelShown_) {
        emit labelChanged(label_, QString::fromLatin1(StatusNotifierItemDBus::labelGuideText));
    }
    emit titleChanged();
    emit toolTipChanged();
}

void StatusNotifierItem::setLabelShown(bool shown) {
    if (labelShown_ == shown) {
        return;
    }
    labelShown_ = shown;
    if (!label_.isEmpty()) {
        emit labelChanged(shownLabel(), QString::fromLatin1(StatusNotifierItemDBus::labelGuideText));
    }
}

void StatusNotifierItem::setActive(bool active) {
    if (active_ == active) {
        return;
    }
    active_ = active;
    emit statusChanged(status());
}

QString StatusNotifierItem::status() const {
    return active_ ? QStringLiteral("Active") : QStringLiteral("Passive");
}

QString StatusNotifierItem::title() const {
    return label_.isEmpty() ? QString::fromLatin1(appName) : QString::fromLatin1(appName) + u' ' + label_;
}

StatusNotifierToolTip StatusNotifierItem::toolTip() const {
    return StatusNotifierToolTip{QString(), {}, QString::fromLatin1(appName), label_};
}

} // namespace brimlow
