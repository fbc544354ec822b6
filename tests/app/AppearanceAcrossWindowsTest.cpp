#include "app/AppDelegate.h"

#include "menubar/AppAppearance.h"
#include "menubar/LogoLockup.h"
#include "menubar/SubscriptionUsageCard.h"
#include "menubar/ViewAppearance.h"
#include "menubar/tray/PopoverWindow.h"
#include "menubar/tray/TestStatusNotifierWatcher.h"
#include "model/AppTestSupport.h"
#include "support/TestDesktopServices.h"
#include "support/TrayBus.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>

namespace brimlow {
namespace {

using testing::runEventLoopUntil;

const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");
constexpr uint portalDark = 1;
constexpr uint portalLight = 2;

// The colour most pixels of the area have.
QColor dominantColor(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

// Whether some pixel of the area is within `tolerance` of `color` in every channel.
bool hasPixelNear(const QImage& image, const QRect& area, const QColor& color, int tolerance = 14) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) <= tolerance &&
                std::abs(pixel.green() - color.green()) <= tolerance &&
                std::abs(pixel.blue() - color.blue()) <= tolerance) {
                return true;
            }
        }
    }
    return false;
}

// Text over a fill, as the eye sees it: the label colour blended over the card.
QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

// The whole application on a private bus with the desktop's settings portal (or none), a panel, and a
// model that shows one Claude Code card: the popover open and the settings window shown.
class AppearanceAcrossWindowsTest : public ::testing::Test {
protected:
    AppearanceAcrossWindowsTest() : desktopPalette_(QGuiApplication::palette()) {}
    ~AppearanceAcrossWindowsTest() override {
        delegate.reset();
        QApplication::setPalette(desktopPalette_);
    }

    void start() {
        // A connected Claude Code folder with a reading, as the refresh that opens the popover finds it.
        fixture.claudeFolder(".claude", true);
        fixture.writeLimits("claude", "default", 20, 40);
        model->refresh();
        ASSERT_EQ(model->visibleLimits().size(), 1u);

        StatusItemEnvironment environment;
        environment.sessionBus = bus.app();
        environment.trayBusAddress = bus.address();
        environment.systemBus = QDBusConnection(QStringLiteral("no system bus"));
        delegate = std::make_unique<AppDelegate>(*model, nullptr, environment);
        delegate->applicationDidFinishLaunching();
        ASSERT_NE(delegate->setupWindow(), nullptr);
        delegate->statusItem()->toggle(QRect(100, 10, 1, 1));
        ASSERT_TRUE(delegate->statusItem()->isPopoverShown());
    }

    AppAppearance& appearance() const { return delegate->statusItem()->appearance(); }

    // Pixel samples of every window against the brand's colours for the look.
    void expectDrawnIn(AppearanceMatch look, const char* what) {
        SCOPED_TRACE(what);
        const bool dark = look == AppearanceMatch::dark;
        PopoverWindow& popover = delegate->statusItem()->popover();
        const QImage popoverImage = popover.grab().toImage();
        auto* card = popover.findChild<SubscriptionUsageCard*>();
        auto* logo = popover.findChild<LogoLockup*>();
        ASSERT_NE(card, nullptr);
        ASSERT_NE(logo, nullptr);
        const QRect cardArea(card->mapTo(&popover, QPoint(0, 0)), card->size());
        const QColor fill = dark ? brandNavy : brandPaper;
        EXPECT_EQ(dominantColor(popoverImage, cardArea.adjusted(20, 20, -20, -20)), fill);
        EXPECT_TRUE(hasPixelNear(popoverImage, cardArea, over(labelColor.resolved(look), fill)))
            << "the card's text in the look's label colour";
        const QRect logoArea(logo->mapTo(&popover, QPoint(0, 0)), logo->size());
        EXPECT_TRUE(hasPixelNear(popoverImage, logoArea, dark ? brandCream : brandNavy, 6)) << "the wordmark";
        if (dark) {
            EXPECT_FALSE(hasPixelNear(popoverImage, logoArea, brandNavy, 6)) << "no navy wordmark on navy";
        }

        QWidget* settings = delegate->setupWindow();
        const QImage settingsImage = settings->grab().toImage();
        // No compositor offscreen: the opaque surface, in the corner beside the header's logo.
        EXPECT_EQ(dominantColor(settingsImage, QRect(0, 0, 40, 12)), surfaceOpaqueColor(look));
        EXPECT_EQ(appearanceOf(*settings), look);

        // Qt's own dialogs, made later and without a parent, take the look too.
        QMessageBox box;
        EXPECT_EQ(appearanceOf(box), look);
    }

    QPalette desktopPalette_;
    testing::TrayBus bus;
    testing::TestStatusNotifierWatcher watcher{bus.desktop()};
    testing::ModelFixture fixture;
    std::unique_ptr<HelperModel> model = fixture.makeModel();
    std::unique_ptr<AppDelegate> delegate;
};

QPalette qtPalette(AppearanceMatch look) {
    return look == AppearanceMatch::dark ? QPalette(QColor(40, 40, 40), QColor(30, 30, 30))
                                         : QPalette(QColor(239, 239, 239), QColor(239, 239, 239));
}

TEST_F(AppearanceAcrossWindowsTest, ADarkPortalWinsOverALightQtPalette) {
    testing::TestSettingsPortal portal(bus.desktop());
    portal.set(appearanceNamespace, colorScheme, portalDark);
    QApplication::setPalette(qtPalette(AppearanceMatch::light));
    start();
    ASSERT_TRUE(runEventLoopUntil([&] { return appearance().current() == AppearanceMatch::dark; }));
    expectDrawnIn(AppearanceMatch::dark, "dark portal, light palette");
}

TEST_F(AppearanceAcrossWindowsTest, ALightPortalWinsOverADarkQtPalette) {
    testing::TestSettingsPortal portal(bus.desktop());
    portal.set(appearanceNamespace, colorScheme, portalLight);
    QApplication::setPalette(qtPalette(AppearanceMatch::dark));
    start();
    ASSERT_TRUE(runEventLoopUntil([&] { return portal.reads >= 4; }));
    ASSERT_TRUE(runEventLoopUntil([&] { return appearance().desktop() == AppearanceMatch::light; }));
    expectDrawnIn(AppearanceMatch::light, "light portal, dark palette");
}

TEST_F(AppearanceAcrossWindowsTest, WithoutAPortalQtsPaletteDecides) {
    QApplication::setPalette(qtPalette(AppearanceMatch::dark));
    start();
    EXPECT_EQ(appearance().desktop(), AppearanceMatch::dark);
    expectDrawnIn(AppearanceMatch::dark, "no portal, dark palette");
}

TEST_F(AppearanceAcrossWindowsTest, TheThemeAndTheDesktopSwitchEveryWindowLiveWithThePopoverOpen) {
    testing::TestSettingsPortal portal(bus.desktop());
    portal.set(appearanceNamespace, colorScheme, portalLight);
    start();
    ASSERT_TRUE(runEventLoopUntil([&] { return portal.reads >= 4; }));
    expectDrawnIn(AppearanceMatch::light, "light desktop");

    model->setAppTheme(AppTheme::dark);
    expectDrawnIn(AppearanceMatch::dark, "theme dark");
    model->setAppTheme(AppTheme::system);
    expectDrawnIn(AppearanceMatch::light, "back to the light desktop");

    portal.set(appearanceNamespace, colorScheme, portalDark);
    ASSERT_TRUE(runEventLoopUntil([&] { return appearance().current() == AppearanceMatch::dark; }));
    expectDrawnIn(AppearanceMatch::dark, "the desktop turned dark");
    model->setAppTheme(AppTheme::light);
    expectDrawnIn(AppearanceMatch::light, "theme light on a dark desktop");
    EXPECT_TRUE(delegate->statusItem()->isPopoverShown());

    // Pictures for a person to look at, when asked for.
    const QByteArray folder = qgetenv("BRIMLOW_THEME_PICTURES");
    if (!folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        for (const auto& [theme, name] :
             {std::pair{AppTheme::light, "light"}, std::pair{AppTheme::dark, "dark"}}) {
            model->setAppTheme(theme);
            delegate->statusItem()->popover().grab().save(QString::fromLocal8Bit(folder) + "/live-popover-" +
                                                          name + ".png");
            delegate->setupWindow()->grab().save(QString::fromLocal8Bit(folder) + "/live-settings-" + name +
                                                 ".png");
        }
    }
}

} // namespace
} // namespace brimlow
