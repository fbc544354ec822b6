/*
 * Draws the logo from a bundled SVG, with one renderer for each light or dark appearance, both
 * built on first use and kept for the life of the process. The dark renderer gets the same source
 * with the navy ink swapped for cream. Since only colours change, both renderers share the size
 * that sizeHint reads from the light one.
 */
#include "menubar/LogoLockup.h"

#include "menubar/ViewAppearance.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace brimlow {

namespace {

QByteArray lockupSource(AppearanceMatch appearance) {
    QFile file(QStringLiteral(":/menubar/LogoLockupSmall.svg"));
    QByteArray source = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // QColor::name() gives lower-case hex, which is upper-cased here, so only upper-case
    // occurrences of the navy value in the file are swapped.
    if (appearance == AppearanceMatch::dark) {
        source.replace(brandNavy.name().toUpper().toLatin1(), brandCream.name().toUpper().toLatin1());
    }
    return source;
}

// One renderer per appearance for the life of the process.
QSvgRenderer& renderer(AppearanceMatch appearance) {
    static QSvgRenderer light(lockupSource(AppearanceMatch::light));
    static QSvgRenderer dark(lockupSource(AppearanceMatch::dark));
    return appearance == AppearanceMatch::dark ? dark : light;
}

} // namespace

LogoLockup::LogoLockup(double height, QWidget* parent) : QWidget(parent), height_(height) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Brimlow"));
}

QSize LogoLockup::sizeHint() const {
    const QSizeF natural = renderer(AppearanceMatch::light).defaultSize();
    if (natural.isEmpty()) {
        return {0, static_cast<int>(std::ceil(height_))};
    }
    // The width follows the aspect ratio: a natural 120×30 at height 16 gives ceil(64) = 64. An
    // unreadable file gives an empty size and a width of 0.
    return {static_cast<int>(std::ceil(natural.width() * height_ / natural.height())),
            static_cast<int>(std::ceil(height_))};
}

void LogoLockup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    QSvgRenderer& svg = renderer(appearanceOf(*this));
    const QSizeF natural = svg.defaultSize();
    if (natural.isEmpty()) {
        return;
    }
    // Scaled to fit, keeping the aspect ratio.
    const double scale = std::min(width() / natural.width(), height() / natural.height());
    const QSizeF drawn = natural * scale;
    // The drawing sits at the left edge and is centred vertically in any spare height.
    svg.render(&painter, QRectF(QPointF(0, (height() - drawn.height()) / 2), drawn));
}

} // namespace brimlow
