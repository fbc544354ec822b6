#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace brimlow {

// Where the keyboard is: a teal outline around `box` (rounded by `radius`), the same ring the
// switches draw, so the small buttons of the window show keyboard focus alike.
void paintFocusRing(QPainter& painter, const QWidget& widget, const QRectF& box, qreal radius);

} // namespace brimlow
