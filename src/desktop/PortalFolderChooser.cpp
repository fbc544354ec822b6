/*
 * Asks the desktop portal's FileChooser to pick one folder without waiting. open sends OpenFile
 * and listens for the Response signal on the request object; onResponse turns that signal into
 * chosen or cancelled. An error reply to the call itself, or no bus, gives unavailable.
 * requestPath_ is the shared state: listen sets it, and stopListening clears it and drops the
 * match. open returns at once while isOpen() holds.
 */
#include "desktop/PortalFolderChooser.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>
#include <QUrl>

namespace brimlow {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
// The request may wait for the portal to start; the user's choosing itself is not bounded.
constexpr int requestTimeoutMs = 10'000;

} // namespace

PortalFolderChooser::PortalFolderChooser(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

void PortalFolderChooser::open(const QString& parentWindow, const QString& title,
                               const QString& startFolder) {
    if (isOpen()) {
        return;
    }
    if (!bus_.isConnected()) {
        emit unavailable();
        return;
    }
    // The portal answers on a request object named after our bus name and this token; listening before
    // asking makes sure no answer is missed.
    const QString token = QStringLiteral("brimlow%1").arg(QRandomGenerator::global()->generate());
    // A base service ":1.42" gives "1_42", so the path ends ".../request/1_42/brimlow" plus the
    // random number.
    QString sender = bus_.baseService().mid(1);
    sender.replace(u'.', u'_');
    listen(portalPath + QStringLiteral("/request/") + sender + u'/' + token);

    // The portal takes the folder as bytes ending in a NUL, in the local 8-bit encoding.
    QByteArray folder = startFolder.toLocal8Bit();
    folder.append('\0');
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("directory"), true},
                              {QStringLiteral("modal"), true},
                              {QStringLiteral("current_folder"), folder}};
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                                                       QStringLiteral("org.freedesktop.portal.FileChooser"),
                                                       QStringLiteral("OpenFile"));
    call << parentWindow << title << options;
    // Parented to this chooser, so the watcher and its lambda go away together with it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, requestTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        // With the call refused no Response will come, so the match is removed before reporting.
        if (reply.isError()) {
            stopListening();
            emit unavailable();
            return;
        }
        // An older portal names the request object itself (unless it has answered already).
        if (isOpen() && reply.value().path() != requestPath_) {
            stopListening();
            listen(reply.value().path());
        }
    });
}

void PortalFolderChooser::onResponse(uint response, const QVariantMap& results) {
    // Each request answers once, so the match is dropped before anything is emitted.
    stopListening();
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    const QString folder = uris.isEmpty() ? QString() : QUrl(uris.first()).toLocalFile();
    // Response 0 is success; any other code, or a URI with no local path such as a non-file URI,
    // counts as cancelled.
    if (response == 0 && !folder.isEmpty()) {
        emit chosen(folder);
    } else {
        emit cancelled();
    }
}

void PortalFolderChooser::listen(const QString& path) {
    requestPath_ = path;
    bus_.connect(portalService, requestPath_, requestInterface, QStringLiteral("Response"), this,
                 SLOT(onResponse(uint, QVariantMap)));
}

void PortalFolderChooser::stopListening() {
    // An empty path means nothing is being listened to, so a second call does nothing.
    if (requestPath_.isEmpty()) {
        return;
    }
    bus_.disconnect(portalService, requestPath_, requestInterface, QStringLiteral("Response"), this,
                    SLOT(onResponse(uint, QVariantMap)));
    requestPath_.clear();
}

} // namespace brimlow
