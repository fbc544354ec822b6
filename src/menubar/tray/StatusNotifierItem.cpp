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
    : QObject(parent), bus_(std::move(bus)), serviceName_(uniqueServiceName()) {
    registerStatusNotifierTypes();
    auto* exported = new StatusNotifierItemDBus(*this);
    if (!bus_.isConnected()) {
        return;
    }
    published_ =
        bus_.registerObject(QString::fromLatin1(objectPath), exported) && bus_.registerService(serviceName_);
    if (!published_) {
        return;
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
        bus_.unregisterService(serviceName_);
        bus_.unregisterObject(QString::fromLatin1(objectPath));
    }
}

void StatusNotifierItem::registerWithWatcher() {
    auto* pending =
        new QDBusPendingCallWatcher(watcherProxy_->RegisterStatusNotifierItem(serviceName_), this);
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
    icon_ = frames;
    emit iconChanged();
}

void StatusNotifierItem::setLabel(const QString& label) {
    if (label_ == label) {
        return;
    }
    label_ = label;
    emit labelChanged(label_, QString::fromLatin1(StatusNotifierItemDBus::labelGuideText));
    emit titleChanged();
    emit toolTipChanged();
}

QString StatusNotifierItem::title() const {
    return label_.isEmpty() ? QString::fromLatin1(appName) : QString::fromLatin1(appName) + u' ' + label_;
}

StatusNotifierToolTip StatusNotifierItem::toolTip() const {
    return StatusNotifierToolTip{QString(), {}, QString::fromLatin1(appName), label_};
}

} // namespace brimlow
