#pragma once

#include "desktop/PortalSettings.h"
#include "menubar/AppAppearance.h"

#include <QDBusConnection>

namespace brimlow::testing {

// The application's look, as the running application lays it: no portal here, so Qt's palette stands for
// the desktop's. Views take the theme only from it.
struct ApplicationLook {
    explicit ApplicationLook(HelperModel& model) : look(model, portal) {}
    PortalSettings portal{QDBusConnection(QStringLiteral("no session bus"))};
    AppAppearance look;
};

} // namespace brimlow::testing
