#pragma once

#include "app/MainMenu.h"
#include "menubar/tray/StatusItemController.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace brimlow {

class AppUpdater;
class HelperModel;

// Runs the application once it has started: builds the main menu and the one tray controller, tells the
// updater when the user is busy, and shows the settings window on first launch, on a second launch
// (reopen) and when the popover asks for it. It owns the controller and the settings window; the window,
// once built, is kept and only hidden when closed.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // `updater` may be null: this build then offers no updates.
    AppDelegate(HelperModel& model, AppUpdater* updater, StatusItemEnvironment environment = {},
                QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch steps, run once the event loop runs.
    void applicationDidFinishLaunching();
    // Another launch asked for the application: shows the settings window.
    bool applicationShouldHandleReopen();

    // Builds the settings window when there is none, then brings it to the front and activates it.
    void showSetupWindow();
    // The action for the popover: shows the settings window while the delegate exists.
    std::function<void()> openSetupFromStatusItem();
    // Whether the user is in the middle of something an update should not interrupt: only while the
    // application is active, the settings window is visible or the popover is shown.
    bool isUserBusy() const;
    // isUserBusy for the updater, holding the delegate weakly (a gone delegate is not busy).
    std::function<bool()> busyTest();

    HelperModel& model() const { return model_; }
    StatusItemController* statusItem() const { return statusItem_.get(); }
    QWidget* setupWindow() const { return setupWindow_.get(); }
    MainMenu* mainMenu() const { return mainMenu_.get(); }

private:
    std::unique_ptr<QWidget> makeSetupWindow();

    HelperModel& model_;
    AppUpdater* updater_;
    StatusItemEnvironment environment_;
    std::unique_ptr<MainMenu> mainMenu_;
    std::unique_ptr<StatusItemController> statusItem_;
    std::unique_ptr<QWidget> setupWindow_;
};

} // namespace brimlow
