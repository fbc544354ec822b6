/*
 * Paints a card's small status symbols as filled or stroked paths, scaled to the largest square
 * centred in the widget. CardSymbol holds a shape, a colour with one value per appearance, and a
 * fixed side. setSymbol swaps the shape and colour and repaints. Each paint resolves the colour
 * against the widget's current appearance, so a change of look needs no new symbol.
 */
#include "menubar/CardSymbol.h"

#include "menubar/ViewAppearance.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace brimlow {

namespace {

// An exclamation mark cut out of a filled shape: a bar and a dot, centred on x, from top to bottom.
void cutExclamation(QPainterPath& path, double x, double top, double bottom, double width) {
    const double dot = width;
    // The bar stops 1.7 widths above the bottom, which leaves a gap of 0.7 of a width above the
    // dot. For example, width 2.2 and bottom 18 give a bar bottom of 14.26 and a dot spanning 15.8
    // to 18.
    const double barBottom = bottom - dot * 1.7;
    path.addRoundedRect(QRectF(x - width / 2, top, width, barBottom - top), width / 2, width / 2);
    path.addEllipse(QPointF(x, bottom - dot / 2), dot / 2, dot / 2);
}

void paintCardSymbol(QPainter& painter, CardSymbolShape shape, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Every coordinate is a fraction of s, the shorter side, so a 20x30 box draws in the 20x20
    // square centred in it.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    const QPointF c = r.center();
    switch (shape) {
    case CardSymbolShape::checkmarkCircle: {
        QPainterPath circle;
        circle.addEllipse(r.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04));
        QPainterPath tick;
        tick.moveTo(c.x() - s * 0.22, c.y() + s * 0.01);
        tick.lineTo(c.x() - s * 0.06, c.y() + s * 0.17);
        tick.lineTo(c.x() + s * 0.23, c.y() - s * 0.15);
        QPainterPathStroker stroker;
        stroker.setWidth(s * 0.12);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        // The tick is cut out of the filled circle, not drawn over it, so whatever lies behind the
        // widget shows through.
        painter.fillPath(circle.subtracted(stroker.createStroke(tick)), color);
        break;
    }
    case CardSymbolShape::halfCircle: {
        const QRectF ring = r.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1);
        painter.setPen(QPen(color, s * 0.1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
        QPainterPath half;
        half.moveTo(c);
        // In Qt, 90 degrees is the top and angles run counter-clockwise, so this 180-degree sweep
        // from the centre fills the ring's left half.
        half.arcTo(ring, 90, 180);
        half.closeSubpath();
        painter.fillPath(half, color);
        break;
    }
    case CardSymbolShape::warningTriangle: {
        QPainterPath triangle;
        const double top = r.top() + s * 0.08;
        const double bottom = r.bottom() - s * 0.1;
        triangle.moveTo(c.x(), top);
        triangle.lineTo(r.right() - s * 0.03, bottom);
        triangle.lineTo(r.left() + s * 0.03, bottom);
        triangle.closeSubpath();
        QPainterPathStroker rounder;
        rounder.setWidth(s * 0.08);
        rounder.setJoinStyle(Qt::RoundJoin);
        // Uniting the triangle with its own round-joined stroke pushes its edges out by 0.04 s and
        // rounds its corners.
        QPainterPath shapePath = triangle.united(rounder.createStroke(triangle));
        QPainterPath mark;
        cutExclamation(mark, c.x(), top + s * 0.3, bottom - s * 0.1, s * 0.11);
        painter.fillPath(shapePath.subtracted(mark), color);
        break;
    }
    case CardSymbolShape::stopOctagon: {
        QPainterPath octagon;
        const double radius = s * 0.48;
        for (int i = 0; i < 8; ++i) {
            // Starting at 22.5 degrees and stepping 45 puts a flat edge at the top, the bottom and
            // each side.
            const double angle = (22.5 + 45.0 * i) * std::numbers::pi / 180;
            const QPointF point(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
            i == 0 ? octagon.moveTo(point) : octagon.lineTo(point);
        }
        octagon.closeSubpath();
        QPainterPath mark;
        cutExclamation(mark, c.x(), r.top() + s * 0.22, r.bottom() - s * 0.22, s * 0.11);
        painter.fillPath(octagon.subtracted(mark), color);
        break;
    }
    case CardSymbolShape::laptop: {
        const QRectF screen(r.left() + s * 0.16, r.top() + s * 0.2, s * 0.68, s * 0.46);
        painter.setPen(QPen(color, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(screen, s * 0.06, s * 0.06);
        painter.drawLine(QPointF(r.left() + s * 0.04, r.top() + s * 0.78),
                         QPointF(r.right() - s * 0.04, r.top() + s * 0.78));
        break;
    }
    }
    painter.restore();
}

} // namespace

CardSymbol::CardSymbol(CardSymbolShape shape, AppearanceColor color, double size, QWidget* parent)
    : QWidget(parent), shape_(shape), color_(color), size_(size) {
    // Fixed both ways, the widget keeps its square sizeHint and layouts never stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CardSymbol::setSymbol(CardSymbolShape shape, AppearanceColor color) {
    shape_ = shape;
    color_ = color;
    update();
}

QSize CardSymbol::sizeHint() const {
    // Rounded up, a fractional size such as 15.5 gets a 16-pixel widget, so the symbol is not
    // clipped.
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void CardSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = color_.resolved(appearanceOf(*this));
    paintCardSymbol(painter, shape_, QRectF(rect()), color);
}

} // namespace brimlow
