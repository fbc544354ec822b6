#pragma once

#include "menubar/BrandPalette.h"

#include <QObject>
#include <QPalette>

namespace brimlow {

class HelperModel;
class PortalSettings;

// The one light or dark look of everything the application shows: the popover and its cards, the settings
// window, its sections, sheets and popups, and Qt's own dialogs and menus. A theme of "light" or "dark"
// decides alone; under "시스템 설정" the desktop's colour scheme as the settings portal tells it, and only
// while no portal has answered, the palette Qt took from the desktop. This is the only place the look is
// worked out: it is laid on the whole application (its palette), which every window inherits, so windows
// made later take it too and it follows the theme and the desktop live; views read it from their palette
// (appearanceOf) and set none that carries a look. One per process; when it goes, the application gets
// the desktop's palette back.
class AppAppearance : public QObject {
    Q_OBJECT
public:
    AppAppearance(HelperModel& model, PortalSettings& portal, QObject* parent = nullptr);
    ~AppAppearance() override;

    // What the desktop looks like (the portal, else Qt's palette): the panel icon's ink follows it.
    AppearanceMatch desktop() const;
    // The look the windows take now: the user's theme over the desktop's.
    AppearanceMatch current() const noexcept { return current_; }

signals:
    // The desktop's colour scheme changed.
    void desktopChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    HelperModel& model_;
    PortalSettings& portal_;
    // Qt's palette as the desktop gave it, before this replaced it.
    QPalette desktopPalette_;
    QPalette applied_;
    AppearanceMatch current_ = AppearanceMatch::none;
    bool applying_ = false;
};

} // namespace brimlow
