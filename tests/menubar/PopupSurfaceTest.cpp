/*
 * Tests PopupSurface: its choice between a translucent and an opaque backdrop, the colours it
 * paints, when cards get an edge, its tint gradient, when it signals a rebuild and how its content
 * fills it. The backdrop depends on two inputs, setCompositing and setReducedTransparency, set on
 * a fresh surface per case. A last test checks that DesktopTransparency reports no compositor
 * offscreen.
 */
#include "menubar/PopupSurface.h"

#include "WidgetTestSupport.h"
#include "desktop/DesktopTransparency.h"
#include "desktop/PortalSettings.h"
#include "menubar/ViewAppearance.h"

#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QVariant>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

TEST(PopupSurfaceTest, OpaqueWithoutACompositorOrWhenTransparencyIsReduced) {
    widgetApplication();
    const struct {
        bool compositing;
        bool reduced;
        PopupSurface::Backdrop backdrop;
    } cases[] = {{true, false, PopupSurface::Backdrop::translucent},
                 {true, true, PopupSurface::Backdrop::opaque},
                 {false, false, PopupSurface::Backdrop::opaque},
                 {false, true, PopupSurface::Backdrop::opaque}};
    // Only compositing without reduced transparency yields translucency; the other three pairings
    // are opaque.
    for (const auto& c : cases) {
        PopupSurface surface(new QWidget);
        surface.setCompositing(c.compositing);
        surface.setReducedTransparency(c.reduced);
        EXPECT_EQ(surface.backdrop(), c.backdrop) << c.compositing << c.reduced;
        // The window attribute follows the backdrop and is set only when it is translucent.
        EXPECT_EQ(surface.testAttribute(Qt::WA_TranslucentBackground),
                  c.backdrop == PopupSurface::Backdrop::translucent);
    }
}

TEST(PopupSurfaceTest, ReducedTransparencyPaintsTheFlatBrandColour) {
    widgetApplication();
    for (const AppearanceMatch appearance : {AppearanceMatch::light, AppearanceMatch::dark}) {
        PopupSurface surface(new QWidget);
        surface.setPalette(viewPalette(appearance));
        surface.setCompositing(true);
        surface.setReducedTransparency(true);
        // The two checked pixels sit near opposite corners of the 120×80 surface, so the flat
        // colour covers the whole area, not just its middle.
        surface.resize(120, 80);
        const QImage image = surface.grab().toImage();
        const QColor expected =
            appearance == AppearanceMatch::dark ? QColor(0x12, 0x24, 0x3A) : QColor(0xFB, 0xF7, 0xEF);
        EXPECT_EQ(image.pixelColor(10, 10).rgb(), expected.rgb());
        EXPECT_EQ(image.pixelColor(110, 70).rgb(), expected.rgb());
    }
}

TEST(PopupSurfaceTest, ACardOfTheSurfacesOwnColourGetsAnEdgeOnlyOnTheOpaqueSurface) {
    widgetApplication();
    const struct {
        const char* what;
        AppearanceMatch appearance;
        bool compositing;
        bool edge;
    } cases[] = {
        {"opaque light: paper on paper", AppearanceMatch::light, false, true},
        {"opaque dark: navy on deep navy", AppearanceMatch::dark, false, false},
        {"translucent light: the tint tells them apart", AppearanceMatch::light, true, false},
    };
    // Only the light opaque case needs an edge: there the card fill matches the surface, on dark
    // the two differ, and on a translucent surface the tint separates them.
    for (const auto& c : cases) {
        auto* content = new QWidget;
        auto* card = new QWidget(content);
        card->setGeometry(10, 10, 100, 60);
        PopupSurface surface(content);
        surface.setPalette(viewPalette(c.appearance));
        surface.setCompositing(c.compositing);
        surface.resize(120, 80);
        const QColor fill = menuCardFill.resolved(c.appearance);
        // cardEdge returns no colour when the card needs no edge.
        const std::optional<QColor> edge = PopupSurface::cardEdge(*card, fill);
        EXPECT_EQ(edge.has_value(), c.edge) << c.what;
        if (!edge) {
            continue;
        }
        // The ink, faint: enough to see, far from a drawn border.
        EXPECT_EQ(edge->rgb(), brandInk.resolved(c.appearance).rgb()) << c.what;
        EXPECT_GT(edge->alphaF(), 0.05) << c.what;
        EXPECT_LT(edge->alphaF(), 0.25) << c.what;
        QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
        // The image starts as the opaque surface, so a painted edge must stand out from it at the
        // top.
        image.fill(surfaceOpaqueColor(c.appearance));
        QPainter painter(&image);
        PopupSurface::paintCard(painter, *card, QRectF(card->rect()), 12, fill);
        painter.end();
        // The top-middle pixel lies on the card's edge, while the centre must show the plain fill,
        // so the edge does not spread inward.
        const QColor border = image.pixelColor(card->width() / 2, 0);
        EXPECT_NE(border.rgb(), fill.rgb()) << c.what << ": the top edge differs from the surface";
        EXPECT_EQ(image.pixelColor(card->width() / 2, card->height() / 2).rgb(), fill.rgb()) << c.what;
    }
}

TEST(PopupSurfaceTest, GradientAlphasFollowTheAppearance) {
    // tintColors gives the gradient's start and end colours; dark uses stronger alphas, 0.18 and
    // 0.09 against 0.07 and 0.06.
    const auto [lightStart, lightEnd] = PopupSurface::tintColors(AppearanceMatch::light);
    const auto [darkStart, darkEnd] = PopupSurface::tintColors(AppearanceMatch::dark);
    EXPECT_EQ(lightStart.rgb(), brandNavy.rgb());
    EXPECT_EQ(lightEnd.rgb(), brandBrightTeal.rgb());
    EXPECT_NEAR(lightStart.alphaF(), 0.07, 0.005);
    EXPECT_NEAR(lightEnd.alphaF(), 0.06, 0.005);
    EXPECT_NEAR(darkStart.alphaF(), 0.18, 0.005);
    EXPECT_NEAR(darkEnd.alphaF(), 0.09, 0.005);
}

TEST(PopupSurfaceTest, SwitchingTheSettingRebuildsOnlyOnAChange) {
    widgetApplication();
    PopupSurface surface(new QWidget);
    QSignalSpy rebuilt(&surface, &PopupSurface::backdropChanged);
    // The first call changes the backdrop and fires the signal once, so the surface does not start
    // out translucent.
    surface.setCompositing(true);
    EXPECT_EQ(rebuilt.count(), 1);
    surface.setReducedTransparency(false); // the same setting again: only recolours
    // A new palette only recolours, so the count stays at 1.
    surface.setPalette(viewPalette(AppearanceMatch::dark));
    EXPECT_EQ(rebuilt.count(), 1);
    surface.setReducedTransparency(true);
    EXPECT_EQ(rebuilt.count(), 2);
    EXPECT_EQ(surface.backdrop(), PopupSurface::Backdrop::opaque);
}

TEST(PopupSurfaceTest, ContentFillsTheSurfaceAndTakesTheClicks) {
    widgetApplication();
    auto* content = new QPushButton(QStringLiteral("content"));
    PopupSurface surface(content);
    surface.setCompositing(true);
    // A wide and a tall size show that the content tracks both dimensions.
    for (const QSize size : {QSize(460, 300), QSize(300, 700)}) {
        surface.resize(size);
        surface.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(content->geometry(), QRect(QPoint(), size));
        EXPECT_EQ(surface.childAt(size.width() / 2, size.height() / 2), content);
    }
}

TEST(DesktopTransparencyTest, OffscreenHasNoCompositor) {
    widgetApplication();
    // A connection named after a bus that does not exist is not connected, leaving the portal
    // without a session bus.
    PortalSettings portal(QDBusConnection(QStringLiteral("no session bus")));
    const DesktopTransparency transparency(portal);
    EXPECT_FALSE(transparency.compositing());
}

} // namespace
} // namespace brimlow::testing
