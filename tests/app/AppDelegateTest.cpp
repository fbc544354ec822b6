/*
 * Checks how the setup window is sized for a screen, and how the app delegate makes its tray item,
 * settings window and main menu. The sizing test runs a table of screen heights and content sizes.
 * Each delegate test builds a new delegate on a private tray bus, with a test watcher on the
 * desktop side and a model from the fixture, whose defaults decide whether setup counts as done.
 */
#include "app/AppDelegate.h"

#include "app/SetupWindowLayout.h"
#include "menubar/ViewAppearance.h"
#include "menubar/tray/TestStatusNotifierWatcher.h"
#include "model/AppTestSupport.h"
#include "support/TrayBus.h"

#include <QAction>
#include <QWidget>
#include <gtest/gtest.h>

namespace brimlow {
namespace {

TEST(SetupWindowLayoutTest, ScrollsOnlyWhenTheScreenIsShorterThanTheContentPlusRoom) {
    struct Case {
        const char* what;
        std::optional<int> screen;
        QSize natural;
        bool scrolls;
        QSize size;
    };
    // The cases put the line at content height plus 180 of screen: 780 fits 600, and 779 scrolls
    // at 719, 60 under the screen. With no screen, 740 is taken as available, and 700 plus 120 is
    // more than that.
    const std::vector<Case> cases = {
        {"tall screen: natural size", 900, {460, 600}, false, {460, 600}},
        {"exactly enough room", 780, {460, 600}, false, {460, 600}},
        {"one point short: scrolls at the available height", 779, {460, 600}, true, {460, 719}},
        {"no screen counts as 740 available", std::nullopt, {460, 600}, false, {460, 600}},
        {"no screen, tall content", std::nullopt, {460, 700}, true, {460, 740}},
        {"wider content is measured at 460", 2000, {900, 500}, false, {460, 500}},
        {"taller than the measuring height", 20000, {460, 15000}, false, {460, 10000}},
        {"a content with no size yet", 900, {-1, -1}, false, {460, 0}},
    };
    for (const auto& c : cases) {
        // In every case the width comes out as 460 and the height as at most 10000; content with
        // no size yet gives a height of 0.
        const SetupWindowLayout layout = SetupWindowLayout::make(c.screen, c.natural);
        EXPECT_EQ(layout.scrolls, c.scrolls) << c.what;
        EXPECT_EQ(layout.size, c.size) << c.what;
        // A scrolling window keeps width 460 but can be resized in height from 360 up; one that
        // fits is fixed at its size.
        if (layout.scrolls) {
            EXPECT_EQ(layout.minimum, QSize(460, 360)) << c.what;
            EXPECT_EQ(layout.maximum, QSize(460, QWIDGETSIZE_MAX)) << c.what;
        } else {
            EXPECT_EQ(layout.minimum, layout.size) << c.what;
            EXPECT_EQ(layout.maximum, layout.size) << c.what;
        }
    }
}

class AppDelegateTest : public ::testing::Test {
protected:
    std::unique_ptr<AppDelegate> makeDelegate() {
        // The system bus is a named connection that was never opened, so it is not connected.
        StatusItemEnvironment environment;
        environment.sessionBus = bus.app();
        environment.trayBusAddress = bus.address();
        environment.systemBus = QDBusConnection(QStringLiteral("no system bus"));
        return std::make_unique<AppDelegate>(*model, nullptr, environment);
    }

    // Members are built in declaration order: the watcher needs the bus, and the model needs the
    // fixture.
    testing::TrayBus bus;
    testing::TestStatusNotifierWatcher watcher{bus.desktop()};
    testing::ModelFixture fixture;
    std::unique_ptr<HelperModel> model = fixture.makeModel();
};

TEST_F(AppDelegateTest, FirstLaunchOpensTheSettingsWindowAfterTheTrayItemExists) {
    auto delegate = makeDelegate();
    // Until launching finishes, the delegate has made neither the tray item nor the window.
    EXPECT_EQ(delegate->statusItem(), nullptr);
    EXPECT_EQ(delegate->setupWindow(), nullptr);
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(delegate->statusItem(), nullptr);
    ASSERT_NE(delegate->setupWindow(), nullptr);
    EXPECT_TRUE(delegate->setupWindow()->isVisible());
    EXPECT_EQ(delegate->setupWindow()->windowTitle(), QStringLiteral("Brimlow"));
}

TEST_F(AppDelegateTest, WithSetupDoneNoWindowUntilReopenedAndThenTheSameWindowEachTime) {
    fixture.defaults.setBool("setupDone", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(delegate->setupWindow(), nullptr);

    // A reopen shows the window and still answers false.
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    QWidget* window = delegate->setupWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    const QSize size = window->size();

    window->close();
    EXPECT_FALSE(window->isVisible());
    // The status item's action is a callable that runs at once here; it shows the same closed
    // window again, at the size it had.
    delegate->openSetupFromStatusItem()();
    EXPECT_EQ(delegate->setupWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), size);
}

TEST_F(AppDelegateTest, TheSettingsWindowFollowsTheTheme) {
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    QWidget* window = delegate->setupWindow();
    ASSERT_NE(window, nullptr);

    // The window hears of the application's new palette on the next turn of the event loop.
    model->setAppTheme(AppTheme::dark);
    testing::drainEventLoop();
    EXPECT_EQ(appearanceOf(*window), AppearanceMatch::dark);
    model->setAppTheme(AppTheme::light);
    testing::drainEventLoop();
    EXPECT_EQ(appearanceOf(*window), AppearanceMatch::light);
}

TEST_F(AppDelegateTest, AWindowBuiltAfterAThemeChangeStartsInThatTheme) {
    fixture.defaults.setBool("setupDone", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    // The theme changes while no window exists, so the window must read the theme when it is
    // built.
    model->setAppTheme(AppTheme::dark);
    delegate->showSetupWindow();
    EXPECT_EQ(appearanceOf(*delegate->setupWindow()), AppearanceMatch::dark);
}

TEST_F(AppDelegateTest, MainMenuShortcutsUseControlAndReachTheWindows) {
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    MainMenu* menu = delegate->mainMenu();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions()) {
        items << action->text() + u' ' + action->shortcut().toString(QKeySequence::PortableText);
    }
    EXPECT_EQ(items, (QStringList{QStringLiteral("Brimlow 종료 Ctrl+Q"), QStringLiteral("닫기 Ctrl+W"),
                                  QStringLiteral("최소화 Ctrl+M")}));
    EXPECT_EQ(menu->windowMenu().title(), QStringLiteral("윈도우"));
    // The window carries the menu's own actions, so the shortcuts also work while the window has
    // the focus.
    EXPECT_EQ(delegate->setupWindow()->actions(), menu->actions());
}

TEST_F(AppDelegateTest, TheBusyTestHoldsTheDelegateWeakly) {
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    // The busy test answers false once the window is closed, and still answers false after its
    // delegate is destroyed.
    const auto busy = delegate->busyTest();
    delegate->setupWindow()->close();
    EXPECT_FALSE(busy());
    delegate.reset();
    EXPECT_FALSE(busy());
}

} // namespace
} // namespace brimlow
