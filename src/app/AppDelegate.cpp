/*
 * Drives the application's windows from launch: applicationDidFinishLaunching builds the main menu
 * and the tray controller, gives the updater a busy test, and opens the settings window while
 * setup is not done. makeSetupWindow builds the settings window lazily, sizes it from a throwaway
 * SetupView's size hint, and every later show reuses it. The callbacks handed out hold the
 * delegate through a QPointer, so they do nothing once it is gone. makeSetupWindow tolerates a
 * missing tray controller or menu, leaving out the transparency reader and the actions.
 */
#include "app/AppDelegate.h"

#include "app/SetupWindowLayout.h"
#include "menubar/PopupSurface.h"
#include "menubar/tray/PopoverWindow.h"
#include "model/HelperModel.h"
#include "platform/SettingsKeys.h"
#include "settings/SetupView.h"
#include "update/AppUpdater.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace brimlow {

AppDelegate::AppDelegate(HelperModel& model, AppUpdater* updater, StatusItemEnvironment environment,
                         QObject* parent)
    : QObject(parent), model_(model), updater_(updater), environment_(std::move(environment)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    mainMenu_ = std::make_unique<MainMenu>();
    statusItem_ = std::make_unique<StatusItemController>(model_, openSetupFromStatusItem(), environment_);
    statusItem_->popover().addActions(mainMenu_->actions());

    if (updater_) {
        updater_->setIsBusy(busyTest());
    }

    // A missing or false setupDone counts as a first launch.
    if (!settingKeys::setupDone.read(model_.defaults())) {
        showSetupWindow();
    }
}

bool AppDelegate::applicationShouldHandleReopen() {
    showSetupWindow();
    return false;
}

void AppDelegate::showSetupWindow() {
    if (!setupWindow_) {
        setupWindow_ = makeSetupWindow();
    }
    setupWindow_->showNormal();
    setupWindow_->raise();
    setupWindow_->activateWindow();
}

std::function<void()> AppDelegate::openSetupFromStatusItem() {
    // The QPointer turns null when the delegate is destroyed, so the stored action then does
    // nothing.
    QPointer<AppDelegate> self(this);
    return [self] {
        if (self) {
            self->showSetupWindow();
        }
    };
}

bool AppDelegate::isUserBusy() const {
    // An inactive application is never busy, even with the settings window open.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
        return false;
    }
    if (setupWindow_ && setupWindow_->isVisible()) {
        return true;
    }
    return statusItem_ && statusItem_->isPopoverShown();
}

std::function<bool()> AppDelegate::busyTest() {
    QPointer<AppDelegate> self(this);
    return [self] { return self && self->isUserBusy(); };
}

std::unique_ptr<QWidget> AppDelegate::makeSetupWindow() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the layout gets no height limit and the window is not centred.
    const std::optional<int> screenHeight =
        screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt;
    QSize natural;
    {
        // Measured once with every section at full height, then dropped.
        SetupView measuring(model_, updater_, false);
        // Polishing first applies the style, so the size hint matches the shown view; the
        // measuring view is destroyed at the closing brace, before the shown one is built.
        measuring.ensurePolished();
        natural = measuring.sizeHint();
    }
    const SetupWindowLayout layout = SetupWindowLayout::make(screenHeight, natural);

    auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
    window->setWindowTitle(QStringLiteral("Brimlow"));
    // The window, its sheets and popups take the application's one look (AppAppearance) from the
    // application's palette, which follows the theme and the desktop.
    // The tray controller holds the process's one reader of the desktop's transparency.
    auto* surface = new PopupSurface(new SetupView(model_, updater_, true),
                                     statusItem_ ? &statusItem_->transparency() : nullptr, window.get());
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(surface);
    window->addActions(mainMenu_ ? mainMenu_->actions() : QList<QAction*>());

    window->setMinimumSize(layout.minimum);
    window->setMaximumSize(layout.maximum);
    window->resize(layout.size);
    surface->applyToWindow();
    if (screen) {
        QRect frame(QPoint(), layout.size);
        // Centres the window on the screen's available area, which leaves out panels and docks.
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    return window;
}

} // namespace brimlow
