/*
 * Paints each settings symbol as vector strokes and fills into a transparent pixmap sized for the
 * device pixel ratio. All coordinates are fractions of the logical size, so one shape serves every
 * size. A private helper draws the circle outline or filled disc that four of the symbols start
 * from, and the rest of each shape is drawn over it.
 */
#include "settings/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace brimlow {

namespace {

// Filled gives a disc with no pen. Outlined uses a stroke 9% of the width, inset by half the
// stroke so the ring stays inside r. For a width of 15 that is a stroke of 1.35 and an inset of
// 0.675.
void drawCircleMark(QPainter& p, const QRectF& r, const QColor& color, bool filled) {
    QPen pen(color, r.width() * 0.09);
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    } else {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    }
    const qreal inset = filled ? 0 : pen.widthF() / 2;
    p.drawEllipse(r.adjusted(inset, inset, -inset, -inset));
}

} // namespace

QPixmap symbolPixmap(Symbol symbol, const QColor& color, int size, qreal devicePixelRatio) {
    // Physical size is the logical size times the ratio, rounded. Size 16 at ratio 1.5 gives a
    // 24×24 pixmap, which setDevicePixelRatio makes paint as 16 logical pixels.
    QPixmap pixmap(std::lround(size * devicePixelRatio), std::lround(size * devicePixelRatio));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Cleared to transparent so only the symbol's own marks are opaque.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The half-pixel inset keeps antialiased edges inside the square: at size 16 the rectangle
    // runs from 0.5 to 15.5.
    const QRectF r(0.5, 0.5, s - 1, s - 1);
    // Base stroke is a tenth of the size, 1.6 at size 16; each symbol scales it.
    const qreal stroke = s * 0.1;
    // Round caps make drawPoint produce a round dot, which the exclamation and question marks use
    // for their dots.
    auto pen = [&](const QColor& c, qreal width) {
        QPen result(c, width);
        result.setCapStyle(Qt::RoundCap);
        result.setJoinStyle(Qt::RoundJoin);
        return result;
    };
    switch (symbol) {
    case Symbol::checkmarkCircleFill: {
        drawCircleMark(p, r, color, true);
        // The tick is white so it shows on the disc filled with the symbol's colour.
        p.setPen(pen(Qt::white, stroke * 1.1));
        QPainterPath tick;
        tick.moveTo(s * 0.29, s * 0.52);
        tick.lineTo(s * 0.44, s * 0.67);
        tick.lineTo(s * 0.72, s * 0.36);
        p.drawPath(tick);
        break;
    }
    case Symbol::pauseCircle:
        drawCircleMark(p, r, color, false);
        p.setPen(pen(color, stroke));
        p.drawLine(QPointF(s * 0.41, s * 0.34), QPointF(s * 0.41, s * 0.66));
        p.drawLine(QPointF(s * 0.59, s * 0.34), QPointF(s * 0.59, s * 0.66));
        break;
    case Symbol::exclamationmarkCircle:
        drawCircleMark(p, r, color, false);
        p.setPen(pen(color, stroke));
        p.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.5, s * 0.56));
        // A wider pen for the point makes the dot heavier than the bar above it.
        p.setPen(pen(color, stroke * 1.3));
        p.drawPoint(QPointF(s * 0.5, s * 0.71));
        break;
    case Symbol::exclamationmarkTriangleFill: {
        QPainterPath triangle;
        triangle.moveTo(s * 0.5, s * 0.08);
        triangle.lineTo(s * 0.96, s * 0.9);
        triangle.lineTo(s * 0.04, s * 0.9);
        triangle.closeSubpath();
        // Stroking the filled triangle with round joins softens its corners.
        p.setPen(pen(color, stroke * 0.8));
        p.setBrush(color);
        p.drawPath(triangle);
        p.setPen(pen(Qt::white, stroke));
        p.drawLine(QPointF(s * 0.5, s * 0.37), QPointF(s * 0.5, s * 0.6));
        p.setPen(pen(Qt::white, stroke * 1.2));
        p.drawPoint(QPointF(s * 0.5, s * 0.75));
        break;
    }
    case Symbol::questionmarkCircle: {
        drawCircleMark(p, r, color, false);
        p.setPen(pen(color, stroke * 0.9));
        QPainterPath hook;
        hook.moveTo(s * 0.37, s * 0.4);
        // The first curve forms the top arc; the second bends back to end the stem at the centre,
        // above the dot.
        hook.cubicTo(s * 0.37, s * 0.22, s * 0.63, s * 0.22, s * 0.63, s * 0.4);
        hook.cubicTo(s * 0.63, s * 0.5, s * 0.5, s * 0.5, s * 0.5, s * 0.6);
        p.drawPath(hook);
        p.setPen(pen(color, stroke * 1.2));
        p.drawPoint(QPointF(s * 0.5, s * 0.74));
        break;
    }
    case Symbol::folder: {
        QPainterPath folder;
        folder.moveTo(s * 0.08, s * 0.26);
        folder.lineTo(s * 0.38, s * 0.26);
        folder.lineTo(s * 0.46, s * 0.34);
        folder.lineTo(s * 0.92, s * 0.34);
        folder.lineTo(s * 0.92, s * 0.8);
        folder.lineTo(s * 0.08, s * 0.8);
        folder.closeSubpath();
        p.setPen(pen(color, stroke * 0.9));
        p.setBrush(Qt::NoBrush);
        p.drawPath(folder);
        // The horizontal line separates the folder's top band from its body.
        p.drawLine(QPointF(s * 0.08, s * 0.44), QPointF(s * 0.92, s * 0.44));
        break;
    }
    case Symbol::pencil: {
        p.setPen(pen(color, stroke * 0.9));
        p.setBrush(Qt::NoBrush);
        QPainterPath body;
        body.moveTo(s * 0.2, s * 0.8);
        body.lineTo(s * 0.24, s * 0.62);
        body.lineTo(s * 0.66, s * 0.2);
        body.lineTo(s * 0.8, s * 0.34);
        body.lineTo(s * 0.38, s * 0.76);
        body.closeSubpath();
        p.drawPath(body);
        // The line parallel to the body's upper edge marks off its upper end.
        p.drawLine(QPointF(s * 0.58, s * 0.28), QPointF(s * 0.72, s * 0.42));
        break;
    }
    case Symbol::dragHandle:
        p.setPen(pen(color, stroke * 0.9));
        // Three evenly spaced bars at 30%, 50% and 70% of the height.
        for (qreal y : {0.3, 0.5, 0.7})
            p.drawLine(QPointF(s * 0.18, s * y), QPointF(s * 0.82, s * y));
        break;
    }
    return pixmap;
}

} // namespace brimlow
