#include "menubar/MenuBarRenderer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace brimlow {

namespace {

// The drawing is laid out with the y axis pointing up, the origin at the lower left, as in the design.
// QPainter's y axis points down, so a design point (x, y) is drawn at (x, side - y); clock angles keep
// their sense on screen: twelve o'clock is up and clockwise is clockwise.
constexpr double side = 20;
constexpr double centre = 10;
constexpr double ringRadius = 6.2816;
constexpr double lineWidth = 3.06;
constexpr double trackAlpha = 0.27;
constexpr double fullRingFrom = 0.999;
// Bitmaps larger than this are not made; the backing scale of any real screen is far below it.
constexpr double largestSide = 4096;

constexpr double degrees(double radians) {
    return radians * 180 / std::numbers::pi;
}

QRectF ringRect() {
    return {centre - ringRadius, centre - ringRadius, 2 * ringRadius, 2 * ringRadius};
}

QPen ringPen(const QColor& colour) {
    QPen pen(colour, lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// Draws `image` into `target` a band of rows at a time. Qt hands a fill of more than about 96 spans to
// its thread pool, and a turned, antialiased image makes that many even at 40 pixels: waking the pool's
// threads cost more than the fill. Cut to whole device rows, every band has the same pixels as one draw.
void drawImageInBands(QPainter& painter, const QRectF& target, const QImage& image) {
    constexpr int bandRows = 6;
    const QTransform transform = painter.transform();
    const QRect area = transform.mapRect(target).toAlignedRect();
    for (int top = area.top(); top <= area.bottom(); top += bandRows) {
        painter.resetTransform();
        painter.setClipRect(QRect(area.left(), top, area.width(), bandRows));
        painter.setTransform(transform);
        painter.drawImage(target, image);
    }
    painter.setClipping(false);
}

} // namespace

MenuBarRenderer::MenuBarRenderer(MenuBarRocket rocket) : rocket_(std::move(rocket)) {}

void MenuBarRenderer::prepareContext(double scale) {
    if (context_ && scale == scale_) {
        return;
    }
    const double pixels = std::round(side * scale);
    context_.reset();
    track_ = QImage();
    if (pixels >= 1 && pixels <= largestSide) {
        QImage bitmap(static_cast<int>(pixels), static_cast<int>(pixels),
                      QImage::Format_ARGB32_Premultiplied);
        if (!bitmap.isNull()) {
            context_ = std::move(bitmap);
        }
    }
    scale_ = scale;
}

const QImage* MenuBarRenderer::tintFor(const QColor& ink) const {
    for (const Tint& tint : tints_) {
        if (tint.ink == ink) {
            return &tint.rocket;
        }
    }
    return nullptr;
}

const QImage& MenuBarRenderer::trackFor(const QColor& ink) {
    if (!track_.isNull() && trackInk_ == ink) {
        return track_;
    }
    QImage track(context_->size(), context_->format());
    track.fill(Qt::transparent);
    QPainter painter(&track);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale_, scale_);
    QColor faint = ink;
    faint.setAlphaF(trackAlpha);
    painter.setPen(ringPen(faint));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ringRect());
    painter.end();
    trackInk_ = ink;
    track_ = std::move(track);
    return track_;
}

std::optional<QImage> MenuBarRenderer::render(const QColor& ink, const MenuBarIcon& frame, double scale) {
    prepareContext(scale);
    if (!tintFor(ink)) {
        if (std::optional<QImage> rocket = rocket_.tinted(ink)) {
            // One per appearance in practice: keep the newest two.
            if (tints_.size() > 1) {
                tints_.erase(tints_.begin(), tints_.end() - 1);
            }
            tints_.push_back(Tint{ink, std::move(*rocket)});
        }
    }
    if (!context_) {
        return std::nullopt;
    }
    const QImage* tintedRocket = tintFor(ink);
    if (!tintedRocket) {
        return std::nullopt;
    }

    // Every frame starts as the bare ring; copying it over the last frame clears that too.
    const QImage& track = trackFor(ink);
    std::memcpy(context_->bits(), track.constBits(), static_cast<std::size_t>(track.sizeInBytes()));
    QPainter painter(&*context_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    const QRectF ring = ringRect();

    painter.setPen(ringPen(progressInk));
    painter.setBrush(Qt::NoBrush);
    // The teal is opaque: Source and SourceOver give the same pixels, and Source is filled in place.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (frame.remaining >= fullRingFrom) {
        painter.drawEllipse(ring);
    } else if (frame.remaining > 0) {
        // From the clock angle `angle` - 2π × remaining clockwise to `angle`. QPainter counts degrees
        // counter-clockwise from three o'clock, so the tail sits at 90° - angle + 360° × remaining and
        // the arc sweeps clockwise (negative) by 360° × remaining.
        const double sweep = degrees(2 * std::numbers::pi * frame.remaining);
        const double tail = std::fmod(90 - degrees(frame.angle) + sweep, 360.0);
        QPainterPath arc;
        arc.arcMoveTo(ring, tail);
        arc.arcTo(ring, tail, -sweep);
        painter.drawPath(arc);
    }

    const double rocketAngle = frame.angle + frame.shake.angle;
    const double distance = ringRadius + frame.shake.radial;
    painter.translate(centre + distance * std::sin(rocketAngle), centre - distance * std::cos(rocketAngle));
    // Turned clockwise by a quarter turn more than its clock angle, a nose-up drawing flies nose first.
    painter.rotate(degrees(rocketAngle + std::numbers::pi / 2));

    // The halo's border is clear by more than a pixel, so its edges need no antialiasing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QSizeF halo = rocket_.haloSize;
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    drawImageInBands(painter, QRectF(-halo.width() / 2, -halo.height() / 2, halo.width(), halo.height()),
                     rocket_.halo);
    // The rocket's flame reaches the edge of its image.
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF body = rocket_.size;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawImageInBands(painter, QRectF(-body.width() / 2, -body.height() / 2, body.width(), body.height()),
                     *tintedRocket);
    painter.end();

    QImage frameImage = context_->copy();
    frameImage.setDevicePixelRatio(scale);
    return frameImage;
}

} // namespace brimlow
