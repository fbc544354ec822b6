/*
 * Draws a 1.5-pixel teal rounded outline, coloured for the widget's appearance, with the painter's
 * state restored afterwards.
 */
#include "settings/FocusRing.h"

#include "settings/SettingsLook.h"

#include <QPainter>

namespace brimlow {

void paintFocusRing(QPainter& painter, const QWidget& widget, const QRectF& box, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(
        QPen(SettingsLook::forAppearance(appearanceOf(widget)).tone(SettingsLook::Tone::teal), 1.5));
    // Inset by half the pen width so the whole stroke stays inside `box`.
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter.restore();
}

} // namespace brimlow
