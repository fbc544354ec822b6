/*
 * Builds the rocket for the menu-bar icon and the halo it cuts into the ring. load renders the
 * bundled drawing at its default pixel size, and make takes the rocket's size in points from that
 * image: 8.28 points tall, with the width following the image's aspect. The halo is the rocket
 * drawn centred at 4 pixels per point in a bitmap 50 pixels tall. That bitmap's alpha goes through
 * haloMask and comes back as black pixels that carry only alpha. shared keeps the first load in a
 * function-local static, so a failure is never retried. tinted recolours the untinted image
 * whenever it is called.
 */
#include "menubar/MenuBarRocket.h"

#include "menubar/HaloMask.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace brimlow {

namespace {

constexpr double rocketHeightPoints = 8.28;
constexpr double haloPixelsPerPoint = 4;
// At 4 pixels per point, 50 pixels is 12.5 points. The rocket is drawn 8.28 × 4 = 33.12 pixels
// tall, which leaves 8.44 pixels above and below it.
constexpr int haloPixelHeight = 50;
constexpr double haloMarginPoints = 2.1;
// The largest halo we build; only an absurdly wide drawing comes near it.
constexpr double haloMaximumWidth = 4096;

const char* const rocketResource = ":/menubar/MenuBarRocket.svg";

// Copies the alpha channel row by row into a row-major plane. Each scan line is read as QRgb,
// which holds because the halo is made in a 32-bit ARGB format.
AlphaPlane alphaPlaneOf(const QImage& image) {
    AlphaPlane plane{image.width(), image.height(), {}};
    plane.values.reserve(static_cast<std::size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            plane.values.push_back(static_cast<std::uint8_t>(qAlpha(row[x])));
        }
    }
    return plane;
}

} // namespace

const std::optional<MenuBarRocket>& MenuBarRocket::shared() {
    // The static is initialised once, on the first call, and a nullopt result stays for the life
    // of the process.
    static const std::optional<MenuBarRocket> rocket = load();
    return rocket;
}

std::optional<MenuBarRocket> MenuBarRocket::load() {
    QSvgRenderer drawing{QString::fromLatin1(rocketResource)};
    if (!drawing.isValid()) {
        return std::nullopt;
    }
    // The drawing's own size is its one representation.
    const QSize pixels = drawing.defaultSize();
    if (pixels.isEmpty()) {
        return std::nullopt;
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    // A new QImage holds uninitialised pixels, so it is cleared before the drawing is painted onto
    // it.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing.render(&painter);
    }
    return make(image);
}

std::optional<MenuBarRocket> MenuBarRocket::make(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return std::nullopt;
    }
    // For example, a 100 × 200 image gives 8.28 × 100 / 200 = 4.14 points wide. The halo is then
    // ceil((4.14 + 4.2) × 4) = 34 pixels wide.
    const double rocketWidth = image.width() * rocketHeightPoints / image.height();
    const double haloWidth = std::ceil((rocketWidth + 2 * haloMarginPoints) * haloPixelsPerPoint);
    // The check is written as a negation, so a NaN width would fail it as well as an oversized
    // one.
    if (!(haloWidth <= haloMaximumWidth)) {
        return std::nullopt;
    }
    QImage halo(static_cast<int>(haloWidth), haloPixelHeight, QImage::Format_ARGB32_Premultiplied);
    if (halo.isNull()) {
        return std::nullopt;
    }
    halo.fill(Qt::transparent);
    {
        // The rocket at 4 pixels per point, centred; the margins above and below are equal, so the
        // rectangle reads the same with the y axis pointing either way.
        QPainter painter(&halo);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        const double drawnWidth = haloPixelsPerPoint * rocketWidth;
        const double drawnHeight = haloPixelsPerPoint * rocketHeightPoints;
        painter.drawImage(QRectF((haloWidth - drawnWidth) / 2, (haloPixelHeight - drawnHeight) / 2,
                                 drawnWidth, drawnHeight),
                          image);
    }
    // Each halo pixel is replaced by black at the mask's alpha for that position, so only the
    // alpha carries meaning.
    const AlphaPlane mask = haloMask(alphaPlaneOf(halo));
    for (int y = 0; y < halo.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(halo.scanLine(y));
        for (int x = 0; x < halo.width(); ++x) {
            row[x] = qRgba(0, 0, 0, mask.at(x, y));
        }
    }
    return MenuBarRocket{image, halo, QSizeF(rocketWidth, rocketHeightPoints),
                         QSizeF(haloWidth / haloPixelsPerPoint, haloPixelHeight / haloPixelsPerPoint)};
}

std::optional<QImage> MenuBarRocket::tinted(const QColor& colour) const {
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) {
        return std::nullopt;
    }
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage(QPointF(0, 0), image);
    // SourceIn keeps the drawn rocket's alpha and replaces its colour with `colour`. Transparent
    // pixels stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), colour);
    // The painter is ended so that all drawing is finished before the image is returned.
    painter.end();
    return result;
}

} // namespace brimlow
