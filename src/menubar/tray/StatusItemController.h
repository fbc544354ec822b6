#pragma once

#include "menubar/BrandPalette.h"
#include "menubar/MenuContent.h"
#include "menubar/tray/StatusIconAnimator.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

namespace brimlow {

class AppAppearance;
class DesktopTransparency;
class HelperModel;
class PopoverWindow;
class PortalSettings;
class SessionActivity;
class StatusItem;

// What a StatusItemController talks to; the defaults are the real session and system buses and clocks.
struct StatusItemEnvironment {
    QDBusConnection sessionBus = QDBusConnection::sessionBus();
    QDBusConnection systemBus = QDBusConnection::systemBus();
    // The D-Bus address the tray item is served at (on a connection of its own); empty: the session bus.
    QString trayBusAddress;
    // Seconds on a clock that wall-clock changes don't move; empty: the steady clock.
    StatusIconAnimator::Uptime uptime;
    // Builds the popover content with the controller's actions; empty: MenuContent.
    std::function<QWidget*(MenuContent::Actions)> makeContent;
};

// The application's presence in the panel: the tray item with the animated gauge icon and the
// percentage, and the popover with the menu content that a click on it opens. It animates the icon only
// while somebody can see it move, follows the desktop's light or dark look for the icon and the user's
// theme for the popover, and refreshes the model before the popover opens. Made once by the application
// delegate and kept for the life of the process; its desktop settings reader, window transparency and
// application look are the process's only ones, shared with the other windows.
class StatusItemController : public QObject {
    Q_OBJECT
public:
    using Environment = StatusItemEnvironment;

    // The time after a close within which a click does not open the popover again: the click that
    // closed it by landing outside must not reopen it.
    static constexpr double reopenGuardSeconds = 0.3;

    StatusItemController(HelperModel& model, std::function<void()> openSetup, Environment environment = {},
                         QObject* parent = nullptr);
    ~StatusItemController() override;

    // Opens the popover at the anchor (a screen rectangle; absent: the cursor), or closes it when shown.
    void toggle(std::optional<QRect> anchor);
    // Builds the popover's content unless it exists. The first opening does so: until then the process
    // carries none of the content's widgets, fonts and texts.
    void preparePopover();
    bool isPopoverShown() const;

    // What "system" resolves to: the portal's colour scheme, else the palette Qt took from the desktop.
    AppearanceMatch systemAppearance() const;

    StatusItem& statusItem() const { return *statusItem_; }
    StatusIconAnimator& animator() const { return *animator_; }
    // The popover window; its content is there once the popover was opened or prepared.
    PopoverWindow& popover() const { return *popover_; }
    PortalSettings& portal() const { return *portal_; }
    DesktopTransparency& transparency() const { return *transparency_; }
    // The look every window of the application takes, the popover and the settings window alike: laid on
    // the application's palette, which the windows inherit.
    AppAppearance& appearance() const { return *appearance_; }

private:
    void applyDesktopState();
    void updateTitle();

    HelperModel& model_;
    StatusIconAnimator::Uptime uptime_;
    PortalSettings* portal_;
    DesktopTransparency* transparency_;
    AppAppearance* appearance_;
    SessionActivity* session_;
    StatusIconAnimator* animator_;
    StatusItem* statusItem_;
    std::unique_ptr<PopoverWindow> popover_;
    std::function<QWidget*(MenuContent::Actions)> makeContent_;
    std::function<void()> openSetup_;
    double popoverClosedAt_;
};

} // namespace brimlow
