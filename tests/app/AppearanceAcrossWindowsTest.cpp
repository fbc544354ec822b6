#include "app/AppDelegate.h"

#include "menubar/AppAppearance.h"
#include "menubar/LogoLockup.h"
#include "menubar/SubscriptionUsageCard.h"
#include "menubar/ViewAppearance.h"
#include "menubar/tray/PopoverWindow.h"
#include "menubar/tray/TestStatusNotifierWatcher.h"
#include "model/AppTestSupport.h"
#include "settings/SetupHelpButton.h"
#include "settings/SetupView.h"
#include "support/TestDesktopServices.h"
#include "support/TrayBus.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace brimlow {
namespace {

// A colour as "#rrggbb", with the alpha in front ("#aarrggbb") when it is not opaque.
std::string colorName(const QColor& color) {
    if (!color.isValid()) {
        return "(no colour)";
    }
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb).toStdString();
}

} // namespace
} // namespace brimlow

// Colours in failure messages by name. GoogleTest finds this by the argument's namespace, which for
// QColor is the global one.
static void PrintTo(const QColor& color, std::ostream* out) {
    *out << brimlow::colorName(color);
}

namespace brimlow {
namespace {

using testing::drainEventLoop;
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

    SetupView& setupView() const { return *delegate->setupWindow()->findChild<SetupView*>(); }

    // Opens the help popup of the Claude Code section, which stays open while the look changes; the
    // popup deletes itself once closed.
    QPointer<QWidget> openHelp() {
        auto* help = setupView().section(SetupView::Section::claude)->findChild<SetupHelpButton*>();
        EXPECT_NE(help, nullptr);
        if (!help) {
            return nullptr;
        }
        help->showHelp();
        return help->popup();
    }

    // Pixel samples of every window against the brand's colours for the look: the popover's card and
    // wordmark, the settings window's surface, section card, header wordmark and an open help popup.
    void expectDrawnIn(AppearanceMatch look, const char* what,
                       const std::optional<QPointer<QWidget>>& helpPopup = std::nullopt) {
        SCOPED_TRACE(what);
        // Widgets hear of the application's new palette through posted events, as after any change.
        drainEventLoop();
        const bool dark = look == AppearanceMatch::dark;
        // The wordmark's ink: cream on the dark surfaces, navy on the light ones (whose paper is near cream,
        // so only the dark look can tell a wrong ink by its colour).
        const QColor ink = dark ? brandCream : brandNavy;
        PopoverWindow& popover = delegate->statusItem()->popover();
        const QImage popoverImage = popover.grab().toImage();
        auto* card = popover.findChild<SubscriptionUsageCard*>();
        auto* logo = popover.findChild<LogoLockup*>();
        ASSERT_NE(card, nullptr);
        ASSERT_NE(logo, nullptr);
        const QRect cardArea(card->mapTo(&popover, QPoint(0, 0)), card->size());
        const QColor fill = menuCardFill.resolved(look);
        EXPECT_EQ(dominantColor(popoverImage, cardArea.adjusted(20, 20, -20, -20)), fill)
            << "the popover's card";
        const QColor cardText = over(labelColor.resolved(look), fill);
        EXPECT_TRUE(hasPixelNear(popoverImage, cardArea, cardText))
            << "the card's text in the look's label colour, " << colorName(cardText);
        const QRect logoArea(logo->mapTo(&popover, QPoint(0, 0)), logo->size());
        EXPECT_TRUE(hasPixelNear(popoverImage, logoArea, ink, 6))
            << "the popover's wordmark in " << colorName(ink);
        EXPECT_FALSE(dark && hasPixelNear(popoverImage, logoArea, brandNavy, 6))
            << "no navy wordmark on navy";

        QWidget* settings = delegate->setupWindow();
        const QImage settingsImage = settings->grab().toImage();
        // No compositor offscreen: the opaque surface, in the corner beside the header's logo.
        EXPECT_EQ(dominantColor(settingsImage, QRect(0, 0, 40, 12)), surfaceOpaqueColor(look))
            << "the surface";
        EXPECT_EQ(appearanceOf(*settings), look);

        SetupView& view = setupView();
        auto* header = view.findChild<LogoLockup*>();
        ASSERT_NE(header, nullptr);
        const QRect headerLogo(header->mapTo(settings, QPoint(0, 0)), header->size());
        EXPECT_TRUE(hasPixelNear(settingsImage, headerLogo, ink, 6))
            << "the settings window's wordmark in " << colorName(ink);
        EXPECT_FALSE(dark && hasPixelNear(settingsImage, headerLogo, brandNavy, 6))
            << "no navy wordmark on navy";

        // The first section card, where the scroll area shows it.
        QWidget* section = view.section(SetupView::Section::claude);
        QWidget* viewport = view.scrollArea()->viewport();
        const QRect shown =
            QRect(section->mapTo(settings, QPoint(0, 0)), section->size())
                .intersected(QRect(viewport->mapTo(settings, QPoint(0, 0)), viewport->size()));
        ASSERT_GT(shown.height(), 60);
        const QColor rowFill = settingsRowFill.resolved(look);
        EXPECT_EQ(dominantColor(settingsImage, shown.adjusted(16, 16, -16, -16)), rowFill)
            << "a section card";
        const QColor rowText = over(labelColor.resolved(look), rowFill);
        EXPECT_TRUE(hasPixelNear(settingsImage, shown, rowText))
            << "the section's text in the look's label colour, " << colorName(rowText);

        if (helpPopup) {
            ASSERT_FALSE(helpPopup->isNull()) << "the help popup closed";
            const QImage helpImage = (*helpPopup)->grab().toImage();
            EXPECT_EQ(dominantColor(helpImage, helpImage.rect()), rowFill) << "the help popup";
            EXPECT_TRUE(hasPixelNear(helpImage, helpImage.rect(), rowText))
                << "the help text in the look's label colour, " << colorName(rowText);
        }

        // Qt's own dialogs, made later and without a parent, take the look too.
        QMessageBox box;
        EXPECT_EQ(appearanceOf(box), look);
    }

    // Pictures for a person to look at, when asked for.
    void savePictures(const QString& name) {
        const QByteArray folder = qgetenv("BRIMLOW_THEME_PICTURES");
        if (folder.isEmpty()) {
            return;
        }
        const QString path = QString::fromLocal8Bit(folder);
        QDir().mkpath(path);
        delegate->statusItem()->popover().grab().save(path + "/" + name + "-popover.png");
        delegate->setupWindow()->grab().save(path + "/" + name + "-settings.png");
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

TEST_F(AppearanceAcrossWindowsTest, ADarkPortalWinsOverALightQtPaletteAlsoWhenItSwitchesLive) {
    // Usual on a desktop without a Qt platform theme: Qt's palette stays light whatever the portal says.
    testing::TestSettingsPortal portal(bus.desktop());
    portal.set(appearanceNamespace, colorScheme, portalDark);
    QApplication::setPalette(qtPalette(AppearanceMatch::light));
    // Both windows are built before the portal's answer is in, as at a real start.
    start();
    ASSERT_TRUE(runEventLoopUntil([&] { return appearance().current() == AppearanceMatch::dark; }));
    const QPointer<QWidget> help = openHelp();
    ASSERT_FALSE(help.isNull());
    expectDrawnIn(AppearanceMatch::dark, "dark portal, light palette", help);
    savePictures(QStringLiteral("portal-dark"));

    portal.set(appearanceNamespace, colorScheme, portalLight);
    ASSERT_TRUE(runEventLoopUntil([&] { return appearance().current() == AppearanceMatch::light; }));
    expectDrawnIn(AppearanceMatch::light, "the portal turned light", help);
    savePictures(QStringLiteral("portal-light"));

    portal.set(appearanceNamespace, colorScheme, portalDark);
    ASSERT_TRUE(runEventLoopUntil([&] { return appearance().current() == AppearanceMatch::dark; }));
    expectDrawnIn(AppearanceMatch::dark, "the portal turned dark again", help);
    savePictures(QStringLiteral("portal-dark-again"));
    EXPECT_TRUE(delegate->statusItem()->isPopoverShown());
    ASSERT_FALSE(help.isNull()) << "the help popup closed";
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(appearanceOf(QGuiApplication::palette()), AppearanceMatch::dark);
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

    for (const auto& [theme, name] :
         {std::pair{AppTheme::light, "theme-light"}, std::pair{AppTheme::dark, "theme-dark"}}) {
        model->setAppTheme(theme);
        savePictures(QString::fromLatin1(name));
    }
}

} // namespace
} // namespace brimlow
