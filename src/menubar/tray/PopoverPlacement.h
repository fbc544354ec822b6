#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace brimlow {

// Where the popover's top-left corner goes: centred under the anchor (the clicked point or the tray
// icon) when there is room below it, else above it, and always pulled inside the screen's available
// area. A popover larger than that area keeps its top-left corner inside it.
QPoint popoverPosition(QSize popover, QRect anchor, QRect available) noexcept;

} // namespace brimlow
