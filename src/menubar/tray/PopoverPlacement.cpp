#include "menubar/tray/PopoverPlacement.h"

#include <algorithm>

namespace brimlow {

namespace {

// A small gap between the panel and the popover.
constexpr int gap = 4;

// The low end wins when the range is empty: a popover larger than the screen keeps its top-left inside.
int clampInto(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

} // namespace

QPoint popoverPosition(QSize popover, QRect anchor, QRect available) noexcept {
    const int centreX = anchor.x() + anchor.width() / 2;
    int x = centreX - popover.width() / 2;
    x = clampInto(x, available.left(), available.left() + available.width() - popover.width());

    const int belowTop = anchor.y() + anchor.height() + gap;
    const int aboveTop = anchor.y() - gap - popover.height();
    const int availableBottom = available.top() + available.height();
    int y;
    if (belowTop + popover.height() <= availableBottom) {
        y = belowTop;
    } else if (aboveTop >= available.top()) {
        y = aboveTop;
    } else {
        // Room on neither side: the side with more of it, pulled inside.
        const bool below = availableBottom - belowTop >= anchor.y() - available.top();
        y = below ? belowTop : aboveTop;
    }
    y = clampInto(y, available.top(), availableBottom - popover.height());
    return {x, y};
}

} // namespace brimlow
