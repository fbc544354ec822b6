#include "menubar/MenuBarRenderer.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <cmath>
#include <limits>
#include <numbers>

namespace brimlow {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double ringRadius = 6.2816;
const QColor blueInk(0, 0, 255);

// A rocket drawing: opaque everywhere, or only in its top (nose) half.
MenuBarRocket syntheticRocket(bool noseHalfOnly) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < (noseHalfOnly ? 24 : 48); ++y) {
        for (int x = 0; x < 48; ++x) {
            image.setPixel(x, y, qRgba(0, 0, 0, 255));
        }
    }
    return *MenuBarRocket::make(image);
}

// The pixel under a point given in the design's coordinates (origin lower left, y up, points).
QRgb pixelAt(const QImage& image, double scale, double x, double y) {
    return image.pixel(static_cast<int>(x * scale), static_cast<int>((20 - y) * scale));
}

// The pixel on the ring at a clock angle (radians clockwise from twelve).
QRgb ringPixel(const QImage& image, double scale, double clockAngle) {
    return pixelAt(image, scale, 10 + ringRadius * std::sin(clockAngle),
                   10 + ringRadius * std::cos(clockAngle));
}

bool isTeal(QRgb pixel) {
    const QRgb colour = qUnpremultiply(pixel);
    return qAlpha(pixel) > 200 && std::abs(qRed(colour) - 47) < 12 && std::abs(qGreen(colour) - 181) < 12 &&
           std::abs(qBlue(colour) - 165) < 12;
}

// The mean position, in QPainter points (y down), of the clearly opaque blue pixels: the rocket.
QPointF rocketCentroid(const QImage& image, double scale) {
    double sumX = 0;
    double sumY = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > 128 && qBlue(pixel) > 128 && qGreen(pixel) < 64) {
                sumX += x + 0.5;
                sumY += y + 0.5;
                ++count;
            }
        }
    }
    EXPECT_GT(count, 0);
    return count ? QPointF(sumX / count / scale, sumY / count / scale) : QPointF();
}

TEST(MenuBarRendererTest, ImageSizeFollowsTheScaleAndTheBitmapIsReused) {
    MenuBarRenderer renderer(syntheticRocket(false));
    EXPECT_EQ(renderer.scale(), 0);
    EXPECT_FALSE(renderer.context());

    const std::optional<QImage> first = renderer.render(blueInk, {0.5, pi, {}}, 2);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(40, 40));
    EXPECT_EQ(first->devicePixelRatio(), 2);
    const uchar* bitmap = renderer.context()->constBits();
    ASSERT_TRUE(renderer.render(blueInk, {0.7, 1.0, {}}, 2));
    EXPECT_EQ(renderer.context()->constBits(), bitmap) << "same scale, same bitmap";
    EXPECT_NE(*renderer.render(blueInk, {0.5, pi, {}}, 2), *renderer.render(blueInk, {0.6, pi, {}}, 2))
        << "each frame is cleared and drawn anew";

    const std::optional<QImage> single = renderer.render(blueInk, {0.5, pi, {}}, 1);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->size(), QSize(20, 20));
    EXPECT_EQ(renderer.scale(), 1);
    EXPECT_EQ(renderer.context()->size(), QSize(20, 20));
    EXPECT_EQ(renderer.render(blueInk, {0.5, pi, {}}, 1.5)->size(), QSize(30, 30));
    EXPECT_EQ(renderer.render(blueInk, {0.5, pi, {}}, 1.01)->size(), QSize(20, 20));
    EXPECT_EQ(renderer.render(blueInk, {0.5, pi, {}}, 1.125)->size(), QSize(23, 23)) << "22.5 rounds up";

    for (const double unusable : {0.0, -2.0, 1e9, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(renderer.render(blueInk, {0.5, pi, {}}, unusable));
        EXPECT_FALSE(renderer.context());
    }
    EXPECT_TRUE(renderer.render(blueInk, {0.5, pi, {}}, 2)) << "a usable scale makes a bitmap again";
}

TEST(MenuBarRendererTest, ArcCoversTheRemainingShareFromTheHeadBackwards) {
    MenuBarRenderer renderer(syntheticRocket(false));
    constexpr double scale = 2;
    // Probe points around the ring, clear of the rocket at twelve o'clock.
    const double probes[] = {5 * pi / 12, pi / 2, 2 * pi / 3, pi, 4 * pi / 3, 3 * pi / 2, 19 * pi / 12};

    for (const double remaining : {1.0, 0.999, 0.998, 5.0}) {
        SCOPED_TRACE(remaining);
        const QImage image = *renderer.render(blueInk, {remaining, 2 * pi * remaining, {}}, scale);
        for (const double probe : probes) {
            EXPECT_TRUE(isTeal(ringPixel(image, scale, probe))) << probe;
        }
    }

    // From 0.999 on the ring is drawn whole, below it as an arc: with the rocket and its halo shaken off
    // the ring, the drawings differ only where the arc's ends meet at its head.
    const MenuBarIcon::Shake awayFromTheRing{30, 0};
    const QImage whole = *renderer.render(blueInk, {1, pi, awayFromTheRing}, scale);
    EXPECT_EQ(*renderer.render(blueInk, {0.999, pi, awayFromTheRing}, scale), whole);
    EXPECT_NE(*renderer.render(blueInk, {0.998, pi, awayFromTheRing}, scale), whole);

    for (const double remaining : {0.0, -0.5}) {
        SCOPED_TRACE(remaining);
        const QImage image = *renderer.render(blueInk, {remaining, 0, {}}, scale);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                ASSERT_FALSE(isTeal(image.pixel(x, y))) << x << "," << y;
            }
        }
        // Only the faint track: the ink at 27 % alpha.
        for (const double probe : probes) {
            const QRgb track = ringPixel(image, scale, probe);
            EXPECT_NEAR(qAlpha(track), 0.27 * 255, 3) << probe;
            EXPECT_EQ(qBlue(qUnpremultiply(track)), 255);
        }
    }

    // A quarter left, static frame: from twelve clockwise to three o'clock, where the rocket sits.
    const QImage quarter = *renderer.render(blueInk, {0.25, pi / 2, {}}, scale);
    EXPECT_TRUE(isTeal(ringPixel(quarter, scale, pi / 8)));
    EXPECT_FALSE(isTeal(ringPixel(quarter, scale, pi)));
    EXPECT_FALSE(isTeal(ringPixel(quarter, scale, 3 * pi / 2)));

    // In motion the arc trails its head: head at six o'clock, 60 % of the ring behind it (back to
    // 324°), and the track alone ahead of the head.
    const QImage moving = *renderer.render(blueInk, {0.6, pi, {}}, scale);
    EXPECT_TRUE(isTeal(ringPixel(moving, scale, pi / 2)));
    EXPECT_TRUE(isTeal(ringPixel(moving, scale, 0)));
    EXPECT_TRUE(isTeal(ringPixel(moving, scale, -pi / 12)));
    EXPECT_FALSE(isTeal(ringPixel(moving, scale, 3 * pi / 2)));
    EXPECT_NEAR(qAlpha(ringPixel(moving, scale, 3 * pi / 2)), 0.27 * 255, 3);
}

TEST(MenuBarRendererTest, RocketSitsOnTheRingAtItsClockAngle) {
    MenuBarRenderer renderer(syntheticRocket(false));
    constexpr double scale = 2;
    // Drawn 2 points inside the ring so that the whole rocket stays within the icon.
    for (const double angle : {0.0, pi / 4, pi / 2, pi, 3 * pi / 2, 7 * pi / 4}) {
        SCOPED_TRACE(angle);
        const QPointF centre = rocketCentroid(*renderer.render(blueInk, {0, angle, {-2, 0}}, scale), scale);
        const double distance = ringRadius - 2;
        EXPECT_NEAR(centre.x(), 10 + distance * std::sin(angle), 0.25);
        EXPECT_NEAR(centre.y(), 10 - distance * std::cos(angle), 0.25);
    }

    // Unshaken at twelve: centre at (10, 16.2816) in the design's coordinates, so its lower edge
    // (half of 8.28 below) at 12.14 and its top cut off by the icon's edge.
    const QImage atTwelve = *renderer.render(blueInk, {0, 0, {}}, scale);
    EXPECT_NEAR(rocketCentroid(atTwelve, scale).x(), 10, 0.25);
    EXPECT_EQ(qBlue(pixelAt(atTwelve, scale, 10, 12.14 + 0.6)), 255);
    EXPECT_EQ(qAlpha(pixelAt(atTwelve, scale, 10, 12.14 - 0.3)), 0);

    // A radial shake moves the rocket outwards by its amount.
    const QPointF inner = rocketCentroid(*renderer.render(blueInk, {0, pi / 2, {-2, 0}}, scale), scale);
    const QPointF outer = rocketCentroid(*renderer.render(blueInk, {0, pi / 2, {-1.1, 0}}, scale), scale);
    EXPECT_NEAR(outer.x() - inner.x(), 0.9, 0.1);
    EXPECT_NEAR(outer.y() - inner.y(), 0, 0.1);

    // A shake angle moves the rocket to three o'clock but leaves the arc ending at twelve.
    const QImage shaken = *renderer.render(blueInk, {0.25, 0, {-2, pi / 2}}, scale);
    const QPointF shakenCentre = rocketCentroid(shaken, scale);
    EXPECT_NEAR(shakenCentre.x(), 10 + ringRadius - 2, 0.25);
    EXPECT_NEAR(shakenCentre.y(), 10, 0.25);
    EXPECT_TRUE(isTeal(ringPixel(shaken, scale, -pi / 4)));
    EXPECT_FALSE(isTeal(ringPixel(shaken, scale, pi / 4)));
}

TEST(MenuBarRendererTest, NoseLeadsInTheClockwiseDirection) {
    MenuBarRenderer renderer(syntheticRocket(true));
    constexpr double scale = 2;
    const double distance = ringRadius - 2;
    const double noseOffset = 8.28 / 4; // the drawn half's centre lies a quarter height towards the nose
    // At twelve o'clock the travel is to the right; at three o'clock downwards; at six to the left.
    const QPointF atTwelve = rocketCentroid(*renderer.render(blueInk, {0, 0, {-2, 0}}, scale), scale);
    EXPECT_NEAR(atTwelve.x(), 10 + noseOffset, 0.3);
    EXPECT_NEAR(atTwelve.y(), 10 - distance, 0.3);
    const QPointF atThree = rocketCentroid(*renderer.render(blueInk, {0, pi / 2, {-2, 0}}, scale), scale);
    EXPECT_NEAR(atThree.x(), 10 + distance, 0.3);
    EXPECT_NEAR(atThree.y(), 10 + noseOffset, 0.3);
    const QPointF atSix = rocketCentroid(*renderer.render(blueInk, {0, pi, {-2, 0}}, scale), scale);
    EXPECT_NEAR(atSix.x(), 10 - noseOffset, 0.3);
    EXPECT_NEAR(atSix.y(), 10 + distance, 0.3);
}

TEST(MenuBarRendererTest, HaloClearsTheRingAroundTheRocketOnly) {
    MenuBarRenderer renderer(syntheticRocket(false));
    constexpr double scale = 2;
    const QImage image = *renderer.render(blueInk, {1, 0, {}}, scale);
    // The rocket spans x 5.86...14.14 at twelve; the ring at 50° passes 0.67 points right of it.
    const QRgb nearRocket = ringPixel(image, scale, 50 * pi / 180);
    EXPECT_LT(qAlpha(nearRocket), 20);
    EXPECT_TRUE(isTeal(ringPixel(image, scale, 75 * pi / 180)));
    EXPECT_TRUE(isTeal(ringPixel(image, scale, -75 * pi / 180)));
}

TEST(MenuBarRendererTest, KeepsTheTwoMostRecentTints) {
    MenuBarRenderer renderer(syntheticRocket(false));
    const auto inks = [&renderer] {
        std::vector<QColor> colours;
        for (const MenuBarRenderer::Tint& tint : renderer.tints()) {
            colours.push_back(tint.ink);
        }
        return colours;
    };
    const QColor black(0, 0, 0, 217);
    const QColor white(255, 255, 255, 217);
    const QColor red(255, 0, 0);
    renderer.render(black, {0.5, 1, {}}, 2);
    EXPECT_EQ(inks(), std::vector<QColor>({black}));
    renderer.render(white, {0.5, 1, {}}, 2);
    renderer.render(black, {0.5, 1, {}}, 2);
    EXPECT_EQ(inks(), std::vector<QColor>({black, white})) << "a known colour is not tinted again";
    renderer.render(red, {0.5, 1, {}}, 2);
    EXPECT_EQ(inks(), std::vector<QColor>({white, red}));
    EXPECT_EQ(renderer.tints().back().rocket.pixel(24, 24), qRgba(255, 0, 0, 255));

    // The rocket takes the ink; the track takes it at 27 % alpha.
    const QImage frame = *renderer.render(red, {0, 0, {-2, 0}}, 2);
    EXPECT_EQ(frame.pixel(20, 12), qRgba(255, 0, 0, 255));
}

TEST(MenuBarRendererTest, DrawsTheApplicationsRocket) {
    const std::optional<MenuBarRocket>& rocket = MenuBarRocket::shared();
    ASSERT_TRUE(rocket);
    MenuBarRenderer renderer(*rocket);
    const std::optional<QImage> frame = renderer.render(blueInk, {0.66, 2 * pi * 0.66, {}}, 2);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(isTeal(ringPixel(*frame, 2, pi)));
    EXPECT_FALSE(isTeal(ringPixel(*frame, 2, 3 * pi / 2 + 0.5)));
    EXPECT_GT(rocketCentroid(*frame, 2).x(), 0);
}

// The frame drawn the plain way: cleared, then track, arc and rocket each drawn over what is there, with
// antialiasing throughout.
QImage plainFrame(const MenuBarRocket& rocket, const QImage& tinted, const QColor& ink,
                  const MenuBarIcon& frame, double scale) {
    const int pixels = static_cast<int>(std::round(20 * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    const QRectF ring(10 - ringRadius, 10 - ringRadius, 2 * ringRadius, 2 * ringRadius);
    QColor track = ink;
    track.setAlphaF(0.27);
    QPen pen(track, 3.06);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawEllipse(ring);
    pen.setColor(MenuBarRenderer::progressInk);
    painter.setPen(pen);
    if (frame.remaining >= 0.999) {
        painter.drawEllipse(ring);
    } else if (frame.remaining > 0) {
        const double sweep = 360 * frame.remaining;
        const double tail = std::fmod(90 - frame.angle * 180 / pi + sweep, 360.0);
        QPainterPath arc;
        arc.arcMoveTo(ring, tail);
        arc.arcTo(ring, tail, -sweep);
        painter.drawPath(arc);
    }
    const double a = frame.angle + frame.shake.angle;
    const double d = ringRadius + frame.shake.radial;
    painter.translate(10 + d * std::sin(a), 10 - d * std::cos(a));
    painter.rotate((a + pi / 2) * 180 / pi);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    const QSizeF halo = rocket.haloSize;
    painter.drawImage(QRectF(-halo.width() / 2, -halo.height() / 2, halo.width(), halo.height()),
                      rocket.halo);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QSizeF body = rocket.size;
    painter.drawImage(QRectF(-body.width() / 2, -body.height() / 2, body.width(), body.height()), tinted);
    return image;
}

int largestChannelDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

TEST(MenuBarRendererTest, FramesMatchThePlainDrawingAsInksScalesAndFramesChange) {
    const std::optional<MenuBarRocket>& rocket = MenuBarRocket::shared();
    ASSERT_TRUE(rocket);
    MenuBarRenderer renderer(*rocket);
    const QColor dark(0, 0, 0, 217);
    const QColor light(255, 255, 255, 217);
    struct Case {
        QColor ink;
        double scale;
        MenuBarIcon frame;
    };
    // In this order, so that the ring kept from one frame must give way to a new ink or scale.
    const Case cases[] = {
        {dark, 2, {0.66, 1.2, {}}},
        {dark, 2, {1.0, 4.0, {0.5, 0.1}}},
        {light, 2, {0.3, 5.9, {-0.9, -0.15}}},
        {light, 2, {0, 0, {}}},
        {dark, 1, {0.999, 2.5, {0.2, 0.05}}},
        {dark, 2, {0.5, pi, {}}},
        {blueInk, 1.5, {0.25, 0.7, {0.9, 0.157}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ink.name(QColor::HexArgb).toStdString() + " at " + std::to_string(c.scale) +
                     ", angle " + std::to_string(c.frame.angle));
        const std::optional<QImage> drawn = renderer.render(c.ink, c.frame, c.scale);
        ASSERT_TRUE(drawn);
        const QImage expected = plainFrame(*rocket, *rocket->tinted(c.ink), c.ink, c.frame, c.scale);
        ASSERT_EQ(drawn->size(), expected.size());
        EXPECT_LE(largestChannelDifference(*drawn, expected), 1);
    }
}

} // namespace
} // namespace brimlow
