/*
 * Tests MenuBarRocket. The make function turns a drawing into a rocket. The rocket is 8.28 points
 * tall, and its width follows the drawing's aspect ratio. It also carries a black halo image at
 * four pixels per point, which covers the rocket with a margin. A null image yields no rocket. The
 * tinted function recolours the drawing but keeps each pixel's alpha. The shared rocket must
 * always be the same object, must load nose up, and must have a window that is see-through in the
 * drawing but solid in the halo.
 */
#include "menubar/MenuBarRocket.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace brimlow {
namespace {

QImage solidImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

TEST(MenuBarRocketTest, SizesFollowTheDrawingsAspect) {
    const std::optional<MenuBarRocket> square = MenuBarRocket::make(solidImage(48, 48));
    ASSERT_TRUE(square);
    // For a square 48-pixel drawing the halo is 50 pixels, which is 12.5 points at four pixels per
    // point.
    EXPECT_EQ(square->halo.size(), QSize(50, 50));
    EXPECT_DOUBLE_EQ(square->size.width(), 8.28);
    EXPECT_DOUBLE_EQ(square->size.height(), 8.28);
    EXPECT_DOUBLE_EQ(square->haloSize.width(), 12.5);
    EXPECT_DOUBLE_EQ(square->haloSize.height(), 12.5);

    // A drawing half as wide keeps the 8.28 height, so its width is 8.28 × 24 / 48 = 4.14. Its
    // halo is 34 pixels wide, and 34 / 4 gives 8.5 points.
    const std::optional<MenuBarRocket> slim = MenuBarRocket::make(solidImage(24, 48));
    ASSERT_TRUE(slim);
    EXPECT_EQ(slim->halo.size(), QSize(34, 50)); // ceil((4.14 + 4.2) * 4)
    EXPECT_DOUBLE_EQ(slim->size.width(), 4.14);
    EXPECT_DOUBLE_EQ(slim->haloSize.width(), 8.5);

    // A null image cannot be measured, so make returns nothing.
    EXPECT_FALSE(MenuBarRocket::make(QImage()));
}

TEST(MenuBarRocketTest, HaloIsBlackAndCoversTheRocketWithAMargin) {
    const std::optional<MenuBarRocket> rocket = MenuBarRocket::make(solidImage(48, 48));
    ASSERT_TRUE(rocket);
    // The rocket covers pixels 8.44...41.56 each way; the disc adds 4.9 pixels.
    EXPECT_EQ(rocket->halo.pixel(25, 25), qRgba(0, 0, 0, 255));
    // With the rocket's left edge at 8.44 and the disc reaching 4.9 further, the halo starts near
    // pixel 3.5. Pixel 5 is therefore inside and pixel 2 outside.
    EXPECT_EQ(qAlpha(rocket->halo.pixel(5, 25)), 255);
    EXPECT_EQ(qAlpha(rocket->halo.pixel(2, 25)), 0);
    EXPECT_EQ(qAlpha(rocket->halo.pixel(25, 2)), 0);
}

TEST(MenuBarRocketTest, TintKeepsTheShapeAndTakesTheColour) {
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setPixel(1, 1, qRgba(10, 20, 30, 255));
    // A half-transparent light grey, stored premultiplied as the format needs.
    image.setPixel(2, 2, qPremultiply(qRgba(200, 200, 200, 128)));
    const std::optional<MenuBarRocket> rocket = MenuBarRocket::make(image);
    ASSERT_TRUE(rocket);
    const std::optional<QImage> tinted = rocket->tinted(QColor(255, 0, 0));
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->size(), image.size());
    // An opaque pixel takes the tint colour in full.
    EXPECT_EQ(tinted->pixel(1, 1), qRgba(255, 0, 0, 255));
    // Alpha 128 survives, and the unpremultiplied red of 255 shows that the colour was replaced,
    // not blended.
    EXPECT_EQ(qAlpha(tinted->pixel(2, 2)), 128);
    EXPECT_EQ(qRed(qUnpremultiply(tinted->pixel(2, 2))), 255);
    EXPECT_EQ(qAlpha(tinted->pixel(0, 0)), 0);
}

TEST(MenuBarRocketTest, TheApplicationsRocketLoadsNoseUpWithItsWindowCutOut) {
    const std::optional<MenuBarRocket>& rocket = MenuBarRocket::shared();
    ASSERT_TRUE(rocket);
    // Both calls return the same object, so the rocket is loaded once and shared.
    EXPECT_EQ(&rocket, &MenuBarRocket::shared());
    const QImage& image = rocket->image;
    ASSERT_EQ(image.size(), QSize(48, 48));
    EXPECT_EQ(rocket->halo.size(), QSize(50, 50));

    // Nose up: the topmost drawn row is narrow and centred, the widest rows (fins) lie in the lower half.
    int top = -1;
    int widestRow = -1;
    int widest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            // Any pixel with alpha of at least 128 counts as drawn.
            if (qAlpha(image.pixel(x, y)) >= 128) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        if (first >= 0 && top < 0) {
            top = y;
            // The first drawn row must be centred near column 23.5, the middle of 48 columns.
            EXPECT_NEAR((first + last) / 2.0, 23.5, 1.0);
        }
        if (first >= 0 && last - first > widest) {
            widest = last - first;
            widestRow = y;
        }
    }
    EXPECT_LE(top, 4);
    EXPECT_GT(widestRow, 24);

    // The round window is see-through in the drawing but solid in the halo.
    EXPECT_EQ(qAlpha(image.pixel(24, 16)), 0);
    const int haloX = 25;                                 // 8.44 + 24 * 33.12 / 48
    const int haloY = static_cast<int>(8.44 + 16 * 0.69); // 19
    // Drawing pixel (24, 16) maps into the halo through the 8.44 offset and 33.12 / 48 scale.
    // There the halo must be opaque, so the window is still cleared around.
    EXPECT_EQ(qAlpha(rocket->halo.pixel(haloX, haloY)), 255);
}

} // namespace
} // namespace brimlow
