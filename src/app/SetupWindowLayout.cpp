#include "app/SetupWindowLayout.h"

#include <QWidget>
#include <algorithm>

namespace brimlow {

SetupWindowLayout SetupWindowLayout::make(std::optional<int> screenHeight, QSize natural) {
    // A content that cannot say its size (no layout yet) is taken as the column with no height.
    const QSize measured(natural.width() > 0 ? std::min(natural.width(), width) : width,
                         std::clamp(natural.height(), 0, measuringHeight));
    const int available = screenHeight ? *screenHeight - screenMargin : heightWithoutScreen;
    SetupWindowLayout layout;
    layout.scrolls = available < measured.height() + scrollingAllowance;
    if (layout.scrolls) {
        layout.size = QSize(width, available);
        layout.minimum = QSize(width, minimumScrollingHeight);
        layout.maximum = QSize(width, QWIDGETSIZE_MAX);
    } else {
        // The window manager draws the title bar outside the content, so the content keeps its size.
        layout.size = measured;
        layout.minimum = measured;
        layout.maximum = measured;
    }
    return layout;
}

} // namespace brimlow
