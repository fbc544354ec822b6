/*
 * Decides once, at construction, whether a compositor draws the windows, and passes the shared
 * settings reader's reduced-transparency value and its change notices through unchanged. On X11
 * the answer comes from whether anyone owns the screen's compositing-manager selection.
 */
#include "desktop/DesktopTransparency.h"

#include "desktop/PortalSettings.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

namespace brimlow {

DesktopTransparency::DesktopTransparency(PortalSettings& portal, QObject* parent)
    : QObject(parent), portal_(portal), compositing_(compositorRunning()) {
    // Only the settings signal is forwarded; the compositor is not looked for again when it fires.
    connect(&portal_, &PortalSettings::reducedTransparencyChanged, this, &DesktopTransparency::changed);
}

bool DesktopTransparency::reducedTransparency() const {
    return portal_.reducedTransparency();
}

bool DesktopTransparency::compositorRunning() {
    const QString platform = QGuiApplication::platformName();
    // Wayland platform names count as composited without asking the display server.
    if (platform.startsWith(QLatin1String("wayland"))) {
        return true;
    }
    // With no application or no X11 native interface, as on offscreen, there is no connection and
    // the answer is false.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return false;
    }
    int screen = 0;
    {
        // ":0.1" names screen 1; the default screen is 0.
        const QByteArray name = qgetenv("DISPLAY");
        const int dot = name.lastIndexOf('.');
        const int colon = name.lastIndexOf(':');
        // ":0.1" gives colon 1 and dot 2, so screen 1; a host name whose dot comes before the
        // colon leaves screen 0.
        if (dot > colon && colon >= 0) {
            screen = name.mid(dot + 1).toInt();
        }
    }
    // Screen 1 gives "_NET_WM_CM_S1".
    const QByteArray atomName = "_NET_WM_CM_S" + QByteArray::number(screen);
    // only_if_exists is 1, so an unknown name comes back as XCB_ATOM_NONE instead of being
    // created.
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
    const bool owned = owner && owner->owner != XCB_NONE;
    free(owner);
    return owned;
}

} // namespace brimlow
