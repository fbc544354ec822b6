/*
 * Tests MacSurface, which wraps a content widget and chooses a translucent or an opaque backdrop
 * from two settings, compositing and reduced transparency. The cases also check that the widget's
 * translucency attribute follows the backdrop. With an opaque backdrop the surface must paint one
 * flat colour per appearance. The static tint colours must take per-appearance alphas. The
 * backdropChanged signal must fire only when the backdrop actually changes. The content must fill
 * the surface and receive hit tests. DesktopTransparency must report no compositor when running
 * offscreen.
 */
#include "menubar/MacSurface.h"

#include "WidgetTestSupport.h"
#include "menubar/DesktopTransparency.h"
#include "menubar/PortalSettings.h"
#include "menubar/ViewAppearance.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QVariant>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

TEST(MacSurfaceTest, OpaqueWithoutACompositorOrWhenTransparencyIsReduced) {
    widgetApplication();
    // All four combinations: only compositing with unreduced transparency gives a translucent
    // backdrop.
    const struct {
        bool compositing;
        bool reduced;
        MacSurface::Backdrop backdrop;
    } cases[] = {{true, false, MacSurface::Backdrop::translucent},
                 {true, true, MacSurface::Backdrop::opaque},
                 {false, false, MacSurface::Backdrop::opaque},
                 {false, true, MacSurface::Backdrop::opaque}};
    for (const auto& c : cases) {
        MacSurface surface(new QWidget);
        surface.setCompositing(c.compositing);
        surface.setReducedTransparency(c.reduced);
        EXPECT_EQ(surface.backdrop(), c.backdrop) << c.compositing << c.reduced;
        // The chosen backdrop must also show in WA_TranslucentBackground, set exactly when the
        // backdrop is translucent.
        EXPECT_EQ(surface.testAttribute(Qt::WA_TranslucentBackground),
                  c.backdrop == MacSurface::Backdrop::translucent);
    }
}

TEST(MacSurfaceTest, ReducedTransparencyPaintsTheFlatBrandColour) {
    widgetApplication();
    for (const AppearanceMatch appearance : {AppearanceMatch::light, AppearanceMatch::dark}) {
        MacSurface surface(new QWidget);
        surface.setPalette(viewPalette(appearance));
        surface.setCompositing(true);
        surface.setReducedTransparency(true);
        surface.resize(120, 80);
        const QImage image = surface.grab().toImage();
        // Each appearance expects its own fixed opaque colour, sampled near opposite corners of
        // the 120 by 80 surface so that the fill covers the whole area.
        const QColor expected =
            appearance == AppearanceMatch::dark ? QColor(0x12, 0x24, 0x3A) : QColor(0xFB, 0xF7, 0xEF);
        EXPECT_EQ(image.pixelColor(10, 10).rgb(), expected.rgb());
        EXPECT_EQ(image.pixelColor(110, 70).rgb(), expected.rgb());
    }
}

TEST(MacSurfaceTest, GradientAlphasFollowTheAppearance) {
    // tintColors is static and needs no widget, so this test makes no application.
    const auto [lightStart, lightEnd] = MacSurface::tintColors(AppearanceMatch::light);
    const auto [darkStart, darkEnd] = MacSurface::tintColors(AppearanceMatch::dark);
    // The light gradient runs from brand navy to brand bright teal in RGB; only the alphas differ
    // between appearances.
    EXPECT_EQ(lightStart.rgb(), brandNavy.rgb());
    EXPECT_EQ(lightEnd.rgb(), brandBrightTeal.rgb());
    // Alphas are compared within 0.005 of the expected fractions.
    EXPECT_NEAR(lightStart.alphaF(), 0.07, 0.005);
    EXPECT_NEAR(lightEnd.alphaF(), 0.06, 0.005);
    EXPECT_NEAR(darkStart.alphaF(), 0.18, 0.005);
    EXPECT_NEAR(darkEnd.alphaF(), 0.09, 0.005);
}

TEST(MacSurfaceTest, SwitchingTheSettingRebuildsOnlyOnAChange) {
    widgetApplication();
    MacSurface surface(new QWidget);
    // Counts backdropChanged emissions across the setting changes below.
    QSignalSpy rebuilt(&surface, &MacSurface::backdropChanged);
    surface.setCompositing(true);
    // Turning compositing on changes the backdrop, giving exactly one emission.
    EXPECT_EQ(rebuilt.count(), 1);
    surface.setReducedTransparency(false); // the same setting again: only recolours
    surface.setPalette(viewPalette(AppearanceMatch::dark));
    // Repeating a setting and changing the palette leave the backdrop as it was, so the count
    // stays at one.
    EXPECT_EQ(rebuilt.count(), 1);
    surface.setReducedTransparency(true);
    // Reducing transparency turns the backdrop opaque, which is the second change.
    EXPECT_EQ(rebuilt.count(), 2);
    EXPECT_EQ(surface.backdrop(), MacSurface::Backdrop::opaque);
}

TEST(MacSurfaceTest, ContentFillsTheSurfaceAndTakesTheClicks) {
    widgetApplication();
    auto* content = new QPushButton(QStringLiteral("content"));
    MacSurface surface(content);
    surface.setCompositing(true);
    for (const QSize size : {QSize(460, 300), QSize(300, 700)}) {
        surface.resize(size);
        // Shown, and events processed, so that the resize reaches the content before its geometry
        // is read.
        surface.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(content->geometry(), QRect(QPoint(), size));
        // The centre point must hit the content itself, so no layer of the surface lies above it.
        EXPECT_EQ(surface.childAt(size.width() / 2, size.height() / 2), content);
    }
}

TEST(DesktopTransparencyTest, OffscreenHasNoCompositor) {
    widgetApplication();
    // A connection named but never connected, so the portal has no working session bus.
    PortalSettings portal(QDBusConnection(QStringLiteral("no session bus")));
    const DesktopTransparency transparency(portal);
    // Under the offscreen platform no compositor is reported.
    EXPECT_FALSE(transparency.compositing());
}

} // namespace
} // namespace brimlow::testing
