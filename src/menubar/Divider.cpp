/*
 * Draws a one-pixel-high strip that stretches across its layout, filled with the separator colour
 * resolved for the widget's current light or dark appearance.
 */
#include "menubar/Divider.h"

#include "menubar/ViewAppearance.h"

#include <QPainter>

namespace brimlow {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), separatorColor.resolved(appearanceOf(*this)));
}

} // namespace brimlow
