/*
 * Decides whether windows may be see-through by combining a compositor check, made once at
 * construction, with two contrast requests read over the session bus from the desktop settings
 * portal. The constructor reads both settings and then subscribes to the portal's SettingChanged
 * signal. settingChanged updates the matching flag and emits changed only when the combined answer
 * flips. The live path and the static test entry share the helpers that turn portal values into
 * flags, so both read values alike.
 */
#include "menubar/DesktopTransparency.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <xcb/xcb.h>

namespace brimlow {

namespace {

// The portal names and the two group/key pairs; settingChanged compares each incoming group and
// key against exactly these strings.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString contrastKey = QStringLiteral("contrast");
const QString a11yGroup = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString highContrastKey = QStringLiteral("high-contrast");

// The portal wraps values in one or two variants.
QVariant unwrap(QVariant value) {
    // Peels nested QDBusVariant layers until a plain value remains; a value that is not a
    // QDBusVariant comes back unchanged.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

std::optional<QVariant> readSetting(const QString& group, const QString& key) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << group << key;
    // A portal that does not answer promptly is taken as absent; the window must not wait for it.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
    // An error reply, a timeout after 500 ms and an empty reply all become no value, which the
    // callers treat as no request.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return unwrap(reply.arguments().constFirst());
}

bool contrastRequested(const std::optional<QVariant>& contrast) {
    // Only an integer equal to 1 counts; a missing value, a value of another type such as a
    // string, or any other number gives false.
    if (!contrast || (contrast->typeId() != QMetaType::UInt && contrast->typeId() != QMetaType::Int)) {
        return false;
    }
    return contrast->toUInt() == 1;
}

bool highContrastRequested(const std::optional<QVariant>& highContrast) {
    // Only a boolean true counts; an integer 1 under this key is not read as a request.
    return highContrast && highContrast->typeId() == QMetaType::Bool && highContrast->toBool();
}

} // namespace

DesktopTransparency::DesktopTransparency(QObject* parent)
    : QObject(parent), compositing_(compositorRunning()) {
    readPortal();
    QDBusConnection::sessionBus().connect(portalService, portalPath, settingsInterface,
                                          QStringLiteral("SettingChanged"), this,
                                          SLOT(settingChanged(QString, QString, QDBusVariant)));
}

bool DesktopTransparency::reducesTransparency(const std::optional<QVariant>& contrast,
                                              const std::optional<QVariant>& highContrast) noexcept {
    return contrastRequested(contrast) || highContrastRequested(highContrast);
}

void DesktopTransparency::readPortal() {
    if (!QDBusConnection::sessionBus().isConnected()) {
        return;
    }
    contrast_ = contrastRequested(readSetting(appearanceGroup, contrastKey));
    highContrast_ = highContrastRequested(readSetting(a11yGroup, highContrastKey));
}

void DesktopTransparency::settingChanged(const QString& group, const QString& key,
                                         const QDBusVariant& value) {
    // Comparing against the combined answer lets a change to one flag pass silently while the
    // other flag already asks for contrast.
    const bool before = reducedTransparency();
    if (group == appearanceGroup && key == contrastKey) {
        contrast_ = contrastRequested(unwrap(value.variant()));
    } else if (group == a11yGroup && key == highContrastKey) {
        highContrast_ = highContrastRequested(unwrap(value.variant()));
    } else {
        return;
    }
    if (reducedTransparency() != before) {
        emit changed();
    }
}

bool DesktopTransparency::compositorRunning() {
    const QString platform = QGuiApplication::platformName();
    // Wayland is taken as always composited, without asking the server.
    if (platform.startsWith(QLatin1String("wayland"))) {
        return true;
    }
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // No X11 connection, as on offscreen or other platforms, counts as no compositor.
    if (!connection) {
        return false;
    }
    int screen = 0;
    {
        // ":0.1" names screen 1; the default screen is 0.
        const QByteArray name = qgetenv("DISPLAY");
        const int dot = name.lastIndexOf('.');
        const int colon = name.lastIndexOf(':');
        // The screen number is read only when the last dot comes after the last colon: ":0.1"
        // gives 1, while "a.b:0" has its dot before the colon and keeps 0.
        if (dot > colon && colon >= 0) {
            screen = name.mid(dot + 1).toInt();
        }
    }
    const QByteArray atomName = "_NET_WM_CM_S" + QByteArray::number(screen);
    // only_if_exists is set, so an atom that no client ever created comes back as XCB_ATOM_NONE
    // and is not made here.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(atomName.size()), atomName.constData()),
        nullptr);
    if (!atom) {
        return false;
    }
    const xcb_atom_t selection = atom->atom;
    free(atom);
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    // A compositing manager owns the _NET_WM_CM_Sn selection; a failed reply or an owner of
    // XCB_NONE both mean not composited. Each xcb reply is released with free.
    const bool owned = owner && owner->owner != XCB_NONE;
    free(owner);
    return owned;
}

} // namespace brimlow
