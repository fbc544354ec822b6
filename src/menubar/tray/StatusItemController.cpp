/*
 * Builds and wires the tray presence. The constructor makes the desktop readers, the icon
 * animator, the tray item and the popover. It then routes the animator's frames to the item, the
 * item's clicks to toggle, and the model's title and gauge to the item and the animator. A desktop
 * look change, a reduce-motion change and a session change all run applyDesktopState, which pushes
 * the current values into the animator and the item's label ink. toggle closes a shown popover,
 * ignores a click that comes within the guard after a close, and otherwise refreshes the model,
 * builds the content once and shows the popover.
 */
#include "menubar/tray/StatusItemController.h"

#include "desktop/DesktopTransparency.h"
#include "desktop/PortalSettings.h"
#include "desktop/SessionActivity.h"
#include "menubar/AppAppearance.h"
#include "menubar/ViewAppearance.h"
#include "menubar/tray/PopoverWindow.h"
#include "menubar/tray/StatusItem.h"
#include "model/HelperModel.h"

#include <limits>

namespace brimlow {

// Members are made in their declaration order, so portal_ exists before transparency_ and
// appearance_ take it, and uptime_ exists before the animator gets it. popoverClosedAt_ starts at
// minus infinity, so the first click's elapsed time is infinite and always passes the reopen
// guard.
StatusItemController::StatusItemController(HelperModel& model, std::function<void()> openSetup,
                                           Environment environment, QObject* parent)
    : QObject(parent), model_(model),
      uptime_(environment.uptime ? environment.uptime
                                 : StatusIconAnimator::Uptime(StatusIconAnimator::steadyUptime)),
      portal_(new PortalSettings(environment.sessionBus, this)),
      transparency_(new DesktopTransparency(*portal_, this)),
      appearance_(new AppAppearance(model, *portal_, this)),
      session_(new SessionActivity(environment.systemBus, environment.sessionBus, this)),
      animator_(new StatusIconAnimator(uptime_, {}, this)),
      statusItem_(new StatusItem(environment.trayBusAddress, this)),
      popover_(std::make_unique<PopoverWindow>(transparency_)),
      makeContent_(environment.makeContent ? std::move(environment.makeContent)
                                           : [&model](MenuContent::Actions actions) -> QWidget* {
          return new MenuContent(model, std::move(actions));
      }),
      openSetup_(std::move(openSetup)), popoverClosedAt_(-std::numeric_limits<double>::infinity()) {
    // The close time is taken on the same clock that toggle reads, so the two values can be
    // subtracted.
    connect(popover_.get(), &PopoverWindow::closing, this, [this] { popoverClosedAt_ = uptime_(); });

    connect(animator_, &StatusIconAnimator::frameReady, statusItem_, &StatusItem::setIcon);
    // The animator drew its first frame before anyone listened, and does not send an equal one again.
    statusItem_->setIcon(animator_->lastImages());
    connect(statusItem_, &StatusItem::activated, this, &StatusItemController::toggle);

    // All three sources run the same full re-apply, so a change in any one also brings the others
    // up to date.
    connect(appearance_, &AppAppearance::desktopChanged, this, &StatusItemController::applyDesktopState);
    connect(portal_, &PortalSettings::reduceMotionChanged, this, &StatusItemController::applyDesktopState);
    connect(session_, &SessionActivity::changed, this, &StatusItemController::applyDesktopState);

    connect(&model_, &HelperModel::menuTitleChanged, this, &StatusItemController::updateTitle);
    connect(&model_, &HelperModel::menuGaugeChanged, this,
            [this] { animator_->setGauge(model_.menuGauge()); });

    // The signals only report later changes, so the current title, desktop state and gauge are
    // pushed once here.
    updateTitle();
    applyDesktopState();
    animator_->setGauge(model_.menuGauge());
}

StatusItemController::~StatusItemController() = default;

void StatusItemController::toggle(std::optional<QRect> anchor) {
    if (popover_->isVisible()) {
        popover_->close();
        return;
    }
    // Example: a popover that closed at 10.0 s ignores a click at 10.2 s (0.2 ≤ 0.3) and opens on
    // a click at 10.4 s.
    if (uptime_() - popoverClosedAt_ <= reopenGuardSeconds) {
        return;
    }
    // The model is refreshed before the content exists, so newly built content starts from fresh
    // data.
    model_.refresh();
    preparePopover();
    popover_->showAt(anchor);
}

void StatusItemController::preparePopover() {
    if (popover_->content()) {
        return;
    }
    // The content's settings action closes the popover first, while the controller still exists.
    QPointer<StatusItemController> self(this);
    MenuContent::Actions actions;
    // The action holds its own copy of openSetup_, so it can still call it after the controller is
    // gone. In that case self is null and only the close is skipped.
    actions.openSetup = [self, openSetup = openSetup_] {
        if (self) {
            self->popover_->close();
        }
        if (openSetup) {
            openSetup();
        }
    };
    QWidget* content = makeContent_(std::move(actions));
    popover_->setContent(content);
    // Only MenuContent reports size changes. Widgets from a custom makeContent keep whatever size
    // the popover gives them.
    if (auto* menu = qobject_cast<MenuContent*>(content)) {
        connect(menu, &MenuContent::preferredSizeChanged, popover_.get(), &PopoverWindow::adoptContentSize);
    }
}

bool StatusItemController::isPopoverShown() const {
    return popover_->isVisible();
}

AppearanceMatch StatusItemController::systemAppearance() const {
    return appearance_->desktop();
}

void StatusItemController::applyDesktopState() {
    // The icon follows the panel's look, which follows the desktop, not the user's theme.
    const bool darkPanel = systemAppearance() == AppearanceMatch::dark;
    animator_->setDarkPanel(darkPanel);
    // The label ink comes from the same darkness flag as the animator's icon, so the percentage
    // matches the gauge.
    statusItem_->setTitleInk(StatusIconAnimator::inkFor(darkPanel));
    animator_->setReduceMotion(portal_->reduceMotion());
    animator_->setScreenLocked(session_->locked());
    animator_->setSessionActive(session_->active());
}

void StatusItemController::updateTitle() {
    statusItem_->setTitle(QString::fromStdString(model_.menuTitle()));
}

} // namespace brimlow
