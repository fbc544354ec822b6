/*
 * Draws a capsule track in the faint tertiary fill, then a capsule fill in the tint whose width is
 * the fraction of the track, clamped. The setters only store a value and schedule a repaint. All
 * geometry is worked out in paintEvent from the widget's current size. A fill narrower than the
 * bar is high is slid in from the leading edge under a clip, so it still shows a round head.
 */
#include "menubar/ProgressBar.h"

#include "menubar/ViewAppearance.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace brimlow {

namespace {

// The radius is half the shorter side, so both ends are semicircles. A rect wider than it is high
// gives a capsule, and a square gives a circle.
void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color) {
    const double radius = std::min(rect.height(), rect.width()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

} // namespace

ProgressBar::ProgressBar(double fraction, AppearanceColor tint, double height, QWidget* parent)
    : QWidget(parent), fraction_(fraction), tint_(tint), height_(height) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBar::setFraction(double fraction) {
    fraction_ = fraction;
    update();
}

void ProgressBar::setTint(AppearanceColor tint) {
    tint_ = tint;
    update();
}

// The negated test also catches NaN, because every comparison with NaN is false. For example,
// fraction 0.25 on a 200-wide track gives 50, and 1.4 is clamped to give 200.
double ProgressBar::fillWidth(double fraction, double trackWidth) noexcept {
    if (!(fraction > 0)) {
        return 0;
    }
    return trackWidth * std::min(fraction, 1.0);
}

QSize ProgressBar::sizeHint() const {
    return {100, static_cast<int>(std::ceil(height_))};
}

QSize ProgressBar::minimumSizeHint() const {
    return {0, static_cast<int>(std::ceil(height_))};
}

void ProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppearanceMatch appearance = appearanceOf(*this);
    // The track is centred vertically in the widget. A 20-high widget with a height_ of 10 puts
    // the track at y 5.
    const QRectF track(0, (height() - height_) / 2, width(), height_);
    fillCapsule(painter, track, tertiaryFillColor.resolved(appearance));
    const double filled = fillWidth(fraction_, track.width());
    if (filled <= 0) {
        return;
    }
    // The fill is a capsule as high as the track; clipped to the track so a sliver keeps round ends.
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, height_ / 2, height_ / 2);
    painter.setClipPath(trackPath);
    QRectF fill = track;
    // The fill is never narrower than the track is high, so its round head is whole. Filled 4 on a
    // 10-high track gives a fill rect 10 wide.
    fill.setWidth(std::max(filled, std::min(track.height(), track.width())));
    if (layoutDirection() == Qt::RightToLeft) {
        fill.moveRight(track.right());
    }
    // Continuing the example, the shift is 6, which moves the rect 6 pixels outward past the
    // leading edge. The clip then leaves only 4 pixels of round head visible.
    if (filled < fill.width()) {
        // Shorter than its own height: slide the round head in from outside the leading edge.
        const double shift = fill.width() - filled;
        fill.translate(layoutDirection() == Qt::RightToLeft ? shift : -shift, 0);
    }
    fillCapsule(painter, fill, tint_.resolved(appearance));
}

} // namespace brimlow
