/*
 * Tests the logo lockup widget. It must take its height from the constructor argument, be wider
 * than 60 at that height and carry an accessible name. Its colours must follow the palette: navy
 * and no cream under the light palette, and cream and bright teal under the dark one. Colours are
 * checked by rendering only the widget's own drawing onto a transparent image and counting pixels
 * near each brand colour.
 */
#include "menubar/LogoLockup.h"

#include "WidgetTestSupport.h"
#include "menubar/ViewAppearance.h"

#include <QImage>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

// How many pixels of the picture are close to a colour.
int pixelsNear(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Only nearly opaque pixels count, and each channel must lie within 23 of the target,
            // which tolerates antialiased edge shades.
            if (pixel.alpha() > 200 && std::abs(pixel.red() - color.red()) < 24 &&
                std::abs(pixel.green() - color.green()) < 24 && std::abs(pixel.blue() - color.blue()) < 24) {
                ++count;
            }
        }
    }
    return count;
}

// The logo alone, without the window background behind it.
QImage drawn(LogoLockup& logo) {
    QImage image(logo.size(), QImage::Format_ARGB32_Premultiplied);
    // Starting transparent means the only opaque pixels are those the logo paints.
    image.fill(Qt::transparent);
    // Passing only DrawChildren omits DrawWindowBackground, so the palette's window colour is not
    // painted behind the logo.
    logo.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(LogoLockupTest, FitsItsHeightAndTakesTheAppearancesInk) {
    widgetApplication();
    LogoLockup logo(20);
    EXPECT_EQ(logo.sizeHint().height(), 20);
    EXPECT_GT(logo.sizeHint().width(), 60);
    EXPECT_EQ(logo.accessibleName(), QStringLiteral("Brimlow"));
    logo.resize(logo.sizeHint());

    logo.setPalette(viewPalette(AppearanceMatch::light));
    const QImage light = drawn(logo);
    logo.setPalette(viewPalette(AppearanceMatch::dark));
    const QImage dark = drawn(logo);
    EXPECT_GT(pixelsNear(light, brandNavy), 20);
    // Under the light palette no cream may appear at all, not merely less of it.
    EXPECT_EQ(pixelsNear(light, brandCream), 0);
    EXPECT_GT(pixelsNear(dark, brandCream), 20);
    EXPECT_GT(pixelsNear(dark, brandBrightTeal), 20);
}

} // namespace
} // namespace brimlow::testing
