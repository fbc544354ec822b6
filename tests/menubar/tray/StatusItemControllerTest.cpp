/*
 * Drives StatusItemController against a private D-Bus with a test StatusNotifier watcher and, in
 * some tests, a test settings portal. It checks the tray item's label, title, icon and animation,
 * popover placement and toggling, and the settings action. It also checks how portal settings,
 * screen-saver state and contrast change the animation and the popover's backdrop. The fixture
 * owns the bus, the watcher, a model fixture with its model, and an uptime value the controller
 * reads as its clock, so tests move time by adding to it. Tests that use a portal create it before
 * the controller, and most checks wait on the event loop because bus traffic arrives
 * asynchronously.
 */
#include "menubar/tray/StatusItemController.h"

#include "desktop/DesktopTransparency.h"
#include "desktop/PortalSettings.h"
#include "menubar/PopupSurface.h"
#include "menubar/tray/PopoverWindow.h"
#include "menubar/tray/StatusItem.h"
#include "menubar/tray/StatusNotifierItem.h"
#include "menubar/tray/TestStatusNotifierWatcher.h"
#include "model/AppTestSupport.h"
#include "support/TestDesktopServices.h"
#include "support/TrayBus.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brimlow {
namespace {

using testing::runEventLoopUntil;

// A controller on a private bus with a panel's watcher, a model in a temporary home and a clock the
// test moves.
class StatusItemControllerTest : public ::testing::Test {
protected:
    // Builds the controller with the session bus and tray address from the test bus, a system-bus
    // connection under a name that was never opened, and the fixture's uptime as its clock.
    // openSetup is the settings action's callback. The test fails if the item does not register
    // with the watcher within runEventLoopUntil's wait.
    std::unique_ptr<StatusItemController> makeController(std::function<void()> openSetup = {}) {
        StatusItemEnvironment environment;
        environment.sessionBus = bus.app();
        environment.trayBusAddress = bus.address();
        // No system bus here: logind's part stays at "unlocked and active".
        environment.systemBus = QDBusConnection(QStringLiteral("no system bus"));
        environment.uptime = [this] { return uptime; };
        auto controller = std::make_unique<StatusItemController>(*model, std::move(openSetup), environment);
        EXPECT_TRUE(
            runEventLoopUntil([&] { return controller->statusItem().notifierItem().isRegistered(); }));
        return controller;
    }

    // Calls the item's Activate method over the bus, as a panel does for a click at x, y, and
    // returns the reply.
    QDBusMessage activate(StatusItemController& controller, int x, int y) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            controller.statusItem().notifierItem().serviceName(), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        call << x << y;
        return bus.call(call);
    }

    testing::TrayBus bus;
    testing::TestStatusNotifierWatcher watcher{bus.desktop()};
    testing::ModelFixture fixture;
    // Declared after fixture, so the model is made from a fixture that is already constructed.
    std::unique_ptr<HelperModel> model = fixture.makeModel();
    // Seconds of uptime the controller sees; tests add to it to move time forward.
    double uptime = 1000;
};

// At start there is no label and no animation, and the icon is a single 40×40 bitmap. A title of
// 66% becomes the label, and with Brimlow in front it becomes the title. A gauge with a value
// starts the animation; clearing the title and giving the gauge no first value stops it.
TEST_F(StatusItemControllerTest, TheItemShowsTheModelsTitleAndRedrawsForItsGauge) {
    auto controller = makeController();
    StatusNotifierItem& item = controller->statusItem().notifierItem();
    EXPECT_EQ(item.label(), QString());
    EXPECT_FALSE(controller->animator().isAnimating());
    // One bitmap, the largest size panels pick (they scale it to their icon size).
    ASSERT_EQ(item.icon().size(), 1);
    EXPECT_EQ(item.icon()[0].width, 40);
    EXPECT_EQ(item.icon()[0].height, 40);

    model->setMenuTitle("66%");
    model->setMenuGauge({0.66, 0.5});
    EXPECT_EQ(item.label(), QStringLiteral("66%"));
    EXPECT_EQ(item.title(), QStringLiteral("Brimlow 66%"));
    EXPECT_TRUE(controller->animator().isAnimating());

    // Ten frames a second: the rocket moves on as the clock does.
    const long long frames = controller->animator().frameCount();
    const double angle = controller->animator().motion().angle;
    // A tenth of a second is one frame at this rate, so the next frame must show a new angle.
    uptime += 0.1;
    ASSERT_TRUE(runEventLoopUntil([&] { return controller->animator().frameCount() > frames; }, 2000));
    EXPECT_NE(controller->animator().motion().angle, angle);

    model->setMenuTitle("");
    model->setMenuGauge({std::nullopt, 1.0});
    EXPECT_EQ(item.label(), QString());
    EXPECT_FALSE(controller->animator().isAnimating());
}

// The popover opens within the available screen, centred on the click's x to within a pixel, with
// its top between the click and 10 pixels below it. A second Activate closes it.
TEST_F(StatusItemControllerTest, ActivateOpensThePopoverNearThePointAndASecondOneClosesIt) {
    auto controller = makeController();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint click(screen.center().x(), screen.top() + 10);

    ASSERT_EQ(activate(*controller, click.x(), click.y()).type(), QDBusMessage::ReplyMessage);
    PopoverWindow& popover = controller->popover();
    ASSERT_TRUE(runEventLoopUntil([&] { return popover.isVisible(); }));
    EXPECT_TRUE(controller->isPopoverShown());
    const QRect frame = popover.geometry();
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_LE(std::abs(frame.center().x() - click.x()), 1);
    EXPECT_GE(frame.top(), click.y());
    EXPECT_LE(frame.top(), click.y() + 10);

    activate(*controller, click.x(), click.y());
    ASSERT_TRUE(runEventLoopUntil([&] { return !popover.isVisible(); }));
}

// After the popup closes, a toggle 0.3 s later is ignored, and the toggle 0.01 s after that opens
// it. A toggle without an anchor rectangle still opens the popover.
TEST_F(StatusItemControllerTest, AClickWithinAThirdOfASecondOfTheCloseDoesNotReopen) {
    auto controller = makeController();
    controller->toggle(QRect(100, 10, 1, 1));
    ASSERT_TRUE(controller->isPopoverShown());
    // A click outside closes the popup first; the click that did so then reaches the item.
    controller->popover().close();
    uptime += 0.3;
    controller->toggle(QRect(100, 10, 1, 1));
    EXPECT_FALSE(controller->isPopoverShown());
    uptime += 0.01;
    controller->toggle(QRect(100, 10, 1, 1));
    EXPECT_TRUE(controller->isPopoverShown());
    controller->popover().close();
    // Only this clock counts: a wall clock stepping back does not matter, a step back here would.
    uptime += 100;
    controller->toggle(std::nullopt);
    EXPECT_TRUE(controller->isPopoverShown());
}

// The callback records whether the popover is still up when the settings action runs; it must
// already be closed by then. The button is found by the leading text of its label.
TEST_F(StatusItemControllerTest, TheSettingsActionClosesThePopoverFirst) {
    bool popoverShownWhenOpened = true;
    std::unique_ptr<StatusItemController> controller;
    controller = makeController([&] { popoverShownWhenOpened = controller->isPopoverShown(); });
    controller->toggle(QRect(100, 10, 1, 1));
    ASSERT_TRUE(controller->isPopoverShown());
    auto* content = qobject_cast<MenuContent*>(controller->popover().content());
    ASSERT_NE(content, nullptr);
    QPushButton* settings = nullptr;
    for (auto* button : content->findChildren<QPushButton*>()) {
        if (button->text().startsWith(QStringLiteral("설정"))) {
            settings = button;
        }
    }
    ASSERT_NE(settings, nullptr);
    settings->click();
    EXPECT_FALSE(popoverShownWhenOpened);
    EXPECT_FALSE(controller->isPopoverShown());
}

// At first the portal answers none of the settings, and four reads mean all four were asked for.
// Turning animations off stops the animator on a static frame whose angle is 2π times the gauge's
// 0.4 and whose shake is zero; turning them on resumes it. A screen saver turning on and then off
// does the same.
TEST_F(StatusItemControllerTest, AnimationStopsForReducedMotionAndAScreenSaverAndResumes) {
    // A portal that knows neither setting at first, then announces that animations are unwelcome.
    testing::TestSettingsPortal portal(bus.desktop());
    auto controller = makeController();
    model->setMenuGauge({0.4, 0.4});
    ASSERT_TRUE(controller->animator().isAnimating());
    // Colour scheme, animations, contrast and high contrast.
    ASSERT_TRUE(runEventLoopUntil([&] { return portal.reads == 4; }));

    portal.set(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(runEventLoopUntil([&] { return !controller->animator().isAnimating(); }));
    // The static frame: the arc from twelve o'clock over the share left, no shake.
    ASSERT_TRUE(controller->animator().lastIcon());
    EXPECT_DOUBLE_EQ(controller->animator().lastIcon()->angle, 2 * std::numbers::pi * 0.4);
    EXPECT_EQ(controller->animator().lastIcon()->shake.radial, 0);

    portal.set(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(runEventLoopUntil([&] { return controller->animator().isAnimating(); }));

    testing::announceScreenSaver(bus.desktop(), true);
    ASSERT_TRUE(runEventLoopUntil([&] { return !controller->animator().isAnimating(); }));
    testing::announceScreenSaver(bus.desktop(), false);
    ASSERT_TRUE(runEventLoopUntil([&] { return controller->animator().isAnimating(); }));
}

// Settings set before the controller exists are picked up by its first reads: animations off, and
// color-scheme 1, which maps to dark here. A value of 2 maps to light.
TEST_F(StatusItemControllerTest, ThePortalsSettingsAreReadAtStartAndTheColourSchemeInksTheIcon) {
    testing::TestSettingsPortal portal(bus.desktop());
    portal.set(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
    portal.set(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
    auto controller = makeController();
    model->setMenuGauge({0.5, 0.5});
    ASSERT_TRUE(runEventLoopUntil([&] { return controller->portal().reduceMotion(); }));
    EXPECT_FALSE(controller->animator().isAnimating());
    ASSERT_TRUE(runEventLoopUntil([&] { return controller->systemAppearance() == AppearanceMatch::dark; }));

    // Light ink on a dark panel: the track's pixels are bright.
    auto brightest = [&] {
        const QImage image = controller->animator().lastImages().at(0);
        int best = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 100 && std::abs(c.red() - c.blue()) < 10) {
                    best = std::max(best, c.lightness());
                }
            }
        }
        return best;
    };
    // Above 200 in the dark scheme and below 60 in the light one.
    EXPECT_GT(brightest(), 200);
    portal.set(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
    ASSERT_TRUE(runEventLoopUntil([&] { return controller->systemAppearance() == AppearanceMatch::light; }));
    EXPECT_LT(brightest(), 60);
}

// The content and its surface are created on the first open. Offscreen has no compositor, so the
// backdrop is opaque and the window is not translucent. The window takes the content's size hint,
// the surface fills the window and the content fills the surface.
TEST_F(StatusItemControllerTest, ThePopoverHostsItsContentOnTheWindowSurfaceAtItsPreferredSize) {
    auto controller = makeController();
    PopoverWindow& popover = controller->popover();
    // The content is made when the popover first opens, not at start.
    EXPECT_EQ(popover.content(), nullptr);
    EXPECT_EQ(popover.surface(), nullptr);

    controller->toggle(QRect(100, 10, 1, 1));
    ASSERT_TRUE(controller->isPopoverShown());
    PopupSurface* surface = popover.surface();
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(popover.content(), nullptr);
    EXPECT_EQ(popover.content()->parentWidget(), surface);
    EXPECT_EQ(surface->window(), &popover);
    // No compositor offscreen: the opaque surface on an opaque window, filling it, the content filling it.
    EXPECT_EQ(surface->backdrop(), PopupSurface::Backdrop::opaque);
    EXPECT_FALSE(popover.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(popover.size(), popover.content()->sizeHint());
    EXPECT_EQ(surface->geometry(), popover.rect());
    EXPECT_EQ(popover.content()->geometry(), surface->rect());
}

// preparePopover makes the surface before the first open, so compositing can be turned on and the
// backdrop becomes translucent. A contrast value of 1 switches it to opaque and sets reduced
// transparency without closing the popover. A value of 0 restores translucency, and the GNOME
// high-contrast flag turns it opaque again.
TEST_F(StatusItemControllerTest, AContrastRequestFromThePortalMakesThePopoverOpaque) {
    testing::TestSettingsPortal portal(bus.desktop());
    auto controller = makeController();
    ASSERT_TRUE(runEventLoopUntil([&] { return portal.reads == 4; }));
    PopoverWindow& popover = controller->popover();
    controller->preparePopover();
    PopupSurface& surface = *popover.surface();
    // A compositor stands in for the one offscreen lacks: the window becomes see-through.
    surface.setCompositing(true);
    controller->toggle(QRect(100, 10, 1, 1));
    ASSERT_TRUE(controller->isPopoverShown());
    ASSERT_EQ(surface.backdrop(), PopupSurface::Backdrop::translucent);
    EXPECT_TRUE(popover.testAttribute(Qt::WA_TranslucentBackground));

    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    portal.set(appearance, QStringLiteral("contrast"), 1u);
    ASSERT_TRUE(runEventLoopUntil([&] { return surface.backdrop() == PopupSurface::Backdrop::opaque; }));
    EXPECT_TRUE(controller->transparency().reducedTransparency());
    EXPECT_FALSE(popover.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(controller->isPopoverShown());

    portal.set(appearance, QStringLiteral("contrast"), 0u);
    ASSERT_TRUE(runEventLoopUntil([&] { return surface.backdrop() == PopupSurface::Backdrop::translucent; }));
    EXPECT_TRUE(popover.testAttribute(Qt::WA_TranslucentBackground));
    portal.set(QStringLiteral("org.gnome.desktop.a11y.interface"), QStringLiteral("high-contrast"), true);
    ASSERT_TRUE(runEventLoopUntil([&] { return surface.backdrop() == PopupSurface::Backdrop::opaque; }));
}

// Each record's five-hour window is 180% or -40% used with a reset a day past. The weekly window
// is 0 to 122.5% used (i × 2.5) with a reset i hours ahead. Names go into the usageNames default,
// keyed by card identifier.
TEST_F(StatusItemControllerTest, FiftyAccountsWithUnrulyNamesAndNumbersStayInsideTheScreen) {
    // Fifty Codex folders with limits files: percentages out of range, resets long past, names of 500
    // characters, right-to-left and combining text.
    const auto home = fixture.home.path();
    const long long now = static_cast<long long>(std::time(nullptr));
    nlohmann::json names = nlohmann::json::object();
    std::filesystem::create_directories(home / ".brimlow/limits");
    for (int i = 0; i < 50; ++i) {
        const std::string account = "a" + std::to_string(i);
        std::filesystem::create_directories(home / (".codex-" + account));
        std::ofstream(home / (".codex-" + account) / "auth.json") << "{}";
        const nlohmann::json record = {
            {"version", 1},
            {"provider", "codex"},
            {"account", account},
            {"updated_at", now},
            {"windows",
             {{"five_hour", {{"used_percentage", i % 3 == 0 ? 180.0 : -40.0}, {"resets_at", now - 86400}}},
              {"seven_day", {{"used_percentage", i * 2.5}, {"resets_at", now + 3600 * i}}}}}};
        std::ofstream(home / ".brimlow/limits" / ("codex-" + account + ".json")) << record.dump();
        const std::string name = i % 3 == 0 ? std::string(500, 'W')
                                 : i % 3 == 1
                                     ? "\u05D7\u05E9\u05D1\u05D5\u05DF \u05E2\u05D1\u05D5\u05D3\u05D4"
                                     : "e\u0301\u0301\u0301 Zalgo\u0336\u0336";
        // Wrapping the name in quotes and parsing it yields a JSON string that holds the UTF-8
        // name.
        names["subscription.codex-" + account] = nlohmann::json::parse("\"" + name + "\"");
    }
    fixture.defaults.setValue("usageNames", names);
    // Remade so the new model reads the default and the limits files written above.
    model = fixture.makeModel();
    auto controller = makeController();

    // Opened near the top centre with every card present; the frame must still fit within the
    // available screen.
    controller->toggle(QRect(QGuiApplication::primaryScreen()->availableGeometry().center().x(), 5, 1, 1));
    ASSERT_TRUE(controller->isPopoverShown());
    // The model's own rules may drop some of the unusable readings; dozens of cards remain.
    ASSERT_GE(model->visibleLimits().size(), 40u);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = controller->popover().geometry();
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

} // namespace
} // namespace brimlow
