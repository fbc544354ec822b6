/*
 * Keeps the application's palette at the look that the user's theme picks over the desktop's
 * appearance. It recomputes that look when the theme changes, when the portal's colour scheme
 * changes, or when some other code sets an application palette. The constructor keeps Qt's
 * starting palette as the desktop's. update() then lays the chosen view palette on the application
 * and records it in applied_, so the event filter can tell its own change from anyone else's.
 */
#include "menubar/AppAppearance.h"

#include "desktop/PortalSettings.h"
#include "menubar/ViewAppearance.h"
#include "model/HelperModel.h"

#include <QApplication>
#include <QEvent>

namespace brimlow {

AppAppearance::AppAppearance(HelperModel& model, PortalSettings& portal, QObject* parent)
    : QObject(parent), model_(model), portal_(portal), desktopPalette_(QGuiApplication::palette()) {
    connect(&model_, &HelperModel::appThemeChanged, this, &AppAppearance::update);
    connect(&portal_, &PortalSettings::colorSchemeChanged, this, [this] {
        update();
        emit desktopChanged();
    });
    qApp->installEventFilter(this);
    update();
}

AppAppearance::~AppAppearance() {
    if (qApp) {
        qApp->removeEventFilter(this);
        // The desktop palette is put back only if the application still carries this object's
        // palette, so a palette set later by other code is left in place.
        if (QGuiApplication::palette() == applied_) {
            QApplication::setPalette(desktopPalette_);
        }
    }
}

AppearanceMatch AppAppearance::desktop() const {
    if (const auto dark = portal_.prefersDark()) {
        return *dark ? AppearanceMatch::dark : AppearanceMatch::light;
    }
    return appearanceOf(desktopPalette_);
}

void AppAppearance::update() {
    const bool dark = model_.appTheme().popoverIsDark(desktop() == AppearanceMatch::dark);
    const AppearanceMatch look = dark ? AppearanceMatch::dark : AppearanceMatch::light;
    // The event filter checks both applying_ and applied_, so this palette is never taken for a
    // desktop one. The flag covers a change event that arrives during setPalette, and the copy
    // covers one that arrives afterwards.
    applying_ = true;
    QApplication::setPalette(viewPalette(look));
    applied_ = QGuiApplication::palette();
    applying_ = false;
    current_ = look;
}

bool AppAppearance::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the application, this sees every event: the type is the cheap test.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp && !applying_ &&
        QGuiApplication::palette() != applied_) {
        // Someone else gave the application a palette: take it as the desktop's, and lay the look over it.
        const AppearanceMatch before = desktop();
        desktopPalette_ = QGuiApplication::palette();
        // desktopChanged is sent only when the outside palette changes the desktop's match, for
        // example from light to dark. It is never sent while the portal answers, since desktop()
        // then ignores the palette.
        const bool desktopMoved = desktop() != before;
        update();
        if (desktopMoved) {
            emit desktopChanged();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace brimlow
